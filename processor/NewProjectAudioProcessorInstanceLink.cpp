// The processor's side of the instance link on the message and state threads: its id, its name,
// its registry entry and the set of instances it is linked to. The audio thread's side (publishing
// and the bleed check) works through the registry without locks.
#include "processor/NewProjectAudioProcessor.h"

void NewProjectAudioProcessor::claimLinkEntry()
{
    // Id and entry come from one hold of the registry mutex, so two instances created at the same
    // moment never share an id.
    auto claim = getInstanceLinkRegistry().claimEntryWithNewId();

    {
        const std::scoped_lock lock (getInstanceLinkRegistry().getMutex());
        instanceLinkId.store (claim.id, std::memory_order_relaxed);
        instanceLinkName = claim.name;
    }
    linkEntryIndex = claim.entryIndex;

    for (auto& id : selectedLinkIds)
        id.store (0, std::memory_order_relaxed);
    selectedLinkCount.store (0, std::memory_order_release);
}

void NewProjectAudioProcessor::releaseLinkEntry()
{
    if (linkEntryIndex >= 0 && linkEntryIndex < InstanceLinkRegistry::numEntries)
        getInstanceLinkRegistry().releaseEntry (linkEntryIndex);
}

bool NewProjectAudioProcessor::adoptInstanceLinkId (uint64_t savedId)
{
    auto& registry = getInstanceLinkRegistry();
    const auto result = registry.adoptLinkId (linkEntryIndex, instanceLinkId.load (std::memory_order_relaxed), savedId);

    {
        const std::scoped_lock lock (registry.getMutex());
        instanceLinkId.store (result.id, std::memory_order_relaxed);
    }
    return result.regenerated;
}

juce::String NewProjectAudioProcessor::getInstanceLinkName() const
{
    juce::String name;
    {
        const std::scoped_lock lock (getInstanceLinkRegistry().getMutex());
        name = instanceLinkName.trim();
    }
    return name.isNotEmpty() ? name : InstanceLinkRegistry::defaultLinkName (getInstanceLinkId());
}

void NewProjectAudioProcessor::setInstanceLinkName (const juce::String& text)
{
    auto name = InstanceLinkRegistry::limitLinkName (text);
    if (name.isEmpty())
        name = InstanceLinkRegistry::defaultLinkName (getInstanceLinkId());

    auto& registry = getInstanceLinkRegistry();
    {
        const std::scoped_lock lock (registry.getMutex());
        if (name == instanceLinkName)
            return;

        instanceLinkName = name;
        registry.setEntryNameLocked (linkEntryIndex, name);
    }
    noteKitStateChanged();
}

std::vector<LinkedInstanceInfo> NewProjectAudioProcessor::listLinkedInstances() const
{
    return getInstanceLinkRegistry().listInstances (getInstanceLinkId());
}

std::vector<uint64_t> NewProjectAudioProcessor::getSelectedLinkIds() const
{
    std::vector<uint64_t> ids;
    const auto count = std::min (selectedLinkCount.load (std::memory_order_acquire), InstanceLinkRegistry::maxSelectedLinks);
    for (int i = 0; i < count; ++i)
        if (const auto id = selectedLinkIds[(size_t) i].load (std::memory_order_acquire); id != 0)
            ids.push_back (id);
    return ids;
}

void NewProjectAudioProcessor::setSelectedLinkIds (const std::vector<uint64_t>& ids)
{
    const auto taken = InstanceLinkRegistry::filterSelectedLinkIds (ids, getInstanceLinkId());

    for (size_t i = 0; i < selectedLinkIds.size(); ++i)
        selectedLinkIds[i].store (i < taken.size() ? taken[i] : 0, std::memory_order_relaxed);

    // The audio thread loads the count with acquire ordering before it reads the ids.
    selectedLinkCount.store ((int) taken.size(), std::memory_order_release);
    noteStateChangedForHost();
}

void NewProjectAudioProcessor::clearSelectedLinkIds()
{
    setSelectedLinkIds ({});
}

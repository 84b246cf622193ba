// The audio engine's calls into the process-wide instance-link registry. [audio thread]
#include "processor/NewProjectAudioProcessor.h"

int NewProjectAudioProcessor::publishHitToRegistry (int64_t hostTime, float strength)
{
    return (int) getInstanceLinkRegistry().publishHit (linkEntryIndex, hostTime, strength, linkBlock.publishedMs,
                                                      publishCooldown, linkBlock.cooldownLength);
}

void NewProjectAudioProcessor::resetOwnLinkEntry()
{
    getInstanceLinkRegistry().resetOwnEntry (linkEntryIndex, publishCooldown, lastSeenSequence);
}

bool NewProjectAudioProcessor::isBleedFromLinkedInstance (int64_t hostTime, float strength)
{
    return getInstanceLinkRegistry().isBleed (linkEntryIndex, linkBlock, hostTime, strength, lastSeenSequence);
}

void NewProjectAudioProcessor::advanceLinkPublishCooldown()
{
    if (linkEntryIndex >= 0 && publishCooldown > 0)
        --publishCooldown;
}

void NewProjectAudioProcessor::raisePublishedHitStrength (int stamp, float strength)
{
    getInstanceLinkRegistry().raiseHitStrength (linkEntryIndex, (uint32_t) stamp, strength);
}

void NewProjectAudioProcessor::setPublishedHitFlags (int stamp, bool accepted)
{
    getInstanceLinkRegistry().setHitFlags (linkEntryIndex,
                                           (uint32_t) stamp,
                                           accepted ? LinkedHit::accepted : LinkedHit::suppressed,
                                           accepted ? LinkedHit::suppressed : LinkedHit::accepted);
}

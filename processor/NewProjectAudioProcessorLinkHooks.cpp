// The audio engine's calls into the instance link; linking fills them in.
#include "processor/NewProjectAudioProcessor.h"

int NewProjectAudioProcessor::publishHitToRegistry (int64_t, float)
{
    return 0;
}

void NewProjectAudioProcessor::resetOwnLinkEntry()
{
}

bool NewProjectAudioProcessor::isBleedFromLinkedInstance (int64_t, float)
{
    return false;
}

void NewProjectAudioProcessor::advanceLinkPublishCooldown()
{
    if (linkEntryIndex >= 0 && publishCooldown > 0)
        --publishCooldown;
}

void NewProjectAudioProcessor::raisePublishedHitStrength (int, float)
{
}

void NewProjectAudioProcessor::setPublishedHitFlags (int, bool)
{
}

// The audio engine's calls into the process-wide instance-link registry. [audio thread]
#include "processor/NewProjectAudioProcessor.h"

int NewProjectAudioProcessor::publishHitToRegistry (int64_t hostTime, float strength)
{
    // The returned stamp identifies this hit in the entry; acceptHit passes it to promotion and
    // retry, and the raise and flag calls convert it back to uint32_t.
    return (int) linkRegistry.publishHit (linkEntryIndex, hostTime, strength, linkBlock.publishedMs,
                                                      publishCooldown, linkBlock.cooldownLength);
}

void NewProjectAudioProcessor::resetOwnLinkEntry()
{
    linkRegistry.resetOwnEntry (linkEntryIndex, publishCooldown, lastSeenSequence);
}

bool NewProjectAudioProcessor::isBleedFromLinkedInstance (int64_t hostTime, float strength)
{
    return linkRegistry.isBleed (linkEntryIndex, linkBlock, hostTime, strength, lastSeenSequence);
}

void NewProjectAudioProcessor::raisePublishedHitStrength (int stamp, float strength)
{
    linkRegistry.raiseHitStrength (linkEntryIndex, (uint32_t) stamp, strength);
}

void NewProjectAudioProcessor::setPublishedHitFlags (int stamp, bool accepted)
{
    // The two flag arguments swap with the outcome: acceptance passes accepted then suppressed,
    // and suppression passes them the other way round.
    linkRegistry.setHitFlags (linkEntryIndex,
                                           (uint32_t) stamp,
                                           accepted ? LinkedHit::accepted : LinkedHit::suppressed,
                                           accepted ? LinkedHit::suppressed : LinkedHit::accepted);
}

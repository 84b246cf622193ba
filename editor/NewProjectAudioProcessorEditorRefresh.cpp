// The editor's refresh tick, every 16 ms on the message thread.
#include "editor/NewProjectAudioProcessorEditor.h"

void NewProjectAudioProcessorEditor::timerCallback()
{
    ++refreshTickCount;

    // Every editor of the process follows the process-wide UI scale preset (as far as the display can
    // show it); a tick that rescales does nothing else.
    if (const auto preset = fitUiScaleIndexToDisplay (connection.getUiScalePreset()); preset != uiScaleIndex)
    {
        setUiScaleIndex (preset, false);
        return;
    }
}

// Presses, drags and releases on the editor's own surface. The editor finds the region under the pointer and
// hands the event to it: the overlays first (a press outside them closes them), the logo (the about panel),
// the indicator strip with the VEL CURVE panel (IndicatorStrip: the cells, the HPF, LPF and VEL CURVE
// drags), then the matrix grid view (browser/MatrixGridView.cpp: the velocity-range handles, and the matrix
// cells' audition, clearing with Alt, enabling in manual mode, moving and copying). The NAME cell's text
// field is the editor's. Message thread only.
#include "editor/NewProjectAudioProcessorEditor.h"

#include "editor/ParameterGestures.h"
#include "editor/UiScale.h"

namespace
{
// A rectangle test on the truncated point.
bool containsTruncated (juce::Rectangle<int> r, juce::Point<float> p) noexcept
{
    return r.contains (juce::Point<int> ((int) p.x, (int) p.y));
}

juce::Rectangle<int> grownNotBelowZero (juce::Rectangle<int> r, int by) noexcept
{
    return { r.getX() - by, r.getY() - by, juce::jmax (0, r.getWidth() + 2 * by), juce::jmax (0, r.getHeight() + 2 * by) };
}
} // namespace

void NewProjectAudioProcessorEditor::setParameterInGesture (vantrelo::ParameterId id, float normalised)
{
    vantrelo::setParameterInGesture (connection.getParameterTree(), id, normalised);
}

bool NewProjectAudioProcessorEditor::forceInstanceLinkOff()
{
    return vantrelo::forceInstanceLinkOff (connection);
}

void NewProjectAudioProcessorEditor::beginInstanceNameEdit()
{
    nameEditActive = true;
    layoutInstanceNameEditor();
    instanceNameEditor.setText (connection.getInstanceLinkName(), false);
    instanceNameEditor.setVisible (true);
    takeKeyboardFocusFromHost();
    instanceNameEditor.grabKeyboardFocus();
    instanceNameEditor.selectAll();
    repaintArea (grownNotBelowZero (layout.nameCell, scaledInt (2)));
}

void NewProjectAudioProcessorEditor::commitInstanceNameEdit()
{
    if (! nameEditActive)
        return;

    // The processor trims the name, keeps at most 24 characters and gives an empty one the default name.
    connection.setInstanceLinkName (instanceNameEditor.getText());
    nameEditActive = false;
    instanceNameEditor.setVisible (false);
    windowSystem.giveBackKeyboardFocus();
    refreshInstanceLinks();
    repaintArea (layout.indicatorStrip);
}

void NewProjectAudioProcessorEditor::cancelInstanceNameEdit()
{
    if (! nameEditActive)
        return;

    nameEditActive = false;
    instanceNameEditor.setVisible (false);
    windowSystem.giveBackKeyboardFocus();
    repaintArea (grownNotBelowZero (layout.nameCell, scaledInt (2)));
}

void NewProjectAudioProcessorEditor::takeKeyboardFocusFromHost()
{
    // The host's window has the display's keyboard focus (the editor's own window never takes it on a
    // click): typed text reaches the field only once the editor's window has it.
    if (auto* peer = getPeer())
        windowSystem.takeKeyboardFocus (peer->getNativeHandle());
}

void NewProjectAudioProcessorEditor::refreshAfterMatrixEdit()
{
    updateMatrixControls();
    repaintArea (layout.matrixStrip);
    repaintArea (layout.waveCell);
}

void NewProjectAudioProcessorEditor::endMouseGestures()
{
    indicatorStrip.endGestures();
}

void NewProjectAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;

    if (overlayTakesPress (p) || logoTakesPress (p))
        return;

    if (indicatorStrip.mouseDown (p, event.getNumberOfClicks() >= 2))
        return;

    // The matrix grid: its velocity-range handles, its cells, Alt over the strip.
    matrixGrid.mouseDown (p, event.mods, event.getNumberOfClicks());
}

// The overlays close on a press outside them: true when one took the press.
bool NewProjectAudioProcessorEditor::overlayTakesPress (juce::Point<float> p)
{
    // The NAME field closes, keeping its text, on a press outside it and its cell; the press goes on.
    if (nameEditActive && ! containsTruncated (instanceNameEditor.getBounds(), p) && ! containsTruncated (layout.nameCell, p))
        commitInstanceNameEdit();

    if (linkDropDown.takesPress (p))
        return true;

    if (uiScaleCalloutOpen)
        return true;

    if (browserOpen)
    {
        if (containsTruncated (browserPanelBounds, p))
            return true;
        closeSampleBrowser (false); // its drop highlight, the BIN's frame and the row hover go with it
        setMatrixToolbarVisible (! aboutOpen && aboutAmount <= 0.01f);
        repaintOverlay();
        return true;
    }

    if (aboutOpen)
    {
        aboutOpen = false;
        aboutAmount = 0.0f;
        setMatrixToolbarVisible (true);
        repaintOverlay();
        return true;
    }

    return false;
}

// The logo opens the about panel.
bool NewProjectAudioProcessorEditor::logoTakesPress (juce::Point<float> p)
{
    if (logoDrawable != nullptr && containsTruncated (scaledRect ({ logoOrigin.x, logoOrigin.y, 156, 46 }), p))
    {
        aboutOpen = true;
        linkDropDown.close();
        setMatrixToolbarVisible (false);
        repaintArea (layout.overlay);
        return true;
    }

    return false;
}

void NewProjectAudioProcessorEditor::mouseDrag (const juce::MouseEvent& event)
{
    // The indicator strip's drags, else the matrix grid's: a handle's drag, a cell's drag, auditions.
    if (! indicatorStrip.mouseDrag (event.position))
        matrixGrid.mouseDrag (event.position, event.mods);
}

void NewProjectAudioProcessorEditor::mouseUp (const juce::MouseEvent& event)
{
    endMouseGestures();

    matrixGrid.mouseUp (event.position, event.mods);
}

// Presses, drags and releases on the editor's own surface: the overlays closing on an outside press, the
// logo, the indicator cells (HPF and LPF drags, the choice cells, PHASE, LINK, NAME), the VEL CURVE drag;
// the rest goes to the matrix grid view (browser/MatrixGridView.cpp: the velocity-range handles, and the
// matrix cells' audition, clearing with Alt, enabling in manual mode, moving and copying). Message thread only.
#include "editor/NewProjectAudioProcessorEditor.h"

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

juce::Rectangle<int> NewProjectAudioProcessorEditor::hitTestIndicatorCells (juce::Point<float> point) const
{
    for (const auto& cell : { layout.rrModeCell, layout.rrResetCell, layout.phaseCell, layout.linkCell, layout.nameCell, layout.hpfCell, layout.lpfCell })
        if (containsTruncated (cell, point))
            return cell;
    return {};
}

void NewProjectAudioProcessorEditor::setParameterInGesture (vantrelo::ParameterId id, float normalised)
{
    if (auto* parameter = connection.getParameterTree().getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

void NewProjectAudioProcessorEditor::cycleChoiceParameter (vantrelo::ParameterId id)
{
    if (id == ParameterIds::instanceLinkMode && connection.getSelectedLinkIds().empty())
    {
        forceInstanceLinkOff();
        repaintArea (layout.indicatorStrip);
        return;
    }

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (connection.getParameterTree().getParameter (id));
    if (choice == nullptr)
        return;

    const auto n = choice->choices.size();
    const auto next = (choice->getIndex() + 1) % juce::jmax (1, n);
    setParameterInGesture (id, n < 2 ? 0.0f : (float) next / (float) (n - 1));

    if (id == ParameterIds::instanceLinkMode)
        setParameterInGesture (ParameterIds::instanceLinkEnable, next == 0 ? 1.0f : 0.0f);
}

bool NewProjectAudioProcessorEditor::forceInstanceLinkOff()
{
    auto changed = false;
    if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (connection.getParameterTree().getParameter (ParameterIds::instanceLinkMode)); mode != nullptr && mode->getIndex() != 1)
    {
        setParameterInGesture (ParameterIds::instanceLinkMode, mode->choices.size() < 2 ? 0.0f : 1.0f / (float) (mode->choices.size() - 1));
        changed = true;
    }
    if (auto* enable = connection.getParameterTree().getParameter (ParameterIds::instanceLinkEnable); enable != nullptr && enable->getValue() > 0.5f)
    {
        setParameterInGesture (ParameterIds::instanceLinkEnable, 0.0f);
        changed = true;
    }
    return changed;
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
    if (filterDragMode != 0)
        if (auto* parameter = connection.getParameterTree().getParameter (filterDragMode == 1 ? ParameterIds::inputHPF : ParameterIds::inputLPF))
            parameter->endChangeGesture();
    filterDragMode = 0;

    if (curveDragActive)
        if (auto* parameter = connection.getParameterTree().getParameter (ParameterIds::velocityCurve))
            parameter->endChangeGesture();
    curveDragActive = false;
}

void NewProjectAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;
    const auto doubleClick = event.getNumberOfClicks() >= 2;

    // The overlays close on a press outside them.
    if (nameEditActive && ! containsTruncated (instanceNameEditor.getBounds(), p) && ! containsTruncated (layout.nameCell, p))
        commitInstanceNameEdit();

    if (linkListOpen)
    {
        if (containsTruncated (linkButton.getBounds(), p) || containsTruncated (layout.linkListArea, p))
            return;
        linkListOpen = false;
        if (linkList != nullptr)
            linkList->setVisible (false);
        repaintArea (grownNotBelowZero (layout.linkListArea, scaledInt (2)));
        return;
    }

    if (uiScaleCalloutOpen)
        return;

    if (browserOpen)
    {
        if (containsTruncated (browserPanelBounds, p))
            return;
        closeSampleBrowser (false); // its drop highlight, the BIN's frame and the row hover go with it
        setMatrixToolbarVisible (! aboutOpen && aboutAmount <= 0.01f);
        repaintOverlay();
        return;
    }

    if (aboutOpen)
    {
        aboutOpen = false;
        aboutAmount = 0.0f;
        setMatrixToolbarVisible (true);
        repaintOverlay();
        return;
    }

    // The logo opens the about panel.
    if (logoDrawable != nullptr && containsTruncated (scaledRect ({ logoOrigin.x, logoOrigin.y, 156, 46 }), p))
    {
        aboutOpen = true;
        linkListOpen = false;
        if (linkList != nullptr)
            linkList->setVisible (false);
        setMatrixToolbarVisible (false);
        repaintArea (layout.overlay);
        return;
    }

    // The indicator cells.
    if (const auto cell = hitTestIndicatorCells (p); ! cell.isEmpty())
    {
        if (cell == layout.hpfCell || cell == layout.lpfCell)
        {
            const auto id = cell == layout.hpfCell ? ParameterIds::inputHPF : ParameterIds::inputLPF;
            if (auto* parameter = connection.getParameterTree().getParameter (id))
            {
                if (doubleClick)
                {
                    setParameterInGesture (id, parameter->getDefaultValue());
                    filterDragMode = 0;
                }
                else
                {
                    filterDragMode = cell == layout.hpfCell ? 1 : 2;
                    parameter->beginChangeGesture();
                    filterDragStartValue = juce::jlimit (0.0f, 1.0f, parameter->getValue());
                    filterDragStartX = p.x;
                }
            }
        }
        else if (cell == layout.rrModeCell)
        {
            cycleChoiceParameter (ParameterIds::rrMode);
        }
        else if (cell == layout.rrResetCell)
        {
            cycleChoiceParameter (ParameterIds::rrReset);
        }
        else if (cell == layout.phaseCell)
        {
            setParameterInGesture (ParameterIds::phaseInvert, readParameter (ParameterIds::phaseInvert) >= 0.5f ? 0.0f : 1.0f);
        }
        else if (cell == layout.linkCell)
        {
            refreshInstanceLinks();
            if (! connection.getSelectedLinkIds().empty())
                cycleChoiceParameter (ParameterIds::instanceLinkMode);
            else
                forceInstanceLinkOff();
        }
        else if (cell == layout.nameCell)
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

        repaintArea (layout.indicatorStrip);
        return;
    }

    // The VEL CURVE panel.
    if (containsTruncated (layout.velocityCurvePanel, p))
    {
        auto* parameter = connection.getParameterTree().getParameter (ParameterIds::velocityCurve);
        if (parameter == nullptr)
            return;

        if (doubleClick)
        {
            endMouseGestures();
            setParameterInGesture (ParameterIds::velocityCurve, parameter->convertTo0to1 (0.0f));
            repaintArea (grownNotBelowZero (layout.velocityCurvePanel, scaledInt (4)));
            repaintArea (layout.matrixStrip);
        }
        else
        {
            curveDragActive = true;
            parameter->beginChangeGesture();
            curveDragStartValue = juce::jlimit (-1.0f, 1.0f, readParameter (ParameterIds::velocityCurve));
            curveDragStartY = p.y;
        }
        return;
    }

    // The matrix grid: its velocity-range handles, its cells, Alt over the strip.
    matrixGrid.mouseDown (p, event.mods, event.getNumberOfClicks());
}

void NewProjectAudioProcessorEditor::mouseDrag (const juce::MouseEvent& event)
{
    const auto p = event.position;

    if (filterDragMode != 0)
    {
        const auto cell = filterDragMode == 1 ? layout.hpfCell : layout.lpfCell;
        const auto divisor = (float) juce::jmax (1, cell.getWidth() - 2 * scaledInt (8));
        if (auto* parameter = connection.getParameterTree().getParameter (filterDragMode == 1 ? ParameterIds::inputHPF : ParameterIds::inputLPF))
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (p.x - filterDragStartX) / divisor + filterDragStartValue));
        repaintArea (layout.indicatorStrip);
        return;
    }

    if (curveDragActive)
    {
        const auto panel = layout.velocityCurvePanel;
        if (panel.getWidth() <= 0 || panel.getHeight() <= 0)
            return;
        const auto value = juce::jlimit (-1.0f, 1.0f, (curveDragStartY - p.y) / (float) juce::jmax (1, panel.getHeight()) * 2.0f + curveDragStartValue);
        if (auto* parameter = connection.getParameterTree().getParameter (ParameterIds::velocityCurve))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        return;
    }

    // The matrix grid: a handle's drag, a cell's drag, auditions.
    matrixGrid.mouseDrag (p, event.mods);
}

void NewProjectAudioProcessorEditor::mouseUp (const juce::MouseEvent& event)
{
    endMouseGestures();

    matrixGrid.mouseUp (event.position, event.mods);
}

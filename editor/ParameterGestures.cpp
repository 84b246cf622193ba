// Parameter changes the editor makes as gestures of their own (see ParameterGestures.h).
#include "editor/ParameterGestures.h"

#include "processor/EditorConnection.h"

namespace vantrelo
{
// The begin and end calls bracket the single set, so a host that groups edits by gesture sees one
// complete gesture holding one value. When the tree has no parameter with this id, none of the
// three calls is made.
void setParameterInGesture (juce::AudioProcessorValueTreeState& tree, ParameterId id, float normalised)
{
    if (auto* parameter = tree.getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

bool forceInstanceLinkOff (EditorConnection& connection)
{
    auto& tree = connection.getParameterTree();
    // Stays false unless at least one of the two parameters is actually written.
    auto changed = false;
    // Only a choice parameter is handled, and it is left alone when already at index 1. The
    // normalised value for index 1 is 1 / (choices - 1): with 3 choices that gives 0.5, which
    // lands on index 1. With fewer than 2 choices it writes 0.
    if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (vantrelo::ParameterIds::instanceLinkMode)); mode != nullptr && mode->getIndex() != 1)
    {
        setParameterInGesture (tree, vantrelo::ParameterIds::instanceLinkMode, mode->choices.size() < 2 ? 0.0f : 1.0f / (float) (mode->choices.size() - 1));
        changed = true;
    }
    // The normalised value above 0.5 is read as on; writing 0 turns it off.
    if (auto* enable = tree.getParameter (vantrelo::ParameterIds::instanceLinkEnable); enable != nullptr && enable->getValue() > 0.5f)
    {
        setParameterInGesture (tree, vantrelo::ParameterIds::instanceLinkEnable, 0.0f);
        changed = true;
    }
    return changed;
}
} // namespace vantrelo

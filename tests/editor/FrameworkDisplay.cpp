// The framework's own X connection, as the tests that play the host's part need it. Xlib's headers stay
// in this file: their macros (None, Bool, Status, ...) never meet the tests.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>


namespace vantrelo::test
{
void syncFrameworkDisplay();
}

namespace vantrelo::test
{
void syncFrameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (display, False);
}
} // namespace vantrelo::test

// The X11 side of the window queries. Xlib's headers stay in this file: their macros (None, Bool, Status,
// ...) never meet the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/PlatformWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrelo::platform
{
bool isNativeWindowViewable (void* nativeHandle) noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    if (nativeHandle == nullptr)
        return true;

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return true;

    // One round trip to the server; the framework's lock keeps it apart from its own use of the connection.
    XWindowAttributes attributes {};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) nativeHandle, &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
   #else
    juce::ignoreUnused (nativeHandle);
    return true;
   #endif
}
} // namespace vantrelo::platform

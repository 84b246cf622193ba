#pragma once

// Small stand-ins for the window system, as the editor asks it whether its window can be seen.
namespace vantrelo::platform
{
// [message thread] Whether a native window of the framework's (a component peer's native handle) is
// viewable: mapped, and every window above it up to the root mapped too. A window whose top-level window
// a host has unmapped (a closed plug-in window kept for later) or a window manager has iconified is not.
// True when the system cannot tell (no window system, a null handle).
bool isNativeWindowViewable (void* nativeHandle) noexcept;
} // namespace vantrelo::platform

// Handing a web address to the desktop's URL opener.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

// Starts the desktop's opener (xdg-open) with the address as its one
// argument, never through a shell. The result is not examined. `owner` is the
// window that asks; X11 has no owner for such a request.
void OpenWebAddress(QWidget* owner, const std::string& address);

// Tests record the requests instead; an empty hook restores the real opener.
using TOpenHook = std::function<void(QWidget* owner, const std::string& address)>;
void SetOpenHookForTesting(TOpenHook hook);

}  // namespace platform

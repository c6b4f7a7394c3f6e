// Handing a web address to the desktop's URL opener.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace platform {

// Starts the desktop's opener (xdg-open) with the address's bytes, unchanged,
// as its one argument, never through a shell. An address that cannot be
// passed whole as one argument (it holds a NUL byte, or is longer than the
// system takes) is not opened. The result is not examined. `owner` is the
// window that asks; X11 has no owner for such a request.
void OpenWebAddress(QWidget* owner, std::string_view address);

// The longest address that can be passed whole.
size_t LongestArgument();

// Tests record the requests that would start the opener instead; an empty
// hook restores the real opener.
using TOpenHook = std::function<void(QWidget* owner, const std::string& address)>;
void SetOpenHookForTesting(TOpenHook hook);

}  // namespace platform

// Fonts and menu-bar drawing as the form descriptions give them.
#pragma once

#include <QFont>

class QLabel;
class QMenuBar;

namespace platform {

// The windows' font: "MS Sans Serif" with a character height of 11 pixels,
// falling back to the desktop's sans-serif (and its CJK glyphs).
QFont FormFont();

// The countdown digits: "MS PGothic", bold, the given character height in
// pixels, falling back to a bold sans-serif.
void SetCountdownFont(QLabel* label, int pixelHeight);

// Menu-bar items that carry a picture show it together with their caption.
void ShowMenuBarIcons(QMenuBar* menuBar);

}  // namespace platform

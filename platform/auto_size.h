// Automatic size: a client area that follows the extent of its visible
// controls.
#pragma once

class QWidget;

namespace platform {

// Keeps `client` sized to the extent of its visible child controls, moving
// them together so that their combined extent starts at the origin.
void EnableAutoSize(QWidget* client);
void ApplyAutoSize(QWidget* client);
// Applies the automatic size now if `client` has it (a hidden window hears
// nothing of its controls' changes until it is shown).
void RefreshAutoSize(QWidget* client);

}  // namespace platform

# Save as the user does it: F1, then 保存 in the photo window. The photo
# window stands in front of the always-on-top frame window, which takes no
# commands meanwhile; the save dialog and then the "文件成功保存！" box stand
# in front of the photo window and take the keys; the copy holds the photo's
# bytes; OK closes the box and the photo window; Exit right after ends the
# program at once.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" save
e2e_start_xvfb
e2e_set_root
e2e_copy_program "$E2E_PROGRAM_SOURCE/mask/01-rose.bmp"
e2e_start_program
e2e_wait_window "Pellquor大头贴"
FRAME_WINDOW=$WINDOW

e2e_keys "$FRAME_WINDOW" F1
e2e_wait_window "我的大头贴" 10
PHOTO_WINDOW=$WINDOW
PHOTO="$PROGRAM/output/$(ls "$PROGRAM/output" | head -n 1)"
e2e_above "$PHOTO_WINDOW" "$FRAME_WINDOW" || e2e_fail "the photo window is not in front of the frame window"
e2e_geometry "$PHOTO_WINDOW"
PX=$WIN_X PY=$WIN_Y PH=$((WIN_H - 41))
shown()
{
    e2e_shot photo-window
    "$PIXELS" check-shown "$SHOT" "$PHOTO" "$PX" "$PY"
}
e2e_until 3 shown || e2e_fail "the photo window does not show the photo on the screen"

# While it is open the frame window takes no commands.
e2e_keys "$FRAME_WINDOW" alt+f
sleep 0.5
[ -z "$(e2e_popups)" ] || e2e_fail "the frame window's menu opens while the photo window is open"

# 保存 lies at (9, 9) in the strip under the photo, 41 x 25.
e2e_click $((PX + 29)) $((PY + PH + 21))
e2e_wait_window "Save As" 5
DIALOG=$WINDOW
e2e_above "$DIALOG" "$PHOTO_WINDOW" || e2e_fail "the save dialog is not in front of the photo window"
e2e_shot save-dialog
COPY="$E2E_TMP/copy"
e2e_keys "$DIALOG" ctrl+a
timeout 10 xdotool type --delay 20 "$COPY" || e2e_fail "cannot type into the save dialog"
timeout 10 xdotool key Return || e2e_fail "cannot confirm the save dialog"
e2e_wait_window "Zelvani大头贴" 5
BOX=$WINDOW
e2e_above "$BOX" "$PHOTO_WINDOW" || e2e_fail "the message box is not in front of the photo window"
e2e_shot message-box
cmp -s "$COPY.jpg" "$PHOTO" || e2e_fail "the saved copy $COPY.jpg does not hold the photo's bytes"
e2e_window_viewable "$PHOTO_WINDOW" || e2e_fail "the photo window closed before the box was dismissed"

e2e_keys "$BOX" Return
e2e_wait_gone "$BOX" 5 || e2e_fail "OK does not close the message box"
e2e_wait_gone "$PHOTO_WINDOW" 5 || e2e_fail "the photo window stays open after the saved box"

# Exit after a file dialog was used: the process ends at once.
e2e_menu "$FRAME_WINDOW" f e
e2e_wait_exit 1 || e2e_fail "the program still runs 1 s after File > Exit (after a save dialog)"
[ "$PROGRAM_RC" -eq 0 ] || e2e_fail "the program ended with code $PROGRAM_RC"
echo "PASS save_e2e"

# Frame files a user's folder may really hold, on the real window: a frame of
# zero bytes keeps the frame window mapped and usable (keys, menus, a capture
# refused with its message), a frame and a program folder whose names hold a
# byte that is not UTF-8 open like any other, and Alt+C starts the countdown.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" odd_frames
e2e_start_xvfb
e2e_set_root

EMPTY="$E2E_TMP/empty.bmp"
CAFE="$E2E_TMP/"$'caf\xe9.bmp'
: >"$EMPTY"
# The pixel tool takes names as text: it reads the same frame under a plain name.
REFERENCE="$E2E_TMP/reference.bmp"
cp "$E2E_PROGRAM_SOURCE/mask/01-rose.bmp" "$REFERENCE" && cp "$REFERENCE" "$CAFE" || e2e_fail "the sample frame is missing"
e2e_copy_program "$EMPTY" "$CAFE"
mv "$PROGRAM" "$E2E_TMP/"$'progr\xe9m' || e2e_fail "cannot rename the program folder"
PROGRAM="$E2E_TMP/"$'progr\xe9m'
mapfile -t FRAMES < <(ls -f "$PROGRAM/mask" | grep -a '\.bmp$')
[ ${#FRAMES[@]} -eq 2 ] || e2e_fail "expected two frames, found ${FRAMES[*]}"
e2e_note "listing order: ${FRAMES[*]}"
SHOWN=0

e2e_start_program
e2e_wait_window "Pellquor大头贴"
FRAME_WINDOW=$WINDOW

# The frame window shows the frame at SHOWN: the café frame exactly; for the
# empty one the window stays mapped, keeps an extent and shows no hole.
check_shown()
{
    e2e_window_viewable "$FRAME_WINDOW" || { echo "the frame window is not mapped"; return 1; }
    e2e_geometry "$FRAME_WINDOW"
    e2e_shot "shown-$SHOWN"
    if [ "${FRAMES[$SHOWN]}" = "empty.bmp" ]; then
        [ "$WIN_W" -gt 0 ] && [ "$WIN_H" -gt 20 ] || { echo "the window is ${WIN_W}x${WIN_H}"; return 1; }
        "$PIXELS" check-opaque "$SHOT" "$ROOT_PNG" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H"
    else
        "$PIXELS" check-frame "$SHOT" "$ROOT_PNG" "$REFERENCE" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H" "$@"
    fi
}
step() { SHOWN=$(((SHOWN + 1) % 2)); }
e2e_until 5 check_shown || e2e_fail "frame 0 (${FRAMES[0]}) is not shown as it must be"

# Onto the empty frame and off it again, by key and by menu.
e2e_keys "$FRAME_WINDOW" F3
step
e2e_until 5 check_shown || e2e_fail "F3 onto ${FRAMES[$SHOWN]} does not show it as it must"
e2e_menu "$FRAME_WINDOW" x n
step
e2e_until 5 check_shown || e2e_fail "the menu's next frame onto ${FRAMES[$SHOWN]} does not show it as it must"
[ "${FRAMES[$SHOWN]}" = "empty.bmp" ] || { e2e_keys "$FRAME_WINDOW" F2; step; }
e2e_until 5 check_shown || e2e_fail "F2 onto ${FRAMES[$SHOWN]} does not show it as it must"

# A capture with the empty frame shown is refused with a message.
e2e_keys "$FRAME_WINDOW" F1
e2e_wait_window "Zelvani大头贴" 8
BOX=$WINDOW
e2e_keys "$BOX" Return
e2e_wait_gone "$BOX" 5 || e2e_fail "the message box does not close on Return"
[ -z "$(ls -A "$PROGRAM/output")" ] || e2e_fail "a capture of no frame left a file: $(ls "$PROGRAM/output")"
e2e_until 5 check_shown || e2e_fail "the frame window is not usable after the refused capture"

# Alt, then C, runs the capture command, as F1 does (the refused capture
# left its digit "1" in the corner).
e2e_keys "$FRAME_WINDOW" F3
step
e2e_until 5 check_shown --digits || e2e_fail "F3 onto ${FRAMES[$SHOWN]} does not show it as it must"
e2e_keys "$FRAME_WINDOW" alt c
e2e_wait_window "我的大头贴" 8
e2e_close "$WINDOW"
e2e_wait_gone "$WINDOW" 5 || e2e_fail "the photo window does not close on its close box"
[ "$(ls "$PROGRAM/output" | wc -l)" -eq 1 ] || e2e_fail "Alt, C left no single photo: $(ls "$PROGRAM/output")"

e2e_close "$FRAME_WINDOW"
e2e_wait_exit 5 || e2e_fail "the program still runs 5 s after its frame window was asked to close"
[ "$PROGRAM_RC" -eq 0 ] || e2e_fail "the program ended with code $PROGRAM_RC"
echo "PASS odd_frames_e2e"

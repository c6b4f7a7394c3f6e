# The frame window as the user sees it: centred, captioned, see-through
# exactly at the frame's key colour (not one step off it), its corner pixel
# repaired, the menu bar solid; F3/F2 step through the frames in the folder's
# listing order, wrapping; the close box ends the program.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" frames
e2e_start_xvfb
e2e_set_root
e2e_copy_program

# Frame 0 is the first .bmp entry in the folder's listing order (readdir's,
# not sorted). Rename the frames until that differs from the sorted first
# name, so that a sorted list would show the wrong frame.
list_frames() { mapfile -t FRAMES < <(ls -f "$PROGRAM/mask" | grep '\.bmp$'); }
list_frames
[ ${#FRAMES[@]} -ge 3 ] || e2e_fail "the sample frames are missing (found ${#FRAMES[@]})"
for ((try = 1; try <= 20; try++)); do
    [ "${FRAMES[0]}" != "$(ls "$PROGRAM/mask" | grep '\.bmp$' | head -n 1)" ] && break
    for name in "${FRAMES[@]}"; do
        base=$name
        [[ $name =~ ^t[0-9]+-(.*)$ ]] && base=${BASH_REMATCH[1]}
        mv "$PROGRAM/mask/$name" "$PROGRAM/mask/t$try-$base"
    done
    list_frames
done
e2e_note "listing order: ${FRAMES[*]}"
LAST=$((${#FRAMES[@]} - 1))

e2e_start_program
e2e_wait_window "Pellquor大头贴"
FRAME_WINDOW=$WINDOW

# check_frame INDEX [--digits]: the frame window shows frame INDEX over the
# root picture (MENU_H is the menu bar's height, measured at the start).
check_frame()
{
    local file="$PROGRAM/mask/${FRAMES[$1]}" size
    size=$(e2e_bitmap_size "$file")
    set -- "$file" $size "${@:2}"
    e2e_geometry "$FRAME_WINDOW"
    [ "$WIN_W" -eq "$2" ] && [ "$WIN_H" -eq $(($3 + MENU_H)) ] ||
        { echo "window ${WIN_W}x${WIN_H}, expected $2x$(($3 + MENU_H)) for $(basename "$1")"; return 1; }
    e2e_shot "frame-$(basename "$1" .bmp)"
    "$PIXELS" check-frame "$SHOT" "$ROOT_PNG" "$1" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H" "${@:4}"
}

# First showing: frame 0, centred on the screen, digits hidden.
read -r W0 H0 <<<"$(e2e_bitmap_size "$PROGRAM/mask/${FRAMES[0]}")"
e2e_geometry "$FRAME_WINDOW"
[ "$WIN_W" -eq "$W0" ] || e2e_fail "the frame window is $WIN_W wide, frame 0 (${FRAMES[0]}) is $W0"
MENU_H=$((WIN_H - H0))
[ "$MENU_H" -ge 10 ] && [ "$MENU_H" -le 40 ] || e2e_fail "odd menu bar height $MENU_H (window ${WIN_W}x${WIN_H})"
e2e_expect_centred "the frame window" "the screen" 0 0 "$E2E_SCREEN_W" "$E2E_SCREEN_H"
LEFT=$WIN_X
TOP=$WIN_Y
e2e_until 5 check_frame 0 || e2e_fail "frame 0 (${FRAMES[0]}) is not shown as it must be"

# F3: the next frame; the window keeps its top-left corner and fits the frame.
e2e_keys "$FRAME_WINDOW" F3
e2e_until 5 check_frame 1 || e2e_fail "F3 does not show frame 1 (${FRAMES[1]}) as it must"
e2e_geometry "$FRAME_WINDOW"
[ "$WIN_X" -eq "$LEFT" ] && [ "$WIN_Y" -eq "$TOP" ] ||
    e2e_fail "the frame window moved from ($LEFT, $TOP) to ($WIN_X, $WIN_Y) when the frame changed"

# F2 back to frame 0, and F2 once more wraps to the last frame.
e2e_keys "$FRAME_WINDOW" F2
e2e_until 5 check_frame 0 || e2e_fail "F2 does not go back to frame 0 (${FRAMES[0]})"
e2e_keys "$FRAME_WINDOW" F2
e2e_until 5 check_frame "$LAST" || e2e_fail "F2 on frame 0 does not wrap to the last frame (${FRAMES[$LAST]})"
e2e_keys "$FRAME_WINDOW" F3
e2e_until 5 check_frame 0 || e2e_fail "F3 on the last frame does not wrap to frame 0 (${FRAMES[0]})"

# The close box ends the program, and nothing else ever appeared.
[ -z "$(e2e_windows_captioned "我的大头贴")$(e2e_windows_captioned "About")" ] ||
    e2e_fail "the photo window or the about window appeared by itself"
e2e_close "$FRAME_WINDOW"
e2e_wait_exit 5 || e2e_fail "the program still runs 5 s after its frame window was asked to close"
[ "$PROGRAM_RC" -eq 0 ] || e2e_fail "the program ended with code $PROGRAM_RC"
[ -z "$(ls -A "$PROGRAM/output")" ] || e2e_fail "the output folder is not empty: $(ls "$PROGRAM/output")"
echo "PASS frames_e2e"

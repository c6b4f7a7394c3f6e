# The capture as the user sees it: F1 shows the countdown digits in the
# frame's corner; three to four seconds later output/yyyymmddhhnnss.jpg holds
# the root picture at the key pixels and the frame elsewhere (no digit, the
# frame's size, baseline JPEG of quality 100), and the photo window shows it
# at its own size above its button strip; closing that window hides the
# digits. Exit during a countdown ends the program before any photo is taken.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" capture
e2e_start_xvfb
e2e_set_root
FRAME_FILE="$E2E_PROGRAM_SOURCE/mask/01-rose.bmp"
e2e_copy_program "$FRAME_FILE"
FRAME_FILE="$PROGRAM/mask/01-rose.bmp"
read -r FRAME_W FRAME_H <<<"$(e2e_bitmap_size "$FRAME_FILE")"

e2e_start_program
e2e_wait_window "Pellquor大头贴"
FRAME_WINDOW=$WINDOW
e2e_geometry "$FRAME_WINDOW"
FRAME_X=$OUT_X FRAME_Y=$OUT_Y FRAME_WW=$OUT_W FRAME_WH=$OUT_H
e2e_expect_centred "the frame window" "the screen" 0 0 "$E2E_SCREEN_W" "$E2E_SCREEN_H"
# The frame picture sits under the menu bar, at the client area's bottom.
MASK_X=$WIN_X
MASK_Y=$((WIN_Y + WIN_H - FRAME_H))

check_frame() { e2e_check_frame "$FRAME_WINDOW" "$ROOT_PNG" "$FRAME_FILE" "frame$1" "${@:2}"; }
e2e_until 5 check_frame -before || e2e_fail "the frame is not shown as it must be before the capture"

photos() { ls "$PROGRAM/output"; }

# F1: the digits show at once (the first one without waiting for a tick).
T0=$(date +%s.%N)
STAMP0=$(date +%Y%m%d%H%M%S)
e2e_keys "$FRAME_WINDOW" F1
e2e_until 2 check_frame -countdown --digits || e2e_fail "no countdown digit shows after F1"

# The photo: not before the fourth tick, and soon after it.
PHOTO=""
for ((i = 0; i < 80; i++)); do
    PHOTO=$(photos | head -n 1)
    [ -n "$PHOTO" ] && break
    sleep 0.1
done
T1=$(date +%s.%N)
STAMP1=$(date +%Y%m%d%H%M%S)
[ -n "$PHOTO" ] || e2e_fail "no photo file in output/ within 8 s of F1"
ELAPSED=$(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.1f", b - a }')
e2e_note "photo $PHOTO after ${ELAPSED} s"
awk -v e="$ELAPSED" 'BEGIN { exit !(e >= 2.9) }' || e2e_fail "the photo came ${ELAPSED} s after F1, before the countdown ended"
[[ $PHOTO =~ ^[0-9]{14}\.jpg$ ]] || e2e_fail "the photo file is named \"$PHOTO\", not yyyymmddhhnnss.jpg"
[[ ! "${PHOTO%.jpg}" < "$STAMP0" && ! "${PHOTO%.jpg}" > "$STAMP1" ]] ||
    e2e_fail "the photo's name $PHOTO is not the local time between $STAMP0 and $STAMP1"

# The photo window opens, sized to the photo plus the 41-pixel button strip,
# centred on the frame window at its first showing.
e2e_wait_window "我的大头贴" 5
PHOTO_WINDOW=$WINDOW
[ "$(photos | wc -l)" -eq 1 ] || e2e_fail "more than one photo file: $(photos | tr '\n' ' ')"
# The window opens once the file is written: it shows what was read back.
"$PIXELS" check-photo "$PROGRAM/output/$PHOTO" "$ROOT_PNG" "$FRAME_FILE" "$MASK_X" "$MASK_Y" ||
    e2e_fail "the photo is not the frame composed over the picture beneath it"
e2e_geometry "$PHOTO_WINDOW"
[ "$WIN_W" -eq "$FRAME_W" ] && [ "$WIN_H" -eq $((FRAME_H + 41)) ] ||
    e2e_fail "the photo window is ${WIN_W}x${WIN_H}, not ${FRAME_W}x$((FRAME_H + 41))"
e2e_expect_centred "the photo window" "the frame window" "$FRAME_X" "$FRAME_Y" "$FRAME_WW" "$FRAME_WH"
shown()
{
    e2e_shot photo-window
    "$PIXELS" check-shown "$SHOT" "$PROGRAM/output/$PHOTO" "$WIN_X" "$WIN_Y"
}
e2e_until 3 shown || e2e_fail "the photo window does not show the photo"
e2e_shot photo-window
"$PIXELS" ink "$SHOT" "$WIN_X" $((WIN_Y + FRAME_H)) 100 41 200 ||
    e2e_fail "the photo window's button strip shows no buttons"

# Closing the photo window (its close box) ends the capture: the digits go.
e2e_close "$PHOTO_WINDOW"
e2e_wait_gone "$PHOTO_WINDOW" 5 || e2e_fail "the photo window does not close on its close box"
e2e_until 3 check_frame -after || e2e_fail "the countdown digits stay after the photo window closed"
e2e_program_running || e2e_fail "the program ended when the photo window closed"

# Exit during a countdown: the program ends and takes no photo.
e2e_keys "$FRAME_WINDOW" F1
e2e_until 2 check_frame -second-countdown --digits || e2e_fail "no countdown digit shows after the second F1"
e2e_menu "$FRAME_WINDOW" f e
e2e_wait_exit 3 || e2e_fail "the program still runs 3 s after File > Exit during a countdown"
[ "$PROGRAM_RC" -eq 0 ] || e2e_fail "the program ended with code $PROGRAM_RC"
[ "$(photos)" = "$PHOTO" ] || e2e_fail "Exit during a countdown left a photo: $(photos | tr '\n' ' ')"
echo "PASS capture_e2e"

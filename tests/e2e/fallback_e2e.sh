# Without the Composite extension the photo is a grab of the screen: the
# countdown digits then stay out of the window's shape over see-through
# pixels (the corner shows what lies beneath all through the countdown), and
# the photo is still byte for byte the frame composed over the root picture.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" fallback
E2E_XVFB_EXTRA="-extension Composite"
e2e_start_xvfb
xdpyinfo 2>/dev/null | grep -q Composite && e2e_fail "the server still has the Composite extension"
e2e_set_root
e2e_corner_frame

e2e_start_frame_window
check_frame() { e2e_check_frame "$FRAME_WINDOW" "$ROOT_PNG" "$FRAME_FILE" "frame$1"; }
e2e_until 5 check_frame -before || e2e_fail "the frame is not shown as it must be"
e2e_keys "$FRAME_WINDOW" F1
sleep 0.5
[ -z "$(ls "$PROGRAM/output")" ] || e2e_fail "a photo came at once"
check_frame -countdown || e2e_fail "the see-through corner does not show what lies beneath during the countdown"
e2e_wait_photo 6
"$PIXELS" check-photo "$PROGRAM/output/$PHOTO" "$ROOT_PNG" "$FRAME_FILE" "$MASK_X" "$MASK_Y" --exact ||
    e2e_fail "the photo is not the frame composed over the root picture"
echo "PASS fallback_e2e"

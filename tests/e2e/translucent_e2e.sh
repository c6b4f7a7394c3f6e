# A translucent window (32 bits deep, alpha 160) beneath the frame: the X
# server without a compositor shows it opaque, but the photo lays it over the
# desktop picture with its alpha.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" translucent
CLIENT_PID=""
trap '[ -n "$CLIENT_PID" ] && kill "$CLIENT_PID" 2>/dev/null; e2e_cleanup' EXIT
e2e_start_xvfb
# The desktop picture as feh sets it: the screen beneath the translucent
# window holds the window itself.
ROOT_PNG="$E2E_TMP/root.png"
"$PIXELS" root "$ROOT_PNG" "$E2E_SCREEN_W" "$E2E_SCREEN_H" || e2e_fail "cannot draw the root picture"
feh --no-fehbg --bg-tile "$ROOT_PNG" || e2e_fail "feh cannot set the desktop picture"
e2e_corner_frame

# Beneath the frame's left part; the rest of the frame over the root.
"$E2E_BUILD/tests/e2e/e2e_client" translucent 0 0 600 700 3 >"$E2E_TMP/client.out" 2>"$E2E_TMP/client.log" &
CLIENT_PID=$!
e2e_until 5 test -s "$E2E_TMP/client.out" || e2e_fail "the translucent client shows no window"
EXPECTED="$E2E_TMP/beneath.png"
"$PIXELS" over "$ROOT_PNG" "$EXPECTED" 3 160 0 0 600 700 || e2e_fail "cannot draw what lies beneath"

e2e_start_frame_window
[ "$MASK_X" -lt 600 ] && [ $((MASK_X + FRAME_W)) -gt 600 ] || e2e_fail "the frame does not stand over the client's edge"
sleep 0.5
e2e_keys "$FRAME_WINDOW" F1
e2e_wait_photo 6
"$PIXELS" check-photo "$PROGRAM/output/$PHOTO" "$EXPECTED" "$FRAME_FILE" "$MASK_X" "$MASK_Y" --exact ||
    e2e_fail "the photo does not lay the translucent window over the root picture"
echo "PASS translucent_e2e"

# The photo is made of what lies beneath the frame window, not of the screen:
# over two plain X clients with no background (one repainting 150 ms after
# each Expose, one that painted once and never again) a frame with a
# see-through corner shows the countdown digits there on the screen, and the
# photo is byte for byte the frame composed over the clients' pictures.
# The clients are handed back (no longer redirected) after the capture, after
# a failed capture and after an exit during a countdown. A frame dragged
# partly off the screen: the on-screen part exact, the off-screen part black.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" beneath
CLIENT="$E2E_BUILD/tests/e2e/e2e_client"
CLIENT_PIDS=()
stop_clients()
{
    local pid
    for pid in "${CLIENT_PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    CLIENT_PIDS=()
}
trap 'stop_clients; e2e_cleanup' EXIT
e2e_start_xvfb
e2e_set_root

e2e_corner_frame

# start_client MODE X Y W H SEED: CLIENT_WINDOW gets its window's id.
start_client()
{
    local out="$E2E_TMP/client-$6.out" i
    "$CLIENT" "$@" >"$out" 2>>"$E2E_TMP/client.log" &
    CLIENT_PIDS+=($!)
    for ((i = 0; i < 50; i++)); do
        CLIENT_WINDOW=$(head -n 1 "$out")
        [ -n "$CLIENT_WINDOW" ] && e2e_window_viewable "$CLIENT_WINDOW" && return 0
        sleep 0.1
    done
    e2e_fail "the $1 client shows no window"
}
# The frame window comes up centred; the clients split the screen's top
# beneath it, the digit corner over the one that never repaints.
HALF=$((E2E_SCREEN_W / 2))
CLIENT_H=700
start_client once 0 0 "$HALF" "$CLIENT_H" 1
ONCE=$CLIENT_WINDOW
ONCE_PID=${CLIENT_PIDS[-1]}
# What windows left on the once client (the digits, the photo window) stays
# there: a new one, beneath the frame window again, paints afresh.
fresh_once()
{
    kill "$ONCE_PID" && wait "$ONCE_PID" 2>/dev/null
    start_client once 0 0 "$HALF" "$CLIENT_H" 1
    ONCE=$CLIENT_WINDOW
    ONCE_PID=${CLIENT_PIDS[-1]}
    sleep 0.3
    xdotool windowraise "$FRAME_WINDOW" || e2e_fail "cannot raise the frame window"
    e2e_until 5 check_frame -fresh || e2e_fail "the frame is not shown as it must be over the new client"
}
start_client slow "$HALF" 0 "$HALF" "$CLIENT_H" 2
SLOW=$CLIENT_WINDOW
BENEATH="$E2E_TMP/beneath.png"
"$PIXELS" paste "$ROOT_PNG" "$BENEATH" 1 0 0 "$HALF" "$CLIENT_H" 2 "$HALF" 0 "$HALF" "$CLIENT_H" ||
    e2e_fail "cannot draw what lies beneath"
e2e_until 3 bash -c "import -window root '$E2E_TMP/clients.png' && '$PIXELS' same '$E2E_TMP/clients.png' '$BENEATH'" ||
    e2e_fail "the clients do not show their pictures"

e2e_start_frame_window
[ "$MASK_X" -lt "$HALF" ] && [ $((MASK_X + FRAME_W)) -gt "$HALF" ] && [ $((MASK_Y + FRAME_H)) -le "$CLIENT_H" ] ||
    e2e_fail "the frame at ($MASK_X, $MASK_Y) does not stand over both clients"

check_frame() { e2e_check_frame "$FRAME_WINDOW" "$BENEATH" "$FRAME_FILE" "frame$1" "${@:2}"; }
# The once client lost what the frame window covers; the slow one repaints.
e2e_until 5 check_frame -before || e2e_fail "the frame is not shown as it must be over the clients"

photos() { ls "$PROGRAM/output"; }
redirected() { "$PIXELS" redirected "$1" >/dev/null; }
redirected "$ONCE" && e2e_fail "the once client is redirected before any capture"

# F1: a digit shows in the see-through corner all through the countdown.
e2e_keys "$FRAME_WINDOW" F1
e2e_until 1 check_frame -digits --digits || e2e_fail "no countdown digit shows on the see-through corner after F1"
redirected "$ONCE" && redirected "$SLOW" || e2e_fail "the clients beneath are not redirected during the countdown"
SHOTS=0
while [ -z "$(photos)" ]; do
    if ! check_frame "-digits$SHOTS" --digits; then
        [ -n "$(photos)" ] && break
        e2e_fail "the countdown digit is missing from the see-through corner $SHOTS shots after F1"
    fi
    SHOTS=$((SHOTS + 1))
    sleep 0.3
done
[ $SHOTS -ge 4 ] || e2e_fail "only $SHOTS screenshots during the countdown"
e2e_wait_photo 6
"$PIXELS" check-photo "$PROGRAM/output/$PHOTO" "$BENEATH" "$FRAME_FILE" "$MASK_X" "$MASK_Y" --exact ||
    e2e_fail "the photo is not the frame composed over the clients beneath it"
redirected "$ONCE" && e2e_fail "the once client stays redirected after the capture"
redirected "$SLOW" && e2e_fail "the slow client stays redirected after the capture"
e2e_close "$PHOTO_WINDOW"
e2e_wait_gone "$PHOTO_WINDOW" 5 || e2e_fail "the photo window does not close"

# The about window opened over the frame window during the countdown: the
# photo holds it where it meets the frame's see-through pixels.
rm -f "$PROGRAM/output"/*
fresh_once
e2e_keys "$FRAME_WINDOW" F1
e2e_menu "$FRAME_WINDOW" f a
e2e_wait_window "About" 3
ABOUT=$WINDOW
e2e_geometry "$ABOUT"
ABOUT_X=$WIN_X ABOUT_Y=$WIN_Y ABOUT_W=$WIN_W ABOUT_H=$WIN_H
sleep 0.5
[ -z "$(photos)" ] || e2e_fail "the photo came before the about window could be seen"
e2e_shot about
WITH_ABOUT="$E2E_TMP/beneath-about.png"
"$PIXELS" cut "$BENEATH" "$SHOT" "$WITH_ABOUT" "$ABOUT_X" "$ABOUT_Y" "$ABOUT_W" "$ABOUT_H" || e2e_fail "cannot cut out the about window"
e2e_wait_photo 6
"$PIXELS" check-photo "$PROGRAM/output/$PHOTO" "$WITH_ABOUT" "$FRAME_FILE" "$MASK_X" "$MASK_Y" --exact ||
    e2e_fail "the photo does not hold the about window over the frame"
e2e_close "$PHOTO_WINDOW"
e2e_wait_gone "$PHOTO_WINDOW" 5 || e2e_fail "the photo window does not close"
e2e_close "$ABOUT"
e2e_wait_gone "$ABOUT" 5 || e2e_fail "the about window does not close"
rm -f "$PROGRAM/output"/*

# A failed capture (output/ is gone): the clients are handed back too.
rm -f "$PROGRAM/output"/*
mv "$PROGRAM/output" "$PROGRAM/output.away"
e2e_keys "$FRAME_WINDOW" F1
sleep 1
redirected "$SLOW" || e2e_fail "the slow client is not redirected during the second countdown"
for ((i = 0; i < 60; i++)); do
    BOX=$(e2e_windows_captioned "Zelvani大头贴" | head -n 1)
    [ -n "$BOX" ] && break
    sleep 0.1
done
[ -n "$BOX" ] || e2e_fail "no error message after a capture into a missing folder"
redirected "$ONCE" && e2e_fail "the once client stays redirected after a failed capture"
redirected "$SLOW" && e2e_fail "the slow client stays redirected after a failed capture"
e2e_keys "$BOX" Return
e2e_wait_gone "$BOX" 5 || e2e_fail "the error message does not close"
mv "$PROGRAM/output.away" "$PROGRAM/output"
e2e_program_running || e2e_fail "the program ended after a failed capture"

# Dragged partly off the screen: what is off it is black in the photo.
e2e_geometry "$FRAME_WINDOW"
xdotool windowmove "$FRAME_WINDOW" -150 -60 || e2e_fail "cannot move the frame window"
sleep 0.5
e2e_geometry "$FRAME_WINDOW"
MASK_X=$WIN_X
MASK_Y=$((WIN_Y + WIN_H - FRAME_H))
[ "$MASK_X" -lt 0 ] && [ "$MASK_Y" -lt 0 ] || e2e_fail "the frame window did not go off the screen ($MASK_X, $MASK_Y)"
# Give the slow client time to repaint what the move exposed.
sleep 0.5
rm -f "$PROGRAM/output"/*
e2e_keys "$FRAME_WINDOW" F1
e2e_wait_photo 8
# The once client lost what the frame covered at each place it stood; the
# off-screen part and the slow client's and the root's parts must be exact.
"$PIXELS" check-photo "$PROGRAM/output/$PHOTO" "$BENEATH" "$FRAME_FILE" "$MASK_X" "$MASK_Y" --exact ||
    e2e_fail "the photo of the frame partly off the screen is not exact"
e2e_close "$PHOTO_WINDOW"
e2e_wait_gone "$PHOTO_WINDOW" 5 || e2e_fail "the photo window does not close"

# A window that came during the countdown is taken in when it restarts; an
# exit during a countdown hands every window back.
e2e_keys "$FRAME_WINDOW" F1
sleep 0.5
redirected "$ONCE" || e2e_fail "the once client is not redirected during the last countdown"
e2e_geometry "$FRAME_WINDOW"
start_client slow $((WIN_X + WIN_W - 100)) $((WIN_Y + WIN_H - 100)) 60 60 4
LATE=$CLIENT_WINDOW
redirected "$LATE" && e2e_fail "a window that came during the countdown is redirected before the restart"
e2e_keys "$FRAME_WINDOW" F1
sleep 0.3
redirected "$LATE" || e2e_fail "the restart of the countdown does not take in the window that came meanwhile"
e2e_menu "$FRAME_WINDOW" f e
e2e_wait_exit 3 || e2e_fail "the program still runs 3 s after File > Exit during a countdown"
redirected "$ONCE" && e2e_fail "the once client stays redirected after an exit during a countdown"
redirected "$LATE" && e2e_fail "the late client stays redirected after an exit during a countdown"
echo "PASS beneath_e2e"

# Under a window manager with a compositor that draws shadows (openbox with
# picom --shadow, then with xcompmgr -c) the frame window's holes show the
# compositor's shadow of the window itself, yet the photo is byte for byte
# the frame composed over the desktop picture (set as feh sets it); and so it
# is under xfwm4 with its own compositor.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" desktop
trap e2e_cleanup EXIT
e2e_start_xvfb
ROOT_PNG="$E2E_TMP/root.png"
"$PIXELS" root "$ROOT_PNG" "$E2E_SCREEN_W" "$E2E_SCREEN_H" || e2e_fail "cannot draw the root picture"
command -v feh >/dev/null || e2e_fail "feh is not installed"
feh --no-fehbg --bg-tile "$ROOT_PNG" || e2e_fail "feh cannot set the desktop picture"
e2e_start_desktop openbox

e2e_corner_frame

e2e_start_program
e2e_wait_window "Pellquor大头贴" 10
FRAME_WINDOW=$WINDOW

# capture_under NAME: one capture; its photo against the desktop picture.
capture_under()
{
    rm -f "$PROGRAM/output"/*
    sleep 1
    e2e_geometry "$FRAME_WINDOW"
    local x=$WIN_X y=$((WIN_Y + WIN_H - FRAME_H))
    e2e_shot "$1-before"
    "$PIXELS" same "$SHOT" "$ROOT_PNG" >/dev/null 2>&1 && e2e_fail "$1: the frame window does not show"
    e2e_keys "$FRAME_WINDOW" F1
    e2e_wait_photo 8
    "$PIXELS" check-photo "$PROGRAM/output/$PHOTO" "$ROOT_PNG" "$FRAME_FILE" "$x" "$y" --exact ||
        e2e_fail "$1: the photo is not the frame composed over the desktop picture"
    e2e_close "$PHOTO_WINDOW"
    e2e_wait_gone "$PHOTO_WINDOW" 5 || e2e_fail "$1: the photo window does not close"
}

e2e_start_desktop picom
capture_under picom-shadow
kill "${DESKTOP_PIDS[-1]}" && wait "${DESKTOP_PIDS[-1]}" 2>/dev/null
e2e_start_desktop xcompmgr
capture_under xcompmgr-shadow
# xfwm4 is window manager and compositor in one.
e2e_stop_desktop
e2e_start_desktop xfwm4
capture_under xfwm4
echo "PASS desktop_e2e"

# Under a window manager with a compositor that draws shadows (openbox with
# picom --shadow, then with xcompmgr -c) the frame window's holes show the
# compositor's shadow of the window itself, yet the photo is byte for byte
# the frame composed over the desktop picture (set as feh sets it); and so it
# is under xfwm4 with its own compositor.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" desktop
trap 'e2e_stop_desktop; e2e_cleanup' EXIT
e2e_start_xvfb
ROOT_PNG="$E2E_TMP/root.png"
"$PIXELS" root "$ROOT_PNG" "$E2E_SCREEN_W" "$E2E_SCREEN_H" || e2e_fail "cannot draw the root picture"
command -v feh >/dev/null || e2e_fail "feh is not installed"
feh --no-fehbg --bg-tile "$ROOT_PNG" || e2e_fail "feh cannot set the desktop picture"
e2e_start_desktop openbox --sm-disable

e2e_corner_frame

# desktop_window CAPTION [SECONDS]: WINDOW gets the client window captioned
# CAPTION (the window manager's frame holds it, so it is no child of the root).
desktop_window()
{
    local i
    for ((i = 0; i < ${2:-10} * 10; i++)); do
        WINDOW=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$WINDOW" ] && return 0
        sleep 0.1
    done
    e2e_fail "no window \"$1\" appeared within ${2:-10} s"
}

e2e_start_program
desktop_window "Pellquor大头贴"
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
    local i
    PHOTO=""
    for ((i = 0; i < 80; i++)); do
        PHOTO=$(ls "$PROGRAM/output" | head -n 1)
        [ -n "$PHOTO" ] && break
        sleep 0.1
    done
    [ -n "$PHOTO" ] || e2e_fail "$1: no photo within 8 s of F1"
    desktop_window "我的大头贴" 5
    PHOTO_WINDOW=$WINDOW
    "$PIXELS" check-photo "$PROGRAM/output/$PHOTO" "$ROOT_PNG" "$FRAME_FILE" "$x" "$y" --exact ||
        e2e_fail "$1: the photo is not the frame composed over the desktop picture"
    e2e_close "$PHOTO_WINDOW"
    e2e_wait_gone "$PHOTO_WINDOW" 5 || e2e_fail "$1: the photo window does not close"
}

e2e_start_desktop picom --shadow --backend xrender
capture_under picom-shadow
kill "${E2E_DESKTOP_PIDS[-1]}" && wait "${E2E_DESKTOP_PIDS[-1]}" 2>/dev/null
e2e_start_desktop xcompmgr -c
capture_under xcompmgr-shadow
# xfwm4 is window manager and compositor in one.
e2e_stop_desktop
e2e_start_desktop xfwm4 --compositor=on
capture_under xfwm4
echo "PASS desktop_e2e"

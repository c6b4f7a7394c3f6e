# Shared by the end-to-end scripts (sourced, not run). Each script starts its
# own Xvfb with a known picture on the root window, runs a private copy of the
# program folder (so mask/ and output/ are its own) and tears everything down
# on exit. By default there is no window manager: windows are focused by
# hand, closed by sending them WM_DELETE_WINDOW, and stacked in the order they
# are mapped. With E2E_DESKTOP set (see e2e_start_desktop) the same script
# runs under real window managers and compositors.
#
# Set E2E_SHOTS to a folder to keep every screenshot taken, E2E_KEEP=1 to keep
# the temporary folder (the program's copy, its output and logs).

set -uo pipefail

E2E_SCREEN_W=1280
E2E_SCREEN_H=800
E2E_TMP=""
XVFB_PID=""
DESKTOP_PIDS=()
PROGRAM_PID=""
BUS_PID=""
PROGRAM_RC=""

e2e_fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

e2e_note() { echo "-- $*"; }

e2e_cleanup()
{
    local rc=$?
    if [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
        kill "$PROGRAM_PID" 2>/dev/null
        wait "$PROGRAM_PID" 2>/dev/null
    fi
    e2e_stop_desktop
    if [ -n "$BUS_PID" ]; then kill "$BUS_PID" 2>/dev/null; fi
    if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    if [ $rc -ne 0 ] && [ -n "$E2E_TMP" ]; then
        for log in "$E2E_TMP"/program.stderr "$E2E_TMP"/xvfb.log "$E2E_TMP"/desktop-*.log; do
            [ -s "$log" ] && { echo "--- $(basename "$log"):" >&2; tail -n 20 "$log" >&2; }
        done
    fi
    if [ -n "${E2E_KEEP:-}" ] && [ -n "$E2E_TMP" ]; then
        echo "-- kept $E2E_TMP" >&2
    elif [ -n "$E2E_TMP" ]; then
        rm -rf "$E2E_TMP"
    fi
    exit $rc
}

# e2e_init PROGRAM-FOLDER BUILD-FOLDER NAME
e2e_init()
{
    [ $# -eq 3 ] || e2e_fail "usage: <script> <program folder> <build folder>"
    E2E_PROGRAM_SOURCE=$(cd "$1" && pwd) || e2e_fail "no program folder $1"
    E2E_BUILD=$(cd "$2" && pwd) || e2e_fail "no build folder $2"
    E2E_NAME=$3
    PIXELS="$E2E_BUILD/tests/e2e/e2e_pixels"
    [ -x "$E2E_PROGRAM_SOURCE/Zelvani" ] || e2e_fail "no program at $E2E_PROGRAM_SOURCE/Zelvani (build it first)"
    [ -x "$PIXELS" ] || e2e_fail "no pixel tool at $PIXELS (build the target e2e_pixels)"
    local tool
    for tool in Xvfb xdotool xwininfo xprop import timeout; do
        command -v "$tool" >/dev/null || e2e_fail "$tool is not installed"
    done
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/zelvani-$E2E_NAME.XXXXXX") || e2e_fail "no temporary folder"
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # Under AddressSanitizer the run has a session bus where desktops keep
    # theirs ($XDG_RUNTIME_DIR/bus). Without one the program's first label
    # makes libdbus fork and start dbus-launch while other threads of the
    # program allocate, and the sanitizer's allocator (unlike glibc's) can
    # leave the forked child locked for ever. Plain runs keep starting
    # without a bus, as in a bare X session.
    if [ -n "${ASAN_OPTIONS:-}" ]; then
        BUS_PID=$(dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --fork --print-pid=1) ||
            e2e_fail "dbus-daemon did not start"
    fi
    # Nothing of the caller's desktop may leak in.
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS XAUTHORITY
    export LC_ALL=C.UTF-8
}

# A fresh Xvfb on a free display number, which it picks and reports itself.
e2e_start_xvfb()
{
    local numberFile="$E2E_TMP/display" fd
    : >"$numberFile"
    exec {fd}>"$numberFile"
    # E2E_XVFB_EXTRA: further server options (for instance an extension left out).
    Xvfb -displayfd "$fd" -screen 0 "${E2E_SCREEN_W}x${E2E_SCREEN_H}x24" -noreset -nolisten tcp ${E2E_XVFB_EXTRA:-} \
        >"$E2E_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    exec {fd}>&-
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$numberFile" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || e2e_fail "Xvfb did not start"
        sleep 0.1
    done
    [ -s "$numberFile" ] || e2e_fail "Xvfb reported no display within 10 s"
    export DISPLAY=":$(head -n 1 "$numberFile")"
    timeout 10 bash -c 'until xwininfo -root >/dev/null 2>&1; do sleep 0.1; done' ||
        e2e_fail "display $DISPLAY does not answer"
    e2e_note "Xvfb on $DISPLAY"
    [ -n "${E2E_DESKTOP:-}" ] && e2e_start_desktop $E2E_DESKTOP
    return 0
}

# e2e_start_desktop PROGRAM...: starts each named window manager or
# compositor on $DISPLAY, in order, and waits until it has taken over: a
# window manager once it announces itself (_NET_SUPPORTING_WM_CHECK), a
# compositor once it owns _NET_WM_CM_S0. Known names: openbox, xfwm4 (with
# its compositor, under its own D-Bus session), picom (with shadows),
# xcompmgr (with shadows, -c). e2e_cleanup stops them; E2E_DESKTOP (words as
# here) makes e2e_start_xvfb call it. Every later e2e_set_root also sets the
# desktop picture as desktops read it (feh: _XROOTPMAP_ID).
e2e_start_desktop()
{
    local name log
    for name in "$@"; do
        log="$E2E_TMP/desktop-$name.log"
        case $name in
        openbox) XDG_CONFIG_HOME="$E2E_TMP/config" openbox >"$log" 2>&1 & ;;
        xfwm4) dbus-launch --exit-with-session xfwm4 --compositor=on --sm-client-disable >"$log" 2>&1 & ;;
        picom) picom --shadow --backend xrender >"$log" 2>&1 & ;;
        xcompmgr) xcompmgr -c >"$log" 2>&1 & ;;
        *) e2e_fail "unknown desktop program $name" ;;
        esac
        DESKTOP_PIDS+=($!)
        case $name in
        openbox | xfwm4)
            timeout 10 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.1; done' ||
                e2e_fail "$name did not take over the display within 10 s"
            ;;
        esac
        case $name in
        xfwm4 | picom | xcompmgr)
            timeout 10 bash -c "until \"$PIXELS\" has-compositor; do sleep 0.1; done" ||
                e2e_fail "$name did not start compositing within 10 s"
            ;;
        esac
        e2e_note "$name runs"
    done
    E2E_WM_RUNS=""
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && E2E_WM_RUNS=1
    return 0
}

e2e_stop_desktop()
{
    local pid
    for pid in "${DESKTOP_PIDS[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    DESKTOP_PIDS=()
}

# The known picture beneath everything, checked on the screen.
e2e_set_root()
{
    ROOT_PNG="$E2E_TMP/root.png"
    "$PIXELS" root "$ROOT_PNG" "$E2E_SCREEN_W" "$E2E_SCREEN_H" || e2e_fail "cannot draw the root picture"
    "$PIXELS" set-root "$ROOT_PNG" || e2e_fail "cannot set the root picture"
    if [ ${#DESKTOP_PIDS[@]} -gt 0 ]; then
        feh --no-fehbg --bg-tile "$ROOT_PNG" || e2e_fail "feh cannot set the desktop picture"
        sleep 0.3
    fi
    e2e_shot root-check
    "$PIXELS" same "$ROOT_PNG" "$SHOT" || e2e_fail "the screen does not show the root picture"
}

# A private program folder; with arguments, mask/ holds just those files.
e2e_copy_program()
{
    PROGRAM="$E2E_TMP/program"
    cp -a "$E2E_PROGRAM_SOURCE" "$PROGRAM" || e2e_fail "cannot copy the program folder"
    rm -rf "$PROGRAM/output"/*
    if [ $# -gt 0 ]; then
        rm -rf "$PROGRAM/mask"
        mkdir "$PROGRAM/mask"
        local file
        for file in "$@"; do cp "$file" "$PROGRAM/mask/" || e2e_fail "cannot copy $file"; done
    fi
}

# e2e_start_program [VAR=value...]: the program in its folder, in the background.
e2e_start_program()
{
    (cd "$PROGRAM" && exec env "$@" ./Zelvani) >"$E2E_TMP/program.stdout" 2>"$E2E_TMP/program.stderr" &
    PROGRAM_PID=$!
}

e2e_program_running() { kill -0 "$PROGRAM_PID" 2>/dev/null; }

# e2e_wait_exit SECONDS: waits for the program to end; PROGRAM_RC gets its code.
e2e_wait_exit()
{
    local i
    for ((i = 0; i < $1 * 10; i++)); do
        if ! e2e_program_running; then
            wait "$PROGRAM_PID"
            PROGRAM_RC=$?
            PROGRAM_PID=""
            return 0
        fi
        sleep 0.1
    done
    return 1
}

e2e_window_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }

# e2e_wait_gone ID [SECONDS]
e2e_wait_gone()
{
    local i seconds=${2:-5}
    for ((i = 0; i < seconds * 10; i++)); do
        e2e_window_viewable "$1" || return 0
        sleep 0.1
    done
    return 1
}

# Sets WIN_X, WIN_Y, WIN_W, WIN_H of a window's client area, and OUT_X,
# OUT_Y, OUT_W, OUT_H of its outer rectangle: with the frame the window
# manager draws (_NET_FRAME_EXTENTS), the same without one.
e2e_geometry()
{
    local info
    info=$(xwininfo -id "$1") || e2e_fail "window $1 is gone"
    WIN_X=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
    WIN_Y=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
    WIN_W=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
    WIN_H=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
    [ -n "$WIN_X" ] && [ -n "$WIN_Y" ] && [ -n "$WIN_W" ] && [ -n "$WIN_H" ] || e2e_fail "no geometry for window $1"
    local left=0 right=0 top=0 bottom=0 extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p')
    [ -n "$extents" ] && IFS=', ' read -r left right top bottom <<<"$extents"
    OUT_X=$((WIN_X - left)) OUT_Y=$((WIN_Y - top)) OUT_W=$((WIN_W + left + right)) OUT_H=$((WIN_H + top + bottom))
}

# e2e_expect_centred WHAT ON X Y W H: the window e2e_geometry read last stands,
# by its outer rectangle, centred on the rectangle ON (X, Y, W x H; outer
# too), halves toward zero, never at a negative place.
e2e_expect_centred()
{
    local what=$1 on=$2 x=$(($3 + ($5 - OUT_W) / 2)) y=$(($4 + ($6 - OUT_H) / 2))
    [ $x -lt 0 ] && x=0
    [ $y -lt 0 ] && y=0
    [ "$OUT_X" -eq $x ] && [ "$OUT_Y" -eq $y ] ||
        e2e_fail "$what is at ($OUT_X, $OUT_Y), ${OUT_W}x${OUT_H} outside, not centred on $on at ($x, $y)"
}

# The window's caption as the window manager would read it.
e2e_caption()
{
    xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# e2e_shot NAME: a screenshot of the whole screen into SHOT.
e2e_shot()
{
    SHOT="$E2E_TMP/$1.png"
    timeout 10 import -window root "$SHOT" 2>>"$E2E_TMP/import.log" || e2e_fail "cannot take a screenshot"
    if [ -n "${E2E_SHOTS:-}" ]; then
        mkdir -p "$E2E_SHOTS" && cp "$SHOT" "$E2E_SHOTS/$E2E_NAME-$1.png"
    fi
}

# e2e_keys ID KEY...: focuses the window (activates it under a window manager;
# without one nothing else would) and types the keys into it.
e2e_keys()
{
    local id=$1
    shift
    if [ -n "${E2E_WM_RUNS:-}" ]; then
        # As a user's click would: through the window manager.
        # A window behind a modal one is never activated: then only focus it.
        timeout 2 xdotool windowactivate --sync "$id" >/dev/null 2>&1 || timeout 10 xdotool windowfocus --sync "$id"
        timeout 10 xdotool key --delay 50 "$@" || e2e_fail "cannot type $* into window $id"
        return
    fi
    timeout 10 xdotool windowfocus --sync "$id" key --delay 50 "$@" || e2e_fail "cannot type $* into window $id"
}

# Top-level windows, top-most first, one id a line: without a window manager
# the root's children; with one, the pop-ups that bypass it and its clients
# (_NET_CLIENT_LIST) in the server's stacking order, read from the window
# tree (which lists the frames the window manager puts them in top-most
# first).
e2e_stacking()
{
    local ids id wanted
    ids=$(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
    if [ -z "${E2E_WM_RUNS:-}" ]; then
        echo "$ids"
        return
    fi
    wanted=$(
        for id in $ids; do
            xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: yes" && echo "$id"
        done
        xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr ',' '\n' | tr -d ' '
    )
    [ -n "$wanted" ] || return 0
    xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | grep -x -F "$wanted"
}

# Mapped top-level windows, top-most first, one id a line.
e2e_mapped_windows()
{
    local id
    for id in $(e2e_stacking); do
        e2e_window_viewable "$id" && printf '0x%x\n' "$id"
    done
}

# e2e_above A B: window A stands above window B.
e2e_above()
{
    local stack a b
    stack=$(e2e_mapped_windows)
    a=$(grep -n -x "$(printf '0x%x' "$1")" <<<"$stack" | cut -d: -f1)
    b=$(grep -n -x "$(printf '0x%x' "$2")" <<<"$stack" | cut -d: -f1)
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}

# Mapped pop-ups (menus): the windows that bypass the window manager, other
# than those it keeps off the screen for itself (check and edge windows).
e2e_popups()
{
    local id info
    for id in $(e2e_mapped_windows); do
        info=$(xwininfo -id "$id" 2>/dev/null)
        grep -q "Override Redirect State: yes" <<<"$info" || continue
        local x y w h
        x=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
        y=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
        w=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
        h=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
        [ $((x + w)) -le 0 ] || [ $((y + h)) -le 0 ] || [ "$x" -ge "$E2E_SCREEN_W" ] || [ "$y" -ge "$E2E_SCREEN_H" ] && continue
        echo "$id"
    done
}

# Mapped windows, other than pop-ups, captioned exactly TEXT.
e2e_windows_captioned()
{
    local id
    for id in $(e2e_mapped_windows); do
        xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: yes" && continue
        [ "$(e2e_caption "$id")" = "$1" ] && echo "$id"
    done
}

# e2e_wait_window CAPTION [SECONDS]: WINDOW gets the id of a mapped window
# captioned exactly CAPTION, once there is one.
e2e_wait_window()
{
    local caption=$1 seconds=${2:-10} i
    for ((i = 0; i < seconds * 10; i++)); do
        WINDOW=$(e2e_windows_captioned "$caption" | head -n 1)
        [ -n "$WINDOW" ] && return 0
        sleep 0.1
    done
    e2e_fail "no window \"$caption\" appeared within $seconds s"
}

# e2e_menu ID MENU-KEY ITEM-KEY: opens a menu of the window's menu bar by its
# access key (alt+MENU-KEY) and, once the drop-down shows, chooses an item by
# its access key.
e2e_menu()
{
    e2e_keys "$1" "alt+$2"
    local i
    for ((i = 0; i < 50; i++)); do
        [ -n "$(e2e_popups)" ] && break
        sleep 0.1
    done
    [ -n "$(e2e_popups)" ] || e2e_fail "alt+$2 opens no menu"
    timeout 5 xdotool key "$3" || e2e_fail "cannot choose $3 in the menu"
}

# e2e_click X Y: a left click at a screen position.
e2e_click()
{
    timeout 10 xdotool mousemove --sync "$1" "$2" click 1 || e2e_fail "cannot click at ($1, $2)"
}

# e2e_close ID: the close box, as a window manager would do it.
e2e_close() { "$PIXELS" close-window "$1" || e2e_fail "cannot ask window $1 to close"; }

# e2e_until SECONDS COMMAND...: runs the command every 0.2 s until it
# succeeds (a window may still be painting); shows the output of the last run.
e2e_until()
{
    local seconds=$1 i output rc
    shift
    for ((i = 0; i < seconds * 5; i++)); do
        output=$("$@" 2>&1)
        rc=$?
        [ $rc -eq 0 ] && break
        sleep 0.2
    done
    [ -n "$output" ] && printf '%s\n' "$output"
    return $rc
}

# The frame's width and height from its bitmap header, as "W H".
e2e_bitmap_size()
{
    local values
    values=$(od -An -t d4 -j 18 -N 8 "$1") || e2e_fail "cannot read $1"
    set -- $values
    echo "$1 ${2#-}"
}

# ---- what lies beneath the frame window ----------------------------------------

# e2e_check_frame ID BENEATH.png FRAME.bmp NAME [--digits]: a screenshot NAME
# shows the frame window ID with its frame over BENEATH at every key pixel.
e2e_check_frame()
{
    e2e_geometry "$1"
    e2e_shot "$4"
    "$PIXELS" check-frame "$SHOT" "$2" "$3" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H" "${@:5}"
}

# e2e_wait_photo SECONDS: PHOTO gets the first file in output/, once there is
# one, and PHOTO_WINDOW the photo window showing it.
e2e_wait_photo()
{
    local i
    PHOTO=""
    for ((i = 0; i < $1 * 10; i++)); do
        PHOTO=$(ls "$PROGRAM/output" | head -n 1)
        [ -n "$PHOTO" ] && break
        sleep 0.1
    done
    [ -n "$PHOTO" ] || e2e_fail "no photo in output/ within $1 s"
    e2e_wait_window "我的大头贴" 5
    PHOTO_WINDOW=$WINDOW
}

# The program's copy with one frame, 400 x 300, whose top-left corner (where
# the countdown digits stand) is see-through: FRAME_FILE, FRAME_W, FRAME_H.
e2e_corner_frame()
{
    FRAME_FILE="$E2E_TMP/corner.bmp"
    "$PIXELS" frame "$FRAME_FILE" 400 300 || e2e_fail "cannot draw the test frame"
    e2e_copy_program "$FRAME_FILE"
    FRAME_FILE="$PROGRAM/mask/corner.bmp"
    read -r FRAME_W FRAME_H <<<"$(e2e_bitmap_size "$FRAME_FILE")"
}

# Starts the program; FRAME_WINDOW gets its frame window and MASK_X, MASK_Y
# the frame picture's place on the screen (at the client area's bottom).
e2e_start_frame_window()
{
    e2e_start_program
    e2e_wait_window "Pellquor大头贴"
    FRAME_WINDOW=$WINDOW
    e2e_geometry "$FRAME_WINDOW"
    MASK_X=$WIN_X
    MASK_Y=$((WIN_Y + WIN_H - FRAME_H))
}

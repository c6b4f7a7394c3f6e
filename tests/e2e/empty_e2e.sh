# Start-up without frames, and without a display: with an empty mask/ the
# error box (captioned with the application title) comes before the frame
# window, which after OK shows without a frame, solid, digits hidden, and
# File > Exit ends the program. Without a reachable display the program says
# so in one line and fails.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" empty
e2e_copy_program
rm -rf "$PROGRAM/mask"/*

# check_no_display DESCRIPTION ENV...: one line on stderr, nothing on stdout,
# a non-zero code, no window.
check_no_display()
{
    local what=$1 rc lines
    shift
    (cd "$PROGRAM" && exec timeout 10 env "$@" ./Zelvani) >"$E2E_TMP/nodisplay.stdout" 2>"$E2E_TMP/nodisplay.stderr"
    rc=$?
    lines=$(wc -l <"$E2E_TMP/nodisplay.stderr")
    e2e_note "$what: code $rc, stderr: $(cat "$E2E_TMP/nodisplay.stderr")"
    [ $rc -ne 0 ] && [ $rc -ne 124 ] || e2e_fail "$what: the program ended with code $rc"
    [ "$lines" -eq 1 ] && [ -n "$(tr -d '\n' <"$E2E_TMP/nodisplay.stderr")" ] ||
        e2e_fail "$what: the program wrote $lines lines to stderr, not one"
    [ ! -s "$E2E_TMP/nodisplay.stdout" ] || e2e_fail "$what: the program wrote to stdout"
}
check_no_display "DISPLAY unset" -u DISPLAY
UNUSED=99
while [ -e "/tmp/.X11-unix/X$UNUSED" ] || [ -e "/tmp/.X$UNUSED-lock" ]; do UNUSED=$((UNUSED + 1)); done
check_no_display "DISPLAY=:$UNUSED (no server)" DISPLAY=":$UNUSED"

e2e_start_xvfb
e2e_set_root
e2e_start_program

# The error box, with no frame window yet.
BOX=""
for ((i = 0; i < 100; i++)); do
    BOX=$(e2e_windows_captioned "Zelvani大头贴" | head -n 1)
    [ -n "$BOX" ] && break
    e2e_program_running || e2e_fail "the program ended without showing an error box"
    sleep 0.1
done
[ -n "$BOX" ] || e2e_fail "no error box within 10 s of start-up with an empty frame folder"
sleep 0.5
[ -z "$(e2e_windows_captioned "Pellquor大头贴")" ] || e2e_fail "the frame window shows before the error box is dismissed"
e2e_geometry "$BOX"
box_drawn()
{
    e2e_shot error-box
    "$PIXELS" ink "$SHOT" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H" 300
}
e2e_until 3 box_drawn || e2e_fail "the error box is empty"

# Enter is OK; then the frame window appears, without a frame.
e2e_keys "$BOX" Return
e2e_wait_gone "$BOX" 5 || e2e_fail "Enter does not dismiss the error box"
e2e_wait_window "Pellquor大头贴" 5
FRAME_WINDOW=$WINDOW
[ -z "$(e2e_windows_captioned "Zelvani大头贴")" ] || e2e_fail "a second box followed the first"
e2e_geometry "$FRAME_WINDOW"
e2e_note "frame window without a frame: ${WIN_W}x${WIN_H}+$WIN_X+$WIN_Y"
solid()
{
    e2e_shot frame-window
    "$PIXELS" check-opaque "$SHOT" "$ROOT_PNG" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H" &&
        "$PIXELS" no-red "$SHOT" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H"
}
e2e_until 3 solid || e2e_fail "the frame window without a frame is see-through or shows the digits"

# File > Exit ends the program.
e2e_menu "$FRAME_WINDOW" f e
e2e_wait_exit 5 || e2e_fail "the program still runs 5 s after File > Exit"
[ "$PROGRAM_RC" -eq 0 ] || e2e_fail "the program ended with code $PROGRAM_RC"
echo "PASS empty_e2e"

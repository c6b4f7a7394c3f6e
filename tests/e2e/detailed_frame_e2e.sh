# A finely detailed frame on the real window: a 2048 x 2048 checkerboard of
# the key colour and a colour one step off it (about 2 million opaque runs,
# far more than one shape request could carry) is shown exactly, at start-up
# and again after F3, and the program goes on.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" detailed_frame
E2E_SCREEN_W=2200
E2E_SCREEN_H=2200
e2e_start_xvfb
e2e_set_root

TILE="$E2E_TMP/tile.png"
CHECKER="$E2E_TMP/checker.bmp"
convert -size 2x2 xc:'#ff00ff' -fill '#fe00ff' -draw 'point 1,0' -draw 'point 0,1' "$TILE" &&
    convert -size 2048x2048 tile:"$TILE" -type TrueColor BMP3:"$CHECKER" || e2e_fail "cannot draw the checkerboard"
[ "$(e2e_bitmap_size "$CHECKER")" = "2048 2048" ] || e2e_fail "the checkerboard is $(e2e_bitmap_size "$CHECKER")"
e2e_copy_program "$CHECKER"

e2e_start_program
e2e_wait_window "Pellquor大头贴" 20
FRAME_WINDOW=$WINDOW
check()
{
    e2e_program_running || { echo "the program ended: $(tail -n 3 "$E2E_TMP/program.stderr")"; return 1; }
    e2e_geometry "$FRAME_WINDOW"
    e2e_shot "checker$1"
    "$PIXELS" check-frame "$SHOT" "$ROOT_PNG" "$PROGRAM/mask/checker.bmp" "$WIN_X" "$WIN_Y" "$WIN_W" "$WIN_H"
}
e2e_until 10 check -start || e2e_fail "the checkerboard is not shown exactly at start-up"
e2e_keys "$FRAME_WINDOW" F3
sleep 1
e2e_until 10 check -next || e2e_fail "the checkerboard is not shown exactly after F3"

e2e_close "$FRAME_WINDOW"
e2e_wait_exit 5 || e2e_fail "the program still runs 5 s after its frame window was asked to close"
[ "$PROGRAM_RC" -eq 0 ] || e2e_fail "the program ended with code $PROGRAM_RC"
echo "PASS detailed_frame_e2e"

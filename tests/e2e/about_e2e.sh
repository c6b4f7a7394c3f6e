# The about window as the user sees it: File > About opens it over the frame
# window, centred on it, with its texts and pictures drawn; while it is open
# the frame window takes no commands; a click anywhere on the logo control
# hands the maker's home page to the desktop's opener (one request a click)
# and leaves the window open; other clicks do nothing; its close box closes it.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" about
e2e_start_xvfb
e2e_set_root
e2e_copy_program "$E2E_PROGRAM_SOURCE/mask/01-rose.bmp"

MAKER_HOST=$(sed -n 's/.*MakerHost\[\] *= *"\(.*\)";.*/\1/p' "$E2E_BUILD/generated/settings.h")
[ -n "$MAKER_HOST" ] || e2e_fail "no maker host in $E2E_BUILD/generated/settings.h"
HOME_PAGE="http://$MAKER_HOST/s12/"

# The desktop's opener, as the program finds it on its PATH.
mkdir "$E2E_TMP/bin"
OPENED="$E2E_TMP/opened"
: >"$OPENED"
cat >"$E2E_TMP/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$OPENED"
EOF
chmod +x "$E2E_TMP/bin/xdg-open"
e2e_start_program PATH="$E2E_TMP/bin:$PATH"

e2e_wait_window "Pellquor大头贴"
FRAME_WINDOW=$WINDOW
e2e_geometry "$FRAME_WINDOW"
FRAME_X=$OUT_X FRAME_Y=$OUT_Y FRAME_W=$OUT_W FRAME_H=$OUT_H

e2e_menu "$FRAME_WINDOW" f a
e2e_wait_window "About" 5
ABOUT=$WINDOW
e2e_geometry "$ABOUT"
AX=$WIN_X AY=$WIN_Y
e2e_note "about window ${WIN_W}x${WIN_H}+$AX+$AY over the frame window ${FRAME_W}x${FRAME_H}+$FRAME_X+$FRAME_Y"
e2e_expect_centred "the about window" "the frame window" "$FRAME_X" "$FRAME_Y" "$FRAME_W" "$FRAME_H"
e2e_above "$ABOUT" "$FRAME_WINDOW" || e2e_fail "the about window is not above the frame window"

# Its controls are drawn: the three texts, the logo and the other picture.
drawn()
{
    e2e_shot about-window
    "$PIXELS" ink "$SHOT" $((AX + 96)) $((AY + 8)) 72 13 20 &&          # "Pellquor大头贴"
        "$PIXELS" ink "$SHOT" $((AX + 112)) $((AY + 32)) 73 13 20 &&    # " 版本 ：V2.0   "
        "$PIXELS" ink "$SHOT" $((AX + 200)) $((AY + 72)) 57 13 15 &&    # "旗下软体 . "
        "$PIXELS" ink "$SHOT" $((AX + 112)) $((AY + 64)) 73 25 100 &&   # the logo
        "$PIXELS" ink "$SHOT" $((AX + 16)) $((AY + 0)) 81 97 500        # the other picture
}
e2e_until 3 drawn || e2e_fail "the about window's texts or pictures are not drawn"

# While it is open, the frame window takes no commands.
e2e_keys "$FRAME_WINDOW" alt+f
sleep 1
[ -z "$(e2e_popups)" ] || e2e_fail "the frame window's menu opens while the about window is open"
e2e_program_running || e2e_fail "the program ended"

opened_count() { wc -l <"$OPENED"; }
# wait_opened N: waits until N requests have arrived, then a moment for any
# surplus one.
wait_opened()
{
    local i
    for ((i = 0; i < 50; i++)); do
        [ "$(opened_count)" -ge "$1" ] && break
        sleep 0.1
    done
    sleep 0.5
    [ "$(opened_count)" -eq "$1" ] ||
        e2e_fail "expected $1 request(s) to open a page, got $(opened_count): $(tr '\n' ' ' <"$OPENED")"
}

# Clicks beside the logo open nothing: on a text, on the other picture, on the
# background. Then one on the logo's picture and one on the strip of its
# control that the 67 x 20 picture leaves empty: one request each.
e2e_click $((AX + 130)) $((AY + 38))
e2e_click $((AX + 50)) $((AY + 50))
e2e_click $((AX + 240)) $((AY + 25))
e2e_click $((AX + 148)) $((AY + 74))
wait_opened 1
e2e_click $((AX + 183)) $((AY + 87))
wait_opened 2
while read -r address; do
    [ "$address" = "$HOME_PAGE" ] || e2e_fail "the logo opens \"$address\", not \"$HOME_PAGE\""
done <"$OPENED"
e2e_window_viewable "$ABOUT" || e2e_fail "the about window closed on a click on its logo"
e2e_note "the logo opened $HOME_PAGE twice"

# Its close box closes it; the frame window takes commands again.
e2e_close "$ABOUT"
e2e_wait_gone "$ABOUT" 5 || e2e_fail "the about window does not close on its close box"
e2e_program_running || e2e_fail "the program ended when the about window closed"
e2e_menu "$FRAME_WINDOW" f e
e2e_wait_exit 5 || e2e_fail "the program still runs 5 s after File > Exit"
[ "$PROGRAM_RC" -eq 0 ] || e2e_fail "the program ended with code $PROGRAM_RC"
[ "$(opened_count)" -eq 2 ] || e2e_fail "more pages were opened: $(tr '\n' ' ' <"$OPENED")"
echo "PASS about_e2e"

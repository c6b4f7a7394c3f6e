#!/usr/bin/env bash
# The real program uploads a photo to a stand-in website on 127.0.0.1:28080
# (the upload host it was built with) and opens the address that comes back.
#   bash upload_e2e.sh <program folder> <build folder>
set -euo pipefail
# Window titles are UTF-8, whatever locale the caller runs in.
export LC_ALL=C.UTF-8

program_dir=$1
build_dir=$2
website=$build_dir/tests/e2e/fake_website
port=28080
answer=http://example.invalid/done

fail() { echo "upload_e2e: $*" >&2; exit 1; }
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || fail "$tool is missing"; done
[ -x "$website" ] || fail "no $website (build the fake_website target)"
[ -x "$program_dir/Zelvani" ] || fail "no program in $program_dir"

tmp=$(mktemp -d /tmp/zelvani-upload-e2e-XXXXXX)
xvfb_pid='' website_pid='' program_pid=''
cleanup() {
  for pid in $program_pid $website_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if declare -F e2e_stop_desktop >/dev/null; then e2e_stop_desktop; fi
  for pid in $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$(( $1 * 10 ))
  shift
  for (( i = 0; i < limit; i++ )); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# A display of our own: the first number whose server comes up.
display=''
for n in $(seq $(( 200 + RANDOM % 200 )) 420); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -noreset >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if wait_for 10 test -e "/tmp/.X11-unix/X$n" && kill -0 "$xvfb_pid" 2>/dev/null; then
    display=":$n"
    break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=''
done
[ -n "$display" ] || fail "no Xvfb display could be started"
export DISPLAY=$display
unset QT_QPA_PLATFORM
# Under a window manager (or compositor) when asked to.
if [ -n "${E2E_DESKTOP:-}" ]; then
  source "$(dirname "$0")/e2e_lib.sh"
  set -e
  E2E_TMP=$tmp PIXELS=$build_dir/tests/e2e/e2e_pixels
  e2e_start_desktop $E2E_DESKTOP
fi

# The program's own folder, copied, so its output/ starts empty.
cp -a "$program_dir" "$tmp/program"
rm -f "$tmp/program/output/"*.jpg
mkdir -p "$tmp/bin" "$tmp/work"

# The desktop's opener, recording what it is asked to open.
cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$tmp/opened.txt"
EOF
chmod +x "$tmp/bin/xdg-open"
export PATH="$tmp/bin:$PATH"

"$website" "$port" "$answer" "$tmp/request.bin" >"$tmp/website.log" 2>&1 &
website_pid=$!
wait_for 10 grep -q ready "$tmp/website.log" || fail "the fake website did not start: $(cat "$tmp/website.log")"

# upload.jpg lands in the current directory.
(cd "$tmp/work" && exec "$tmp/program/Zelvani") >"$tmp/program.log" 2>&1 &
program_pid=$!

timeout 20 xdotool search --sync --name 'Pellquor大头贴' windowfocus --sync key F1 >/dev/null ||
  fail "no frame window to press F1 in"
photo_ready() { compgen -G "$tmp/program/output/*.jpg" >/dev/null; }
wait_for 20 photo_ready || fail "no photo in output/"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '我的大头贴' | head -n 1) ||
  fail "no photo window"
photo=$(compgen -G "$tmp/program/output/*.jpg" | head -n 1)

# The Upload button lies 57..97 across and H+9..H+33 down, H being the
# photo's height; the strip beneath the photo is 41 high.
eval "$(xdotool getwindowgeometry --shell "$window")"
photo_height=$(( HEIGHT - 41 ))
xdotool mousemove --window "$window" 77 $(( photo_height + 21 )) click 1

wait_for 20 test -e "$tmp/request.bin" || fail "the website received no upload"
wait_for 10 test -s "$tmp/opened.txt" || fail "nothing was opened"
window_gone() { ! xdotool search --onlyvisible --name '我的大头贴' >/dev/null 2>&1; }
wait_for 10 window_gone || fail "the photo window did not close"

# The request: its head, then the multipart body with the photo file's bytes
# 141 bytes in and 50 bytes of closing delimiter after them.
export LC_ALL=C  # lengths in bytes
request=$tmp/request.bin
head_size=0
request_line=''
while IFS= read -r line; do
  [ -n "$request_line" ] || request_line=$line
  head_size=$(( head_size + ${#line} + 1 ))
  [ "$line" = $'\r' ] && break
done <"$request"
photo_size=$(stat -c %s "$photo")
request_size=$(stat -c %s "$request")
[[ "$request_line" =~ ^"POST /?a=face_upload&apikey="[0-9a-f]{32}" HTTP/1.0"$'\r'$ ]] ||
  fail "unexpected request line: $request_line"
grep -aq $'^Content-Length: '$(( 191 + photo_size ))$'\r$' "$request" || fail "wrong Content-Length"
[ "$request_size" -eq $(( head_size + 191 + photo_size )) ] ||
  fail "request is $request_size bytes, expected $(( head_size + 191 + photo_size ))"
tail -c +$(( head_size + 141 + 1 )) "$request" | head -c "$photo_size" | cmp -s - "$photo" ||
  fail "the body does not carry the photo file's bytes"
cmp -s "$tmp/work/upload.jpg" "$photo" || fail "upload.jpg is not the photo file"

opened=$(cat "$tmp/opened.txt")
[ "$opened" = "$answer" ] || fail "opened \"$opened\", expected \"$answer\""
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "upload_e2e: ok ($photo_size-byte photo uploaded, $answer opened)"

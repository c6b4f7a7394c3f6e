#!/usr/bin/env bash
# The real program uploads a photo to a stand-in website and opens the address
# that comes back. The website listens on a free loopback port, and the
# program's lookup of the upload host it was built with (read from the build's
# cache) is pointed there, so the run needs no particular host setting; the
# request must still name that host.
#   bash upload_e2e.sh <program folder> <build folder>
set -euo pipefail
# Window titles are UTF-8, whatever locale the caller runs in.
export LC_ALL=C.UTF-8

program_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
website=$build_dir/tests/e2e/fake_website
shim=$build_dir/tests/e2e/libupload_host_shim.so
answer=http://example.invalid/done

fail() { echo "upload_e2e: $*" >&2; exit 1; }
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || fail "$tool is missing"; done
[ -x "$website" ] || fail "no $website (build the fake_website target)"
[ -f "$shim" ] || fail "no $shim (build the upload_host_shim target)"
[ -x "$program_dir/Zelvani" ] || fail "no program in $program_dir"

# The upload host as built: the name the program looks up, and the Host
# header it sends (":port" only when the port is not 80).
upload_host=$(sed -n 's/^ZELVANI_UPLOAD_HOST:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
[ -n "$upload_host" ] || fail "no ZELVANI_UPLOAD_HOST in $build_dir/CMakeCache.txt"
if [[ "$upload_host" == \[* ]]; then
  lookup_name=${upload_host#[}
  lookup_name=${lookup_name%%]*}
  host_text="[$lookup_name]"
else
  lookup_name=${upload_host%%:*}
  host_text=$lookup_name
fi
port_text=${upload_host#"$host_text"}
port_text=${port_text#:}
upload_port=$(( 10#${port_text:-80} ))
host_header=$host_text
[ "$upload_port" -eq 80 ] || host_header="$host_text:$upload_port"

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

"$website" "$answer" "$tmp/request.bin" >"$tmp/website.log" 2>&1 &
website_pid=$!
wait_for 10 grep -q ready "$tmp/website.log" || fail "the fake website did not start: $(cat "$tmp/website.log")"
website_port=$(sed -n 's/^ready //p' "$tmp/website.log")

# A sanitizer runtime linked as a library must come first among the preloads.
preload=$shim
asan_runtime=$(ldd "$program_dir/Zelvani" | sed -n 's/^[[:space:]]*libasan[^ ]* => \([^ ]*\).*/\1/p')
[ -z "$asan_runtime" ] || preload="$asan_runtime:$shim"

# upload.jpg lands in the current directory.
(cd "$tmp/work" && LD_PRELOAD=$preload ZELVANI_E2E_HOST=$lookup_name ZELVANI_E2E_PORT=$website_port \
  exec "$tmp/program/Zelvani") >"$tmp/program.log" 2>&1 &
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
grep -aqxF "Host: $host_header"$'\r' "$request" ||
  fail "no \"Host: $host_header\" in the request: $(grep -a '^Host:' "$request")"
[ "$request_size" -eq $(( head_size + 191 + photo_size )) ] ||
  fail "request is $request_size bytes, expected $(( head_size + 191 + photo_size ))"
tail -c +$(( head_size + 141 + 1 )) "$request" | head -c "$photo_size" | cmp -s - "$photo" ||
  fail "the body does not carry the photo file's bytes"
cmp -s "$tmp/work/upload.jpg" "$photo" || fail "upload.jpg is not the photo file"

opened=$(cat "$tmp/opened.txt")
[ "$opened" = "$answer" ] || fail "opened \"$opened\", expected \"$answer\""
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "upload_e2e: ok ($photo_size-byte photo uploaded for $upload_host, $answer opened)"

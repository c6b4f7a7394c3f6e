# The real program uploads a photo to a stand-in website and opens the address
# that comes back. The website listens on a free loopback port, and the
# program's lookup of the upload host it was built with (read from the build's
# cache) is pointed there, so the run needs no particular host setting; the
# request must still name that host.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@" upload
WEBSITE="$E2E_BUILD/tests/e2e/fake_website"
SHIM="$E2E_BUILD/tests/e2e/libupload_host_shim.so"
ANSWER=http://example.invalid/done
[ -x "$WEBSITE" ] || e2e_fail "no $WEBSITE (build the fake_website target)"
[ -f "$SHIM" ] || e2e_fail "no $SHIM (build the upload_host_shim target)"

# The upload host as built: the name the program looks up, and the Host
# header it sends (":port" only when the port is not 80).
upload_host=$(sed -n 's/^ZELVANI_UPLOAD_HOST:[A-Z]*=//p' "$E2E_BUILD/CMakeCache.txt")
[ -n "$upload_host" ] || e2e_fail "no ZELVANI_UPLOAD_HOST in $E2E_BUILD/CMakeCache.txt"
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
upload_port=$((10#${port_text:-80}))
host_header=$host_text
[ "$upload_port" -eq 80 ] || host_header="$host_text:$upload_port"

WEBSITE_PID=""
stop_website()
{
    local rc=$?
    if [ -n "$WEBSITE_PID" ]; then
        kill "$WEBSITE_PID" 2>/dev/null
        wait "$WEBSITE_PID" 2>/dev/null
    fi
    return $rc
}
trap 'stop_website; e2e_cleanup' EXIT

e2e_start_xvfb
e2e_copy_program "$E2E_PROGRAM_SOURCE/mask/01-rose.bmp"

# The desktop's opener, recording what it is asked to open.
mkdir -p "$E2E_TMP/bin"
cat >"$E2E_TMP/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$E2E_TMP/opened.txt"
EOF
chmod +x "$E2E_TMP/bin/xdg-open"
export PATH="$E2E_TMP/bin:$PATH"

"$WEBSITE" "$ANSWER" "$E2E_TMP/request.bin" >"$E2E_TMP/website.log" 2>&1 &
WEBSITE_PID=$!
e2e_until 10 grep -q ready "$E2E_TMP/website.log" ||
    e2e_fail "the fake website did not start: $(cat "$E2E_TMP/website.log")"
website_port=$(sed -n 's/^ready //p' "$E2E_TMP/website.log")

# A sanitizer runtime linked as a library must come first among the preloads.
preload=$SHIM
asan_runtime=$(ldd "$PROGRAM/Zelvani" | sed -n 's/^[[:space:]]*libasan[^ ]* => \([^ ]*\).*/\1/p')
[ -z "$asan_runtime" ] || preload="$asan_runtime:$SHIM"

# upload.jpg lands in the current directory, the program's folder.
e2e_start_program LD_PRELOAD="$preload" ZELVANI_E2E_HOST="$lookup_name" ZELVANI_E2E_PORT="$website_port"
e2e_wait_window "Pellquor大头贴" 20
e2e_keys "$WINDOW" F1
e2e_wait_photo 20
PHOTO="$PROGRAM/output/$PHOTO"

# The Upload button lies 57..97 across and H+9..H+33 down, H being the
# photo's height; the strip beneath the photo is 41 high.
e2e_geometry "$PHOTO_WINDOW"
e2e_click $((WIN_X + 77)) $((WIN_Y + WIN_H - 41 + 21))

e2e_until 20 test -e "$E2E_TMP/request.bin" || e2e_fail "the website received no upload"
e2e_until 10 test -s "$E2E_TMP/opened.txt" || e2e_fail "nothing was opened"
e2e_wait_gone "$PHOTO_WINDOW" 10 || e2e_fail "the photo window did not close"

# The request: its head, then the multipart body with the photo file's bytes
# 141 bytes in and 50 bytes of closing delimiter after them.
export LC_ALL=C  # lengths in bytes
request=$E2E_TMP/request.bin
head_size=0
request_line=''
while IFS= read -r line; do
    [ -n "$request_line" ] || request_line=$line
    head_size=$((head_size + ${#line} + 1))
    [ "$line" = $'\r' ] && break
done <"$request"
photo_size=$(stat -c %s "$PHOTO")
request_size=$(stat -c %s "$request")
[[ "$request_line" =~ ^"POST /?a=face_upload&apikey="[0-9a-f]{32}" HTTP/1.0"$'\r'$ ]] ||
    e2e_fail "unexpected request line: $request_line"
grep -aq $'^Content-Length: '$((191 + photo_size))$'\r$' "$request" || e2e_fail "wrong Content-Length"
grep -aqxF "Host: $host_header"$'\r' "$request" ||
    e2e_fail "no \"Host: $host_header\" in the request: $(grep -a '^Host:' "$request")"
[ "$request_size" -eq $((head_size + 191 + photo_size)) ] ||
    e2e_fail "request is $request_size bytes, expected $((head_size + 191 + photo_size))"
tail -c +$((head_size + 141 + 1)) "$request" | head -c "$photo_size" | cmp -s - "$PHOTO" ||
    e2e_fail "the body does not carry the photo file's bytes"
cmp -s "$PROGRAM/upload.jpg" "$PHOTO" || e2e_fail "upload.jpg is not the photo file"

opened=$(cat "$E2E_TMP/opened.txt")
[ "$opened" = "$ANSWER" ] || e2e_fail "opened \"$opened\", expected \"$ANSWER\""
e2e_program_running || e2e_fail "the program ended"
echo "PASS upload_e2e ($photo_size-byte photo uploaded for $upload_host, $ANSWER opened)"

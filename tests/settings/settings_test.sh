#!/usr/bin/env bash
# The settings reach the program as exactly the bytes given, quotes and
# backslashes included, and a salt that is not 17 printable ASCII characters
# stops the configuration with a clear message.
#   bash settings_test.sh <work folder> <C++ compiler>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
compiler=$2
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { echo "settings_test: $*" >&2; failed=1; }
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

# Configures and builds with the settings given; the bytes land in $work/$1.out.
build() {
  local name=$1
  shift
  cmake -S "$here" -B "$work/$name" -DCMAKE_CXX_COMPILER="$compiler" "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/$name" >>"$work/$name.log" 2>&1 &&
    "$work/$name/settings_bytes" >"$work/$name.out"
}

# Values that compile to exactly themselves.
printable=$(printf '%s' ' !"#$%&'"'"'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuvwxyz{|}~')
check() {
  local name=$1 maker=$2 forum=$3 upload=$4 salt=$5
  if ! build "$name" "-DZELVANI_MAKER_HOST=$maker" "-DZELVANI_FORUM_HOST=$forum" "-DZELVANI_UPLOAD_HOST=$upload" \
      "-DZELVANI_UPLOAD_SALT=$salt"; then
    fail "$name: did not build: $(tail -n 20 "$work/$name.log")"
    return
  fi
  local expected
  expected=$(printf 'maker=%s\nforum=%s\nupload=%s\nsalt=%s' "$(hex "$maker")" "$(hex "$forum")" "$(hex "$upload")" \
    "$(hex "$salt")")
  [ "$(cat "$work/$name.out")" = "$expected" ] ||
    fail "$name: compiled bytes differ:"$'\n'"$(cat "$work/$name.out")"$'\n'"expected:"$'\n'"$expected"
}
check quotes-and-backslashes "$printable" '例子.测试abc'$'\x7f''9' 'h\o"st:8080' 'back\sl"ash";\t!?'
check backslash-t 'www.example.com' 'forum.example.com' '127.0.0.1:28080' 'abcdefgh\tijklmno'
check all-backslashes 'a\\' '"' '\' '\\\\\\\\\\\\\\\\\'

# Salts that cannot be the website's 17 characters.
refuse() {
  local name=$1 salt=$2
  if build "$name" "-DZELVANI_UPLOAD_SALT=$salt"; then
    fail "$name: configured and built with the salt '$salt'"
  elif ! grep -q 'ZELVANI_UPLOAD_SALT must be 17 printable ASCII characters' "$work/$name.log"; then
    fail "$name: failed without the salt's message: $(tail -n 20 "$work/$name.log")"
  fi
}
refuse sixteen 'abcdefghijklmnop'
refuse eighteen 'abcdefghijklmnopqr'
refuse tab $'abcdefgh\tijklmnop'
refuse accent 'abcdefghijklmnoé'
refuse sixteen-with-quote 'abcdefgh"ijklmno'

[ "$failed" -eq 0 ] && echo "settings_test: ok"
exit "$failed"

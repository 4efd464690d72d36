#!/bin/sh
# Runs a command on an X server of its own (DADUZ_SCREEN: its size, 1280x800x24 unless set):
# Xvfb picks a free display and writes its number (within 60 s, as a loaded machine may need)
# to a descriptor, so display tests started at the same time never share a server. Its keys
# never repeat (-r): a test's key held past the repeat delay on a loaded server, its release
# late, would press again into the window under the one the first press closed.
set -eu
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 "${DADUZ_SCREEN:-1280x800x24}" -nolisten tcp -r 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
i=0
while ! grep -q . "$dir/display" 2>/dev/null; do
    i=$((i + 1))
    if [ "$i" -gt 1200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "own-display: Xvfb did not start" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(head -n1 "$dir/display")"
export DISPLAY
"$@"

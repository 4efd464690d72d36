#!/bin/sh
# The object clipboard between two processes on one X display: the bytes one writes are the
# bytes the other reads; 5 MiB under the program's type, or a text, is no payload; an owner
# that does not answer or refuses the type is a read that failed.
set -eu
peer=$1
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT

serve() {
    "$peer" "$@" >"$dir/serve.out" 2>"$dir/serve.err" &
    pid=$!
    i=0
    until grep -q ready "$dir/serve.out"; do
        i=$((i + 1))
        [ "$i" -lt 400 ] || { echo "peer $* did not start"; cat "$dir/serve.err"; exit 1; }
        sleep 0.05
    done
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }
# A reader on a loaded machine may time out on a large transfer and see nothing: it asks
# again then, never when it saw something.
read_once() {
    n=0
    got=$("$peer" read 2>>"$dir/read.err")
    while [ "$got" = "none" ] && [ "$n" -lt 3 ] && [ "${1:-}" != "none" ]; do
        n=$((n + 1))
        got=$("$peer" read 2>>"$dir/read.err")
    done
}
expect() {
    read_once "$1"
    [ "$got" = "$1" ] || { echo "expected '$1', read '$got'"; cat "$dir/read.err"; exit 1; }
}

printf '{"format":"application/x-labelpexton-elements+json","version":1,"elements":[{"id":"a","text":"Привет"}]}' >"$dir/payload"
sum=$(sha256sum "$dir/payload" | cut -d' ' -f1)
serve write "$dir/payload"
expect "bytes $(wc -c <"$dir/payload" | tr -d ' ') $sum"
stop

# Just under and over the limit; the big one comes in increments over X11.
serve offer 4194304
read_once
case "$got" in "bytes 4194304 "*) ;; *) echo "the largest payload was not read: $got"; exit 1;; esac
stop
serve offer 5242880
expect "refused Слишком много данных"
stop

serve text
expect "none"
stop

# An owner that never answers, and one that lists the type and then refuses it: the paste
# is told it could not read the clipboard, never that it is empty.
serve silent
expect "refused Не удалось прочитать буфер объектов."
stop
serve refuse
expect "refused Не удалось прочитать буфер объектов."
stop
echo "clipboard: ok"

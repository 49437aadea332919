#!/usr/bin/env bash
# Runs the casting benchmark and its ffmpeg baseline on the same display:
#   bench/run_media_bench.sh <build-dir> [pictures] [fps]
# (SIZES="1920x1080" picks the screen sizes; default both.)
# For each screen size (1280x720, 1920x1080) it starts an Xvfb of that size
# and a wineserver booted with it, runs media_bench.exe (the pipeline, the
# bare x264 floor, the latency), then lets media_bench.exe show only the
# moving pattern while Debian's ffmpeg grabs the same display with x11grab
# and encodes it with libx264 superfast/zerolatency (the casting parameters)
# to a loopback TCP socket, and prints ffmpeg's CPU seconds per picture.
# It stops the Xvfb and wineserver it started, nothing else.
set -euo pipefail

BUILD=$(cd "${1:?usage: bench/run_media_bench.sh <build-dir> [pictures] [fps]}" && pwd)
PICTURES=${2:-300}
FPS=${3:-40}
BENCH="$BUILD/bench/media_bench.exe"
[ -x "$BENCH" ] || [ -f "$BENCH" ] || { echo "no $BENCH: build the media_bench target" >&2; exit 1; }

if grep -q 'x86_64-w64-mingw32' "$BUILD/CMakeCache.txt"; then
    WINEARCH=win64; SERVER=/usr/lib/wine/wineserver64; LOADER=/usr/lib/wine/wine64
else
    WINEARCH=win32; SERVER=/usr/lib/wine/wineserver32; LOADER=/usr/lib/wine/wine
fi
export WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINESERVER=$SERVER
CACHE=${VZ_WINE_CACHE:-$HOME/.cache/vantalo-wine}
template="$CACHE/template-$WINEARCH"
if [ ! -f "$template/.ready" ]; then
    mkdir -p "$CACHE"; rm -rf "$template"
    WINEPREFIX="$template" "$LOADER" wineboot -i </dev/null >/dev/null 2>&1 || true
    WINEPREFIX="$template" "$SERVER" -w
    touch "$template/.ready"
fi
state="$BUILD/bench-harness"
rm -rf "$state"; mkdir -p "$state"
cp -a "$template" "$state/prefix"
export WINEPREFIX="$state/prefix"

xvfb_pid=""
stop_display() {
    "$SERVER" -k </dev/null >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
}
trap stop_display EXIT

start_display() {
    rm -f "$state/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$state/display" >"$state/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$state/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$state/display")"
    "$SERVER" -p </dev/null >/dev/null 2>&1
    "$LOADER" wineboot </dev/null >/dev/null 2>&1 || true
}

# A loopback TCP sink that reads and drops everything (the receiver stand-in
# of the ffmpeg baseline).
start_sink() {
    python3 - "$state/sink_port" <<'PY' &
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
c, _ = s.accept()
while c.recv(1 << 20):
    pass
PY
    for _ in $(seq 50); do [ -s "$state/sink_port" ] && break; sleep 0.1; done
}

for size in ${SIZES:-1280x720 1920x1080}; do
    w=${size%x*}; h=${size#*x}
    kbps=$(( w * h / 400 ))
    echo "=== screen $size, $PICTURES pictures at $FPS fps ==="
    start_display "$size"
    "$LOADER" "$BENCH" --pictures "$PICTURES" --fps "$FPS"
    "$LOADER" "$BENCH" --pictures "$PICTURES" --fps "$FPS" --encrypt | grep -E "encrypt|CPU" || true

    # ffmpeg baseline on the same moving pattern.
    "$LOADER" "$BENCH" --pattern-seconds $(( PICTURES / FPS + 15 )) &
    pattern_pid=$!
    sleep 3
    rm -f "$state/sink_port"; start_sink; sink_pid=$!
    port=$(cat "$state/sink_port")
    /usr/bin/time -f "%U %S %e" -o "$state/ffmpeg_time" \
        ffmpeg -hide_banner -loglevel error -f x11grab -framerate "$FPS" -video_size "$size" \
        -i "$DISPLAY" -frames:v "$PICTURES" -c:v libx264 -preset superfast -tune zerolatency \
        -profile:v baseline -b:v "${kbps}k" -maxrate "${kbps}k" -bufsize "$(( kbps / 2 ))k" \
        -g "$FPS" -threads 4 -pix_fmt yuv420p -f h264 "tcp://127.0.0.1:$port"
    read -r user sys wall < "$state/ffmpeg_time"
    python3 -c "import sys; u,s,e,n=map(float,sys.argv[1:]); print('  ffmpeg x11grab + libx264 superfast/zerolatency -> loopback TCP: CPU %.4f s per picture, %.2f fps achieved' % ((u+s)/n, n/e))" \
        "$user" "$sys" "$wall" "$PICTURES"
    wait "$sink_pid" 2>/dev/null || true
    wait "$pattern_pid" 2>/dev/null || true
    stop_display
done

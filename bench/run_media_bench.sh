#!/usr/bin/env bash
# Runs the casting benchmark and its ffmpeg baseline on the same display:
#   bench/run_media_bench.sh [<build-dir>...] [pictures] [fps]
# Without a build directory it takes this checkout's 32-bit (build/mingw) and
# 64-bit (build/mingw64) builds, whichever have media_bench.exe, and sets
# their figures side by side. Each build runs on all cores and pinned to two
# (`taskset -c 0,1`; CORES="all" or CORES="0,1" picks one; a CPU list picks
# others). Both builds run in a 64-bit prefix (tools/wine-arch.sh); a build
# whose programs this host cannot run (the 32-bit one where the kernel cannot
# execute 32-bit code) is left out, and the script says so.
# SIZES="1920x1080" picks the screen sizes (default both). ROUNDS=3 repeats
# the measuring (pipeline, bare x264, ffmpeg) three times on the same display
# and gives each figure's median: paced runs of the same build differ by up
# to a millisecond per picture from one run to the next.
#
# For each screen size (1280x720, 1920x1080) it starts an Xvfb of that size
# and a wineserver booted with it, runs media_bench.exe (the pipeline, the
# bare x264 floor, the latency; then encrypted), then lets media_bench.exe
# show only the moving pattern while Debian's ffmpeg grabs the same display
# with x11grab and encodes it with libx264 superfast/zerolatency (the casting
# parameters) to a loopback TCP socket, and prints ffmpeg's CPU seconds per
# picture. A pinned run pins all of it (Xvfb, Wine, ffmpeg), as a two-core
# machine would be. At the end a table per size gives every build and core
# count in one column, with the goals. A build that has the desktop-
# duplication stand-in (tests/platform/dxgi_standin) also gets a column of
# the duplication road, which Windows 8 and later take (the conversion on
# the capture thread), with the stand-in's own CPU told apart. It stops the
# Xvfb and wineservers it started, nothing else.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)

# --- one build, one size: the measuring part (run pinned or not by the caller)
if [ "${1:-}" = --one ]; then
    BUILD=$2; size=$3; PICTURES=$4; FPS=$5; figures=$6; road=${7:-gdi}
    BENCH="$BUILD/bench/media_bench.exe"
    # The prefix and its server as for every Wine start (tools/wine-arch.sh);
    # Wine processes start through the tools' one launcher.
    choice=$("$HERE/../tools/wine-arch.sh" "$BENCH") || exit 2
    eval "$choice"
    SERVER=$WINESERVER
    LOADER="$HERE/../tools/wine.sh"
    export WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINESERVER
    CACHE=${VZ_WINE_CACHE:-$HOME/.cache/vantalo-wine}
    template="$CACHE/template-$WINEARCH"
    if [ ! -f "$template/.ready" ]; then
        mkdir -p "$CACHE"; rm -rf "$template"
        WINEPREFIX="$template" "$LOADER" wineboot -i </dev/null >/dev/null 2>"$CACHE/template.log" ||
            { cat "$CACHE/template.log" >&2; exit 1; }
        WINEPREFIX="$template" "$SERVER" -w
        touch "$template/.ready"
    fi
    state="$BUILD/bench-harness"
    rm -rf "$state"; mkdir -p "$state"
    cp -a "$template" "$state/prefix"
    export WINEPREFIX="$state/prefix"
    road_flag=()
    if [ "$road" = duplication ]; then
        "$HERE/../tests/platform/dxgi_standin/install-standin.sh" "$WINEPREFIX" \
            "$BUILD/tests/platform/dxgi_standin/dlls" "$BENCH"
        road_flag=(--duplication)
    fi

    xvfb_pid=""
    stop_display() {
        "$SERVER" -k </dev/null >/dev/null 2>&1 || true
        [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    }
    trap stop_display EXIT

    rm -f "$state/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$state/display" >"$state/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$state/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$state/display")"
    "$SERVER" -p </dev/null >/dev/null 2>&1
    "$LOADER" wineboot </dev/null >/dev/null 2>"$state/boot.log" || { cat "$state/boot.log" >&2; exit 1; }

    w=${size%x*}; h=${size#*x}
    kbps=$(( w * h / 400 ))
    rounds=${ROUNDS:-1}
    for round in $(seq "$rounds"); do
        [ "$rounds" -gt 1 ] && echo "--- round $round of $rounds"
        part="$figures.round$round"
        "$LOADER" "$BENCH" --pictures "$PICTURES" --fps "$FPS" "${road_flag[@]}" | tee "$state/plain.txt"
        "$LOADER" "$BENCH" --pictures "$PICTURES" --fps "$FPS" --encrypt "${road_flag[@]}" >"$state/encrypted.txt" ||
            true
        grep -E "encrypt|CPU" "$state/encrypted.txt" || true
        sed -n 's/^figures: //p' "$state/plain.txt" >"$part"
        sed -n 's/^figures: //p' "$state/encrypted.txt" | tr ' ' '\n' | grep -E '^(pipeline|grab|bare|bare_paced)_cpu_ms=' |
            sed 's/^/encrypted_/' | tr '\n' ' ' >>"$part"

        # ffmpeg baseline on the same moving pattern.
        "$LOADER" "$BENCH" --pattern-seconds $(( PICTURES / FPS + 15 )) &
        pattern_pid=$!
        sleep 3
        rm -f "$state/sink_port"
        # A loopback TCP sink that reads and drops everything (the receiver
        # stand-in of the ffmpeg baseline).
        python3 - "$state/sink_port" <<'PY' &
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
c, _ = s.accept()
while c.recv(1 << 20):
    pass
PY
        sink_pid=$!
        for _ in $(seq 50); do [ -s "$state/sink_port" ] && break; sleep 0.1; done
        port=$(cat "$state/sink_port")
        /usr/bin/time -f "%U %S %e" -o "$state/ffmpeg_time" \
            ffmpeg -hide_banner -loglevel error -f x11grab -framerate "$FPS" -video_size "$size" \
            -i "$DISPLAY" -frames:v "$PICTURES" -c:v libx264 -preset superfast -tune zerolatency \
            -profile:v baseline -b:v "${kbps}k" -maxrate "${kbps}k" -bufsize "$(( kbps / 2 ))k" \
            -g "$FPS" -threads 4 -pix_fmt yuv420p -f h264 "tcp://127.0.0.1:$port"
        read -r user sys wall < "$state/ffmpeg_time"
        python3 - "$user" "$sys" "$wall" "$PICTURES" "$part" <<'PY'
import sys
u, s, e, n = map(float, sys.argv[1:5])
print("  ffmpeg x11grab + libx264 superfast/zerolatency -> loopback TCP: "
      "CPU %.4f s per picture, %.2f fps achieved" % ((u + s) / n, n / e))
with open(sys.argv[5], "a") as f:
    f.write(" ffmpeg_cpu_ms=%.3f ffmpeg_fps=%.2f\n" % ((u + s) / n * 1000, n / e))
PY
        wait "$sink_pid" 2>/dev/null || true
        wait "$pattern_pid" 2>/dev/null || true
    done
    # Each figure's median over the rounds; the rounds' own ratios beside it.
    python3 - "$figures" "$rounds" <<'PY'
import statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
parts = []
for r in range(1, rounds + 1):
    fig = {}
    for word in open("%s.round%d" % (out, r)).read().split():
        k, _, v = word.partition("=")
        fig[k] = float(v)
    parts.append(fig)
# A round's pipeline and bare encoder run minutes apart at most, so each
# ratio is taken within its round (paired), and the median of those is
# the figure.
for f in parts:
    for prefix in ("", "encrypted_"):
        after = f.get(prefix + "pipeline_cpu_ms", 0) - f.get(prefix + "grab_cpu_ms", 0)
        for bare, name in (("bare_cpu_ms", "ratio_bare"), ("bare_paced_cpu_ms", "ratio_paced")):
            if f.get(prefix + bare):
                f[prefix + name] = after / f[prefix + bare]
    # The GDI road converts the grabbed picture to I420 on the feed thread,
    # the duplication road on the capture thread; the bare encoder is handed
    # I420. The conversion's wall time stands for its CPU (one thread, no
    # waits).
    # On the duplication road the capture thread's time (the grab) holds the
    # conversion already.
    if f.get("bare_paced_cpu_ms") and "convert_ms" in f and not f.get("road_duplication"):
        f["ratio_paced_converted"] = (f["pipeline_cpu_ms"] - f["grab_cpu_ms"] - f["convert_ms"]) / f["bare_paced_cpu_ms"]
    if f.get("ffmpeg_cpu_ms"):
        f["ratio_ffmpeg"] = f["pipeline_cpu_ms"] / f["ffmpeg_cpu_ms"]
if rounds > 1:
    def each(key):
        return " ".join("%.2f" % f[key] for f in parts if key in f)
    print("  rounds: after the grab vs bare x264 %s; vs bare fed at the same rate %s; "
          "the same after the conversion %s; encrypted, vs bare fed at the same rate %s" % (
              each("ratio_bare"), each("ratio_paced"), each("ratio_paced_converted"),
              each("encrypted_ratio_paced")))
keys = set.intersection(*(set(f) for f in parts))
with open(out, "w") as f:
    f.write(" ".join("%s=%g" % (k, statistics.median(p[k] for p in parts)) for k in sorted(keys)) + "\n")
PY
    exit 0
fi

# --- the builds, the core counts and the table
. "$HERE/../tools/common.sh"
BUILDS=()
NUMBERS=()
for a in "$@"; do
    if [ -d "$a" ]; then BUILDS+=("$(cd "$a" && pwd)"); else NUMBERS+=("$a"); fi
done
PICTURES=${NUMBERS[0]:-300}
FPS=${NUMBERS[1]:-40}
if [ ${#BUILDS[@]} -eq 0 ]; then
    for b in "$REPO/build/mingw" "$REPO/build/mingw64"; do
        [ -f "$b/bench/media_bench.exe" ] && BUILDS+=("$b")
    done
fi
[ ${#BUILDS[@]} -gt 0 ] || { echo "no build with bench/media_bench.exe: build the media_bench target" >&2; exit 1; }
CORES=${CORES:-all 0,1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

runs=()   # label|figures file prefix
for build in "${BUILDS[@]}"; do
    [ -f "$build/bench/media_bench.exe" ] || { echo "no $build/bench/media_bench.exe: build the media_bench target" >&2; exit 1; }
    if grep -q 'x86_64-w64-mingw32' "$build/CMakeCache.txt"; then bits=64; else bits=32; fi
    if ! "$REPO/tools/wine-arch.sh" "$build/bench/media_bench.exe" >/dev/null; then
        echo "### $build: its figures need a host that runs its programs."
        continue
    fi
    for cores in $CORES; do
        if [ "$cores" = all ]; then
            pin=(); n=$(nproc)
        else
            pin=(taskset -c "$cores"); n=$(taskset -c "$cores" nproc)
        fi
        # The GDI road, as under Wine, and where the build has the duplication
        # stand-in (tests/platform/dxgi_standin) the duplication road of
        # Windows 8 and later beside it.
        roads=(gdi)
        [ -f "$build/tests/platform/dxgi_standin/dlls/dxgi.dll" ] && roads+=(duplication)
        for road in "${roads[@]}"; do
            label="$bits-bit, $n cores"
            [ "$road" = gdi ] || label="$label, $road"
            tag="run${#runs[@]}"
            runs+=("$label|$out/$tag")
            for size in ${SIZES:-1280x720 1920x1080}; do
                echo "=== $label ($build${pin:+, ${pin[*]}}): screen $size, $PICTURES pictures at $FPS fps ==="
                "${pin[@]}" bash "$0" --one "$build" "$size" "$PICTURES" "$FPS" "$out/$tag-$size" "$road"
            done
        done
    done
done
[ ${#runs[@]} -gt 0 ] || exit 1

# Side by side, with the goals: whole pipeline CPU at most 0.9 x ffmpeg's, after
# the grab at most 1.15 x bare x264 (ratios: the median of the rounds' own;
# CPU figures: each one's median), convert + scale at most 1.5 ms, the
# requested rate within 2 %, latency median within 1.5 and p95 within 3
# frame intervals.
python3 - "$FPS" "${SIZES:-1280x720 1920x1080}" "${runs[@]}" <<'PY'
import os, sys
fps = int(sys.argv[1]); sizes = sys.argv[2].split(); runs = [r.split("|", 1) for r in sys.argv[3:]]
interval = 1000.0 / fps

def load(path):
    if not os.path.exists(path): return None
    fig = {}
    for word in open(path).read().split():
        k, _, v = word.partition("=")
        try: fig[k] = float(v)
        except ValueError: pass
    return fig

def mark(ok): return "ok" if ok else "MISSED"

rows = [
    ("whole pipeline CPU vs ffmpeg", "<= 0.9x", lambda f: (
        f["ratio_ffmpeg"],
        "%.1f vs %.1f ms = %.2fx" % (f["pipeline_cpu_ms"], f["ffmpeg_cpu_ms"], f["ratio_ffmpeg"])),
        lambda r: r <= 0.9),
    ("after the grab vs bare x264", "<= 1.15x", lambda f: (
        f["ratio_bare"],
        "%.1f vs %.1f ms = %.2fx" % (f["pipeline_cpu_ms"] - f["grab_cpu_ms"], f["bare_cpu_ms"], f["ratio_bare"])),
        lambda r: r <= 1.15),
    ("  bare x264 fed at the same rate", "<= 1.15x", lambda f: (
        f["ratio_paced"],
        "%.1f vs %.1f ms = %.2fx" % (f["pipeline_cpu_ms"] - f["grab_cpu_ms"], f["bare_paced_cpu_ms"],
                                    f["ratio_paced"])),
        lambda r: r <= 1.15),
    ("  the same, after the conversion", "<= 1.15x", lambda f: (
        f["ratio_paced_converted"],
        "%.1f vs %.1f ms = %.2fx" % (f["pipeline_cpu_ms"] - f["grab_cpu_ms"] - f["convert_ms"],
                                    f["bare_paced_cpu_ms"], f["ratio_paced_converted"])),
        lambda r: r <= 1.15),
    ("  the same, encrypted", "<= 1.15x", lambda f: (
        f["encrypted_ratio_paced"], "%.2fx" % f["encrypted_ratio_paced"]),
        lambda r: r <= 1.15),
    ("duplication stand-in's own CPU", "-", lambda f: (
        f["standin_cpu_ms"], "%.1f ms" % f["standin_cpu_ms"]), None),
    ("  the pipeline above it", "-", lambda f: (
        f["pipeline_cpu_ms"] - f["standin_cpu_ms"],
        "%.1f ms" % (f["pipeline_cpu_ms"] - f["standin_cpu_ms"])), None),
    ("convert + scale, mean wall", "<= 1.5 ms", lambda f: (f["convert_ms"], "%.2f ms" % f["convert_ms"]),
        lambda v: v <= 1.5),
    ("latency median / p95", "<= %.1f / %.0f ms" % (1.5 * interval, 3 * interval), lambda f: (
        (f["latency_median_ms"], f["latency_p95_ms"]),
        "%.0f / %.0f ms" % (f["latency_median_ms"], f["latency_p95_ms"])),
        lambda v: v[0] <= 1.5 * interval and v[1] <= 3 * interval),
    ("achieved rate", ">= %.1f fps" % (0.98 * fps), lambda f: (
        f["fps"], "%.2f of %d (ffmpeg %.2f)" % (f["fps"], f["requested_fps"], f["ffmpeg_fps"])),
        lambda v: v >= 0.98 * fps),
]
for size in sizes:
    print("\n=== side by side: screen %s, %d fps ===" % (size, fps))
    cols = []
    for label, prefix in runs:
        f = load("%s-%s" % (prefix, size))
        cells = []
        for name, goal, value, met in rows:
            try:
                v, text = value(f)
                cells.append("%s %s" % (text, mark(met(v))) if met else text)
            except (KeyError, TypeError, ZeroDivisionError):
                cells.append("-")
        cols.append((label, cells))
    width = max([30] + [len(c) for _, cells in cols for c in cells] + [len(l) for l, _ in cols])
    print("| %-30s | %s | %s |" % ("figure", " | ".join("%-*s" % (width, l) for l, _ in cols), "goal"))
    print("|%s|%s|---|" % ("-" * 32, "|".join("-" * (width + 2) for _ in cols)))
    for i, (name, goal, _, _) in enumerate(rows):
        print("| %-30s | %s | %s |" % (name, " | ".join("%-*s" % (width, c[i]) for _, c in cols), goal))
PY

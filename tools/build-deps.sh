#!/usr/bin/env bash
# Cross-builds every third-party library the program links, from Debian's
# source packages, into static libraries for 32-bit Windows (MinGW-w64, posix
# threads).
#
#   tools/build-deps.sh [i686|x86_64] [--print-prefix]
#
# i686 (the default) is the shipped program's architecture; x86_64 builds the
# same libraries for hosts whose kernel cannot run 32-bit code, where the tests
# run as 64-bit Windows programs under 64-bit Wine.
# The result lives outside the work tree in $VZ_DEPS_ROOT (default
# ~/.cache/vantalo-deps)/<arch>/<key>, where <key> hashes this script, the
# toolchain file and the source versions the mirror offers. A second run with
# the same key does nothing and says so. <arch>/current points at the last good
# prefix. Each library's build log is kept in <prefix>.work/logs; the first
# failure stops the run and is named.
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
ARCH=i686
case "${1:-}" in i686|x86_64) ARCH=$1; shift ;; esac
SCRIPT="$REPO/tools/build-deps.sh"
HOST=$ARCH-w64-mingw32
TOOLCHAIN="$REPO/cmake/toolchain-$HOST.cmake"
ROOT=${VZ_DEPS_ROOT:-$HOME/.cache/vantalo-deps}/$ARCH
JOBS=${JOBS:-$(nproc)}
if [ "$ARCH" = i686 ]; then
    OSSL_TARGET=mingw; H264_ARCH=i686; MINGW_PKG=i686
else
    OSSL_TARGET=mingw64; H264_ARCH=x86_64; MINGW_PKG=x86-64
fi

# Source package of each library, in build order.
PACKAGES=(x264 openh264 ffmpeg libyuv openssl freetype libsdl2 libsdl2-ttf
          hidapi minizip fmtlib spdlog cpp-httplib googletest benchmark)
# Only the tests link these: no notice, no licence check.
TEST_ONLY=" googletest benchmark "

# Licences the program may link: each allows the whole program to be given
# out under GPL-3.0-or-later (Debian's names, compared without case; FreeType's
# FTL is GPL-3-compatible, OpenSSL 3's Apache-2.0 too, x264's GPL-2+ through
# "or later"). A package licensed "A or B" is taken under the first of these
# it offers, so hidapi (GPL-3.0 or BSD-3-clause or HIDAPI) counts as BSD.
ALLOWED_LICENCES=(Expat MIT BSD-2-clause BSD-3-clause Zlib zlib/libpng
    zlib-libpng-like-permissive FTL Apache-2.0 LGPL-2.1+ LGPL-2+ GPL-2+ GPL-3+)

log() { printf '[deps] %s\n' "$*"; }
die() { printf '[deps] FAILED: %s\n' "$*" >&2; exit 1; }

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

ensure_tools() {
    local need=()
    local pkgs=(dpkg-dev autoconf automake libtool nasm cmake ninja-build pkg-config
                patch xz-utils g++-mingw-w64-$MINGW_PKG-posix gcc-mingw-w64-$MINGW_PKG-posix
                mingw-w64-$MINGW_PKG-dev binutils-mingw-w64-$MINGW_PKG libz-mingw-w64-dev)
    for p in "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need+=("$p")
    done
    if [ ${#need[@]} -gt 0 ]; then
        log "installing build tools: ${need[*]}"
        as_root apt-get update -q
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${need[@]}"
    fi
}

# Source lists.
ensure_sources() {
    local list=/etc/apt/sources.list.d/vantalo-src.sources
    if [ ! -f "$list" ]; then
        log "enabling Debian source packages ($list)"
        as_root tee "$list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        as_root apt-get update -q
    fi
}

# Versions the mirror offers, newest first.
source_versions() {
    apt-cache showsrc "$1" 2>/dev/null |
        awk -v p="$1" '/^Package: /{ok=($2==p)} ok && /^Version: /{print $2}' |
        sort -Vru
}

compute_key() {
    {
        cat "$SCRIPT" "$TOOLCHAIN" "$REPO/cmake/toolchain-common.cmake"
        for p in "${PACKAGES[@]}"; do echo "$p $(source_versions "$p" | tr '\n' ' ')"; done
        dpkg-query -W -f='${Version}\n' g++-mingw-w64-$MINGW_PKG-posix libz-mingw-w64-dev
    } | sha256sum | cut -c1-16
}

# fetch_src PKG: unpacks the package's source in $WORK/src/PKG and sets SRC.
# Tries the default version, then every other listed version, then an .orig
# tarball a failed try left behind (built without Debian's patches).
fetch_src() {
    local pkg=$1 dir="$WORK/src/$1" how="" ver=""
    rm -rf "$dir"; mkdir -p "$dir"
    pushd "$dir" >/dev/null
    if apt-get source -q "$pkg" >>"$LOGS/$pkg.fetch.log" 2>&1; then
        how="apt-get source"
        ver=$(ls ./*.dsc 2>/dev/null | head -1 | sed -E 's/.*_(.*)\.dsc/\1/')
    else
        for v in $(source_versions "$pkg"); do
            if apt-get source -q "$pkg=$v" >>"$LOGS/$pkg.fetch.log" 2>&1; then
                how="apt-get source (fallback from the default version)"; ver=$v; break
            fi
        done
    fi
    SRC=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)
    if [ -z "$SRC" ]; then
        local orig
        orig=$(ls ./*.orig.tar.* 2>/dev/null | head -1 || true)
        if [ -n "$orig" ]; then
            mkdir orig && tar -xf "$orig" -C orig
            SRC=$(find "$dir/orig" -mindepth 1 -maxdepth 1 -type d | head -1)
            how="orig tarball only (Debian patches unavailable)"
            ver=$(basename "$orig" | sed -E 's/^[^_]*_(.*)\.orig\.tar\..*/\1/')
        fi
    fi
    popd >/dev/null
    [ -n "$SRC" ] || return 1
    VERSION=$ver
    echo "$pkg $ver: $how" >>"$PREFIX/share/deps-versions.txt"
}

# The licence of a Debian copyright file's "Files: *" paragraph.
main_licence() {
    awk '/^Files:/{all=($2=="*")} all && /^License:/{sub(/^License: */,""); print; exit}' "$1"
}

is_allowed() { # one licence name
    local name=$1 a
    # An exception only grants more: "Expat with embedded exception" is Expat.
    [[ $name =~ ^(.*)\ with\ .*exception$ ]] && name=${BASH_REMATCH[1]}
    for a in "${ALLOWED_LICENCES[@]}"; do [ "${name,,}" = "${a,,}" ] && return 0; done
    return 1
}

# licence_choice "A or B and C ...": the first alternative whose every part
# is allowed; empty when none is.
licence_choice() {
    local alt part ok IFS=$'\n'
    for alt in $(awk '{gsub(/ or /, "\n"); print}' <<<"$1"); do
        ok=1
        for part in $(awk '{gsub(/ and /, "\n"); print}' <<<"$alt"); do
            is_allowed "$part" || ok=0
        done
        [ $ok = 1 ] && { echo "$alt"; return; }
    done
}


# The common-licenses file holding the full text of a licence name.
licence_text_file() {
    case "$1" in
        GPL-2+) echo /usr/share/common-licenses/GPL-2 ;;
        GPL-3+) echo /usr/share/common-licenses/GPL-3 ;;
        LGPL-2+) echo /usr/share/common-licenses/LGPL-2 ;;
        LGPL-2.1+) echo /usr/share/common-licenses/LGPL-2.1 ;;
        Apache-2.0) echo /usr/share/common-licenses/Apache-2.0 ;;
    esac
}

# write_notice PKG VERSION COPYRIGHT: refuses a library whose licence does not
# allow the program's, else writes its part of the notices: name, version,
# the licence it is used under, its copyright file (which carries the
# licence texts, as those licences ask) and the full text of a licence that
# file only names.
write_notice() {
    local pkg=$1 ver=$2 copyright=$3 offered chosen part f
    [ -f "$copyright" ] || die "$pkg: no Debian copyright file, so its licence cannot be checked"
    offered=$(main_licence "$copyright")
    chosen=$(licence_choice "$offered")
    [ -n "$chosen" ] ||
        die "$pkg: its licence \"$offered\" is not one that allows the program's GPL-3.0-or-later (allowed: ${ALLOWED_LICENCES[*]})"
    mkdir -p "$PREFIX/share/notices"
    {
        printf '%s\n' "================================================================================"
        printf '%s %s (Debian source package %s)\n' "$pkg" "$ver" "$pkg"
        printf 'Used under: %s\n' "$chosen"
        [ "$chosen" = "$offered" ] || printf 'Offered under: %s\n' "$offered"
        printf '%s\n\n' "================================================================================"
        cat "$copyright"
        local IFS=$'\n'
        for part in $(awk '{gsub(/ and /, "\n"); print}' <<<"$chosen"); do
            f=$(licence_text_file "$part")
            [ -n "$f" ] && [ -f "$f" ] || continue
            printf '\n----- Full text of %s (%s) -----\n\n' "$part" "$(basename "$f")"
            cat "$f"
        done
        printf '\n'
    } >"$PREFIX/share/notices/$pkg.txt"
    printf '%s %s\n' "$pkg" "$chosen" >>"$PREFIX/share/deps-licences.txt"
}

# The notices beside the program: every linked library's part, in build order.
assemble_notices() {
    local out="$PREFIX/share/THIRD-PARTY-NOTICES.txt" pkg
    {
        echo "Third-party software in this program"
        echo
        echo "The program is free software under the GNU General Public License,"
        echo "version 3 or (at your option) any later version (see LICENSE). It"
        echo "contains the following libraries, each under the licence named, in"
        echo "the version Debian distributes; their copyright and licence texts"
        echo "follow as Debian's packages give them."
        echo
        for pkg in libz-mingw-w64 "${PACKAGES[@]}"; do
            if [ -f "$PREFIX/share/notices/$pkg.txt" ]; then
                printf '  %-14s %s\n' "$pkg" "$(awk -v p="$pkg" '$1==p{$1=""; sub(/^ /,""); print}' "$PREFIX/share/deps-licences.txt")"
            fi
        done
        echo
        for pkg in libz-mingw-w64 "${PACKAGES[@]}"; do
            if [ -f "$PREFIX/share/notices/$pkg.txt" ]; then cat "$PREFIX/share/notices/$pkg.txt"; fi
        done
    } >"$out"
}

cmake_configure() { # SRC BUILD_NAME [cmake args...]
    local src=$1 name=$2; shift 2
    cmake -S "$src" -B "$WORK/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVZ_DEPS_PREFIX="$PREFIX" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@"
}
cmake_build() { # SRC BUILD_NAME [cmake args...]
    cmake_configure "$@"
    cmake --build "$WORK/build/$2" -j "$JOBS"
}

write_pc() { # name libs [cflags]
    cat >"$PREFIX/lib/pkgconfig/$1.pc" <<EOF
prefix=$PREFIX
Name: $1
Description: $1 (static, MinGW-w64)
Version: 0
Libs: -L\${prefix}/lib $2
Cflags: -I\${prefix}/include ${3:-}
EOF
}

export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib
export RC=$HOST-windres WINDRES=$HOST-windres STRIP=$HOST-strip

b_x264() {
    cd "$SRC"
    ./configure --host=$HOST --cross-prefix=$HOST- --prefix="$PREFIX" --enable-static \
        --disable-cli --disable-opencl --bit-depth=8 --disable-avs --disable-swscale \
        --disable-lavf --disable-ffms --disable-gpac --disable-lsmash
    make -j"$JOBS" && make install
}
b_openh264() {
    cd "$SRC"
    make -j"$JOBS" OS=mingw_nt ARCH=$H264_ARCH CC="$CC" CXX="$CXX" AR="$AR" PREFIX="$PREFIX" install-static
}
b_ffmpeg() {
    # The AAC encoder and decoder alone: libavcodec over libavutil, no
    # programs, formats, filters, devices, network or external libraries.
    # Without --enable-gpl/--enable-version3/--enable-nonfree the libraries
    # stay LGPL-2.1-or-later, which configure confirms below.
    local arch=x86_64 cpu=()
    [ "$ARCH" = i686 ] && { arch=x86; cpu=(--cpu=i686 --extra-cflags="-msse2 -mfpmath=sse"); }
    mkdir -p "$WORK/build/ffmpeg" && cd "$WORK/build/ffmpeg"
    "$SRC/configure" --prefix="$PREFIX" --enable-cross-compile --cross-prefix=$HOST- \
        --cc="$CC" --arch=$arch "${cpu[@]}" --target-os=mingw32 --pkg-config=false \
        --enable-static --disable-shared --disable-debug --disable-autodetect --enable-w32threads \
        --disable-everything --enable-encoder=aac --enable-decoder=aac \
        --disable-programs --disable-doc --disable-network --disable-avdevice --disable-avformat \
        --disable-swscale --disable-swresample --disable-postproc --disable-avfilter
    grep -q '^#define FFMPEG_LICENSE "LGPL version 2.1 or later"' config.h ||
        { echo "ffmpeg is not configured as LGPL-2.1-or-later"; return 1; }
    make -j"$JOBS" && make install
}
b_libyuv() {
    cmake_configure "$SRC" libyuv
    cmake --build "$WORK/build/libyuv" -j "$JOBS" --target yuv
    cp "$WORK/build/libyuv/libyuv.a" "$PREFIX/lib/"
    cp -r "$SRC/include/." "$PREFIX/include/"
    write_pc libyuv "-lyuv"
}
b_openssl() {
    cd "$SRC"
    # Debian's PIC patch emits ELF-only relocations that 32-bit COFF cannot represent.
    if [ "$ARCH" = i686 ] && [ -f debian/patches/pic.patch ] && patch -R -p1 --dry-run -s <debian/patches/pic.patch >/dev/null; then
        patch -R -p1 <debian/patches/pic.patch
    fi
    ./Configure $OSSL_TARGET --prefix="$PREFIX" --libdir=lib no-shared no-module no-dso no-engine \
        no-legacy no-tests no-ui-console no-ssl3 no-autoload-config
    make build_generated
    # The configuration folder is compiled in; it must not be a build path that
    # any user could create on the target machine.
    make -j"$JOBS" libcrypto.a "OPENSSLDIR=C:/Program Files (x86)/Common Files/SSL" \
        "ENGINESDIR=C:/Program Files (x86)/Common Files/SSL/engines" \
        "MODULESDIR=C:/Program Files (x86)/Common Files/SSL/modules"
    cp libcrypto.a "$PREFIX/lib/"
    mkdir -p "$PREFIX/include/openssl"
    cp include/openssl/*.h "$PREFIX/include/openssl/"
    write_pc libcrypto "-lcrypto -lws2_32 -lgdi32 -lcrypt32"
}
b_freetype() {
    # FreeType's own zlib copy would clash with the system's at link time.
    cmake_build "$SRC" freetype -DFT_REQUIRE_ZLIB=ON \
        -DZLIB_LIBRARY=/usr/$HOST/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$HOST/include \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    cmake --install "$WORK/build/freetype"
}
b_libsdl2() {
    cmake_build "$SRC" sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    cmake --install "$WORK/build/sdl2"
}
b_libsdl2-ttf() {
    cmake_build "$SRC" sdl2-ttf -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
        -DCMAKE_PREFIX_PATH="$PREFIX" -DZLIB_LIBRARY=/usr/$HOST/lib/libz.a
    cmake --install "$WORK/build/sdl2-ttf"
}
b_hidapi() { cmake_build "$SRC" hidapi -DHIDAPI_BUILD_HIDTEST=OFF && cmake --install "$WORK/build/hidapi"; }
b_minizip() {
    cd "$SRC"
    autoreconf -fi
    ./configure --host=$HOST --prefix="$PREFIX" --enable-static --disable-shared
    make -j"$JOBS" && make install
}
b_fmtlib() { cmake_build "$SRC" fmt -DFMT_TEST=OFF -DFMT_DOC=OFF && cmake --install "$WORK/build/fmt"; }
b_spdlog() {
    cmake_build "$SRC" spdlog -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_SHARED=OFF \
        -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_BUILD_BENCH=OFF \
        -DCMAKE_PREFIX_PATH="$PREFIX"
    cmake --install "$WORK/build/spdlog"
}
b_cpp-httplib() { cp "$SRC/httplib.h" "$PREFIX/include/"; }
b_googletest() {
    cmake_build "$SRC" googletest -Dgtest_disable_pthreads=ON
    cmake --install "$WORK/build/googletest"
}
b_benchmark() {
    cmake_build "$SRC" benchmark -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LIBPFM=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
        -DGIT_VERSION=0.0.0   # Debian drops the git lookup; this selects the project version
    cmake --install "$WORK/build/benchmark"
}

main() {
    ensure_tools
    ensure_sources
    local key; key=$(compute_key)
    PREFIX="$ROOT/$key"
    if [ "${1:-}" = --print-prefix ]; then echo "$PREFIX"; return; fi
    if [ -f "$PREFIX/share/deps-complete" ]; then
        ln -sfn "$PREFIX" "$ROOT/current"
        log "libraries for key $key already built in $PREFIX: nothing to do"
        return
    fi
    WORK="$PREFIX.work"; LOGS="$WORK/logs"
    rm -rf "$PREFIX" "$WORK"
    mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include" "$PREFIX/share" "$LOGS" "$WORK/src" "$WORK/build"
    echo "# source package, version: how it was obtained" >"$PREFIX/share/deps-versions.txt"
    local zver; zver=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
    echo "libz-mingw-w64-dev $zver: Debian binary package" >>"$PREFIX/share/deps-versions.txt"
    : >"$PREFIX/share/deps-licences.txt"
    write_notice libz-mingw-w64 "$zver" /usr/share/doc/libz-mingw-w64-dev/copyright
    echo "libz.a libz-mingw-w64" >"$PREFIX/share/deps-libs.txt"
    local total=$SECONDS
    for pkg in "${PACKAGES[@]}"; do
        local t=$SECONDS before
        before=$(LC_ALL=C ls "$PREFIX/lib")
        fetch_src "$pkg" || die "$pkg (no source could be fetched; see $LOGS/$pkg.fetch.log)"
        [[ $TEST_ONLY == *" $pkg "* ]] || write_notice "$pkg" "$VERSION" "$SRC/debian/copyright"
        # A bare subshell, not part of a test, so that set -e stops the step at its first failure.
        set +e
        ( set -e; "b_$pkg" ) >"$LOGS/$pkg.log" 2>&1
        local rc=$?
        set -e
        [ $rc = 0 ] || { tail -20 "$LOGS/$pkg.log" >&2; die "$pkg (log: $LOGS/$pkg.log)"; }
        # Which package each static library came from, for the build's licence check.
        LC_ALL=C comm -13 <(echo "$before") <(LC_ALL=C ls "$PREFIX/lib") | grep '\.a$' | sed "s/\$/ $pkg/" \
            >>"$PREFIX/share/deps-libs.txt" || true
        log "$(printf '%-12s %4ds' "$pkg" $((SECONDS - t)))"
    done
    assemble_notices
    touch "$PREFIX/share/deps-complete"
    ln -sfn "$PREFIX" "$ROOT/current"
    log "all libraries built in $((SECONDS - total))s into $PREFIX"
    cat "$PREFIX/share/deps-versions.txt"
}

main "$@"

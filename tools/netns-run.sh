#!/usr/bin/env bash
# Runs a command (a Wine test) inside a private network namespace:
#   tools/netns-run.sh tools/wine.sh test.exe [args...]
# The namespace has lo up plus a veth pair vz0/vz1 with 10.77.0.1/24 and
# 10.77.0.2/24, so a test sees two local hosts and can broadcast without any
# packet leaving the namespace. A peer that stands for another host binds to
# 10.77.0.2 (Wine binds a UDP socket given an interface address to that
# interface), and the sender uses 10.77.0.1. Wine creates sockets in its wineserver, so the
# command gets its own prefix ($VZ_NETNS_PREFIX, prepared by wine-test.sh)
# whose server starts inside the namespace and is stopped at the end.
#
# With VZ_NETNS_PEER set (a shell command line), vz1 moves into a second
# namespace where that command runs, as another host would: the command's
# namespace then has only lo and vz1 (10.77.0.2), the first one only lo and
# vz0 (10.77.0.1). A Wine peer needs a prefix of its own
# (VZ_NETNS_PEER_PREFIX) so that its wineserver lives in its namespace; the
# peer is ended and its server stopped when the command ends.
#
# VZ_NETNS_HOSTS names a hosts file that stands for /etc/hosts inside the
# namespaces (a private mount namespace binds it there): the test's own
# servers then answer to the names the program asks for.
#
# With VZ_NETNS_FOLLOW=1 (tools/start-program.sh: a user's run) the run ends
# when the command and every program it left running in the namespace have
# ended, not Wine's own services: a program that hands over to another (the
# update's replacement script, which starts the new program) goes on.
# Listing tests needs no network and runs directly.
#
# With VZ_NETNS_DESKTOP=1 (tools/start-program.sh) the session's desktop
# (Wine's explorer.exe) is started beside the boot and held for the whole
# run, as a logged-on user's session has it. Otherwise the command's first
# window starts it: 0.3 to 0.4 s of that program's start, between its
# process start and its first paint. The session is ready about 0.45 s
# later for it.
set -euo pipefail
for a in "$@"; do
    if [ "$a" = --gtest_list_tests ]; then exec "$@"; fi
done
: "${VZ_NETNS_PREFIX:?VZ_NETNS_PREFIX is not set: run the tests through tools/wine-test.sh}"
export VZ_NETNS_WINE
VZ_NETNS_WINE="$(cd "$(dirname "$0")" && pwd)/wine.sh"
exec unshare -rn${VZ_NETNS_HOSTS:+m} bash -c '
    set -e
    wine_sh=$VZ_NETNS_WINE
    unset VZ_NETNS_WINE
    if [ -n "${VZ_NETNS_HOSTS:-}" ]; then mount --bind "$VZ_NETNS_HOSTS" /etc/hosts; fi
    ip link set lo up
    peer_pid=""
    if ip link add vz0 type veth peer name vz1 2>/dev/null; then
        ip addr add 10.77.0.1/24 dev vz0
        ip link set vz0 up
        if [ -n "${VZ_NETNS_PEER:-}" ]; then
            # A second namespace, held open by a sleeping process, takes vz1.
            unshare -n sleep 86400 &
            holder=$!
            mine=$(readlink /proc/$$/ns/net)
            for _ in $(seq 100); do
                [ "$(readlink /proc/$holder/ns/net 2>/dev/null)" != "$mine" ] && break
                sleep 0.02
            done
            ip link set vz1 netns "$holder"
            ip route add default dev vz0
            in_peer() { nsenter --net=/proc/$holder/ns/net "$@"; }
            in_peer ip link set lo up
            in_peer ip addr add 10.77.0.2/24 dev vz1
            in_peer ip link set vz1 up
            in_peer ip route add default dev vz1
            WINEPREFIX="${VZ_NETNS_PEER_PREFIX:-$VZ_NETNS_PREFIX}" in_peer bash -c "$VZ_NETNS_PEER" \
                </dev/null &
            peer_pid=$!
        else
            ip addr add 10.77.0.2/24 dev vz1
            ip link set vz1 up
            # Both ends live in this one namespace, so a datagram crossing the
            # pair arrives with a local source address; accept it instead of
            # dropping it as a martian, or a peer bound to one end never hears
            # a broadcast sent from the other.
            for c in all default vz0 vz1; do
                echo 1 >/proc/sys/net/ipv4/conf/$c/accept_local 2>/dev/null || true
                echo 0 >/proc/sys/net/ipv4/conf/$c/rp_filter 2>/dev/null || true
            done
        fi
    fi
    export WINEPREFIX="$VZ_NETNS_PREFIX"
    server=${WINESERVER:-wineserver}
    set +e
    # The server and what it starts get no pipe: they would hold it open.
    # What the server says goes to wineserver.log in the prefix.
    "$server" -p </dev/null >>"$WINEPREFIX/wineserver.log" 2>&1
    if [ $? = 2 ]; then
        echo "[netns-run] a wineserver of an earlier run still held $WINEPREFIX: ended" >&2
        "$server" -k </dev/null >/dev/null 2>&1
        "$server" -w </dev/null >/dev/null 2>&1
        "$server" -p </dev/null >>"$WINEPREFIX/wineserver.log" 2>&1
    fi
    desktop_held=" "
    desktop_start=""
    if [ "${VZ_NETNS_DESKTOP:-0}" = 1 ]; then
        # An idle cmd.exe holds the desktop open (its input a pipe this
        # script keeps; it ends with the server), and a program that asks
        # for the desktop window starts it, both beside the boot, which
        # mostly waits for the services Wine starts one after the other.
        exec 9> >(exec "$wine_sh" "$WINEPREFIX/drive_c/windows/system32/cmd.exe" >"$WINEPREFIX/desktop-holder.log" 2>&1)
        desktop_holder=$!
        timeout 30 "$wine_sh" "$WINEPREFIX/drive_c/windows/system32/rundll32.exe" user32.dll,GetDesktopWindow </dev/null >"$WINEPREFIX/desktop.log" 2>&1 9>&- &
        desktop_start=$!
    fi
    booted=0
    for attempt in 1 2; do
        "$1" wineboot </dev/null >"$WINEPREFIX/wineboot.log" 2>&1 9>&- && { booted=1; break; }
        echo "[netns-run] wineboot in the namespace failed (attempt $attempt):" >&2
        sed "s/^/    /" "$WINEPREFIX/wineboot.log" >&2
    done
    if [ $booted = 0 ]; then
        "$server" -k </dev/null >/dev/null 2>&1
        exit 1
    fi
    if [ -n "$desktop_start" ]; then
        wait "$desktop_start" ||
            { echo "[netns-run] the desktop did not start:" >&2; sed "s/^/    /" "$WINEPREFIX/desktop.log" >&2; }
        # The holder is on the desktop once it has shown its prompt.
        for _ in $(seq 200); do
            [ -s "$WINEPREFIX/desktop-holder.log" ] && break
            sleep 0.05
        done
        [ -s "$WINEPREFIX/desktop-holder.log" ] ||
            echo "[netns-run] the desktop holder (cmd.exe) showed no prompt in 10 s" >&2
        # Its Wine processes, which the run does not wait for.
        kids=$desktop_holder
        while [ -n "$kids" ]; do
            kids=$(pgrep -d " " -P "${kids// /,}" || true)
            desktop_held+="$kids "
        done
    fi
    "$@" 9>&-
    rc=$?
    if [ "${VZ_NETNS_FOLLOW:-0}" = 1 ]; then
        # Windows programs of this namespace (their command line is a
        # Windows path) other than the services Wine keeps running, and Wine
        # processes still starting (the loader, before it shows the path of
        # the program).
        # Only builtins below: a pass over every process of a loaded machine
        # that forked for each one took longer than the whole close.
        held=""
        others() {
            local p cmd name
            for p in /proc/[0-9]*; do
                [[ $p/ns/net -ef /proc/$$/ns/net ]] || continue
                [[ $desktop_held == *" ${p#/proc/} "* ]] && continue
                cmd=""
                { IFS= read -r -d "" cmd <"$p/cmdline"; } 2>/dev/null
                case "$cmd" in
                    [A-Za-z]:\\*) ;;
                    */wineserver*) continue ;;
                    */wine*) held="${p#/proc/} $cmd"; return 0 ;;
                    *) continue ;;
                esac
                # Wine pads the command line; the name ends at ".exe".
                name=${cmd,,}
                name=${name%%.exe*}
                name=${name##*\\}.exe
                case "$name" in
                    services.exe|winedevice.exe|plugplay.exe|svchost.exe|rpcss.exe|explorer.exe|conhost.exe|wineboot.exe|winemenubuilder.exe) ;;
                    *) held="${p#/proc/} $cmd"; return 0 ;;
                esac
            done
            return 1
        }
        # One program hands over to the next through short-lived ones (the
        # script, "start"): the run ends after 2 s without any.
        quiet=0
        told=0
        since=$SECONDS
        while [ "$quiet" -lt 4 ]; do
            if others; then quiet=0; else quiet=$((quiet + 1)); fi
            if [ $told = 0 ] && [ $((SECONDS - since)) -ge 10 ] && [ "$quiet" = 0 ]; then
                echo "[netns-run] the run goes on while this runs: $held" >&2
                told=1
            fi
            sleep 0.5
        done
    fi
    "$server" -k </dev/null >/dev/null 2>&1
    "$server" -w </dev/null >/dev/null 2>&1
    if [ -n "$peer_pid" ]; then
        kill "$peer_pid" 2>/dev/null
        WINEPREFIX="${VZ_NETNS_PEER_PREFIX:-$VZ_NETNS_PREFIX}" "$server" -k </dev/null >/dev/null 2>&1
        kill "$holder" 2>/dev/null
        wait "$peer_pid" 2>/dev/null
    fi
    exit $rc
' netns-run "$@"

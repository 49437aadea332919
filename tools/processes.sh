# Looks at processes through /proc (sourced by the test harness's scripts).
# A process whose main thread has ended while its other threads run (a Wine
# process stalled in its exit) has no environment and no command line of its
# own in /proc: those of its other threads are read.
#
# The harness looks several times per test, on a machine that may be loaded:
# a look starts one grep over every process's status and environment (a
# second one over the threads of the few processes whose main thread has
# ended), and parses what matched with the shell's builtins.

# read_stat <pid>: the fields of /proc/<pid>/stat after the command name in
# `stat_fields` (0 the state, 1 the parent, 17 the number of threads); false
# when the process has gone.
read_stat() {
    local line
    read -r line 2>/dev/null <"/proc/$1/stat" || return 1
    split_stat "$line"
}
# The name may hold spaces: the fields after it start past ") ".
split_stat() {
    local - IFS=$' \n'
    set -f
    stat_fields=(${1##*) })
}

# find_processes [--stalled] <text>...: sets `found` to "pid<TAB>entry" for
# every entry of a process's environment that starts with one of the texts,
# each once. --stalled looks only at processes whose main thread has ended
# while others still run.
find_processes() {
    local stalled=0 line path entry text p
    [ "$1" != --stalled ] || { stalled=1; shift; }
    found=()
    local -a greps=() files=(/proc/[0-9]*/stat) environs=() lines=()
    local -A seen=()
    for text; do greps+=(-e "$text"); done
    [ $stalled = 1 ] || files+=(/proc/[0-9]*/environ)
    # A status line names its state after the command name; a zombie's own
    # environment cannot be read ("No such process").
    mapfile -t -d '' lines < <(LC_ALL=C grep -azHF -e ') Z ' "${greps[@]}" "${files[@]}" 2>/dev/null)
    while :; do
        for line in "${lines[@]}"; do
            path=${line%%:*} entry=${line#*:}
            p=${path#/proc/}
            p=${p%%/*}
            if [[ $path == */stat ]]; then
                split_stat "$entry"
                [ "${stat_fields[0]}" = Z ] && [ "${stat_fields[17]}" -gt 1 ] &&
                    environs+=(/proc/"$p"/task/[0-9]*/environ)
                continue
            fi
            for text; do
                [[ $entry == "$text"* ]] || continue
                line=$p$'\t'$entry
                [ -n "${seen[$line]:-}" ] || { seen[$line]=1; found+=("$line"); }
                break
            done
        done
        [ ${#environs[@]} -gt 0 ] || return 0
        mapfile -t -d '' lines < <(LC_ALL=C grep -azHF "${greps[@]}" "${environs[@]}" 2>/dev/null)
        environs=()
    done
}

# processes_with [--stalled] <text>...: prints `found`, one a line.
processes_with() {
    find_processes "$@"
    [ ${#found[@]} = 0 ] || printf '%s\n' "${found[@]}"
}

# read_command <pid>: the process's command line, words separated by
# spaces, in `command_line`.
read_command() {
    local f
    local -a words
    command_line=""
    for f in "/proc/$1/cmdline" /proc/"$1"/task/[0-9]*/cmdline; do
        mapfile -t -d '' words 2>/dev/null <"$f" || continue
        [ ${#words[@]} = 0 ] || { command_line="${words[*]}"; return 0; }
    done
}
# command_of <pid>: prints it.
command_of() { read_command "$1" && echo "$command_line"; }

# prefix_servers <pid...>: the wineservers of the prefixes of the given
# processes (their WINEPREFIX), in `servers`; the prefixes in `prefixes`.
prefix_servers() {
    local pid entry prefix
    local -a words
    local -A wanted=()
    for pid; do
        for entry in /proc/"$pid"/environ /proc/"$pid"/task/[0-9]*/environ; do
            mapfile -t -d "" words 2>/dev/null <"$entry" || continue
            for prefix in "${words[@]}"; do
                [[ $prefix == WINEPREFIX=* ]] && wanted[${prefix#WINEPREFIX=}]=1
            done
            [ ${#words[@]} = 0 ] || break
        done
    done
    prefixes=("${!wanted[@]}")
    servers_of "${prefixes[@]}"
}
# servers_of <prefix...>: the wineservers of the given prefixes, in
# `servers`: those whose WINEPREFIX is one of them, or whose current folder
# is a prefix's server folder (a server started for it by a process that had
# another WINEPREFIX string for the same folder). That folder is named after
# the prefix's device and inode; the folder it lies in differs between
# Wine's builds (/tmp/.wine-<uid>, or a private one made per user), so only
# the name is compared.
servers_of() {
    local pid entry prefix dev ino comm cwd
    local -A dirs=() wanted=() listed=()
    servers=()
    [ $# -gt 0 ] || return 0
    for prefix; do
        wanted[WINEPREFIX=$prefix]=1
        read -r dev ino 2>/dev/null < <(stat -L -c '%d %i' "$prefix") || continue
        dirs[/$(printf 'server-%x-%x' "$dev" "$ino")]=1
    done
    find_processes "${!wanted[@]}"
    for entry in "${found[@]}"; do listed[${entry%%$'\t'*}]=1; done
    for pid in /proc/[0-9]*; do
        read -r comm 2>/dev/null <"$pid/comm" && [[ $comm == wineserver* ]] || continue
        cwd=$(readlink "$pid/cwd" 2>/dev/null) || continue
        [ -n "${dirs[/${cwd##*/}]:-}" ] && listed[${pid#/proc/}]=1
    done
    for pid in "${!listed[@]}"; do
        read -r comm 2>/dev/null <"/proc/$pid/comm" && [[ $comm == wineserver* ]] && servers+=("$pid")
    done
}

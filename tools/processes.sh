# Looks at processes through /proc (sourced by the test harness's scripts).
# A process whose main thread has ended while its other threads run (a Wine
# process stalled in its exit) has no environment and no command line of its
# own in /proc: those of its other threads are read.

# processes_with <text>: "pid<TAB>entry" for every entry of a process's
# environment that starts with the text.
processes_with() {
    local unread pid stat
    {
        # Reading the environment of a process whose main thread has ended
        # (its state "Z") fails with "No such process", as a kernel thread's.
        unread=$(LC_ALL=C grep -azHF -e "$1" /proc/[0-9]*/environ 2>&1 >&3 |
            sed -n 's|^grep: /proc/\([0-9]*\)/environ: No such process$|\1|p')
        for pid in $unread; do
            read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
            stat=${stat##*) }
            [ "${stat%% *}" = Z ] || continue
            grep -azHF -e "$1" /proc/"$pid"/task/[0-9]*/environ 2>/dev/null
        done
    } 3>&1 | tr '\0' '\n' | sed -n 's|^/proc/\([0-9]*\)/\(task/[0-9]*/\)\{0,1\}environ:|\1\t|p' |
        awk -F '\t' -v text="$1" 'index($2, text) == 1' | sort -u
}

# command_of <pid>: the process's command line, words separated by spaces.
command_of() {
    local f line
    for f in "/proc/$1/cmdline" /proc/"$1"/task/[0-9]*/cmdline; do
        line=$(tr '\0' ' ' 2>/dev/null <"$f")
        [ -z "$line" ] || { echo "$line"; return 0; }
    done
}

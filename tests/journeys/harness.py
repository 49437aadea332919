"""Starts the built program as a user's run does (tools/start-program.sh: the
same file, the same arguments, a fresh Wine prefix copied from the template,
inside a network namespace) with the fake receiver program in a second
namespace behind the veth pair, and reads what the receiver reports."""
import os
import shlex
import shutil
import signal
import subprocess
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
RECEIVER_ADDRESS = '10.77.0.2'
SENDER_ADDRESS = '10.77.0.1'
_SHELLS = (b'sh', b'dash', b'bash')


def windows_path(path):
    """The Windows path under Wine of a path of this machine."""
    return 'Z:' + path.replace('/', '\\')


def _fresh_prefixes(*paths):
    """Fresh Wine prefixes copied from the template, side by side."""
    template = os.environ.get('VZ_WINE_TEMPLATE')
    if not template or not os.path.isfile(os.path.join(template, '.ready')):
        raise RuntimeError('VZ_WINE_TEMPLATE names no Wine prefix template: run through tools/wine-test.sh')
    copies = [subprocess.Popen([os.path.join(REPO, 'tools', 'copy-prefix.sh'), template, path]) for path in paths]
    failed = [path for path, copy in zip(paths, copies) if copy.wait() != 0]
    if failed:
        raise RuntimeError('the Wine prefix template could not be copied to %s' % ', '.join(failed))
    for path in paths:
        _private_profile(path)


def no_window_manager(prefix):
    """The suite's X server has no window manager. Told otherwise, Wine waits
    up to 2 s for one whenever it hides a window; so the receiver's prefix
    says there is none. The program's prefix is left as a user's is: its
    start (tools/start-program.sh) tells Wine what the display has."""
    with open(os.path.join(prefix, 'user.reg'), 'a') as f:
        f.write('\n[Software\\\\Wine\\\\X11 Driver]\n"Managed"="N"\n')


def _private_profile(prefix):
    """Wine links the user's Downloads, Documents and Desktop to the Unix home;
    a run gets folders of its own, so that the files a journey judges (the
    log, received files) are this run's and nothing lands in the home."""
    users = os.path.join(prefix, 'drive_c', 'users')
    for user in os.listdir(users):
        for name in os.listdir(os.path.join(users, user)):
            link = os.path.join(users, user, name)
            if os.path.islink(link):
                os.remove(link)
                os.makedirs(link)


class Receiver:
    """The fake receiver program's folder: commands in, events out."""

    def __init__(self, folder):
        self.folder = folder
        self._count = 0

    def command(self, line):
        self._count += 1
        name = os.path.join(self.folder, 'commands', '%04d' % self._count)
        with open(name + '.tmp', 'w') as f:
            f.write(line + '\n')
        os.rename(name + '.tmp', name + '.cmd')  # taken whole or not at all

    def code(self):
        with open(os.path.join(self.folder, 'ready')) as f:
            return f.read().strip()

    def events(self):
        try:
            with open(os.path.join(self.folder, 'events.txt'), errors='replace') as f:
                return [line.rstrip('\n') for line in f]
        except FileNotFoundError:
            return []

    def messages(self):
        """(type, size, payload bytes or None) of every message, in order."""
        out = []
        for e in self.events():
            parts = e.split(' ')
            if parts[0] == 'msg':
                payload = bytes.fromhex(parts[3]) if len(parts) > 3 else None
                out.append((int(parts[1]), int(parts[2]), payload))
        return out

    def types(self):
        return [m[0] for m in self.messages()]

    def wait(self, predicate, timeout):
        end = time.monotonic() + timeout
        while True:
            if predicate(self):
                return True
            if time.monotonic() >= end:
                return False
            time.sleep(0.1)

    def wait_type(self, message_type, timeout, count=1):
        return self.wait(lambda r: r.types().count(message_type) >= count, timeout)

    def wait_command_done(self, timeout=10):
        want = 'done %04d.cmd' % self._count
        return self.wait(lambda r: want in r.events(), timeout)

    def file(self, name):
        return os.path.join(self.folder, name)


class Program:
    """One run of Vantalo.exe with a receiver, in a folder of its own."""

    def __init__(self, exe, receiver_exe, folder, args=('--soft',), env=None, receiver_name='Meeting Room',
                 receiver_silent=False, receiver_answer_from=None, receiver_args=(), cwd=None, peer_also=None,
                 prepare=None, receiver_cores=None):
        self.exe, self.receiver_exe, self.folder = exe, receiver_exe, folder
        # The program's current folder (the repository's when None), a
        # shell command that runs beside the receiver in its namespace, and
        # a function that gets the fresh prefix before the program starts.
        self.cwd, self.peer_also, self.prepare = cwd, peer_also, prepare
        self.args = list(args)
        self.extra_env = dict(env or {})
        self.receiver_name = receiver_name
        self.receiver_silent = receiver_silent
        # The UDP port the receiver's discovery replies leave from (its
        # control port's socket when None).
        self.receiver_answer_from = receiver_answer_from
        # More arguments of the receiver program (--code 0, say).
        self.receiver_args = list(receiver_args)
        # The CPUs the receiver program runs on ("4,5", say; those of this
        # process when None): a receiver is a device of its own, so a
        # benchmark of the program on a few cores keeps it off them.
        self.receiver_cores = receiver_cores
        self.proc = None
        self.receiver = None
        self.exit_code = None

    def start(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        prefix = os.path.join(self.folder, 'prefix')
        peer_prefix = os.path.join(self.folder, 'receiver-prefix')
        _fresh_prefixes(*([prefix, peer_prefix] if self.receiver_exe else [prefix]))
        if self.receiver_exe:
            no_window_manager(peer_prefix)
        if self.prepare:
            self.prepare(prefix)
        rfolder = os.path.join(self.folder, 'receiver')
        os.makedirs(os.path.join(rfolder, 'commands'))
        self.receiver = Receiver(rfolder)
        if self.receiver_exe:
            pin = ['taskset', '-c', self.receiver_cores] if self.receiver_cores else []
            peer = ' '.join(_quote(a) for a in pin + [
                os.path.join(REPO, 'tools', 'wine.sh'), self.receiver_exe, '--dir', rfolder,
                '--address', RECEIVER_ADDRESS, '--name', self.receiver_name,
                '--silent', '1' if self.receiver_silent else '0',
                '--answer-from', str(self.receiver_answer_from or 0)] + self.receiver_args)
            peer += ' >%s 2>&1' % _quote(os.path.join(rfolder, 'tool.log'))
            if self.peer_also:
                peer = '%s & %s' % (self.peer_also, peer)
        env = dict(os.environ)
        for k in ('WINEPREFIX', 'VZ_NETNS_PREFIX', 'VZ_HOST_NETWORK', 'VZ_NETNS_PEER', 'VZ_NETNS_PEER_PREFIX'):
            env.pop(k, None)
        env['WINEPREFIX'] = prefix
        if self.receiver_exe:
            env['VZ_NETNS_PEER'] = peer
            env['VZ_NETNS_PEER_PREFIX'] = peer_prefix
        env.update(self.extra_env)
        self.log = open(os.path.join(self.folder, 'program.log'), 'w')
        self.proc = subprocess.Popen([os.path.join(REPO, 'tools', 'start-program.sh'), self.exe] + self.args,
                                     cwd=self.cwd or REPO, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.started = time.monotonic()
        return self

    def wait_receiver_ready(self, timeout=30):
        return self.receiver.wait(lambda r: os.path.exists(r.file('ready')), timeout)

    def program_pids(self):
        """Linux pids of the Wine process running Vantalo.exe (descendants of this run)."""
        found = []
        for pid in _descendants(self.proc.pid):
            try:
                with open('/proc/%d/cmdline' % pid, 'rb') as f:
                    args = f.read().split(b'\0')
            except OSError:
                continue
            cmd = b' '.join(args)
            # Not the launcher's scripts that name the program (its
            # architecture's look-up, tools/wine-arch.sh, runs under sh).
            if b'Vantalo.exe' in cmd and os.path.basename(args[0]) not in _SHELLS \
                    and b'start-program' not in cmd and b'netns-run' not in cmd \
                    and b'wine.sh' not in cmd and b'bash' not in cmd:
                found.append(pid)
        return found

    def in_receiver_network(self, command, stdin=None, timeout=30):
        """Runs command (a list) in the receiver's network namespace, as a
        process of that host, with stdin (bytes) as its input; its completed
        process."""
        holders = []
        for pid in _descendants(self.proc.pid):
            try:
                with open('/proc/%d/cmdline' % pid, 'rb') as f:
                    if f.read().split(b'\0')[:2] == [b'sleep', b'86400']:
                        holders.append(pid)
            except OSError:
                continue
        if not holders:
            raise RuntimeError('no network namespace of the receiver')
        return _in_network_of(holders[0], command, stdin, timeout)

    def in_program_network(self, command, timeout=30):
        """Runs command (a list) in the program's network namespace, where
        its end of the link (vz0) is; its completed process."""
        pids = self.program_pids()
        if not pids:
            raise RuntimeError('the program does not run')
        return _in_network_of(pids[0], command, None, timeout)

    def wait_exit(self, timeout):
        """Exit code of the run (the program's, passed on by the launcher), or None on time-out."""
        try:
            self.exit_code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        return self.exit_code

    def stop(self):
        """Ends the run: the launcher's process group, which this run started."""
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(timeout=10)
        # Servers of the two prefixes of this run, should they outlive it.
        server = wine_choice(self.exe)['WINESERVER']
        for p in ('prefix', 'receiver-prefix'):
            path = os.path.join(self.folder, p)
            if os.path.isdir(path):
                subprocess.run([server, '-k'], env=dict(os.environ, WINEPREFIX=path),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        if getattr(self, 'log', None):
            self.log.close()
        # The prefixes are large and of no use once the run ended.
        for p in ('prefix', 'receiver-prefix'):
            shutil.rmtree(os.path.join(self.folder, p), ignore_errors=True)

    def state(self):
        """Whether the run still goes on, in words: the program's process and
        the state of its main thread, or the run's exit code."""
        code = self.proc.poll() if self.proc else None
        if self.proc is None:
            return 'not started'
        if code is not None:
            return 'the run ended with exit code %d' % code
        states = []
        for pid in self.program_pids():
            try:
                with open('/proc/%d/stat' % pid) as f:
                    stat = f.read()
                states.append('%d (main thread %s, %d threads)' % (
                    pid, stat[stat.rindex(')') + 2], len(os.listdir('/proc/%d/task' % pid))))
            except OSError:
                continue
        return 'the program runs: %s' % ', '.join(states) if states else 'the run goes on, no program process'

    def thread_count(self):
        """Threads of the program's process now (Linux tasks of its Wine
        process), or None when it does not run."""
        pids = self.program_pids()
        if not pids:
            return None
        try:
            return len(os.listdir('/proc/%d/task' % pids[0]))
        except OSError:
            return None

    def cpu_seconds(self):
        """User and system time the program's process has used so far, or None."""
        pids = self.program_pids()
        if not pids:
            return None
        try:
            with open('/proc/%d/stat' % pids[0]) as f:
                stat = f.read()
        except OSError:
            return None
        fields = stat[stat.rindex(')') + 2:].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')

    def drive_c(self, *parts):
        return os.path.join(self.folder, 'prefix', 'drive_c', *parts)


def _in_network_of(pid, command, stdin, timeout):
    return subprocess.run(['nsenter', '--net=/proc/%d/ns/net' % pid] + list(command), input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)


def _quote(s):
    return "'" + str(s).replace("'", "'\\''") + "'"


def wine_choice(exe):
    """WINEARCH, WINESERVER and VZ_WINE_LOADER for a program, as
    tools/wine-arch.sh chooses them for every Wine start."""
    out = subprocess.run([os.path.join(REPO, 'tools', 'wine-arch.sh'), exe], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.strip() or 'tools/wine-arch.sh failed')
    # NAME='value' lines, quoted for the shell's eval.
    return dict(shlex.split(line)[0].split('=', 1) for line in out.stdout.splitlines())


def _descendants(root):
    children = {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % name) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(')') + 2:].split()[1])
        children.setdefault(ppid, []).append(int(name))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        for c in children.get(pid, []):
            out.append(c)
            todo.append(c)
    return out

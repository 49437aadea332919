"""Where a picture's lag on a slow link goes, measured from outside the
program: how far the screen itself was behind the clock it shows (the clock
window's repaint, read off the X server as the program's grab reads it), and
the program's socket as its network's kernel tells of it (netlink's socket
statistics, as ss reads them: the bytes it took from the program and the
bytes the receiver acknowledged; the qdisc's, as tc reads them: what the
rate limit holds). With the stream's byte offset of each picture (from the
sizes of the messages the receiver got) these give, for each picture:

  screen   the screen still showed this clock (or an older one) this long
           after its time (the clock window's repaint)
  made     from the grab to the picture's first byte in the socket: the
           capture, the encoding and the wait behind the bytes queued before
           it (the program's)
  writing  its first to its last byte taken by the socket: the picture's
           own length at the rate the socket frees room
  kernel   its last byte taken by the socket to the receiver's kernel
           acknowledging it: the socket's buffer and the rate limit's queue,
           and TCP's sending again what the rate limit dropped
  beyond   of "kernel", what the bytes the socket held then do not explain
           at the link's rate: TCP's recovery of dropped packets
  receiver acknowledged to whole in the receiver tool's hands (its reading)

and, beside them, the most any thread of the program, of its Wine server,
of the X server and of the clock window waited, ready to run, for a
processor from the grab to the first byte (the kernel's scheduler
statistics): a loaded machine's share of "made". Of those,

  waits    how long the picture's way was held by waits for a processor
           (of the program's threads, its Wine server's, the X server's):
           over each span between two samples, the longest wait of one
           thread then, added up (waits one after another add up, waits
           side by side count once)
  program  how far the picture was behind the screen less "waits": what
           the program controls

How far a picture is behind the screen is counted from when the screen last
showed what the picture shows (not from the clock's time: the clock
window's repaint lags under load) to when the receiver's kernel had it whole
(the receiver tool's own reading is not the program's).
"""
import bisect
import os
import subprocess
import sys
import threading
import time

import desktop

PACKET_HEADER = 24
STREAM_CHUNK = 0x4000

# Runs in the program's network namespace: the socket to the receiver and
# the qdisc of the program's end of the link, read through netlink (what
# ss and tc ask, without a process each read), as often as they answer.
_KERNEL_SAMPLER = r'''
import os, socket, struct, sys, time
out, stop, dev, port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
DUMP = 0x301  # NLM_F_REQUEST | NLM_F_DUMP
ESTABLISHED, DIAG_INFO, STATS2, STATS_QUEUE = 1, 2, 7, 3

def ask(sock, kind, body, seq):
    # The dump's messages of this request, to its end.
    sock.send(struct.pack('=IHHII', 16 + len(body), kind, DUMP, seq, 0) + body)
    found = []
    while True:
        data, at = sock.recv(1 << 16), 0
        while at + 16 <= len(data):
            length, kind, _, got, _ = struct.unpack_from('=IHHII', data, at)
            if length < 16 or kind in (2, 3):  # NLMSG_ERROR, NLMSG_DONE
                return found
            if got == seq:
                found.append(data[at + 16:at + length])
            at += (length + 3) & ~3
        if not data:
            return found

def attributes(data, at):
    found = {}
    while at + 4 <= len(data):
        length, kind = struct.unpack_from('=HH', data, at)
        if length < 4:
            break
        found[kind & 0x3fff] = data[at + 4:at + length]
        at += (length + 3) & ~3
    return found

def socket_row(diag, seq):
    # (bytes waiting in the socket, acknowledged, sent again) of the
    # established connection to the port; None without one.
    request = struct.pack('=BBBBI', socket.AF_INET, socket.IPPROTO_TCP, 1 << (DIAG_INFO - 1), 0,
                          1 << ESTABLISHED) + bytes(48)
    for m in ask(diag, 20, request, seq):  # SOCK_DIAG_BY_FAMILY
        if len(m) < 72 or struct.unpack_from('>H', m, 6)[0] != port:
            continue
        info = attributes(m, 72).get(DIAG_INFO, b'')
        acked = struct.unpack_from('=Q', info, 120)[0] if len(info) >= 128 else 0
        again = struct.unpack_from('=Q', info, 208)[0] if len(info) >= 216 else 0
        return struct.unpack_from('=I', m, 60)[0], acked, again
    return None

def queue_row(route, seq, index):
    # (bytes queued, packets dropped) over the device's qdiscs.
    backlog = drops = 0
    for m in ask(route, 38, struct.pack('=BxxxiIII', 0, 0, 0, 0, 0), seq):  # RTM_GETQDISC
        if len(m) < 20 or struct.unpack_from('=i', m, 4)[0] != index:
            continue
        queue = attributes(attributes(m, 20).get(STATS2, b''), 0).get(STATS_QUEUE, b'')
        if len(queue) >= 12:
            backlog += struct.unpack_from('=I', queue, 4)[0]
            drops += struct.unpack_from('=I', queue, 8)[0]
    return backlog, drops

diag = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, 4)  # NETLINK_SOCK_DIAG
route = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, 0)  # NETLINK_ROUTE
index = socket.if_nametoindex(dev)
seq = 0
with open(out, 'w') as f:
    while not os.path.exists(stop):
        seq += 1
        t0 = time.time()
        row = socket_row(diag, seq)
        t1 = time.time()
        backlog, drops = queue_row(route, seq, index)
        if row:
            f.write('%.3f %d %d %d %.1f %d %d\n' % ((t0 + t1) * 500, row[0], row[1], backlog, (t1 - t0) * 1000,
                                                    drops, row[2]))
            f.flush()
        time.sleep(0.005)
'''


def stream_size(length):
    """Bytes a message's payload of `length` takes on the stream: fragments
    of STREAM_CHUNK, each behind a header."""
    return max(1, -(-length // STREAM_CHUNK)) * PACKET_HEADER + length


def message_offsets(events):
    """[(type, first byte, end)] of each message the receiver got on the
    stream, in order, from its events ("msg <type> <size> ..."); offsets
    count from the stream's first byte."""
    out = []
    at = 0
    for e in events:
        if e.startswith('connect ') and out:
            break  # a later connection's stream
        parts = e.split()
        if len(parts) >= 3 and parts[0] == 'msg':
            n = stream_size(int(parts[2]))
            out.append((int(parts[1]), at, at + n))
            at += n
    return out


def _crossing(times, values, level):
    """The time at which the non-decreasing sampled values first reach
    level, between the samples around it; None when they never do."""
    i = bisect.bisect_left(values, level)
    if i >= len(values):
        return None
    if i == 0:
        return times[0]
    v0, v1, t0, t1 = values[i - 1], values[i], times[i - 1], times[i]
    return t0 + (t1 - t0) * (level - v0) / (v1 - v0) if v1 > v0 else t1


def _pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(len(s) * p))] if s else float('nan')


def _x_server_of(display):
    """Pids of the process listening on the X display's socket."""
    path = '/tmp/.X11-unix/X%s' % display.lstrip(':').split('.')[0]
    inodes = set()
    with open('/proc/net/unix') as f:
        for line in f:
            v = line.split()
            if len(v) >= 8 and v[7].lstrip('@') == path:
                inodes.add('socket:[%s]' % v[6])
    found = []
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            fds = os.listdir('/proc/%s/fd' % pid)
            if any(os.readlink('/proc/%s/fd/%s' % (pid, fd)) in inodes for fd in fds):
                found.append(int(pid))
        except OSError:
            continue
    return found


def _wineserver_of(prefix):
    """Pids of the Wine server of a prefix: every wait and event of the
    program's threads goes through it. It works in a folder named after the
    prefix's device and inode."""
    try:
        st = os.stat(prefix)
    except OSError:
        return []
    name = 'server-%x-%x' % (st.st_dev, st.st_ino)
    found = []
    for pid in os.listdir('/proc'):
        if pid.isdigit():
            try:
                if os.readlink('/proc/%s/cwd' % pid).endswith('/' + name):
                    found.append(int(pid))
            except OSError:
                continue
    return found


# The watched processes a picture goes through from the grab to the
# socket; the clock's repaint is the screen's lateness, counted apart.
ON_THE_WAY = ('program', 'its Wine server', 'the X server')


# The samplers run above the tests' priority (and so above a loaded run's
# busy loops): a sampler that waits for a processor reads late, and smears
# the parts it bounds onto others (reads 245-714 ms apart were seen). They
# take little; the program is not helped by it.
SAMPLER_NICE = -10


def _sample_promptly():
    """Raises the calling thread's priority to SAMPLER_NICE where allowed."""
    try:
        os.setpriority(os.PRIO_PROCESS, threading.get_native_id(), SAMPLER_NICE)
    except (OSError, AttributeError):
        pass  # not allowed: samples as the tests' priority lets it


def _added(counts):
    """What a counter added over the samples; one that starts again (the
    rate limit removed or put back) adds from nought."""
    total, last = 0, None
    for c in counts:
        if last is not None and c > last:
            total += c - last
        last = c
    return total


class SocketWatch:
    """Samples the program's socket to the receiver and the rate limit of
    its end of the link while started, in the program's network."""

    def __init__(self, j, link, port, name='link-kernel'):
        self.j, self.link, self.port = j, link, port
        self.kernel_file = os.path.join(j.folder, name + '.txt')
        self.stop_file = os.path.join(j.folder, name + '.stop')
        self._sampler = None

    def start(self):
        for path in (self.stop_file, self.kernel_file):
            if os.path.exists(path):
                os.remove(path)
        pid = self.j.program.program_pids()[0]
        self._sampler = subprocess.Popen(['nice', '-n', str(SAMPLER_NICE), 'nsenter', '--net=/proc/%d/ns/net' % pid,
                                          sys.executable, '-c', _KERNEL_SAMPLER, self.kernel_file, self.stop_file,
                                          self.link, str(self.port)],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self._sampler:
            with open(self.stop_file, 'w'):
                pass
            try:
                self._sampler.wait(10)
            except subprocess.TimeoutExpired:
                self._sampler.kill()
                self._sampler.wait()
            self._sampler = None

    def kernel(self):
        """[(ms, bytes the socket took in all, bytes acknowledged, bytes
        waiting in the socket, bytes in the rate limit's queue, packets the
        rate limit dropped so far, bytes sent again so far, ms the read
        took; its time is its middle)]"""
        rows = []
        if not os.path.exists(self.kernel_file):
            return rows  # the sampler could not start: nothing measured
        with open(self.kernel_file) as f:
            for line in f:
                v = line.split()
                if len(v) == 7:
                    t, sendq, acked, backlog = float(v[0]), int(v[1]), int(v[2]), int(v[3])
                    # The acknowledged count takes in the connection's opening
                    # (one sequence number) besides the stream's bytes.
                    acked = max(0, acked - 1)
                    rows.append((t, acked + sendq, acked, sendq, backlog, int(v[5]), int(v[6]), float(v[4])))
        return rows

    def last_taken(self, start, end):
        """When the socket last took bytes from the program between start
        and end (ms): the first read that showed the most it took by end
        (by then the kernel held all it would); None without reads then."""
        rows = [k for k in self.kernel() if start <= k[0] <= end]
        if not rows:
            return None
        most = max(k[1] for k in rows)
        return next(k[0] for k in rows if k[1] == most)


# A thread first seen in a sample was born since the one before (an
# encoder's threads come with each reopening): all it ran and waited, it
# did since then.
_UNBORN = (0, 0)


class ThreadWaits:
    """Every 20 ms while started, how long each thread of the watched
    processes has run and waited, ready, for a processor
    (/proc/<pid>/task/<tid>/schedstat)."""

    def __init__(self, groups):
        """groups: {name: [pid, ...]}."""
        self.groups = groups
        self.threads = []  # (ms, {(group, tid): (ns run, ns waited for a processor)})
        self._thread = None
        self._stopping = threading.Event()

    @staticmethod
    def on_the_way(j):
        """The processes every picture and every repaint of the program
        goes through: the program's, its Wine server's and the X server's."""
        return {'program': j.program.program_pids(),
                'its Wine server': _wineserver_of(os.path.join(j.program.folder, 'prefix')),
                'the X server': _x_server_of(j.desk.display)}

    def start(self):
        """Returns once the first sample is taken: what is measured from
        now has a sample before it."""
        self._sample()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stopping.set()
        if self._thread:
            self._thread.join(10)

    def _watch(self):
        _sample_promptly()
        while not self._stopping.wait(0.02):
            self._sample()

    def _sample(self):
        began = time.time() * 1000
        sample = {}
        for name, group in self.groups.items():
            for pid in group:
                try:
                    tids = os.listdir('/proc/%d/task' % pid)
                except OSError:
                    continue
                for tid in tids:
                    try:
                        with open('/proc/%d/task/%s/schedstat' % (pid, tid)) as f:
                            run, wait = f.read().split()[:2]
                    except (OSError, ValueError):
                        continue
                    sample[(name, tid)] = (int(run), int(wait))
        # Its time: the middle of the read, which takes a while loaded.
        self.threads.append(((began + time.time() * 1000) / 2, sample))

    def waited(self, start, end):
        """{group: the most any one of its threads waited, ready, for a
        processor between start and end (ms)}, from the samples within them:
        never more than it waited then."""
        times = [t for t, _ in self.threads]
        a = bisect.bisect_left(times, start)
        b = bisect.bisect_right(times, end) - 1
        out = dict.fromkeys(self.groups, 0.0)
        if b > a:
            first, last = self.threads[a][1], self.threads[b][1]
            for key in last:
                out[key[0]] = max(out[key[0]], (last[key][1] - first.get(key, _UNBORN)[1]) / 1e6)
        return out

    def held(self, start, end, groups=ON_THE_WAY):
        """How long, at least, some thread of the given groups waited, ready,
        for a processor between start and end (ms): over each span between
        two samples within them, the longest wait of one thread then, added
        up. Waits one after another (the grab's, then the encoding's, then
        the connection thread's) add up; waits side by side in one span count
        once. Never longer than from start to end: the reads of one sample
        are not at one instant, so a span's wait may spill into its
        neighbour's. Never more than the picture's way was held then."""
        times = [t for t, _ in self.threads]
        a = bisect.bisect_left(times, start)
        b = bisect.bisect_right(times, end) - 1
        total = 0.0
        for (_, first), (_, last) in zip(self.threads[a:b], self.threads[a + 1:b + 1]):
            total += max([(last[key][1] - first.get(key, _UNBORN)[1]) / 1e6 for key in last
                          if key[0] in groups] or [0.0])
        return min(total, max(0.0, end - start))

    def used(self):
        """{group: processors its threads used while watched, in all}."""
        if len(self.threads) < 2:
            return {}
        (t0, first), (t1, last) = self.threads[0], self.threads[-1]
        used = {}
        for key in last:
            used[key[0]] = used.get(key[0], 0) + (last[key][0] - first.get(key, _UNBORN)[0]) / 1e6
        return {name: ms / (t1 - t0) for name, ms in used.items()}


class LagWatch:
    """Samples the screen's clock and the program's socket while started."""

    def __init__(self, j, clock, clock_box, read_clock, link, port, rate):
        """rate: the link's cap in bytes a second."""
        self.j, self.clock, self.box, self.read_clock = j, clock, clock_box, read_clock
        self.rate = rate
        self.socket = SocketWatch(j, link, port)
        self.kernel = self.socket.kernel
        self.screen = []  # (ms when read, ms the screen was behind)
        self.waits = None
        self._thread = None
        self._stopping = threading.Event()

    def start(self):
        self.socket.start()
        self._thread = threading.Thread(target=self._watch_screen, daemon=True)
        self._thread.start()
        self.waits = ThreadWaits(dict(ThreadWaits.on_the_way(self.j), **{'the clock': [self.clock.pid]})).start()

    def stop(self):
        self._stopping.set()
        if self._thread:
            self._thread.join(10)
        if self.waits:
            self.waits.stop()
        self.socket.stop()

    def _watch_screen(self):
        """The clock as the X server holds it, every 20 ms: how far the
        screen is behind the wall clock (its own connection: Xlib's is not
        shared across threads)."""
        _sample_promptly()
        d = desktop.Desktop(self.j.desk.display)
        x, y, w, h = self.box
        try:
            while not self._stopping.wait(0.02):
                t0 = time.time() * 1000
                image = d._image(d._root, x, y, w, h)
                shown = self.read_clock(image[:, :, :3].mean(axis=2), w, h)
                if shown is not None:
                    # The clock wraps every 65.536 s; a repaint during the
                    # read shows a time a little after its start.
                    behind = (int(t0) - shown) % 65536
                    self.screen.append((t0, t0 - (behind - 65536 if behind > 32768 else behind)))
        finally:
            d.close()

    def parts(self, pictures, offsets):
        """Per picture (index among the video messages, arrived, shown): a
        dict of its lag's parts in ms (see the module's note), what the
        kernel held when its last byte went in, the most a thread of each
        watched process waited for a processor from the grab to the first
        byte ("cpu <group>"), and "ours": how far the picture was behind the
        screen once the receiver's kernel had it whole."""
        kernel = self.kernel()
        if len(kernel) < 2:
            return []
        times = [k[0] for k in kernel]
        written = [k[1] for k in kernel]
        acked = [k[2] for k in kernel]
        for i in range(1, len(written)):  # samples are not atomic: keep them monotonic
            written[i] = max(written[i], written[i - 1])
            acked[i] = max(acked[i], acked[i - 1])
        videos = [o for o in offsets if o[0] == 8194]
        # The reads of the screen that agree with those before them: a
        # clock misread as older than one already seen is left out (it would
        # make the screen look later than it was).
        screen = []
        for t, v in self.screen:
            if v <= t + 50 and (not screen or v >= screen[-1][1]):
                screen.append((t, v))
        rows = []
        for index, arrived, shown in pictures:
            if index >= len(videos):
                continue
            _, first, end = videos[index]
            began = _crossing(times, written, first + 1)
            taken = _crossing(times, written, end)
            ack = _crossing(times, acked, end)
            if None in (began, taken, ack) or began <= times[0]:
                continue
            # Until when the screen still showed this clock or an older one:
            # the start of the last read that found it so (the read came
            # after its start). The picture was not behind the screen then.
            still = [t for t, v in screen if v <= shown]
            behind = max(0, max(still) - shown) if still else 0
            grab = shown + behind
            # When the receiver's kernel had the picture whole: by the end of
            # the first read of the socket that shows it acknowledged.
            i = bisect.bisect_left(acked, end)
            acked_by = times[i] + kernel[i][7] / 2
            lag = arrived - shown
            # Behind the screen: from when the screen last showed what the
            # picture shows to when the receiver's kernel had it (none when
            # the screen still showed it then: its clock stood still). Each
            # bound is taken on the side that makes it longer, never shorter.
            ours = max(0, lag - behind - max(0, arrived - acked_by))
            sample = kernel[min(bisect.bisect_left(times, taken), len(kernel) - 1)]
            since = kernel[max(0, bisect.bisect_right(times, began) - 1)]
            until = kernel[min(bisect.bisect_left(times, ack), len(kernel) - 1)]
            row = {'index': index, 'arrived': arrived, 'lag': lag, 'ours': ours, 'screen': behind,
                   'made': began - grab, 'writing': taken - began, 'kernel': ack - taken, 'receiver': arrived - ack,
                   'bytes': end - first, 'socket': sample[3], 'limit': sample[4],
                   'dropped': max(0, until[5] - since[5]), 'resent': until[6] - since[6],
                   # The kernel's delivery beyond the bytes it held at the
                   # link's rate: TCP's recovery of what the rate limit dropped.
                   'beyond': ack - taken - sample[3] * 1000 / self.rate}
            for name, ms in self.waits.waited(grab, began).items():
                row['cpu ' + name] = ms
            # What the program controls: the lag less the time the way from
            # the grab to the socket was held by a wait for a processor (of
            # the program's threads, its Wine server's, or the X server's,
            # which serves the grab); the test bench's machine decides those.
            # Waits one after another add up, those side by side count once.
            row['waits'] = self.waits.held(grab, began)
            # Beside: how long the writing was held so (not left out: while
            # the socket is full, a wait holds nothing).
            row['writing waits'] = self.waits.held(began, taken)
            row['program'] = max(0, ours - row['waits'])
            rows.append(row)
        return rows

    def losses(self):
        """(packets the rate limit dropped, bytes TCP sent again) while
        watched."""
        kernel = self.kernel()
        return _added(k[5] for k in kernel), _added(k[6] for k in kernel)

    def note(self, rows):
        """Lines for the journey's note: each part's median, 95th percentile
        and most, the screen's own lateness, and the pictures with the most
        lag behind the screen, part by part."""
        names = ('screen', 'made', 'writing', 'kernel', 'beyond', 'receiver', 'waits', 'program')
        lines = ['parts of the lag over %d pictures (median / 95th / most, ms): %s' % (len(rows), ', '.join(
            '%s %.0f/%.0f/%.0f' % (n, _pct([r[n] for r in rows], 0.5), _pct([r[n] for r in rows], 0.95),
                                   max([r[n] for r in rows] or [float('nan')])) for n in names))]
        behind = [t - v for t, v in self.screen]
        kernel = self.kernel()
        gaps = [b[0] - a[0] for a, b in zip(kernel, kernel[1:])]
        lines.append('the screen behind the clock in %d reads: %.0f ms median, %.0f ms 95th, %.0f ms most; '
                     'the socket held %.0f KB at most, the rate limit %.0f KB; the socket read every %.0f ms '
                     '(median), %.0f ms at most; the rate limit dropped %d packets, %.1f KB were sent again'
                     % (len(behind), _pct(behind, 0.5), _pct(behind, 0.95), max(behind or [float('nan')]),
                        max([k[3] for k in kernel] or [0]) / 1024, max([k[4] for k in kernel] or [0]) / 1024,
                        _pct(gaps, 0.5), max(gaps or [0]), self.losses()[0], self.losses()[1] / 1024))
        used = self.waits.used() if self.waits else {}
        if used:
            lines.append('processors used meanwhile: %s' % ', '.join(
                '%s %.2f' % (name, share) for name, share in sorted(used.items())))
        for r in sorted(rows, key=lambda r: -r['program'])[:5]:
            waits = ', '.join('%s %.0f' % (k[4:], v) for k, v in sorted(r.items()) if k.startswith('cpu '))
            lines.append('lag %.0f ms (%.0f behind the screen, %.0f the program\'s): screen %.0f, made %.0f (waits for '
                         'a processor: %s), '
                         'writing %.0f (%.1f KB, waits for a processor meanwhile %.0f), '
                         'kernel %.0f (socket %.1f KB, limit %.1f KB, %.0f beyond the socket\'s bytes '
                         'at the link\'s rate; %d packets dropped, %.1f KB sent again meanwhile), receiver %.0f'
                         % (r['lag'], r['ours'], r['program'], r['screen'], r['made'], waits, r['writing'],
                            r['bytes'] / 1024, r['writing waits'],
                            r['kernel'], r['socket'] / 1024, r['limit'] / 1024, r['beyond'], r['dropped'],
                            r['resent'] / 1024, r['receiver']))
        return lines

"""Journeys of a link that fails under a cast: the desktop, with a clock
drawn on it, cast to the fake receiver while the link between their network
namespaces goes down (ip link) or slows down (a tc rate limit), as weak
Wi-Fi does. The clock in each picture the receiver got, against when it got
it, tells how far behind the screen the receiver was."""
import os
import subprocess
import sys
import time

import numpy as np

import harness
import link_lag
import skin

CLOCK_TITLE = 'Journey clock'
# Where the clock is on the screen: x, y, width, height. Above the main
# window (centred), which would cover it.
CLOCK_BOX = (20, 20, 880, 100)
CLOCK_CELLS = 17  # 16 bits of the milliseconds, then their parity
TYPE_VIDEO_FRAME = 8194
# The program's end of the link lives in its namespace, the receiver's in
# the other (tools/netns-run.sh).
SENDER_LINK = 'vz0'
RECEIVER_LINK = 'vz1'
CONTROL_PORT = 6666
# The receive time-outs end a connection 15 s after its last byte; the last
# came at most a heartbeat (1 s) before the link went down, and a loaded
# machine's waits overrun a little.
RECEIVE_TIMEOUTS_S = (13, 18)


def show_clock_window(desk):
    """A plain X window showing the wall clock's milliseconds (modulo 65536)
    as 16 black or white cells and a parity cell, redrawn every few
    milliseconds, and below them a patch of noise that changes with every
    redraw, which keeps the stream at its full rate (as a video or a busy
    slide does). Tk draws a canvas off screen and copies it at once, so a
    screen read never finds half of one time and half of another. Neither
    covers the main window (centred, from x 474 and y 224): without a window
    manager the window mapped last is on top, and on a loaded machine that
    was now and then the clock, whose noise then hid the receiver's list
    from the screen reads; the noise is a window of its own left of the main
    window, as large as before."""
    code = r'''
import sys, time, tkinter as tk
import numpy as np
x, y, w, h = (int(v) for v in sys.argv[2:6])
n = int(sys.argv[6])
nw, nh = 440, 480
root = tk.Tk(); root.title(sys.argv[1]); root.geometry('%dx%d+%d+%d' % (w, h, x, y))
root.overrideredirect(True)
c = tk.Canvas(root, width=w, height=h, highlightthickness=0, bg='#808080'); c.pack()
cells = [c.create_rectangle(i * w // n + 4, 4, (i + 1) * w // n - 4, h - 4, width=0) for i in range(n)]
below = tk.Toplevel(root); below.title(sys.argv[1] + ' noise'); below.geometry('%dx%d+%d+%d' % (nw, nh, x, y + h + 10))
below.overrideredirect(True)
patches = tk.Canvas(below, width=nw, height=nh, highlightthickness=0); patches.pack()
rng = np.random.default_rng(7)
noise = [tk.PhotoImage(data=b'P6 %d %d 255\n' % (nw, nh) + rng.integers(0, 256, (nh, nw, 3), np.uint8).tobytes(),
                       format='ppm') for _ in range(3)]
patch = patches.create_image(0, 0, anchor='nw', image=noise[0])
count = [0]
def tick():
    ms = int(time.time() * 1000) & 0xFFFF
    bits = [(ms >> (15 - i)) & 1 for i in range(16)]
    bits.append(sum(bits) & 1)
    for cell, b in zip(cells, bits):
        c.itemconfigure(cell, fill='#ffffff' if b else '#000000')
    count[0] += 1
    if count[0] % 8 == 0:
        patches.itemconfigure(patch, image=noise[count[0] // 8 % 3])
    root.after(3, tick)
root.attributes('-topmost', True)
tick()
root.mainloop()
'''
    return subprocess.Popen([sys.executable, '-c', code, CLOCK_TITLE] + [str(v) for v in CLOCK_BOX] +
                            [str(CLOCK_CELLS)], env=dict(os.environ, DISPLAY=desk.display))


def now_ms():
    """The wall clock in milliseconds, the receiver's clock for arrivals."""
    return time.time() * 1000


def _clock_strip(frame_size, screen_size):
    """(x, y, w, h) of the clock in a decoded picture, even numbers."""
    fx, fy = frame_size[0] / screen_size[0], frame_size[1] / screen_size[1]
    x, y, w, h = CLOCK_BOX
    even = lambda v: int(v) // 2 * 2
    return even(x * fx), even(y * fy), even(w * fx), even(h * fy)


def _read_clock(strip, w, h):
    """The milliseconds shown in a picture's clock strip (gray, h x w), or
    None when a cell is unclear or the parity fails."""
    bits = []
    for i in range(CLOCK_CELLS):
        cx = int((i + 0.5) * w / CLOCK_CELLS)
        patch = strip[h // 2 - 3:h // 2 + 4, max(0, cx - 3):cx + 4]
        mean = float(patch.mean())
        if 70 < mean < 185:
            return None
        bits.append(1 if mean >= 185 else 0)
    if sum(bits[:16]) & 1 != bits[16]:
        return None
    value = 0
    for b in bits[:16]:
        value = (value << 1) | b
    return value


def picture_times(j):
    """(arrived, shown) in wall-clock ms for every picture the receiver got
    whose clock reads clean: when it arrived whole, and the screen's time it
    shows."""
    return [(arrived, shown) for _, arrived, shown in _pictures(j)]


def _pictures(j):
    """(index, arrived, shown) of picture_times, index counting every
    picture the receiver got."""
    video = j.receiver.file('video.h264')
    snapshot = os.path.join(j.folder, 'link-stream.h264')
    with open(video, 'rb') as src, open(snapshot, 'wb') as dst:
        dst.write(src.read())
    probe = subprocess.run(['ffprobe', '-v', 'error', '-f', 'h264', '-select_streams', 'v:0', '-show_entries',
                            'stream=width,height', '-of', 'csv=p=0', snapshot], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60, text=True)
    fw, fh = (int(v) for v in probe.stdout.strip().split(',')[:2])
    x, y, w, h = _clock_strip((fw, fh), j.desk.size())
    run = subprocess.run(['ffmpeg', '-v', 'error', '-f', 'h264', '-i', snapshot, '-vsync', '0', '-vf',
                          'crop=%d:%d:%d:%d' % (w, h, x, y), '-f', 'rawvideo', '-pix_fmt', 'gray', '-'],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    frames = np.frombuffer(run.stdout, np.uint8)
    count = len(frames) // (w * h)
    frames = frames[:count * w * h].reshape(count, h, w)
    with open(j.receiver.file('arrivals.txt')) as f:
        arrivals = [float(line.split()[1]) for line in f if line.split()[0] == str(TYPE_VIDEO_FRAME)]
    j.check(count <= len(arrivals), 'every decoded picture arrived (%d decoded, %d arrived; %s)'
            % (count, len(arrivals), run.stderr.decode(errors='replace').strip()[:200]))
    out = []
    for index, (frame, arrived) in enumerate(zip(frames, arrivals)):
        shown = _read_clock(frame, w, h)
        if shown is None:
            continue
        # The clock wraps every 65.536 s; a picture is never that late.
        behind = (int(arrived) - shown) % 65536
        out.append((index, arrived, arrived - behind))
    return out


def set_link(j, up):
    """The receiver's end of the link up or down: down, nothing passes
    either way and neither end is told (the carrier drops at the program's
    end); up, the same addresses again."""
    r = j.program.in_receiver_network(['ip', 'link', 'set', RECEIVER_LINK, 'up' if up else 'down'])
    j.check(r.returncode == 0, 'the link is %s (%s)' % ('up' if up else 'down', r.stdout.decode().strip()))
    return now_ms()


# The rate limit's queue. Deep: more than the program's socket ever has on
# its way (about 64 KB: Linux doubles the 32 KB the program asks for), as a
# weak Wi-Fi link's deep queues do; what the link is given waits in it
# instead of being dropped. Short: 50 ms (29 KB at 2 Mbit/s), which drops the
# ends of pictures, so that TCP sends them again: that recovery added 80 to
# 200 ms to the lag of one picture in ten on an idle machine, beyond the
# bytes the kernel held. The bytes the program leaves to the kernel, and so
# their wait, are the same either way.
DEEP_QUEUE = ('limit', '128kb')
SHORT_QUEUE = ('latency', '50ms')


def cap_link(j, rate, queue=DEEP_QUEUE):
    """A rate limit (tc tbf) on what the program sends, with the given queue,
    or none (rate None)."""
    if rate:
        command = ['tc', 'qdisc', 'replace', 'dev', SENDER_LINK, 'root', 'tbf', 'rate', rate, 'burst',
                   '16kb'] + list(queue)
    else:
        command = ['tc', 'qdisc', 'del', 'dev', SENDER_LINK, 'root']
    r = j.program.in_program_network(command)
    j.check(r.returncode == 0, 'the link is %s (%s)' % ('capped at %s' % rate if rate else 'uncapped',
                                                        r.stdout.decode().strip()))
    return now_ms()


def connections(j):
    return sum(1 for e in j.receiver.events() if e.startswith('connect '))


def control_connected(j):
    """Whether the program holds an established connection to a receiver's
    control port, as its network's kernel sees it: a close of the
    program's own shows there at once, whatever the link does."""
    r = j.program.in_program_network(['ss', '-tnH', 'state', 'established', 'dport', '=', ':%d' % CONTROL_PORT])
    if r.returncode != 0:
        raise RuntimeError('ss failed: %s' % r.stdout.decode(errors='replace').strip())
    return bool(r.stdout.strip())


def _stop_button(j, w, timeout):
    return j.find_picture(w, 'basic/stop.png', timeout, region=(0, 120, w.w, w.h - 120))


def _start_clock_cast(j, receiver_args=()):
    """The clock on the screen, the program connected to the receiver and
    casting the desktop; returns the main window and the clock's process."""
    clock = show_clock_window(j.desk)
    j.start(receiver_args=receiver_args)
    w = j.main_window()
    j.check(j.desk.wait_window('^' + CLOCK_TITLE + '$', 10) is not None, 'the clock is shown')
    j.connect_from_list(w)
    j.start_desktop_cast(w)
    return w, clock


def _arrivals(j):
    """Wall-clock ms at which each message arrived whole, in order."""
    with open(j.receiver.file('arrivals.txt')) as f:
        return [float(line.split()[1]) for line in f if len(line.split()) == 2]


def _pictures_again(j, down, up, within, socket):
    """Whether a picture of the screen after the link's return (`up`, wall
    clock ms) arrived within `within` ms of the link carrying the program's
    bytes again. TCP resends what the outage lost only at its next
    retransmission time, which doubles with each try: after an outage the
    next try can come as late as the outage's own length after the return
    (4.1 s after a 10 s outage in a loaded run). What the program had
    written before the return, and its socket (`socket`, a SocketWatch)
    had taken, then comes at the kernels' pace: in a run one segment came
    with the first resent one and the rest of the 100 KB the socket held
    1.7 s later, all at once, the first new picture 60 ms after them. So
    the link carries the program's bytes again once all the socket had
    taken by the return has arrived (5.1 s after a 5 s outage on idle
    cores: the kernels', told, not judged); the rest is the program's.
    Prints both."""
    outage = up - down
    seen = []

    def fresh():
        seen[:] = picture_times(j)
        return next((t for t in seen if t[1] >= up), None)
    first = j.wait_for(fresh, (within + outage) / 1000 + 2, step=0.5)
    arrivals = _arrivals(j)
    after = [a for a in arrivals if a >= up]
    if not first or not after:
        print('note: no picture of the screen after the link came back', flush=True)
        return False
    # Without a read of the socket: the pictures taken before the outage.
    backlog = [t[0] for t in seen if t[1] < down and t[0] >= up]
    taken = [k[1] for k in socket.kernel() if k[0] <= up]
    if taken:
        ends = link_lag.message_offsets(j.receiver.events())
        backlog += [a for a, (_, _, end) in zip(arrivals, ends) if a >= up and end <= max(taken)][-1:]
    resumed = max([after[0]] + backlog)
    print('note: the link carried bytes again %.0f ms after its return (the kernel\'s retransmission), what the '
          'socket had taken before the return had arrived %.0f ms after that%s, the first picture of the screen '
          'after the return %.0f ms after that' % (after[0] - up, resumed - after[0], '' if taken else
                                                   ' (the socket unread: the pictures before the outage)',
                                                   first[0] - resumed), flush=True)
    return first[0] - resumed <= within


def _ride_out(j, w, seconds, midway=None):
    """An outage of `seconds` under the cast: the same connection carries
    pictures of the screen again within 1 s of the link carrying bytes
    again, and the page still casts (the casting code kept). `midway`, when
    given, is called halfway through the outage. Returns when the link went
    down and came up (wall clock ms), and the stopped SocketWatch of the
    program's socket meanwhile."""
    socket = link_lag.SocketWatch(j, SENDER_LINK, CONTROL_PORT, 'outage-%ds-socket' % seconds)
    socket.start()
    try:
        before = connections(j)
        down = set_link(j, False)
        time.sleep(seconds / 2)  # the outage itself
        if midway:
            midway()
        time.sleep(max(0, seconds - (now_ms() - down) / 1000))
        up = set_link(j, True)
        print('note: the link was down for %.1f s' % ((up - down) / 1000), flush=True)
        j.check(_pictures_again(j, down, up, 1000, socket), 'after %d s down, pictures of the screen arrive within '
                '1 s of the link carrying bytes again' % seconds)
    finally:
        socket.stop()
    j.check(connections(j) == before and 'disconnect' not in j.receiver.events(),
            'the same connection carries them (no new connection, none closed)')
    j.check(_stop_button(j, w, 2) is not None, 'the page still casts')
    return down, up, socket


def journey_link_outage(j):
    """Outages of 5 s and 10 s under a cast are ridden out on the same
    connection."""
    w, clock = _start_clock_cast(j)
    try:
        _ride_out(j, w, 5)
        j.shot('after-5s', w)
        _ride_out(j, w, 10)
        j.shot('after-10s', w)
    finally:
        clock.terminate()


def journey_dead_link(j):
    """A link dead for 25 s under a cast ends the connection by the
    receive time-outs (15 s without a byte), and the connect pages show; a
    new connection casts."""
    import journeys as jr  # the shared steps; this module is imported by it
    w, clock = _start_clock_cast(j)
    try:
        j.check(control_connected(j), 'the program\'s kernel shows the connection established')
        # The time-outs are the program's: late, they are late by what its
        # threads and its Wine server (through which its sockets wait)
        # waited, ready, for a processor, which the machine decides.
        waits = link_lag.ThreadWaits(link_lag.ThreadWaits.on_the_way(j)).start()
        try:
            down = set_link(j, False)
            # Timed by the program's own close as its kernel sees it, not by
            # the page: a close well after the time-outs would still show the
            # page within a generous wait for it.
            closed = j.wait_for(lambda: not control_connected(j), 40, step=0.2)
            closed_at = now_ms()
        finally:
            waits.stop()
        closed_after = (closed_at - down) / 1000
        held = waits.held(down, closed_at, ('program', 'its Wine server')) / 1000
        print('note: with the link dead the program closed the connection after %.1f s (%.1f s of it waits for a '
              'processor)' % (closed_after, held), flush=True)
        low, high = RECEIVE_TIMEOUTS_S
        j.check(closed and low <= closed_after and closed_after - held <= high,
                'the connection ended by the receive time-outs, not sooner and not later (%.1f s, %.1f s less '
                'the waits for a processor, between %d and %d)' % (closed_after, closed_after - held, low, high))
        shown = jr._back_to_the_list(j, w, 'dead link', 15)
        print('note: the connect pages showed %.1f s after the close' % shown, flush=True)
        time.sleep(max(0, 25 - (now_ms() - down) / 1000))  # the rest of the outage
        set_link(j, True)
        starts = j.receiver.types().count(jr.TYPE_MIRROR_START)
        j.connect_from_list(w)
        j.click_text(w, 'One-click Casting')
        j.answer_code_prompt(w, started=starts + 1)
        j.check(j.receiver.wait_type(jr.TYPE_MIRROR_START, 15, count=starts + 1), 'a new cast starts')
        frames = j.receiver.types().count(TYPE_VIDEO_FRAME)
        j.check(j.receiver.wait_type(TYPE_VIDEO_FRAME, 15, count=frames + 10), 'pictures arrive again')
    finally:
        clock.terminate()


def _stop_takes(j, w, link_up):
    """Seconds from a click on Stop to the page leaving casting (the pixels
    around the button change), with the link up or dead (then dead for 4 s
    first: long enough for every buffer on the way to fill), less the time
    the way was held by waits for a processor (the program's threads, its
    Wine server's and the X server's, which the machine decides)."""
    stop = _stop_button(j, w, 10)
    j.check(stop is not None, 'the page casts')
    if not link_up:
        set_link(j, False)
        time.sleep(4)
    j.desk.move(*stop)
    time.sleep(0.5)  # the button's hover look is drawn
    box = (stop[0] - 30, stop[1] - 30, 60, 60)
    before = j.desk.screenshot(box).astype(np.int16)
    waits = link_lag.ThreadWaits(link_lag.ThreadWaits.on_the_way(j)).start()
    j.desk.click_here()
    clicked = time.time() * 1000
    changed = j.wait_for(lambda: np.abs(j.desk.screenshot(box).astype(np.int16) - before).mean() > 20, 10,
                         step=0.02)
    took = time.time() * 1000 - clicked
    waits.stop()
    held = waits.held(clicked, clicked + took)
    if not link_up:
        set_link(j, True)  # well within the receive time-outs: the connection stays
    print('note: with the link %s the page left casting %.2f s after the stop (%.2f s of it waits for a processor)'
          % ('up' if link_up else 'dead', took / 1000, held / 1000), flush=True)
    j.check(changed and _stop_button(j, w, 2) is None, 'the stop ends the cast')
    return (took - held) / 1000


def _close_timed(j, w, pids):
    """Clicks the title's close: (whether the window went, seconds until it
    went, whether the process ended, seconds until it ended), the seconds
    less the time the way waited, ready, for a processor meanwhile (the
    program's threads, its Wine server's and the X server's: the machine's,
    not the program's)."""
    import journeys as jr  # the shared steps; this module is imported by it
    waits = link_lag.ThreadWaits(link_lag.ThreadWaits.on_the_way(j)).start()
    try:
        j.click_picture(w, 'basic/title_close.png', region=(0, 0, w.w, 80), on=skin.BK_BLUE)
        clicked = time.time() * 1000
        gone = j.desk.wait_gone(jr.TITLE, 10)
        hidden = time.time() * 1000 - clicked
        ended = j.wait_for(lambda: not any(os.path.exists('/proc/%d' % p) for p in pids), 15, step=0.05)
        took = time.time() * 1000 - clicked
    finally:
        waits.stop()
    hidden_held, took_held = waits.held(clicked, clicked + hidden), waits.held(clicked, clicked + took)
    print('note: the window went %.2f s and the process %.2f s after the close (%.2f s and %.2f s of it '
          'waits for a processor)' % (hidden / 1000, took / 1000, hidden_held / 1000, took_held / 1000), flush=True)
    return gone, (hidden - hidden_held) / 1000, ended, (took - took_held) / 1000


def journey_dead_link_stop(j):
    """With the link dead under a cast, Stop returns the page as soon as with
    the link up, and close removes the window at once."""
    import journeys as jr  # the shared steps; this module is imported by it
    w, clock = _start_clock_cast(j)
    try:
        live = _stop_takes(j, w, True)
        j.click_text(w, 'One-click Casting')
        dead = _stop_takes(j, w, False)
        j.check(dead <= live + 0.5, 'with the link dead the stop returns the page as soon as with it up '
                '(%.2f s against %.2f s, waits for a processor left out)' % (dead, live))
        started = j.receiver.types().count(jr.TYPE_MIRROR_START)
        j.click_text(w, 'One-click Casting')
        j.check(j.receiver.wait_type(jr.TYPE_MIRROR_START, 15, count=started + 1),
                'the same connection casts again, without the code')
        j.check(_stop_button(j, w, 10) is not None, 'the page casts')
        set_link(j, False)
        time.sleep(4)
        gone, hidden, ended, _ = _close_timed(j, w, j.program.program_pids())
        j.check(gone and hidden <= 1.5, 'the close removes the window at once (%.2f s, waits for a processor '
                'left out)' % hidden)
        j.check(ended, 'the process ends')
    finally:
        clock.terminate()


# How far behind the screen the receiver's picture may be on the capped link:
# 0.5 s for 95 in 100 pictures. The rest are mostly key pictures: one a
# second, 70 to 80 KB at the bitrate the screen's size sets, which alone take
# 280 to 320 ms of the 2 Mbit/s link; behind the socket's share (up to its
# send buffer and one write, 64 KiB) and its making, such a picture may be
# 0.7 s behind with the program queueing nothing. On a link that drops
# packets, TCP's resending adds its own wait (a retransmission time of at
# least 200 ms, a round trip behind the rate limit's queue) to the pictures
# it hits.
LAG_BOUND_MS = 500
MOST_LAG_BOUND_MS = 700
LOSSY_MOST_LAG_BOUND_MS = 800


def journey_slow_link(j, receiver_args=(), queue=DEEP_QUEUE):
    """A link capped below the stream's rate (2 Mbit/s) keeps the receiver's
    picture within 0.5 s of the screen, at whatever picture rate the link
    allows, and no picture over 0.7 s behind; with a short queue that drops
    packets, none over 0.8 s, TCP's resends included."""
    lossy = queue == SHORT_QUEUE
    most = LOSSY_MOST_LAG_BOUND_MS if lossy else MOST_LAG_BOUND_MS
    w, clock = _start_clock_cast(j, receiver_args)
    watch = link_lag.LagWatch(j, clock, CLOCK_BOX, _read_clock, SENDER_LINK, CONTROL_PORT, 2e6 / 8)
    try:
        time.sleep(2)  # the cast at full speed first
        watch.start()
        capped = cap_link(j, '2mbit', queue)
        cpu_from = j.program.cpu_seconds()
        time.sleep(12)  # the slow link
        cpu_to = j.program.cpu_seconds()
        uncapped = cap_link(j, None)
        watch.stop()
        if cpu_from is not None and cpu_to is not None:
            print('note: the program used %.2f of a processor on the capped link'
                  % ((cpu_to - cpu_from) / ((uncapped - capped) / 1000)), flush=True)
        j.shot('after-cap', w)
        # From the cap on: what was on its way when the link slowed (the
        # socket's buffer and a picture) must drain within the bound too.
        pictures = _pictures(j)
        # Less a picture that shows the clock the one before it showed: the
        # screen held still between their grabs (the clock window's repaint
        # waited), so it shows nothing new and when it was grabbed is not
        # known from the screen. How far behind the receiver was then shows
        # in the next picture of a later clock.
        judged = [p for k, p in enumerate(pictures) if capped <= p[1] <= uncapped
                  and not (k and pictures[k - 1][2] == p[2] and pictures[k - 1][0] == p[0] - 1)]
        rows = watch.parts(judged, link_lag.message_offsets(j.receiver.events()))
        for line in watch.note(rows):
            print('note: ' + line, flush=True)
        with open(os.path.join(j.folder, 'link-lag.txt'), 'w') as f:
            for r in rows:
                f.write(' '.join('%s=%.0f' % (k.replace(' ', '_'), v) for k, v in sorted(r.items())) + '\n')
        j.check(len(judged) >= 20, 'pictures arrived on the slow link (%d)' % len(judged))
        # Behind the screen, not the clock's time: from when the screen last
        # showed what the picture shows (the clock window's repaint lags
        # under load) to when the receiver's kernel had it whole (the
        # receiver tool's reading is not the program's). Each as measured
        # for the picture, on the longer side; the clock's lag where not.
        measured = {r['index']: r['ours'] for r in rows}
        lags = sorted(a - s for _, a, s in judged)
        ours = sorted(measured.get(i, a - s) for i, a, s in judged)
        # Less the time waits for a processor held the picture's way, which
        # the machine decides (link_lag: "program"); as measured where not.
        program = sorted({r['index']: r['program'] for r in rows}.get(i, a - s) for i, a, s in judged)
        p95 = program[int(len(program) * 0.95)]
        span = (judged[-1][1] - judged[0][1]) / 1000
        print('note: on the capped link %d pictures in %.1f s (%.1f a second), behind the clock by %.0f ms '
              '(median), %.0f ms (95th percentile), %.0f ms (most); behind the screen itself until in the '
              'receiver\'s kernel %.0f ms, %.0f ms, %.0f ms'
              % (len(lags), span, len(lags) / span if span else 0, lags[len(lags) // 2],
                 lags[int(len(lags) * 0.95)], lags[-1], ours[len(ours) // 2], ours[int(len(ours) * 0.95)],
                 ours[-1]), flush=True)
        print('note: of that the program\'s, less the waits for a processor on the picture\'s way: %.0f ms, %.0f ms, '
              '%.0f ms' % (program[len(program) // 2], p95, program[-1]), flush=True)
        if lossy:
            dropped, resent = watch.losses()
            j.check(dropped > 0 and resent > 0, 'the short queue dropped packets and TCP sent them again (%d '
                    'packets, %.1f KB)' % (dropped, resent / 1024))
        j.check(p95 <= LAG_BOUND_MS and program[-1] <= most,
                'the receiver\'s picture stays within %.1f s of the screen, and none is over %.1f s behind, the '
                'waits for a processor aside (%.0f ms for 95 in 100, %.0f ms at most; %.0f ms with them)'
                % (LAG_BOUND_MS / 1000, most / 1000, p95, program[-1], ours[-1]))
        j.check(_stop_button(j, w, 2) is not None and 'disconnect' not in j.receiver.events(),
                'the cast goes on, on the same connection')
    finally:
        watch.stop()
        clock.terminate()


def journey_slow_link_adaptive(j):
    """The same with the receiver asking for the quality whose frame rate
    follows the stream: the pictures the link leaves out do not make the
    program grab faster (its processor use on the capped link is printed)."""
    journey_slow_link(j, ('--quality', '5'))


def journey_slow_link_lossy(j):
    """The same on a link whose rate limit has a short queue and drops what
    overflows it: TCP's resends stay within the bound for such a link."""
    journey_slow_link(j, queue=SHORT_QUEUE)


def _stop_then_close(j, disconnects_before, what):
    """Whether, in the receiver's record, the stream's stop came after the
    cast's last picture and before the connection's close that followed
    `disconnects_before` earlier closes."""
    import journeys as jr  # the shared steps; this module is imported by it
    events = j.receiver.events()
    closes = [i for i, e in enumerate(events) if e == 'disconnect']
    if len(closes) <= disconnects_before:
        print('note: %s: the connection did not close' % what, flush=True)
        return False
    close = closes[disconnects_before]
    start = closes[disconnects_before - 1] if disconnects_before else 0
    stops = [i for i in range(start, close) if events[i].startswith('msg %d ' % jr.TYPE_MIRROR_STOP)]
    pictures = [i for i in range(start, close) if events[i].startswith('msg %d ' % TYPE_VIDEO_FRAME)]
    print('note: %s: %d pictures, the stop %s' % (what, len(pictures), 'at %d of %d events before the close'
          % (stops[-1] - start, close - start) if stops else 'missing'), flush=True)
    return bool(stops) and (not pictures or stops[-1] > pictures[-1])


def journey_slow_link_goodbye(j):
    """With the link capped at 2 Mbit/s under a cast (pictures and sound
    waiting for it), a disconnect and then the program's exit each get the
    stream's stop to the receiver before the connection closes, and the
    exit ends the process promptly."""
    import journeys as jr  # the shared steps; this module is imported by it
    w, clock = _start_clock_cast(j)
    try:
        time.sleep(2)  # the cast at full speed first
        cap_link(j, '2mbit')
        time.sleep(4)  # the link falls behind the stream
        j.click_picture(w, 'basic/disconnect.png', region=(0, 60, w.w, 120))
        j.check(j.receiver.wait(lambda r: 'disconnect' in r.events(), 10), 'the disconnect closes the connection')
        j.check(_stop_then_close(j, 0, 'disconnect'), 'the receiver got the stop before the connection closed')

        starts = j.receiver.types().count(jr.TYPE_MIRROR_START)
        j.connect_from_list(w)
        j.click_text(w, 'One-click Casting')
        j.answer_code_prompt(w, started=starts + 1)
        j.check(j.receiver.wait_type(jr.TYPE_MIRROR_START, 15, count=starts + 1), 'a new cast starts')
        time.sleep(4)  # the capped link falls behind again
        gone, hidden, ended, took = _close_timed(j, w, j.program.program_pids())
        j.check(gone and hidden <= 1.5, 'the close removes the window at once (%.2f s, waits for a processor '
                'left out)' % hidden)
        j.check(ended and took <= 2.0, 'the process ends within 2 s of the close (%.2f s, waits for a '
                'processor left out)' % took)
        j.check(j.receiver.wait(lambda r: r.events().count('disconnect') >= 2, 5), 'the connection closed')
        j.check(_stop_then_close(j, 1, 'exit'), 'the receiver got the stop before the connection closed')
    finally:
        clock.terminate()


# The text field the duplication stand-in shows (its control's text_field):
# right of the main window, clear of the clock. Screen pixels: left, top,
# right, bottom.
TEXT_FIELD = (1480, 250, 1880, 650)
TYPE_HEARTBEAT = 7
TYPE_CURSOR_IMAGE = 16641


def _move_over(desk, box, stop):
    """Moves the pointer over the box (left, top, right, bottom) as a hand
    does, a step every 20 ms, until `stop` is set; on an X connection of its
    own, for a thread of its own."""
    import math
    from desktop import Desktop
    hand = Desktop(desk.display)
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    rx, ry = (box[2] - box[0]) / 2 - 20, (box[3] - box[1]) / 2 - 20
    t = 0.0
    try:
        while not stop.is_set():
            hand.glide(cx + rx * math.cos(t), cy + ry * math.sin(1.3 * t))
            t += 0.05
            stop.wait(0.02)
    finally:
        hand.close()


def _pointer_images(j):
    """(arrived, tick) of every pointer image: when it arrived whole (wall
    clock ms) and the sender's tick when it made the image's packet."""
    lines = [e.split(' ') for e in j.receiver.events() if e.startswith('msg ')]
    with open(j.receiver.file('arrivals.txt')) as f:
        arrivals = [line.split() for line in f if len(line.split()) == 2]
    out = []
    for parts, (kind, ms) in zip(lines, arrivals):
        if parts[1] != kind:
            raise RuntimeError('the receiver\'s events and arrivals are out of step')
        if int(kind) == TYPE_CURSOR_IMAGE and len(parts) > 4:
            out.append((float(ms), int(parts[4])))
    return out


def _heartbeat_counters(j):
    import struct
    return [struct.unpack('<4I', p)[1] for t, _, p in j.receiver.messages() if t == TYPE_HEARTBEAT and p
            and len(p) == 16]


def _images_made_while_down(j, down, full, up):
    """Of the pointer images that reached the receiver: those the program
    made while the link was down, from when the kernel's send buffer had
    filled (`full`: the socket took nothing more from then on); those
    made before that that arrived after the return (the kernel's); and all
    that arrived after the return. An image's packet is made (numbered and
    stamped with the tick) when it is queued or at the latest when it is
    begun on the link, so one made while the link took nothing waited for
    it; a newer image that replaced a waiting one never reaches the wire.
    The sender's ticks are put on the wall clock by the images that arrived
    before the outage, at once on a link that took everything."""
    images = _pointer_images(j)
    offset = min(a - t for a, t in images if a < down)
    made = [(a, t + offset) for a, t in images]
    waited = sum(1 for _, m in made if full <= m < up - 100)
    held = sum(1 for a, m in made if a >= up and m < full)
    return waited, held, sum(1 for a, _ in made if a >= up)


def _ride_out_over_text_field(j, w, seconds):
    """An outage of `seconds` while the pointer moves over the text field,
    ridden out as any (_ride_out), every heartbeat of the outage delivered
    after it, and at most one pointer image waited for the link."""
    beats = len(_heartbeat_counters(j))
    down, up, socket = _ride_out(j, w, seconds, midway=lambda: j.shot('during-%ds-outage' % seconds))
    # When the kernel's buffer filled: the program's pictures fill it, later
    # the fewer a loaded machine lets it make; not a fixed time.
    full = socket.last_taken(down, up)
    if full is None:
        full = down + 2500  # unmeasured: by then it had filled on an idle machine
        print('note: the socket was not read during the outage', flush=True)
    counters = []

    def delivered():
        counters[:] = _heartbeat_counters(j)
        return len(counters) >= beats + seconds
    j.wait_for(delivered, 5)
    gaps = [(a, b) for a, b in zip(counters, counters[1:]) if b != a + 1]
    j.check(len(counters) >= beats + seconds and not gaps, 'the heartbeats of the outage arrive after it, none '
            'refused (%d then, %d now; counters skipped: %s)' % (beats, len(counters), gaps[:5]))
    waited, held, after = _images_made_while_down(j, down, full, up)
    print('note: the kernel\'s buffer filled %.0f ms into the outage; %d pointer images arrived after the link\'s '
          'return: %d made before that (the kernel\'s buffer), %d while it was down after that, the rest after its '
          'return' % (full - down, after, held, waited), flush=True)
    j.check(waited <= 1, 'at most one pointer image waited for the link (%d were made while it was down)'
            % waited)


def journey_link_outage_text_field(j):
    """Outages of 5 s and 10 s on the duplication road while the pointer
    moves over a text field, whose inverting I-beam the program sends again
    at every look: ridden out on the same connection, pictures again within
    1 s, the heartbeats never refused and at most one pointer image waiting
    for the link."""
    import threading
    import duplication
    clock = show_clock_window(j.desk)
    stop = threading.Event()
    hand = None
    try:
        w = duplication.start_on_duplication(j, control='text_field=%d,%d,%d,%d\n' % TEXT_FIELD)
        j.check(j.desk.wait_window('^' + CLOCK_TITLE + '$', 10) is not None, 'the clock is shown')
        j.start_desktop_cast(w)
        # Wine names no X window after a window without a caption: the
        # field is found by its white.
        left, top, right, bottom = TEXT_FIELD
        box = (left + 10, top + 30, right - left - 20, bottom - top - 40)
        shown = j.wait_for(lambda: j.desk.screenshot(box).mean() > 240, 10)
        j.check(shown, 'the text field is shown')
        j.desk.click((left + right) // 2, (top + bottom) // 2)  # into it, as a user types there
        hand = threading.Thread(target=_move_over, args=(j.desk, TEXT_FIELD, stop), daemon=True)
        hand.start()
        images = len(_pointer_images(j))
        pictures = j.receiver.types().count(TYPE_VIDEO_FRAME)
        t = time.monotonic()
        # Again and again: 40 images. How soon follows the program's looks,
        # whose pace the frame rate's adaptation sets from how fast the
        # machine grabs (10 s were too few for 40 on a loaded one); the
        # bound is only for a program that never sends them.
        sent = j.receiver.wait(lambda r: len(_pointer_images(j)) >= images + 40, 60)
        print('note: 40 pointer images over the text field took %.1f s, with %d pictures' % (
            time.monotonic() - t, j.receiver.types().count(TYPE_VIDEO_FRAME) - pictures), flush=True)
        j.check(sent, 'over the text field the program sends the pointer\'s image again and again')
        j.shot('over-the-text-field')
        _ride_out_over_text_field(j, w, 5)
        _ride_out_over_text_field(j, w, 10)
        duplication.check_passes(j, duplication=True, gdi=False)
    finally:
        stop.set()
        if hand:
            hand.join(5)
        clock.terminate()

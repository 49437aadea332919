"""Journeys on the duplication road: the program with the stand-in for
dxgi.dll and d3d11.dll (tests/platform/dxgi_standin) in its fresh prefix, so
that its capture takes desktop duplication as on Windows 8 and later, with
the stand-in's control file to change the outputs and make failures."""
import os
import re
import shutil
import struct
import subprocess
import time

import numpy as np

import harness
import ocr

TYPE_CURSOR_POS = 16640
TYPE_CURSOR_IMAGE = 16641
DUPLICATION_PASS = '开始dxgi抓屏'
GDI_PASS = 'gdi开始'
TOPOLOGY_CHANGED = '修改了投影模式'


def install(prefix, exe, dll_dir, control=''):
    """Puts the stand-in into the prefix for the program and for the second
    duplicator (tests/platform/dxgi_standin/install-standin.sh), and writes
    the control file."""
    subprocess.run([os.path.join(harness.REPO, 'tests', 'platform', 'dxgi_standin', 'install-standin.sh'), prefix,
                    dll_dir, exe, os.path.join(dll_dir, 'vz_dxgi_duplicator.exe')], check=True, timeout=60)
    set_control(prefix, control)


def set_control(prefix, text):
    """The stand-in's control file, replaced whole: it reads one or the other."""
    path = os.path.join(prefix, 'drive_c', 'dxgi-standin.ini')
    with open(path + '.new', 'w') as f:
        f.write(text)
    os.replace(path + '.new', path)


def start_on_duplication(j, control=''):
    """Starts the program with the stand-in, connects and turns its log on;
    the main window."""
    import journeys
    j.start(prepare=lambda prefix: install(prefix, j.args.exe, j.args.dxgi_standin, control))
    w = j.main_window()
    j.connect_from_list(w)
    journeys.switch_log_on(j, w)
    return w


def luma(rgb):
    """The Y plane the capture makes of 8-bit RGB (BT.601, studio range)."""
    r, g, b = (rgb[..., i].astype(np.int32) for i in range(3))
    return ((66 * r + 129 * g + 25 * b + 0x1080) >> 8).astype(np.uint8)


def _key_offsets(data):
    """Where the stream's parameter sets begin: each key picture follows one."""
    return [m.start() for m in re.finditer(b'\x00\x00\x01[\x27\x47\x67]', data)]


def _probed_size(data):
    """(width, height) ffprobe reads from elementary stream bytes, or None."""
    probe = subprocess.run(['ffprobe', '-v', 'error', '-f', 'h264', '-select_streams', 'v:0',
                            '-show_entries', 'stream=width,height', '-of', 'csv=p=0', '-'],
                           input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    size = probe.stdout.decode().strip().split(',')[:2]
    return tuple(int(v) for v in size) if len(size) == 2 and all(v.isdigit() for v in size) else None


def decoded_lumas(path, count=6):
    """(width, height, Y planes) of the last pictures of the receiver's
    stream as it stands now, decoded by ffmpeg without any conversion. Only
    the stream's last second or two is decoded: every key picture comes
    after its parameter sets, so the stream may start at the last but one."""
    with open(path, 'rb') as f:
        data = f.read()
    keys = _key_offsets(data)
    if len(keys) >= 2:
        data = data[keys[-2]:]
    w, h = _probed_size(data) or (0, 0)
    if not w:
        return 0, 0, []
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-f', 'h264', '-i', '-', '-f', 'rawvideo', '-pix_fmt', 'yuv420p',
                          '-'], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120).stdout
    size = w * h * 3 // 2
    frames = [raw[i:i + size] for i in range(0, len(raw) - size + 1, size)][-count:]
    return w, h, [np.frombuffer(f[:w * h], np.uint8).reshape(h, w) for f in frames]


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return float('inf') if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def best_psnr(j):
    """The highest luma PSNR of the receiver's last pictures against the
    screen now (the screen is still while this is measured)."""
    screen = luma(j.desk.screenshot())
    w, h, planes = decoded_lumas(j.receiver.file('video.h264'))
    if (w, h) != (screen.shape[1], screen.shape[0]) or not planes:
        return None
    return max(psnr(p, screen) for p in planes)


def cursor_records(receiver):
    """(x, y, width, height) of every pointer position the receiver got."""
    return [struct.unpack('<4i', p) for t, _, p in receiver.messages() if t == TYPE_CURSOR_POS and p]


def cursor_headers(receiver):
    """(kind, hot x, hot y, width, height, pixel bytes, bits, 0) of every
    pointer image, and the message's size."""
    return [(struct.unpack('<8I', p[:32]), size) for t, size, p in receiver.messages()
            if t == TYPE_CURSOR_IMAGE and p and len(p) >= 32]


def check_passes(j, duplication, gdi):
    """Whether the log shows a duplication pass, and a GDI pass."""
    import journeys
    log = journeys.log_text(j)
    passes = [line for line in log.splitlines() if DUPLICATION_PASS in line or GDI_PASS in line][:6]
    said = '(%d log files, %d characters; the passes: %s)' % (len(journeys.log_files(j)), len(log), passes)
    j.check((DUPLICATION_PASS in log) == duplication,
            'the log %s the duplication pass %s' % ('shows' if duplication else 'has no line of', said))
    j.check((GDI_PASS in log) == gdi, 'the log %s a GDI pass' % ('shows' if gdi else 'has no line of'))


def journey_duplication_cast(j):
    """A desktop cast on the duplication road: the log's line for the
    duplication pass and none for a GDI pass; the receiver's pictures are the
    screen (luma PSNR at least 40 dB); the pointer's moves reach it as
    positions on the cast picture, its shape as an image of the header's
    size."""
    import journeys
    pattern = journeys.show_pattern_window(j.desk, x=60)
    try:
        w = start_on_duplication(j)
        j.start_desktop_cast(w)
        width, height = j.desk.size()
        for x, y in ((420, 310), (1500, 820)):
            j.desk.move(x, y)
            j.check(j.receiver.wait(lambda r: (x, y, width, height) in cursor_records(r), 10),
                    'the pointer at (%d, %d) reaches the receiver as a position on the %dx%d picture'
                    % (x, y, width, height))
        headers = cursor_headers(j.receiver)
        j.check(bool(headers), 'the pointer\'s shape reaches the receiver')
        (kind, _, _, cw, ch, count, bits, _), size = headers[-1]
        j.check(kind == 1 and 0 < cw <= 200 and 0 < ch <= 200 and count == cw * ch * 4 and bits == 32
                and size == 32 + count, 'its image holds %dx%d pixels of 32 bits, as its header says' % (cw, ch))
        j.shot('casting')
        measured = []

        def sharp():
            measured.append(best_psnr(j))
            return measured[-1] is not None and measured[-1] >= 40

        j.check(j.wait_for(sharp, 20, step=1), 'the receiver\'s pictures are the screen: luma PSNR %s dB, '
                'at least 40' % ', '.join('%.1f' % m for m in measured[-3:] if m is not None))
        check_passes(j, duplication=True, gdi=False)
    finally:
        pattern.terminate()


def _pictures(receiver):
    return receiver.types().count(8194)


def _pictures_go_on(j, what):
    """More pictures come, and they are the screen."""
    seen = _pictures(j.receiver)
    j.check(j.receiver.wait(lambda r: _pictures(r) >= seen + 20, 15), 'pictures go on coming %s' % what)
    measured = []

    def sharp():
        measured.append(best_psnr(j))
        return measured[-1] is not None and measured[-1] >= 40

    j.check(j.wait_for(sharp, 20, step=1), 'and they are the screen: luma PSNR %s dB, at least 40'
            % ', '.join('%.1f' % m for m in measured[-3:] if m is not None))


def journey_duplication_access_lost(j):
    """A mode change in the middle of a cast on the duplication road (the
    duplicated output's resolution changed through the stand-in's control)
    loses access to the duplication: the log says so, the capture goes over
    to GDI, and the cast goes on with pictures of the screen."""
    import journeys
    w = start_on_duplication(j)
    j.start_desktop_cast(w)
    check_passes(j, duplication=True, gdi=False)
    set_control(os.path.join(j.folder, 'prefix'), 'output=0,0,1280,720\n')
    j.check(j.wait_for(lambda: 'dxgi抓屏失败' in journeys.log_text(j), 10),
            'the log says access to the duplication was lost')
    j.check(j.wait_for(lambda: GDI_PASS in journeys.log_text(j), 10), 'a GDI pass follows')
    _pictures_go_on(j, 'after access was lost')


def stream_size(path):
    """(width, height) of the receiver's stream at its last key picture (its
    last parameter sets), or None before it has one."""
    with open(path, 'rb') as f:
        data = f.read()
    keys = _key_offsets(data)
    return _probed_size(data[keys[-1]:]) if keys else None


def screen_mode(display, width, height):
    """Sets the X screen's mode with xrandr, as a user changes the display's
    resolution; the output gets the mode first where the server lacks it
    (Xvfb offers only the size it started with, and shrinks, never grows)."""
    env = dict(os.environ, DISPLAY=display)

    def xrandr(*args):
        return subprocess.run(['xrandr'] + list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              check=True, timeout=30).stdout.decode()

    query = xrandr('--query')
    output = next(line.split()[0] for line in query.splitlines() if ' connected' in line)
    name = '%dx%d' % (width, height)
    if not re.search(r'^\s+%s\s' % name, query, re.M):
        xrandr('--newmode', name, '0', str(width), str(width), str(width), str(width),
               str(height), str(height), str(height), str(height))
        xrandr('--addmode', output, name)
    xrandr('--output', output, '--mode', name)


def journey_duplication_mode_change(j):
    """The display's resolution changes in the middle of a cast on the
    duplication road (the test screen's mode, through xrandr): the
    duplication loses access, a new capture pass follows, and the cast goes
    on with pictures of the new size that are the screen, announced to the
    receiver, the pointer placed on them; a duplication made now describes
    the output at its new size."""
    import journeys
    width, height = j.desk.size()
    pattern = journeys.show_pattern_window(j.desk, x=60)
    try:
        w = start_on_duplication(j)
        j.start_desktop_cast(w)
        j.check(j.wait_for(lambda: stream_size(j.receiver.file('video.h264')) == (width, height), 10),
                'the receiver\'s pictures are %dx%d' % (width, height))
        check_passes(j, duplication=True, gdi=False)
        screen_mode(j.desk.display, 1280, 720)
        j.check(j.desk.size() == (1280, 720), 'the screen is now 1280x720')
        lost = 'dxgi获取下一帧失败:0x887a0026'
        j.check(j.wait_for(lambda: lost in journeys.log_text(j), 10),
                'the duplication loses access (DXGI_ERROR_ACCESS_LOST in the log)')

        def next_pass():
            after = journeys.log_text(j).split(lost, 1)[1]
            if GDI_PASS in after:
                return 'GDI, access being lost'
            # Wine's display configuration query may fail while the mode
            # changes: the program then takes it for a new topology and
            # duplicates again, which is the capture's rule for that.
            if TOPOLOGY_CHANGED in after and DUPLICATION_PASS in after:
                return 'duplication again, the display topology having read otherwise'
            return None

        road = j.wait_for(next_pass, 10)
        j.check(road is not None, 'a new capture pass follows (%s)' % road)
        sizes = []

        def resized():
            sizes.append(stream_size(j.receiver.file('video.h264')))
            return sizes[-1] == (1280, 720)

        j.check(j.wait_for(resized, 15, step=0.5), 'the receiver\'s pictures become 1280x720 (last: %s)'
                % (sizes[-1:],))
        j.check(journeys._mirror_start_size(j.receiver) == (1280, 720),
                'the receiver is told the new size with TYPE_MIRROR_START (%s)'
                % (journeys._mirror_start_size(j.receiver),))
        _pictures_go_on(j, 'at the new size')
        j.desk.move(900, 500)
        j.check(j.receiver.wait(lambda r: (900, 500, 1280, 720) in cursor_records(r), 10),
                'the pointer at (900, 500) reaches the receiver as a position on the 1280x720 picture')
        j.shot('new-size')
        # What an application that duplicates now is told.
        holder, where = start_duplicator(j)
        holder.stdin.close()
        holder.wait(timeout=30)
        j.check(where == (0, 0, 1280, 720), 'a new duplication describes the output as 1280x720 (%s)' % (where,))
    finally:
        pattern.terminate()
        screen_mode(j.desk.display, width, height)
        # The prefix goes at the journey's end; its log stays as evidence.
        for f in journeys.log_files(j) if j.program else []:
            shutil.copy(f, os.path.join(j.folder, 'program-' + os.path.basename(f)))


def start_duplicator(j):
    """Another application duplicating the primary output in the program's
    prefix; its process, holding on until its input is closed, and the
    output's desktop coordinates as it saw them: (left, top, right, bottom)."""
    env = dict(os.environ, WINEPREFIX=os.path.join(j.folder, 'prefix'))
    holder = subprocess.Popen([os.path.join(harness.REPO, 'tools', 'wine.sh'),
                               os.path.join(j.args.dxgi_standin, 'vz_dxgi_duplicator.exe')],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    first = holder.stdout.readline().decode(errors='replace').strip().split(' ')
    j.check(first[0] == 'duplicating' and len(first) == 2,
            'another application duplicates the screen (%s)' % ' '.join(first))
    return holder, tuple(int(v) for v in first[1].split(','))


def journey_duplication_second_duplicator(j):
    """Another application already duplicates the screen, as many as the
    system allows (one, through the stand-in's control): the cast's
    duplication is refused, the message says so once, and the cast goes on
    with GDI, also in the next cast."""
    import journeys
    w = start_on_duplication(j, control='max_duplicators=1\n')
    holder, _ = start_duplicator(j)
    try:
        j.start_desktop_cast(w)
        box = j.desk.wait_window('^Error$', 10, min_size=(100, 50))
        j.check(box is not None, 'a message box titled "Error" is shown')
        j.shot('message', box)
        j.check(j.wait_for(lambda: ocr.contains(lambda: j.desk.screenshot(box.box), 'maximum number'), 5),
                'it says the maximum number of applications duplicate the screen')
        j.desk.key('Return')
        j.check(j.desk.wait_gone('^Error$', 10), 'it closes with its OK')
        check_passes(j, duplication=True, gdi=True)
        _pictures_go_on(j, 'with GDI')
        stop = j.find_picture(w, 'basic/stop.png', 5, region=(0, 120, w.w, w.h - 120))
        j.check(stop is not None, 'the stop button is shown while casting')
        j.desk.click(*stop)
        j.check(j.receiver.wait_type(journeys.TYPE_MIRROR_STOP, 10), 'the cast stops')
        starts = j.receiver.types().count(journeys.TYPE_MIRROR_START)
        j.click_text(w, 'One-click Casting')
        j.check(j.receiver.wait_type(journeys.TYPE_MIRROR_START, 15, count=starts + 1), 'a second cast starts')
        _pictures_go_on(j, 'in the second cast')
        j.check(not j.desk.windows('^Error$'), 'and no message is shown again')
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)


JOURNEYS = {
    'duplication_cast': (journey_duplication_cast, 200),
    'duplication_access_lost': (journey_duplication_access_lost, 200),
    'duplication_second_duplicator': (journey_duplication_second_duplicator, 200),
    'duplication_mode_change': (journey_duplication_mode_change, 200),
}

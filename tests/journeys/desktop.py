"""What a user sees and does on the X display: screenshots, top-level windows
by title, mouse clicks and key presses. Nothing here talks to the program
itself; windows are found through the X server and input goes through
xdotool, as a person's hands would."""
import ctypes
import ctypes.util
import os
import re
import subprocess
import time

import numpy as np
from PIL import Image

_X = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11') or 'libX11.so.6')
_X.XOpenDisplay.restype = ctypes.c_void_p
_X.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X.XCloseDisplay.argtypes = [ctypes.c_void_p]
_X.XDefaultRootWindow.restype = ctypes.c_ulong
_X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_X.XGetImage.restype = ctypes.c_void_p
_X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                         ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]


class _XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_ubyte)),
                ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int),
                ('red_mask', ctypes.c_ulong), ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong),
                ('obdata', ctypes.c_void_p),
                ('create_image', ctypes.c_void_p), ('destroy_image', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


# XTest, for clicks whose moment on the X server is known.
_XTST = ctypes.cdll.LoadLibrary(ctypes.util.find_library('Xtst') or 'libXtst.so.6')
_XTST.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
_XTST.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

_Z_PIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF

# Xlib's own handler ends the process on any X error; reading a window that
# went away (or is not viewable) is one, and then XGetImage returns null.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
_X.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_X.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))


class Window:
    def __init__(self, wid, title, x, y, w, h):
        self.id, self.title, self.x, self.y, self.w, self.h = wid, title, x, y, w, h

    def __repr__(self):
        return 'Window(%s %r %d,%d %dx%d)' % (self.id, self.title, self.x, self.y, self.w, self.h)

    @property
    def box(self):
        return (self.x, self.y, self.w, self.h)


class Desktop:
    def __init__(self, display=None):
        self.display = display or os.environ.get('DISPLAY', '')
        if not self.display:
            raise RuntimeError('no DISPLAY')
        self._dpy = _X.XOpenDisplay(self.display.encode())
        if not self._dpy:
            raise RuntimeError('cannot open display %s' % self.display)
        self._root = _X.XDefaultRootWindow(self._dpy)

    def close(self):
        if self._dpy:
            _X.XCloseDisplay(self._dpy)
            self._dpy = None

    # --- pixels
    def size(self):
        """(width, height) of the screen."""
        sw, sh = (int(v) for v in self._run(['xdotool', 'getdisplaygeometry']).split())
        return sw, sh

    def screenshot(self, box=None):
        """RGB numpy array of the screen, or of box=(x, y, w, h) of it."""
        sw, sh = self.size()
        x, y, w, h = box if box else (0, 0, sw, sh)
        # A box partly off the screen is cut to the screen.
        x0, y0 = max(0, x), max(0, y)
        w, h = min(w, sw - x0), min(h, sh - y0)
        if w <= 0 or h <= 0:
            return np.zeros((0, 0, 3), np.uint8)
        return self._image(self._root, x0, y0, w, h)[:, :, 2::-1].copy()  # BGRX -> RGB

    def window_pixels(self, window):
        """RGBA numpy array of the window's own contents (XGetImage of the
        window, not of the screen): what its program drew into it, whether or
        not the screen shows it. None when the window is gone."""
        try:
            a = self._image(int(window.id), 0, 0, window.w, window.h)
        except RuntimeError:
            return None
        return a[:, :, [2, 1, 0, 3]].copy()  # BGRA -> RGBA

    def _image(self, drawable, x, y, w, h):
        """BGRA rows of the drawable's rectangle."""
        p = _X.XGetImage(self._dpy, drawable, x, y, w, h, _ALL_PLANES, _Z_PIXMAP)
        if not p:
            raise RuntimeError('XGetImage failed')
        img = ctypes.cast(p, ctypes.POINTER(_XImage)).contents
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        bpl, bpp = img.bytes_per_line, img.bits_per_pixel
        img.destroy_image(p)  # XDestroyImage is a macro over this
        if bpp != 32:
            raise RuntimeError('unexpected %d bits per pixel' % bpp)
        return np.frombuffer(raw, np.uint8).reshape(h, bpl)[:, :w * 4].reshape(h, w, 4)

    def save(self, array, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        Image.fromarray(array).save(path)
        return path

    # --- windows
    def windows(self, title_regex, visible=True):
        """Top-level windows whose title matches, with their geometry."""
        args = ['xdotool', 'search']
        if visible:
            args.append('--onlyvisible')
        out = self._run(args + ['--name', title_regex], check=False)
        found = []
        for wid in out.split():
            try:
                name = self._run(['xdotool', 'getwindowname', wid])
                geo = self._run(['xdotool', 'getwindowgeometry', '--shell', wid])
            except subprocess.CalledProcessError:
                continue  # gone meanwhile
            g = dict(line.split('=', 1) for line in geo.split() if '=' in line)
            found.append(Window(wid, name.rstrip('\n'), int(g['X']), int(g['Y']), int(g['WIDTH']),
                                int(g['HEIGHT'])))
        return found

    def window_list(self):
        """One line per named top-level window, shown or not: its id, title,
        owner, geometry and whether it is shown; then where the pointer is.
        What a failure leaves as evidence of what was on the screen."""
        tree = self._run(['xwininfo', '-root', '-children'], check=False)
        shown = set(self._run(['xdotool', 'search', '--onlyvisible', '--name', '.'], check=False).split())
        lines = []
        for line in tree.splitlines():
            line = line.strip()
            if not line.startswith('0x') or '(has no name)' in line:
                continue
            wid = str(int(line.split()[0], 16))
            lines.append('%s %s' % ('shown ' if wid in shown else 'hidden', line))
        lines.append('pointer: %s' % self._run(['xdotool', 'getmouselocation'], check=False).strip())
        return lines

    def wait_window(self, title_regex, timeout, min_size=(50, 50), predicate=None):
        """The first visible window matching the title within timeout, or None."""
        end = time.monotonic() + timeout
        while True:
            for w in self.windows(title_regex):
                if w.w >= min_size[0] and w.h >= min_size[1] and (predicate is None or predicate(w)):
                    return w
            if time.monotonic() >= end:
                return None
            time.sleep(0.1)

    def wait_gone(self, title_regex, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.windows(title_regex):
                return True
            time.sleep(0.1)
        return not self.windows(title_regex)

    def focused(self):
        """The id of the top-level window that has the keyboard focus, or
        None: where typed keys go."""
        out = self._run(['xdotool', 'getwindowfocus'], check=False).split()
        return out[0] if out else None

    def owner(self, wid):
        """The id of the window that window wid is transient for (its owner,
        as Wine tells the X server), or None."""
        out = self._run(['xprop', '-id', str(wid), 'WM_TRANSIENT_FOR'], check=False)
        found = re.search(r'window id # (0x[0-9a-fA-F]+)', out)
        return str(int(found.group(1), 16)) if found else None

    # --- input
    def click(self, x, y, button=1):
        # A synced move to where the pointer already is waits for a motion
        # that never comes (15 s, seen when an entry was clicked twice).
        if self.pointer() != (int(x), int(y)):
            self._run(['xdotool', 'mousemove', '--sync', str(int(x)), str(int(y))])
            time.sleep(0.05)
        self._run(['xdotool', 'click', str(button)])

    def pointer(self):
        """Where the pointer is (screen coordinates)."""
        out = self._run(['xdotool', 'getmouselocation', '--shell'], check=False)
        place = dict(line.split('=', 1) for line in out.splitlines() if '=' in line)
        return (int(place.get('X', -1)), int(place.get('Y', -1)))

    def timed_click(self, x, y, hover=0.05):
        """Moves there, rests `hover` seconds as a hand does, presses and
        releases (through XTest, each step waited for by the X server);
        returns when the release reached the X server, in ms since 1970 (the
        clock the program's trace and the receiver's arrivals use)."""
        _XTST.XTestFakeMotionEvent(self._dpy, -1, int(x), int(y), 0)
        _X.XSync(self._dpy, 0)
        time.sleep(hover)
        _XTST.XTestFakeButtonEvent(self._dpy, 1, 1, 0)
        _X.XSync(self._dpy, 0)
        time.sleep(0.03)
        _XTST.XTestFakeButtonEvent(self._dpy, 1, 0, 0)
        _X.XSync(self._dpy, 0)
        return time.time() * 1000.0

    def move(self, x, y):
        self._run(['xdotool', 'mousemove', '--sync', str(int(x)), str(int(y))])

    def glide(self, x, y):
        """A move through XTest, waited for by the X server: cheap enough
        for a hand's steady motion, many a second."""
        _XTST.XTestFakeMotionEvent(self._dpy, -1, int(x), int(y), 0)
        _X.XSync(self._dpy, 0)

    def click_here(self, button=1):
        """A click where the pointer is (a move there first would wait for
        a motion that never comes)."""
        self._run(['xdotool', 'click', str(button)])

    def type_text(self, text):
        self._run(['xdotool', 'type', '--delay', '40', text])

    def key(self, *keys):
        self._run(['xdotool', 'key'] + list(keys))

    def raise_window(self, window):
        """Puts the window on top of the X screen's stacking, as Windows keeps
        an owned window above its owner. Wine without a window manager raises
        a window whose owner it activates and leaves the owned one below it
        on the X screen, though it is above it for the program."""
        self._run(['xdotool', 'windowraise', str(window.id)], check=False)

    def _run(self, args, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        r = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                           timeout=20)
        if check and r.returncode != 0:
            raise subprocess.CalledProcessError(r.returncode, args)
        return r.stdout

#!/usr/bin/python3
"""Pictures of the program's windows and pages, taken through the journeys'
driver (run by tools/screens.sh):

  screens.py --exe Vantalo.exe --receiver vz_receiver_tool.exe --out DIR [--lang en|zh]

Every picture that could be reached is saved as DIR/<lang>/<name>.png; the
ones that could not are listed at the end (and make the exit code 1)."""
import argparse
import os
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import journeys as jr  # noqa: E402
import ocr  # noqa: E402
import skin  # noqa: E402

LANGS = {'en': 'en_US.UTF-8', 'zh': 'zh_CN.UTF-8'}


class Shots:
    def __init__(self, j, folder):
        self.j, self.folder, self.missing = j, folder, []
        os.makedirs(folder, exist_ok=True)

    def window(self, name, box):
        path = os.path.join(self.folder, name + '.png')
        self.j.desk.save(self.j.desk.screenshot(box), path)
        print('saved', path, flush=True)

    def step(self, name, fn, needs=True):
        """Runs fn, which takes the picture `name`; tells whether it did. With
        needs false (a page it depends on was not reached) it is only listed."""
        if not needs:
            self.missing.append('%s (its page was not reached)' % name)
            return False
        try:
            fn()
            return True
        except Exception as e:  # a page that cannot be reached is reported, the rest still taken
            traceback.print_exc()
            self.missing.append('%s (%s)' % (name, e))
            return False


def new_windows(j, before, timeout=5):
    """Windows that appeared since `before` (a set of ids), largest first."""
    def look():
        now = [w for w in j.desk.windows('.*') if w.id not in before and w.w > 40 and w.h > 20]
        return sorted(now, key=lambda w: -w.w * w.h)
    return j.wait_for(look, timeout)


def run(args):
    lang = args.lang
    out = os.path.join(args.out, lang)
    env = {'LANG': LANGS[lang], 'LC_ALL': LANGS[lang]}
    j = jr.Journey(argparse.Namespace(exe=args.exe, receiver=args.receiver, out=os.path.join(args.out, 'runs')),
                   'screens-' + lang)
    s = Shots(j, out)
    try:
        # Dongle mode, no dongle.
        j.start(args=('--service',), env=env, receiver=False)
        w = j.main_window()
        time.sleep(2)
        s.window('main-dongle-mode', w.box)
        j.program.stop()

        j.start(env=env, silent=True)
        w = j.main_window()
        j.program.wait_receiver_ready(20)
        time.sleep(1.5)
        s.window('main-not-connected', w.box)

        def wrong_code():
            entry = skin.find_picture(j.screen(w), 'basic/connect.png')
            j.check(bool(entry), 'the entry is shown')
            j.desk.click(w.x + entry[0][0] - 200, w.y + entry[0][1])
            j.desk.type_text('QQQQQQ')
            j.desk.click(w.x + entry[0][0], w.y + entry[0][1])
            time.sleep(2)
            s.window('wrong-code', w.box)
        s.step('wrong-code', wrong_code)

        j.receiver.command('silent 0')
        time.sleep(4)
        s.window('receiver-list', w.box)


        def settings():
            before = {x.id for x in j.desk.windows('.*')}
            j.click_picture(w, 'basic/settings.png', region=(0, 0, w.w, 60), on=skin.BK_BLUE)
            menu = new_windows(j, before)
            j.check(bool(menu), 'the menu opens')
            time.sleep(0.5)
            s.window('settings-menu', menu[0].box)
            j.desk.key('Escape')
            time.sleep(0.5)
        s.step('settings-menu', settings)

        def dialog(name, row):
            before = {x.id for x in j.desk.windows('.*')}
            j.click_picture(w, 'basic/settings.png', region=(0, 0, w.w, 60), on=skin.BK_BLUE)
            menu = new_windows(j, before)
            j.check(bool(menu), 'the menu opens')
            m = menu[0]
            # Rows of 44 px below a 4 px padding, in the menu's order; the
            # resolution row is hidden while no receiver is connected.
            j.desk.click(m.x + m.w // 2, m.y + 4 + 22 + 44 * row)
            time.sleep(1)
            d = new_windows(j, before | {m.id}, 5)
            j.check(bool(d), 'the %s dialog opens' % name)
            s.window(name, d[0].box)
            # Both dialogs end with their confirming button at the bottom right.
            b = d[0]
            j.desk.click(b.x + b.w - 75, b.y + b.h - 40)
            j.check(bool(j.wait_for(lambda: all(x.id != b.id for x in j.desk.windows('.*')), 5)),
                    'the %s dialog closes' % name)
        for name, row in (('room-device-dialog', 4), ('about-dialog', 5)):
            s.step(name, lambda name=name, row=row: dialog(name, row))

        def casting_page():
            # The device row: its icon in the list.
            icon = j.find_picture(w, 'basic/device_icon.png', 5)
            j.check(icon is not None, 'the receiver row is shown')
            j.desk.click(icon[0] + 80, icon[1])
            j.check(j.receiver.wait_type(jr.TYPE_CLIENT_INFO, 10), 'the receiver gets the client information')
            time.sleep(2)
            s.window('casting-page-idle', w.box)
        connected = s.step('casting-page-idle', casting_page)

        def casting():
            j.click_text(w, 'One-click Casting') if lang == 'en' else j.desk.click(w.x + 175, w.y + 470)
            j.receiver.wait_type(jr.TYPE_VIDEO_FRAME, 15, count=5)
            time.sleep(1.5)
            s.window('casting-page-casting', w.box)
            stop = j.find_picture(w, 'basic/stop.png', 5)
            if stop:
                j.desk.click(*stop)
            time.sleep(1.5)
        s.step('casting-page-casting', casting, connected)

        def window_list():
            j.desk.click(w.x + w.w // 2, w.y + 470)
            time.sleep(3)
            s.window('window-list', w.box)
            back = j.find_picture(w, 'basic/back.png', 3)
            if back:
                j.desk.click(*back)
            time.sleep(1)
        s.step('window-list', window_list, connected)

        def file_push():
            before = {x.id for x in j.desk.windows('.*')}
            j.click_picture(w, 'basic/bg-open-folder.png')
            d = new_windows(j, before)
            j.check(bool(d), 'the file-push window opens')
            time.sleep(1)
            s.window('file-push-window', d[0].box)
        s.step('file-push-window', file_push, connected)

        def receive_prompt():
            path = os.path.join(j.folder, 'shared.txt')
            with open(path, 'w') as f:
                f.write('shared by the receiver\n')
            before = {x.id for x in j.desk.windows('.*')}
            j.receiver.command('share 7 notes.txt %s' % path)
            d = new_windows(j, before, 8)
            j.check(bool(d), 'the receive prompt opens')
            time.sleep(1)
            s.window('receive-prompt', d[0].box)
        s.step('receive-prompt', receive_prompt, connected)

        def reverse():
            before = {x.id for x in j.desk.windows('.*')}
            j.desk.click(w.x + w.w - 175, w.y + 470)
            time.sleep(1)
            j.receiver.command('reverse 640 360 90')
            d = new_windows(j, before, 10)
            j.check(bool(d), 'the reverse window opens')
            time.sleep(2)
            s.window('reverse-window', d[0].box)
            s.window('screen-while-reverse', None)
        s.step('reverse-window', reverse, connected)
    finally:
        j.finish()
    return s.missing


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--exe', required=True)
    p.add_argument('--receiver', required=True)
    p.add_argument('--out', required=True)
    p.add_argument('--lang', choices=sorted(LANGS), default='en')
    args = p.parse_args()
    missing = run(args)
    for m in missing:
        print('not taken:', m)
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())

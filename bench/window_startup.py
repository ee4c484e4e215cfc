#!/usr/bin/python3
"""Start-up of a window program to its window mapped and painted, and its memory once shown.

  window_startup.py <runs> <title> <command...>

Runs the command `runs` times on $DISPLAY, each with a fresh APPDATA. "Painted" is the first
moment dark text shows in the window's top-left corner (both pages measured show their name
there). Memory: resident set of the program and of its web processes, one second after paint.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display


def find_window(d, title):
    def walk(w):
        try:
            if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
                return w
            for c in w.query_tree().children:
                found = walk(c)
                if found:
                    return found
        except Exception:
            return None
        return None
    return walk(d.screen().root)


def has_text(w):
    try:
        img = w.get_image(0, 0, 200, 40, X.ZPixmap, 0xFFFFFFFF)
    except Exception:
        return False
    data = img.data
    for i in range(0, len(data) - 3, 4):
        b, g, r = data[i], data[i + 1], data[i + 2]
        if r + g + b < 3 * 100:
            return True
    return False


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        except OSError:
            continue
        if ppid == pid:
            kids.append(int(entry))
            kids.extend(descendants(int(entry)))
    return kids


def one_run(title, command):
    d = display.Display()
    data = tempfile.mkdtemp(prefix="ombrisk-bench-")
    # A returning user: the first-run chooser would add a second window and web process.
    os.makedirs(os.path.join(data, "app.ombrisk.desktop"))
    with open(os.path.join(data, "app.ombrisk.desktop", "preferences.json"), "w") as f:
        f.write('{"mode": "pro"}')
    env = dict(os.environ, APPDATA=data)
    start = time.monotonic()
    p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    mapped = None
    try:
        while True:
            w = find_window(d, title)
            if w and mapped is None:
                mapped = time.monotonic() - start
            if w and has_text(w):
                break
            if time.monotonic() - start > 20:
                raise RuntimeError("no painted window")
            time.sleep(0.005)
        elapsed = time.monotonic() - start
        time.sleep(1)
        own = rss_kib(p.pid)
        total = own + sum(rss_kib(k) for k in descendants(p.pid))
        return elapsed, own, total, mapped
    finally:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()


def main():
    runs, title, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    results = [one_run(title, command) for _ in range(runs)]
    ms = statistics.median(r[0] for r in results) * 1000
    mapped_ms = statistics.median(r[3] for r in results) * 1000
    own = statistics.median(r[1] for r in results) / 1024
    total = statistics.median(r[2] for r in results) / 1024
    print(f"{title:10s} start-up to mapped: {mapped_ms:5.0f} ms, to painted: {ms:5.0f} ms (medians of {runs});  "
          f"resident: program {own:5.0f} MiB, with web processes {total:5.0f} MiB")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""What WebDriver cannot see of a window: closing it as the window manager does, and counting maps.

  x11.py close <window id>          send WM_DELETE_WINDOW, as a close button does
  x11.py maps <title> <seconds>     print how many times a window with this title was mapped
"""
import sys
import time

from Xlib import X, display, protocol


def close(wid):
    d = display.Display()
    w = d.create_resource_object("window", wid)
    proto = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    ev = protocol.event.ClientMessage(window=w, client_type=proto, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(ev, event_mask=0)
    d.sync()


def maps(title, seconds):
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    print("ready", flush=True)
    count = 0
    end = time.time() + seconds
    while time.time() < end:
        while d.pending_events():
            ev = d.next_event()
            if ev.type == X.MapNotify:
                try:
                    name = ev.window.get_wm_name()
                except Exception:
                    name = None
                if name == title:
                    count += 1
        time.sleep(0.02)
    print(count, flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "close":
        close(int(sys.argv[2], 0))
    elif sys.argv[1] == "maps":
        maps(sys.argv[2], float(sys.argv[3]))

#!/usr/bin/python3
"""What WebDriver cannot see of a window: closing it as the window manager does, and counting maps.

  x11.py close <window id>          send WM_DELETE_WINDOW, as a close button does
  x11.py maps <title> <seconds>     print how many times a window with this title was mapped
  x11.py veil <role> <seconds>      print, as JSON lines, what the first window with this role
                                    offers while mapped at opacity 0 and once fully opaque
"""
import json
import sys
import time

from Xlib import X, display, protocol
from Xlib.ext import shape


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


def snapshot(d, w):
    """Opacity, input-shape rectangles and window-manager state, read under one server grab."""
    d.grab_server()
    try:
        opacity = w.get_full_property(d.intern_atom("_NET_WM_WINDOW_OPACITY"), X.AnyPropertyType)
        state = w.get_full_property(d.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
        rects = w.shape_get_rectangles(shape.SK.Input).rectangles
        mapped = w.get_attributes().map_state == X.IsViewable
    finally:
        d.ungrab_server()
        d.sync()
    return {
        "opacity": None if opacity is None else opacity.value[0] / 0xFFFFFFFF,
        "state": [] if state is None else [d.get_atom_name(a) for a in state.value],
        "input": len(rects),
        "mapped": mapped,
    }


def find_role(d, node, role):
    atom = d.intern_atom("WM_WINDOW_ROLE")
    for child in node.query_tree().children:
        p = child.get_full_property(atom, X.AnyPropertyType)
        if p is not None and p.value.decode() == role:
            return child
        found = find_role(d, child, role)
        if found is not None:
            return found
    return None


def veil(role, seconds):
    d = display.Display()
    print("ready", flush=True)
    end = time.time() + seconds
    seen = set()
    while time.time() < end and len(seen) < 2:
        try:
            w = find_role(d, d.screen().root, role)
            s = snapshot(d, w) if w is not None else None
        except Exception:
            s = None
        if s and s["mapped"]:
            kind = "veiled" if s["opacity"] == 0 else "shown" if s["opacity"] in (None, 1) else None
            if kind and kind not in seen:
                seen.add(kind)
                print(json.dumps({kind: s}), flush=True)
        time.sleep(0.005)


if __name__ == "__main__":
    if sys.argv[1] == "close":
        close(int(sys.argv[2], 0))
    elif sys.argv[1] == "maps":
        maps(sys.argv[2], float(sys.argv[3]))
    elif sys.argv[1] == "veil":
        veil(sys.argv[2], float(sys.argv[3]))

#!/usr/bin/env python3
"""Judges motion from the program's protocol log (WAYLAND_DEBUG=client) where no picture can
be taken of the output.

  frames-check.py LOG FROM OUTPUT [SCALE WIDTH HEIGHT]

After line FROM of LOG, the surface the program keeps on output OUTPUT (its xdg-output name):
its layer surface there, or the fullscreen toplevel it asked for there, must have had at least 5 frames the compositor asked for (wl_callback.done of a frame
request of that surface) each followed by a commit of the surface that carries something new
(a sub-surface of it at a new place or cropped anew, a buffer attached, or damage, to it or
to one of its sub-surfaces): the trains
moved, step by step, on the frames asked for. With SCALE WIDTH HEIGHT, the compositor's last
word for that surface must also be that scale (as the output's mode against the size it configured the surface to) and that logical size.
Prints what it found; exit 0 when the judgement holds.
"""
import re
import sys

LINE = re.compile(r"^\[\s*[0-9.]+\]\s+(-> )?([a-z_0-9]+)@([0-9]+)\.([a-z_0-9]+)\((.*)\)\s*$")
NEW_ID = re.compile(r"new id (?:[a-z_0-9]+|\[unknown\])@([0-9]+)")
OBJECT = re.compile(r"([a-z_0-9]+)@([0-9]+)")
WANTED = 5


def main():
    log, start, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    scale = width = height = None
    if len(sys.argv) > 4:
        scale, width, height = float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    xdg_of_output = {}      # zxdg_output_v1 id -> wl_output id
    output_name = {}        # wl_output id -> name
    surface_output = {}     # wl_surface id -> wl_output id (its layer surface's)
    layer_surface = {}      # zwlr_layer_surface_v1 or xdg_toplevel id -> wl_surface id
    xdg_surface = {}        # xdg_surface id -> wl_surface id
    mode = {}               # wl_output id -> its current mode's size in pixels
    parent = {}             # wl_subsurface id -> (child wl_surface id, parent wl_surface id)
    callback = {}           # wl_callback id -> wl_surface id
    position = {}           # wl_subsurface or wp_viewport id and request -> last arguments
    viewport = {}           # wp_viewport id -> wl_surface id
    answered = set()        # surfaces whose frame was answered and not committed since
    changed = set()         # surfaces with something new since their frame was answered
    moved = {}              # wl_surface id -> frames answered with a change
    last_size = {}
    with open(log, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    for number, text in enumerate(lines, 1):
        m = LINE.match(text)
        if not m:
            continue
        request, kind, oid, what, args = m.group(1) is not None, m.group(2), int(m.group(3)), m.group(4), m.group(5)
        counted = number > start
        new = NEW_ID.search(args)
        objects = [(k, int(i)) for k, i in OBJECT.findall(NEW_ID.sub("", args))]
        if request and kind == "zxdg_output_manager_v1" and what == "get_xdg_output" and new:
            xdg_of_output[int(new.group(1))] = objects[0][1]
        elif not request and kind == "zxdg_output_v1" and what == "name":
            output_name[xdg_of_output.get(oid)] = args.strip('"')
        elif request and kind == "zwlr_layer_shell_v1" and what == "get_layer_surface" and new:
            surface = dict(objects).get("wl_surface")
            layer_surface[int(new.group(1))] = surface
            # Ids are reused: the surface's latest layer surface is the one that counts.
            surface_output.pop(surface, None)
            surface_output[surface] = dict(objects).get("wl_output")
            moved.pop(surface, None)
        elif not request and kind == "wl_output" and what == "mode":
            flags, w, h = (int(v) for v in args.split(",")[:3])
            if flags & 1:
                mode[oid] = (w, h)
        elif not request and kind == "zwlr_layer_surface_v1" and what == "configure":
            size = [int(v) for v in args.split(",")[1:3]]
            last_size[layer_surface.get(oid)] = tuple(size)
        elif request and kind == "xdg_wm_base" and what == "get_xdg_surface" and new:
            xdg_surface[int(new.group(1))] = objects[0][1]
        elif request and kind == "xdg_surface" and what == "get_toplevel" and new:
            layer_surface[int(new.group(1))] = xdg_surface.get(oid)
        elif request and kind == "xdg_toplevel" and what == "set_fullscreen" and objects:
            surface = layer_surface.get(oid)
            surface_output.pop(surface, None)
            surface_output[surface] = objects[0][1]
            moved.pop(surface, None)
        elif not request and kind == "xdg_toplevel" and what == "configure":
            size = tuple(int(v) for v in args.split(",")[:2])
            if size != (0, 0):
                last_size[layer_surface.get(oid)] = size
        elif request and kind == "wl_subcompositor" and what == "get_subsurface" and new:
            parent[int(new.group(1))] = (objects[0][1], objects[1][1])
        elif request and kind == "wl_surface" and what == "frame" and new:
            callback[int(new.group(1))] = oid
        elif not request and kind == "wl_callback" and what == "done" and oid in callback:
            surface = callback.pop(oid)
            if counted:
                answered.add(surface)
                changed.discard(surface)
        elif request and kind == "wp_viewporter" and what == "get_viewport" and new:
            viewport[int(new.group(1))] = objects[0][1]
        elif request and kind == "wl_subsurface" and what == "set_position" and oid in parent:
            if position.get((oid, what)) != args:
                changed.add(parent[oid][1])
            position[(oid, what)] = args
        elif request and kind == "wp_viewport" and what in ("set_source", "set_destination") and oid in viewport:
            if position.get((oid, what)) != args:
                surface = viewport[oid]
                changed.update({surface} | {p for c, p in parent.values() if c == surface})
            position[(oid, what)] = args
        elif request and kind == "wl_surface" and what in ("damage_buffer", "damage", "attach"):
            changed.update({oid} | {p for c, p in parent.values() if c == oid})
        elif request and kind == "wl_surface" and what == "commit" and oid in answered:
            if oid in changed:
                moved[oid] = moved.get(oid, 0) + 1
            answered.discard(oid)
            changed.discard(oid)
    outputs = [o for o, name in output_name.items() if name == output]
    surfaces = [s for s, o in surface_output.items() if o in outputs]
    if not surfaces:
        print(f"{log}: no layer surface on {output}")
        return 1
    surface = surfaces[-1]
    count = moved.get(surface, 0)
    pixels, size = mode.get(surface_output[surface]), last_size.get(surface)
    print(f"{output}: {count} frames asked for and answered with a change after line {start}"
          f" (wl_surface@{surface}; {pixels} pixels configured as {size})")
    if count < WANTED:
        return 1
    if scale is not None:
        if not pixels or not size or not size[0] or abs(pixels[0] / size[0] - scale) > 0.01:
            print(f"{output}: not at scale {scale}")
            return 1
        if size != (width, height):
            print(f"{output}: configured {last_size.get(surface)}, not {(width, height)}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Reads a running program's window as assistive technology sees it, through the accessibility
bus (AT-SPI): its menu bar with each top-level menu (name, access key, screen box, open or not,
items) and the box of the web view's document. Prints one JSON object; "found" is false while the
program has no window on the bus yet."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def box(accessible):
    extents = accessible.get_extents(Atspi.CoordType.SCREEN)
    return {"x": extents.x, "y": extents.y, "width": extents.width, "height": extents.height}


def showing(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.SHOWING)


def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def first_with_role(accessible, role):
    if accessible.get_role_name() == role:
        return accessible
    for child in children(accessible):
        found = first_with_role(child, role)
        if found is not None:
            return found
    return None


def access_key(menu):
    if Atspi.Action.get_n_actions(menu) == 0:
        return ""
    return Atspi.Action.get_key_binding(menu, 0).split(";")[0]


def describe_menu(menu):
    items = [child for child in children(menu) if child.get_role_name() != "separator"]
    return {
        "name": menu.get_name(),
        "key": access_key(menu),
        "box": box(menu),
        "open": any(showing(item) for item in items),
        "items": [{"name": item.get_name(), "showing": showing(item), "box": box(item)} for item in items],
    }


def read(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is None or app.get_process_id() != pid:
            continue
        frame = first_with_role(app, "frame")
        if frame is None:
            break
        bar = first_with_role(frame, "menu bar")
        page = first_with_role(frame, "scroll pane")
        return {
            "found": True,
            "frame": box(frame),
            "bar": box(bar) if bar is not None else None,
            "menus": [describe_menu(menu) for menu in children(bar)] if bar is not None else [],
            "page": box(page) if page is not None else None,
        }
    return {"found": False}


print(json.dumps(read(int(sys.argv[1]))))

#!/usr/bin/python3
"""Reads the application's exported menu bar (org.gtk.Menus) and actions (org.gtk.Actions) back
from the session bus, or activates one action, and prints the answer as JSON."""
import json
import os
import sys

from gi.repository import Gio, GLib

# The application id of the build being driven: production unless told.
BUS_NAME = os.environ.get("MZX_APPLICATION_ID", "io.mirtolex.console")
APP_PATH = "/" + BUS_NAME.replace(".", "/")

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args, reply):
    return bus.call_sync(BUS_NAME, path, interface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def menu_tree():
    path = APP_PATH + "/menus/menubar"
    menus = {}
    wanted = {0}
    fetched = set()
    while wanted - fetched:
        groups = sorted(wanted - fetched)
        (answer,) = call(path, "org.gtk.Menus", "Start", GLib.Variant("(au)", (groups,)),
                         "(a(uuaa{sv}))")
        fetched.update(groups)
        for group, menu, items in answer:
            menus[(group, menu)] = items
            for item in items:
                for link in (":section", ":submenu"):
                    if link in item:
                        wanted.add(item[link][0])
    call(path, "org.gtk.Menus", "End", GLib.Variant("(au)", (sorted(fetched),)), "()")

    def flatten(key):
        out = []
        sections = 0
        for item in menus.get(key, []):
            if ":section" in item:
                if sections > 0:
                    out.append("---")
                sections += 1
                out.extend(flatten(tuple(item[":section"])))
                continue
            node = {"label": item.get("label", "")}
            if "action" in item:
                node["action"] = item["action"]
            if ":submenu" in item:
                node["submenu"] = flatten(tuple(item[":submenu"]))
            out.append(node)
        return out

    return flatten((0, 0))


def main():
    what = sys.argv[1]
    if what == "menu":
        print(json.dumps(menu_tree()))
    elif what == "actions":
        (names,) = call(APP_PATH, "org.gtk.Actions", "List", None, "(as)")
        print(json.dumps(sorted(names)))
    elif what == "activate":
        call(APP_PATH, "org.gtk.Actions", "Activate",
             GLib.Variant("(sava{sv})", (sys.argv[2], [], {})), "()")
        print("null")


main()

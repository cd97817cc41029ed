#!/usr/bin/python3
"""A stand-in desktop file manager: owns org.freedesktop.FileManager1 on the session bus in
DBUS_SESSION_BUS_ADDRESS, answers ShowItems, ShowFolders and ShowItemProperties, and prints every
call as one JSON line. It ends when its standard input closes."""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def record(entry):
    print(json.dumps(entry), flush=True)


def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
    uris, startup_id = parameters.unpack()
    record({"call": method, "uris": uris, "startupId": startup_id})
    invocation.return_value(None)


def on_input(channel, _condition):
    if not channel.readline():
        loop.quit()
        return False
    return True


node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object(PATH, node.interfaces[0], on_call, None, None)
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                               lambda *_: record({"ready": True}), lambda *_: sys.exit("the name is taken"))
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()

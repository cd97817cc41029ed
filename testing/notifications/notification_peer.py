#!/usr/bin/python3
"""A stand-in desktop notification service: owns org.freedesktop.Notifications on the session bus
in DBUS_SESSION_BUS_ADDRESS, prints every call as one JSON line, and on a stdin line
"invoke <id> <action> [<token>]" emits ActionInvoked as a user's click would, after
ActivationToken with the token when one is given."""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""

shown = set()
next_id = [1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def record(entry):
    print(json.dumps(entry), flush=True)


def emit(signal, parameters):
    bus.emit_signal(None, PATH, NAME, signal, parameters)


def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
    if method == "Notify":
        app_name, replaces_id, icon, summary, body, actions, hints, timeout = parameters.unpack()
        if replaces_id in shown:
            notification_id = replaces_id
        else:
            notification_id = next_id[0]
            next_id[0] += 1
        shown.add(notification_id)
        record({"call": "Notify", "id": notification_id, "appName": app_name, "replacesId": replaces_id,
                "icon": icon, "summary": summary, "body": body, "actions": actions, "hints": hints,
                "timeout": timeout})
        invocation.return_value(GLib.Variant("(u)", (notification_id,)))
    elif method == "CloseNotification":
        (notification_id,) = parameters.unpack()
        record({"call": "CloseNotification", "id": notification_id})
        invocation.return_value(None)
        if notification_id in shown:
            shown.discard(notification_id)
            emit("NotificationClosed", GLib.Variant("(uu)", (notification_id, 3)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-markup"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("mzx-notification-peer", "mirtolex", "1", "1.2")))


def on_input(channel, _condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if len(words) in (3, 4) and words[0] == "invoke":
        notification_id, action = int(words[1]), words[2]
        if len(words) == 4:
            emit("ActivationToken", GLib.Variant("(us)", (notification_id, words[3])))
        emit("ActionInvoked", GLib.Variant("(us)", (notification_id, action)))
        record({"call": "ActionInvoked", "id": notification_id, "action": action})
    return True


node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object(PATH, node.interfaces[0], on_call, None, None)
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                               lambda *_: record({"ready": True}), lambda *_: sys.exit("the name is taken"))
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()

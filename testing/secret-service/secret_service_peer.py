#!/usr/bin/python3
"""A stand-in Secret Service (org.freedesktop.secrets) on the session bus in
DBUS_SESSION_BUS_ADDRESS: one collection, the default alias, items kept in memory, plain
sessions only. The collection starts locked, so reading or storing a secret needs an unlock
prompt, and the prompt does what the mode says:

  hold     Prompt and Dismiss are answered, but the prompt never completes: a prompt nobody
           answers, on a service that also ignores being dismissed.
  dismiss  the prompt completes at once as dismissed, as when the user closes it.
  accept   the prompt completes at once and unlocks the collection.

Every call is printed as one JSON line ({"call": "Prompt"}, ...), after {"ready": true} once the
name is owned. Lines on standard input steer it: "mode <mode>", "unlock", "lock". It ends when
its standard input closes."""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.secrets"
ROOT = "/org/freedesktop/secrets"
COLLECTION = ROOT + "/collection/login"
DEFAULT_ALIAS = ROOT + "/aliases/default"  # libsecret reaches the default collection here
PROPERTIES = "org.freedesktop.DBus.Properties"
LOCKED_ERROR = "org.freedesktop.Secret.Error.IsLocked"

INTERFACES = """
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="Lock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/>
      <arg type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="SetAlias">
      <arg type="s" direction="in"/><arg type="o" direction="in"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/>
    </method>
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/>
      <arg type="b" direction="in"/><arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="GetSecret">
      <arg type="o" direction="in"/><arg type="(oayays)" direction="out"/>
    </method>
    <method name="SetSecret"><arg type="(oayays)" direction="in"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>
"""

node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
SERVICE, COLLECTION_IF, ITEM_IF, SESSION_IF, PROMPT_IF = node.interfaces

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
state = {"mode": sys.argv[1] if len(sys.argv) > 1 else "hold", "locked": True}
items = {}  # path -> {"attributes", "label", "secret", "type"}
prompts = {}  # path -> the paths it unlocks
registrations = {}
counter = [0]


def record(entry):
    print(json.dumps(entry), flush=True)


def next_path(kind):
    counter[0] += 1
    return f"{ROOT}/{kind}/{counter[0]}"


def register(path, interface):
    registrations[path] = bus.register_object(path, interface, on_call, on_property, None)


def changed(path, interface, name, value):
    bus.emit_signal(None, path, PROPERTIES, "PropertiesChanged",
                    GLib.Variant("(sa{sv}as)", (interface, {name: value}, [])))


def set_locked(locked):
    state["locked"] = locked
    for path in (COLLECTION, DEFAULT_ALIAS):
        changed(path, COLLECTION_IF.name, "Locked", GLib.Variant("b", locked))
    for path in items:
        changed(path, ITEM_IF.name, "Locked", GLib.Variant("b", locked))


def matching(attributes):
    return [path for path, item in items.items()
            if all(item["attributes"].get(key) == value for key, value in attributes.items())]


def new_prompt():
    path = next_path("prompt")
    prompts[path] = True
    register(path, PROMPT_IF)
    return path


def complete(path, dismissed, result):
    bus.emit_signal(None, path, PROMPT_IF.name, "Completed", GLib.Variant("(bv)", (dismissed, result)))


def secret_of(path, session):
    item = items[path]
    return (session, [], list(item["secret"]), item["type"])


def on_call(_connection, _sender, path, interface, method, parameters, invocation):
    record({"call": method, "path": path})
    args = parameters.unpack()
    if interface == SERVICE.name:
        if method == "OpenSession":
            if args[0] != "plain":
                return invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported",
                                                    "only plain sessions")
            session = next_path("session")
            register(session, SESSION_IF)
            return invocation.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""), session)))
        if method == "SearchItems":
            found = matching(args[0])
            unlocked, locked = ([], found) if state["locked"] else (found, [])
            return invocation.return_value(GLib.Variant("(aoao)", (unlocked, locked)))
        if method == "Unlock":
            if not state["locked"] or not args[0]:
                return invocation.return_value(GLib.Variant("(aoo)", (args[0], "/")))
            return invocation.return_value(GLib.Variant("(aoo)", ([], new_prompt())))
        if method == "Lock":
            set_locked(True)
            return invocation.return_value(GLib.Variant("(aoo)", (args[0], "/")))
        if method == "GetSecrets":
            paths = [p for p in args[0] if p in items and not state["locked"]]
            secrets = {p: secret_of(p, args[1]) for p in paths}
            return invocation.return_value(GLib.Variant("(a{o(oayays)})", (secrets,)))
        if method == "ReadAlias":
            return invocation.return_value(GLib.Variant("(o)", (COLLECTION if args[0] == "default" else "/",)))
        if method == "SetAlias":
            return invocation.return_value(None)
        if method == "CreateCollection":
            return invocation.return_value(GLib.Variant("(oo)", (COLLECTION, "/")))
    if interface == COLLECTION_IF.name:
        if method == "SearchItems":
            return invocation.return_value(GLib.Variant("(ao)", (matching(args[0]),)))
        if method == "CreateItem":
            if state["locked"]:
                return invocation.return_dbus_error(LOCKED_ERROR, "the collection is locked")
            properties, secret, replace = args
            attributes = properties.get("org.freedesktop.Secret.Item.Attributes", {})
            existing = matching(attributes) if replace else []
            item_path = existing[0] if existing else next_path("collection/login/item")
            if not existing:
                register(item_path, ITEM_IF)
            items[item_path] = {"attributes": attributes,
                                "label": properties.get("org.freedesktop.Secret.Item.Label", ""),
                                "secret": bytes(secret[2]), "type": secret[3]}
            return invocation.return_value(GLib.Variant("(oo)", (item_path, "/")))
        if method == "Delete":
            return invocation.return_value(GLib.Variant("(o)", ("/",)))
    if interface == ITEM_IF.name:
        if state["locked"] and method != "Delete":
            return invocation.return_dbus_error(LOCKED_ERROR, "the item is locked")
        if method == "GetSecret":
            return invocation.return_value(GLib.Variant("((oayays))", (secret_of(path, args[0]),)))
        if method == "SetSecret":
            items[path]["secret"] = bytes(args[0][2])
            return invocation.return_value(None)
        if method == "Delete":
            if state["locked"]:
                return invocation.return_dbus_error(LOCKED_ERROR, "the item is locked")
            items.pop(path, None)
            bus.unregister_object(registrations.pop(path))
            return invocation.return_value(GLib.Variant("(o)", ("/",)))
    if interface == SESSION_IF.name:
        return invocation.return_value(None)
    if interface == PROMPT_IF.name:
        invocation.return_value(None)
        if method == "Prompt" and state["mode"] == "dismiss":
            complete(path, True, GLib.Variant("ao", []))
        elif method == "Prompt" and state["mode"] == "accept":
            set_locked(False)
            complete(path, False, GLib.Variant("ao", [COLLECTION]))
        return None
    invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_property(_connection, _sender, path, interface, name):
    if interface == SERVICE.name:
        return GLib.Variant("ao", [COLLECTION])
    if interface == COLLECTION_IF.name:
        values = {"Items": GLib.Variant("ao", list(items)), "Label": GLib.Variant("s", "Login"),
                  "Locked": GLib.Variant("b", state["locked"]), "Created": GLib.Variant("t", 0),
                  "Modified": GLib.Variant("t", 0)}
        return values[name]
    item = items.get(path, {"attributes": {}, "label": ""})
    values = {"Locked": GLib.Variant("b", state["locked"]),
              "Attributes": GLib.Variant("a{ss}", item["attributes"]),
              "Label": GLib.Variant("s", item["label"]), "Created": GLib.Variant("t", 0),
              "Modified": GLib.Variant("t", 0)}
    return values[name]


def on_input(channel, _condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if words[:1] == ["mode"] and len(words) == 2:
        state["mode"] = words[1]
    elif words == ["unlock"]:
        set_locked(False)
    elif words == ["lock"]:
        set_locked(True)
    record({"steered": line.strip()})
    return True


register(ROOT, SERVICE)
register(COLLECTION, COLLECTION_IF)
register(DEFAULT_ALIAS, COLLECTION_IF)
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                               lambda *_: record({"ready": True}),
                               lambda *_: sys.exit("the name was lost"))
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()

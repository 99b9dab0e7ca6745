#!/usr/bin/python3
"""A stand-in desktop notification server for tests.

Owns org.freedesktop.Notifications on the bus at argv[1] and prints every Notify call as one
JSON line on standard output; prints "ready" once it owns the name. Ids start at 41 so that
a client that guesses ids instead of using the answer is caught. With "--silent" it never
answers Notify, like a server that hangs; with "--markup" it lists body-markup among its
capabilities, as dunst does. Each record says how often GetCapabilities had been called.
A CloseNotification call prints "closed ID" on a line of its own.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, silent, markup):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 41
        self.silent = silent
        self.markup = markup
        self.asked = 0

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout, reply, error):
        urgency = hints.get("urgency")
        record = {
            "app": str(app), "replaces": int(replaces), "icon": str(icon),
            "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
            "urgency": None if urgency is None else int(urgency),
            "urgency_is_byte": isinstance(urgency, dbus.Byte), "timeout": int(timeout),
            "desktop_entry": str(hints.get("desktop-entry", "")),
            "category": str(hints.get("category", "")), "asked": self.asked,
        }
        if replaces:
            nid = int(replaces)
        else:
            nid = self.next_id
            self.next_id += 1
        record["id"] = nid
        print(json.dumps(record, ensure_ascii=False), flush=True)
        if not self.silent:
            reply(dbus.UInt32(nid))

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        self.asked += 1
        return ["body", "body-markup"] if self.markup else ["body"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ["recorder", "quorvel-tests", "1", "1.2"]

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        print("closed %d" % int(nid), flush=True)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    server = Server(bus, "--silent" in sys.argv[2:], "--markup" in sys.argv[2:])
    name = dbus.service.BusName(IFACE, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del server, name


if __name__ == "__main__":
    main()

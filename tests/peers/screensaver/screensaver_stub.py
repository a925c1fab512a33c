#!/usr/bin/python3
# A stand-in for the desktop's screen saver on a private session bus: owns
# org.freedesktop.ScreenSaver, answers Inhibit with a cookie and UnInhibit,
# and prints each call as a line ("Inhibit <application> <cookie>",
# "UnInhibit <cookie>"). Prints READY once the name is owned.
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
  </interface>
</node>
"""

cookies = [0]


def call(connection, sender, path, interface, method, params, invocation):
    if method == "Inhibit":
        cookies[0] += 1
        print("Inhibit %s %d" % (params[0], cookies[0]), flush=True)
        invocation.return_value(GLib.Variant("(u)", (cookies[0],)))
    else:
        print("UnInhibit %d" % params[0], flush=True)
        invocation.return_value(None)


def acquired(connection, name):
    print("READY", flush=True)


def bus_acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/freedesktop/ScreenSaver", node.interfaces[0], call, None, None)


def lost(connection, name):
    print("LOST", flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.ScreenSaver", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, acquired, lost)
GLib.MainLoop().run()

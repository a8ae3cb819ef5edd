#!/usr/bin/python3
'''A stand-in for the sensor daemon's bus interface (com.tolvane.helper) for tests of the application's
client: pause, resume, setMinAmplitude (clamped as the daemon clamps) and requestStatus.
Usage: helper_standin.py BUS_ADDRESS'''

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = 'com.tolvane.helper'
PATH = '/com/tolvane/helper'


class Helper(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.paused = False
        self.amplitude = 0.3
        self.cooldown = 750

    @dbus.service.method(NAME, in_signature='', out_signature='')
    def pause(self):
        self.paused = True

    @dbus.service.method(NAME, in_signature='', out_signature='')
    def resume(self):
        self.paused = False

    @dbus.service.method(NAME, in_signature='dx', out_signature='')
    def setMinAmplitude(self, amplitude, cooldown_ms):
        self.amplitude = min(max(float(amplitude), 0.05), 1.0)
        self.cooldown = min(max(int(cooldown_ms), 100), 10000)

    @dbus.service.method(NAME, in_signature='', out_signature='bdx')
    def requestStatus(self):
        return (self.paused, self.amplitude, dbus.Int64(self.cooldown))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName(NAME, bus)
    helper = Helper(bus)
    print('READY', flush=True)
    GLib.MainLoop().run()
    del name, helper


if __name__ == '__main__':
    main()

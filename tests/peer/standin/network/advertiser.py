"""Announces the host by DNS-SD, through Avahi. The announcement ends with the process."""

import dbus

from ..steering import command

SERVICE_TYPE = "_velmor._tcp"
AVAHI = "org.freedesktop.Avahi"
ANY = -1


class Advertiser:
    def __init__(self, name, lan):
        self._name = name
        self._lan = lan
        bus = dbus.SystemBus()
        path = bus.get_object(AVAHI, "/").EntryGroupNew(dbus_interface=AVAHI + ".Server")
        self._group = dbus.Interface(bus.get_object(AVAHI, path), AVAHI + ".EntryGroup")

    @command
    def set_advertised(self, advertised):
        self._group.Reset()
        if advertised:
            self._group.AddService(ANY, ANY, dbus.UInt32(0), self._name, SERVICE_TYPE, "", "",
                                   dbus.UInt16(self._lan.port), dbus.Array(signature="ay"))
            self._group.Commit()

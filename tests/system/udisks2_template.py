'''A small UDisks2 stand-in for python3-dbusmock: an internal system disk mounted at "/", and two removable
drives ("TOLVANE_A", "TOLVANE_B") mounted where the parameters say; the drive named by "busy" answers
Unmount with org.freedesktop.UDisks2.Error.DeviceBusy. "delay" (seconds) makes every call answer that much
later, as a slow stick does; the stand-in runs in its own process, so only its callers wait.

Parameters: {"mount_a": "/path", "mount_b": "/path", "busy": "b", "delay": 0}
'''

import time

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.DBus.ObjectManager'
SYSTEM_BUS = True

BLOCK = 'org.freedesktop.UDisks2.Block'
FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'
DRIVE = 'org.freedesktop.UDisks2.Drive'

delay = 0.0


def slow(code):
    '''Method code that first waits the configured delay.'''
    return 'time.sleep(%r)\n%s' % (delay, code) if delay > 0 else code


def mount_points(path):
    if not path:
        return dbus.Array([], signature='ay')
    return dbus.Array([dbus.ByteArray(path.encode() + b'\0')], signature='ay')


def add_drive(mock, name, removable, ejectable):
    path = '/org/freedesktop/UDisks2/drives/' + name
    mock.AddObject(path, DRIVE, {
        'Removable': removable,
        'Ejectable': ejectable,
        'CanPowerOff': removable,
        'Model': name,
    }, [
        ('Eject', 'a{sv}', '', slow('self.ejected = True')),
        ('PowerOff', 'a{sv}', '', slow('pass')),
    ])
    return path


def add_filesystem(mock, name, drive, label, mount, system, busy):
    path = '/org/freedesktop/UDisks2/block_devices/' + name
    if busy:
        unmount = ('raise dbus.exceptions.DBusException("Error unmounting /dev/%s: target is busy", '
                   'name="org.freedesktop.UDisks2.Error.DeviceBusy")' % name)
    else:
        unmount = ('self.UpdateProperties("%s", {"MountPoints": dbus.Array([], signature="ay")})' % FILESYSTEM)
    mock.AddObject(path, BLOCK, {
        'Device': dbus.ByteArray(('/dev/' + name).encode() + b'\0'),
        'Drive': dbus.ObjectPath(drive),
        'IdLabel': label,
        'HintSystem': system,
        'HintIgnore': False,
    }, [])
    obj = mockobject.objects[path]
    obj.AddProperties(FILESYSTEM, {'MountPoints': mount_points(mount)})
    obj.AddMethods(FILESYSTEM, [('Unmount', 'a{sv}', '', slow(unmount))])


def load(mock, parameters):
    global delay
    delay = float(parameters.get('delay', 0))
    internal = add_drive(mock, 'Internal_SSD', False, False)
    add_filesystem(mock, 'nvme0n1p2', internal, 'root', '/', True, False)
    busy = parameters.get('busy', 'b')
    drive_a = add_drive(mock, 'Stick_A', True, True)
    add_filesystem(mock, 'sdb1', drive_a, 'TOLVANE_A', parameters.get('mount_a', '/media/tolvane-a'), False, busy == 'a')
    drive_b = add_drive(mock, 'Stick_B', True, True)
    add_filesystem(mock, 'sdc1', drive_b, 'TOLVANE_B', parameters.get('mount_b', '/media/tolvane-b'), False, busy == 'b')


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='a{oa{sa{sv}}}')
def GetManagedObjects(_):
    time.sleep(delay)
    result = {}
    for path, obj in mockobject.objects.items():
        if not path.startswith('/org/freedesktop/UDisks2/'):
            continue
        interfaces = {}
        for iface, props in obj.props.items():
            if iface:
                interfaces[iface] = dbus.Dictionary(props, signature='sv')
        result[dbus.ObjectPath(path)] = dbus.Dictionary(interfaces, signature='sa{sv}')
    return dbus.Dictionary(result, signature='oa{sa{sv}}')

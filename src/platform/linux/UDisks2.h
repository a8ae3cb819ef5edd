#pragma once

#include "platform/Expected.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tolvane::udisks {

// One mounted filesystem as UDisks2 reports it, with what its drive says about it.
struct MountedFilesystem {
    QString blockPath; // object path of the block device with the Filesystem interface
    QString drivePath; // object path of its drive, "/" when none
    QString label; // IdLabel, may be empty
    QString mountPoint; // the first mount point
    bool hintSystem = false;
    bool hintIgnore = false;
    bool driveRemovable = false;
    bool driveEjectable = false;
    bool driveCanPowerOff = false;
};

struct Error {
    QString name; // the D-Bus error name, e.g. "org.freedesktop.UDisks2.Error.DeviceBusy"
    QString message;
    bool isBusy() const;
};

// Both calls go to UDisks2 on systembus::connection() without blocking: the caller's event loop keeps
// running while UDisks2 works (unmounting a slow stick takes a while).

// Every mounted filesystem, in object-path order.
QCoro::Task<Expected<QList<MountedFilesystem>, Error>> mountedFilesystems();
// Unmounts the filesystem, then ejects its drive (or powers it off when it cannot be ejected).
QCoro::Task<Expected<Ok, Error>> unmountAndEject(MountedFilesystem filesystem);

} // namespace tolvane::udisks

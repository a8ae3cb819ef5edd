/*
 * Answers questions about the machine by reading small text files below a sysfs root. Each check
 * lists the folders of one device class and reads attributes through readAttribute(), which gives
 * empty bytes for a file it cannot open, so the checks treat missing hardware and unreadable files
 * as ordinary cases. Nothing is cached: each call reads the files again.
 */
#include "platform/linux/HardwareProbe.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace tolvane::hardware {
namespace {
constexpr qint64 attributeLimit = 4096;

QStringList subfolders(const QDir& folder, const QStringList& patterns = {})
{
    return folder.entryList(patterns, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool hasIioAccelerometer(const QString& sysfsRoot)
{
    const QDir devices(sysfsRoot + u"/bus/iio/devices"_s);
    for (const QString& name : subfolders(devices, {u"iio:device*"_s})) {
        const QDir device(devices.filePath(name));
        // Either file is enough: the first offers single readings, the second belongs to buffered
        // capture, and a driver may provide just one of them.
        if (device.exists(u"in_accel_x_raw"_s) || device.exists(u"scan_elements/in_accel_x_en"_s))
            return true;
    }
    return false;
}

bool hasEvdevAccelerometer(const QString& sysfsRoot)
{
    // INPUT_PROP_ACCELEROMETER is bit 6 of the device's property bitmap.
    const QDir inputs(sysfsRoot + u"/class/input"_s);
    for (const QString& name : subfolders(inputs, {u"event*"_s})) {
        const QByteArray text = readAttribute(inputs.filePath(name) + u"/device/properties"_s);
        if (text.isEmpty())
            continue;
        bool ok = false;
        // The kernel prints the bitmap as hex words with the highest first, so bits 0 to 63 are in
        // the last word. "40" is 0x40, which has bit 6 set; in "40 0" the last word is 0, so the
        // device does not match.
        const qulonglong lowest = text.split(' ').last().toULongLong(&ok, 16);
        if (ok && (lowest & (1ULL << 6)))
            return true;
    }
    return false;
}
} // namespace

QByteArray readAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read is capped at the limit, and trimming removes the newline sysfs puts at the end;
    // without that, comparisons such as the one with "Battery" would fail.
    return file.read(attributeLimit).trimmed();
}

QString modelIdentifier(const QString& sysfsRoot)
{
    QByteArray bytes = readAttribute(sysfsRoot + u"/class/dmi/id/product_name"_s);
    // Cuts at the first zero byte, which QString would otherwise keep as a character inside the
    // name.
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    const QString text = QString::fromUtf8(bytes).trimmed();
    return text.isEmpty() ? u"unknown"_s : text;
}

bool hasAccelerometer(const QString& sysfsRoot)
{
    return hasIioAccelerometer(sysfsRoot) || hasEvdevAccelerometer(sysfsRoot);
}

bool isInternalBattery(const QString& supplyFolder)
{
    // The tests differ on a missing file: no type means no battery, while a missing scope or
    // present passes, because not every driver provides them. Only an explicit "Device" or "0"
    // rules a battery out.
    return readAttribute(supplyFolder + u"/type"_s) == "Battery"
        && readAttribute(supplyFolder + u"/scope"_s) != "Device" && readAttribute(supplyFolder + u"/present"_s) != "0";
}

bool hasInternalBattery(const QString& sysfsRoot)
{
    const QDir supplies(sysfsRoot + u"/class/power_supply"_s);
    for (const QString& name : subfolders(supplies)) {
        if (isInternalBattery(supplies.filePath(name)))
            return true;
    }
    return false;
}

} // namespace tolvane::hardware

#include "system/KnockHardware.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

bool hasIioAccelerometer(const QString& sysfsRoot)
{
    const QDir devices(sysfsRoot + u"/bus/iio/devices"_s);
    for (const QString& name : devices.entryList({u"iio:device*"_s}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        const QDir device(devices.filePath(name));
        if (device.exists(u"in_accel_x_raw"_s) || device.exists(u"scan_elements/in_accel_x_en"_s))
            return true;
    }
    return false;
}

bool hasEvdevAccelerometer(const QString& sysfsRoot)
{
    // INPUT_PROP_ACCELEROMETER is bit 6 of the device's property bitmap.
    const QDir inputs(sysfsRoot + u"/class/input"_s);
    for (const QString& name : inputs.entryList({u"event*"_s}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray text = readSmallFile(inputs.filePath(name) + u"/device/properties"_s).trimmed();
        if (text.isEmpty())
            continue;
        const QList<QByteArray> words = text.split(' ');
        bool ok = false;
        const qulonglong lowest = words.last().toULongLong(&ok, 16);
        if (ok && (lowest & (1ULL << 6)))
            return true;
    }
    return false;
}
} // namespace

QString hardwareModelIdentifier(const QString& sysfsRoot)
{
    const QByteArray bytes = readSmallFile(sysfsRoot + u"/class/dmi/id/product_name"_s);
    const QString text = QString::fromUtf8(bytes.left(bytes.indexOf('\0') >= 0 ? bytes.indexOf('\0') : bytes.size()))
                             .trimmed();
    return text.isEmpty() ? u"unknown"_s : text;
}

bool hasMotionSensorService(const QString& sysfsRoot)
{
    return hasIioAccelerometer(sysfsRoot) || hasEvdevAccelerometer(sysfsRoot);
}

bool knockHardwareSupported(const QString& sysfsRoot)
{
    return hasMotionSensorService(sysfsRoot);
}

const QSet<QString>& knockSupportedModelsA()
{
    static const QSet<QString> set{u"Mac14,2"_s, u"Mac14,15"_s, u"Mac15,12"_s, u"Mac15,13"_s, u"Mac16,12"_s, u"Mac16,13"_s};
    return set;
}

const QSet<QString>& knockSupportedModelsB()
{
    static const QSet<QString> set{u"Mac14,7"_s, u"Mac14,9"_s, u"Mac14,5"_s, u"Mac14,10"_s, u"Mac14,6"_s, u"Mac15,3"_s,
        u"Mac15,6"_s, u"Mac15,10"_s, u"Mac15,8"_s, u"Mac15,7"_s, u"Mac15,11"_s, u"Mac15,9"_s, u"Mac16,1"_s, u"Mac16,8"_s,
        u"Mac16,6"_s, u"Mac16,7"_s, u"Mac16,5"_s, u"Mac17,2"_s, u"Mac17,9"_s, u"Mac17,7"_s, u"Mac17,8"_s, u"Mac17,6"_s};
    return set;
}

const QSet<QString>& knockSupportedModels()
{
    static const QSet<QString> set = knockSupportedModelsA() + knockSupportedModelsB();
    return set;
}

bool slapSoundsEnabled(const Preferences& preferences)
{
    return preferences.boolValue(prefkeys::slapSoundsEnabled).value_or(false);
}

} // namespace tolvane

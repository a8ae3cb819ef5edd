/*
 * Puts a power snapshot into words: a battery at 81 percent with the adapter connected gives "81%,
 * on adapter", and a missing charge level is said so.
 */
#include "platform/PowerSource.h"

using namespace Qt::StringLiterals;

namespace tolvane {

QString describe(const PowerSnapshot& snapshot)
{
    QString battery = u"no battery"_s;
    if (snapshot.hasInternalBattery)
        battery = snapshot.batteryPercent ? u"%1%"_s.arg(*snapshot.batteryPercent)
                                          : u"battery without a charge level"_s;
    return battery + (snapshot.isPowerAdapterConnected ? u", on adapter"_s : u", on battery"_s);
}

} // namespace tolvane

#include "moc_PowerSource.cpp"

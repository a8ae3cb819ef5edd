#include "platform/Formatters.h"

#include <QLocale>
#include <cmath>

namespace tolvane::format {

QString byteCount(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const bool negative = bytes < 0;
    const double magnitude = std::fabs(static_cast<double>(bytes));
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (magnitude < 1000.0) {
        const qint64 whole = static_cast<qint64>(magnitude);
        return sign + QString::number(whole) + (whole == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    double value = magnitude / 1000.0;
    int unit = 0;
    while (unit < 5) {
        // Move up when rounding at this unit's precision would reach 1000.
        const double scale = std::pow(10.0, decimals[unit]);
        if (std::round(value * scale) / scale < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    const double scale = std::pow(10.0, decimals[unit]);
    const double rounded = std::round(value * scale) / scale;
    QString number = QString::number(rounded, 'f', decimals[unit]);
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace tolvane::format

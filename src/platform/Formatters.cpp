#include "platform/Formatters.h"

#include <QLocale>
#include <QRegularExpression>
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

QString mediumDateShortTime(const QDateTime& moment, const QLocale& locale)
{
    // Qt has long and short date formats only; the medium one is the long one without the weekday and
    // with the month abbreviated.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    static const QRegularExpression fullMonth(QStringLiteral("M{4}"));
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.remove(weekday);
    dateFormat.replace(fullMonth, QStringLiteral("MMM"));
    // Some locales (C among them) keep seconds in their short time; a short time has none.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), dateFormat.trimmed()) + QStringLiteral(", ")
        + locale.toString(local.time(), timeFormat);
}

} // namespace tolvane::format

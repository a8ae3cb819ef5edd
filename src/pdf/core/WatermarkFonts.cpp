/*
 * Maps a watermark's font name to a QFont through a fixed table of look-alike families. A lookup
 * succeeds when the trimmed name is in the table and its family is installed. Otherwise resolve
 * falls back to the UI font, and only there does the requested weight count.
 */
#include "pdf/core/WatermarkFonts.h"

#include "platform/Fonts.h"

#include <QFontDatabase>

namespace tolvane::watermarkFonts {

const QStringList& menuNames()
{
    static const QStringList names{QStringLiteral("Helvetica"), QStringLiteral("Helvetica Bold"),
                                   QStringLiteral("Times New Roman"), QStringLiteral("Courier")};
    return names;
}

std::optional<Twin> twinFor(const QString& menuName)
{
    Twin twin;
    // Matching is case-sensitive after trimming: " Courier " is found, "courier" is not.
    const QString name = menuName.trimmed();
    if (name == QLatin1String("Helvetica")) {
        twin = {QStringLiteral("Nimbus Sans"), QFont::Normal};
    } else if (name == QLatin1String("Helvetica Bold")) {
        twin = {QStringLiteral("Nimbus Sans"), QFont::Bold};
    } else if (name == QLatin1String("Times New Roman")) {
        twin = {QStringLiteral("Nimbus Roman"), QFont::Normal};
    } else if (name == QLatin1String("Courier")) {
        twin = {QStringLiteral("Nimbus Mono PS"), QFont::Normal};
    } else {
        return std::nullopt;
    }
    if (!QFontDatabase::hasFamily(twin.family))
        return std::nullopt;
    return twin;
}

QFont::Weight qtWeight(FMWWatermarkFontWeight weight)
{
    // Regular, and a value outside the enum, leave the switch and get Normal.
    switch (weight) {
    case FMWWatermarkFontWeight::regular:
        break;
    case FMWWatermarkFontWeight::medium:
        return QFont::Medium;
    case FMWWatermarkFontWeight::semibold:
        return QFont::DemiBold;
    case FMWWatermarkFontWeight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

QFont resolve(const std::optional<QString>& name, FMWWatermarkFontWeight weight)
{
    if (name) {
        if (const std::optional<Twin> twin = twinFor(*name)) {
            QFont font(twin->family);
            // The weight comes from the name, so "Helvetica Bold" stays bold even when `weight` is
            // regular.
            font.setWeight(twin->weight);
            font.setStyleHint(QFont::AnyStyle, QFont::PreferOutline);
            return font;
        }
    }
    return fonts::ui(12, qtWeight(weight));
}

} // namespace tolvane::watermarkFonts

#pragma once

#include "pdf/core/FMWEditorValues.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane::watermarkFonts {

// The font names the watermark sheet offers, in menu order: "Helvetica", "Helvetica Bold",
// "Times New Roman", "Courier".
const QStringList& menuNames();

// The installed family that draws a menu name (its metric look-alike from the URW base fonts) and the
// weight it is drawn in; nothing for any other name or when the look-alike is not installed.
struct Twin {
    QString family;
    QFont::Weight weight = QFont::Normal;
};
std::optional<Twin> twinFor(const QString& menuName);

// The font a watermark's text is set in, shared by the sheet's preview and the writer: the look-alike of
// a menu name (trimmed), otherwise the UI font at `weight`. The size is left to the caller.
QFont resolve(const std::optional<QString>& name, FMWWatermarkFontWeight weight);

QFont::Weight qtWeight(FMWWatermarkFontWeight weight);

} // namespace tolvane::watermarkFonts

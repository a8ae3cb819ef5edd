#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane::pdfChoosers {

// Open panels of the PDF tools, answered through FileChooser::shared(). Cancelling gives an empty
// list (or nothing); a single-file picker never returns more than one path.
QStringList chooseFiles(bool allowsMultiple, const QString& nameFilter);
QStringList choosePDFFiles(bool allowsMultiple);
QStringList chooseImageFiles(bool allowsMultiple);
std::optional<QString> chooseConversionInputFile();

// The name filters these pickers offer.
QString pdfNameFilter();
QString imageNameFilter();
QString conversionInputNameFilter();

} // namespace tolvane::pdfChoosers

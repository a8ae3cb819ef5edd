#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane::pdfChoosers {

// The PDF tools' open panels and output folder chooser, answered through FileChooser::shared(); the output
// folder is kept in Preferences::shared(). Cancelling gives an empty list (or nothing); a single-file picker
// never returns more than one path.
QStringList chooseFiles(bool allowsMultiple, const QString& nameFilter);
QStringList choosePDFFiles(bool allowsMultiple);
QStringList chooseImageFiles(bool allowsMultiple);
std::optional<QString> chooseConversionInputFile();

// The stored output folder when it is an existing folder, else the default (pdfOutput::outputFolderPath).
QString outputFolderPath();
// Asks for a folder (starting in outputFolderPath()); stores and returns it, nothing when cancelled.
std::optional<QString> chooseOutputFolder();

// The name filters these pickers offer.
QString pdfNameFilter();
QString imageNameFilter();
QString conversionInputNameFilter();

} // namespace tolvane::pdfChoosers

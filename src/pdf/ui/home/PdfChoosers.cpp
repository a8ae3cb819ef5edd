/*
 * Turns each picker request into a ChooserRequest and hands it to the shared file chooser. The
 * PDF, image and conversion pickers differ in the name filter they pass to chooseFiles, which
 * folds the single-file and multi-file answers into one list. The folder picker takes its starting
 * point from the preferences and writes the choice back there.
 */
#include "pdf/ui/home/PdfChoosers.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PDFConversionModels.h"
#include "platform/Choosers.h"
#include "platform/Preferences.h"

#include <QMimeDatabase>

namespace tolvane::pdfChoosers {

QString pdfNameFilter() { return QStringLiteral("PDF documents (*.pdf *.PDF)"); }

QString imageNameFilter()
{
    // Every common image type; files the loader cannot read are refused later.
    return QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.heic *.heif *.tif *.tiff *.gif *.bmp "
                          "*.JPG *.JPEG *.PNG *.WEBP *.HEIC *.HEIF *.TIF *.TIFF *.GIF *.BMP)");
}

QString conversionInputNameFilter()
{
    // The patterns come from Qt's MIME database, so the filter follows the conversion types
    // without a second table here. A name the database does not know gives an invalid type without
    // patterns and adds nothing.
    const QMimeDatabase db;
    QStringList patterns;
    for (PDFConversionType type : pdfConversionType::allCases()) {
        for (const QString& name : pdfConversionType::contentTypes(type)) {
            // Types can share a pattern; the first occurrence is kept, so the filter lists each
            // pattern once.
            for (const QString& glob : db.mimeTypeForName(name).globPatterns())
                if (!patterns.contains(glob))
                    patterns.append(glob);
        }
    }
    return QStringLiteral("Documents (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QStringList chooseFiles(bool allowsMultiple, const QString& nameFilter)
{
    ChooserRequest request;
    request.nameFilters = QStringList{nameFilter};
    if (allowsMultiple)
        return FileChooser::shared().openFiles(request);
    const std::optional<QString> chosen = FileChooser::shared().openFile(request);
    return chosen ? QStringList{*chosen} : QStringList{};
}

QStringList choosePDFFiles(bool allowsMultiple) { return chooseFiles(allowsMultiple, pdfNameFilter()); }

QStringList chooseImageFiles(bool allowsMultiple) { return chooseFiles(allowsMultiple, imageNameFilter()); }

std::optional<QString> chooseConversionInputFile()
{
    const QStringList chosen = chooseFiles(false, conversionInputNameFilter());
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

QString outputFolderPath() { return pdfOutput::outputFolderPath(Preferences::shared()); }

std::optional<QString> chooseOutputFolder()
{
    ChooserRequest request;
    request.title = QStringLiteral("Choose");
    request.startFolder = outputFolderPath();
    const std::optional<QString> chosen = FileChooser::shared().chooseFolder(request);
    // An empty path counts as a cancel, so it never replaces the stored folder.
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    pdfOutput::storeOutputFolder(Preferences::shared(), *chosen);
    return chosen;
}

} // namespace tolvane::pdfChoosers

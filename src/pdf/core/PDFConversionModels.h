#pragma once

#include "pdf/core/VaraVadidEdodModels.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace tolvane {

// The kinds of documents Convert to PDF accepts.
enum class PDFConversionType { image, plainText, richText, markdown, html, svg, docx, doc, odt, pptx };

namespace pdfConversionType {
const QList<PDFConversionType>& allCases();
QString toRaw(PDFConversionType type);
std::optional<PDFConversionType> fromRaw(const QString& raw);
QString kindName(PDFConversionType type);
// Lower-case extensions recognised for the type.
QStringList extensions(PDFConversionType type);
// MIME type names the system gives for the type's extensions (an extension without one adds nothing).
QStringList contentTypes(PDFConversionType type);
// "jpg", "jpeg", "png", "heic", "webp", "tif", "tiff".
const QStringList& imageExtensions();
// By equality of MIME type names (aliases resolved), not by inheritance.
std::optional<PDFConversionType> forContentType(const QString& contentType);
// The given content type decides alone; otherwise the file's own type, then its extension.
std::optional<PDFConversionType> detect(const QString& path, const std::optional<QString>& contentType = {});
} // namespace pdfConversionType

// Answers whether a ZIP archive holds an entry whose name starts with the prefix; answers yes when the
// archive cannot be read. The document conversion layer installs its check; until then every archive
// counts as holding such an entry (refused, never converted blindly).
using ArchiveEntryCheck = std::function<bool(const QByteArray& prefix, const QString& path)>;
void setArchiveEntryCheck(ArchiveEntryCheck check);
// Answers whether a ZIP archive is beyond the limits of local conversion (too many entries, too much once
// unpacked), so a refused file names that cause rather than pictures. Installed with the entry check;
// until then no archive counts as beyond them.
using ArchiveLimitCheck = std::function<bool(const QString& path)>;
void setArchiveLimitCheck(ArchiveLimitCheck check);

// One file chosen for conversion.
struct PDFConversionInput {
    QUrl sourceURL;
    PDFConversionType type = PDFConversionType::plainText;
    // When present, the file must not be converted; the text is the sentence shown to the user.
    std::optional<QString> unavailableReason;

    // The file as an input; unsupportedConversionFileType for an unknown kind or a non-regular file (a folder
    // ending in .rtfd is accepted as a package).
    static Expected<PDFConversionInput, VaraVadidEdodError> make(const QUrl& sourceURL,
                                                                 const std::optional<QString>& contentType = {});
    QString kindName() const;
    static std::optional<QString> embeddedImagesReason(PDFConversionType type, const QUrl& url);
    bool operator==(const PDFConversionInput&) const = default;
};

// One finished conversion.
struct PDFConversionResult {
    QUrl outputURL;
    PDFConversionType inputType = PDFConversionType::plainText;
    int pageCount = 0;
    qint64 byteCount = 0;
    double durationSeconds = 0;
    bool operator==(const PDFConversionResult&) const = default;
};

} // namespace tolvane

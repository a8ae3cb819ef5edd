/*
 * Sorts a file into one of ten conversion types and builds the input record that conversion starts
 * from. One static table ties each type to its raw name, kind name and extensions, and MIME types
 * are derived from those extensions through the system's MIME database. PDFConversionInput::make
 * runs detect first, then checks what stands at the path, then asks embeddedImagesReason whether
 * the file has to be refused. That last step calls two replaceable checks shared by the whole
 * process, so they must be installed before inputs are made for their answers to count.
 */
#include "pdf/core/PDFConversionModels.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <array>
#include <vector>

namespace tolvane {

namespace {

struct TypeRow {
    PDFConversionType type;
    const char* raw;
    const char* kind;
    // Kept in lower case because detect compares them with a lower-cased suffix.
    std::vector<const char*> extensions;
};

const std::array<TypeRow, 10>& rows()
{
    // Rows stand in the order of the enum, since row() uses the enum value as the index: markdown
    // has the value 3 and is the fourth row. A new type needs its row at the same position and a
    // larger array size.
    static const std::array<TypeRow, 10> table{{
        {PDFConversionType::image, "image", "Image", {"jpg", "jpeg", "png", "heic", "webp", "tif", "tiff"}},
        {PDFConversionType::plainText, "plainText", "Plain text", {"txt"}},
        {PDFConversionType::richText, "richText", "Rich Text Format", {"rtf", "rtfd"}},
        {PDFConversionType::markdown, "markdown", "Markdown", {"md", "markdown"}},
        {PDFConversionType::html, "html", "HTML document", {"html", "htm"}},
        {PDFConversionType::svg, "svg", "SVG image", {"svg"}},
        {PDFConversionType::docx, "docx", "Microsoft Word document", {"docx"}},
        {PDFConversionType::doc, "doc", "Microsoft Word 97-2004 document", {"doc"}},
        {PDFConversionType::odt, "odt", "OpenDocument Text", {"odt"}},
        {PDFConversionType::pptx, "pptx", "Microsoft PowerPoint presentation", {"pptx"}},
    }};
    return table;
}

const TypeRow& row(PDFConversionType type) { return rows()[static_cast<size_t>(type)]; }

// The system's MIME type for a file name extension; nothing when it only knows generic data.
std::optional<QString> systemType(const QString& extension)
{
    const QMimeDatabase db;
    // Only the made-up name is matched, so no file "x.docx" has to exist.
    const QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    // The default type stands for unknown data. Were it returned, a file of unknown type would
    // equal any extension the system does not know, such as a missing "rtfd".
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

bool equalsTypeFor(const QString& contentType, std::initializer_list<const char*> extensions)
{
    for (const char* extension : extensions) {
        const auto type = systemType(QString::fromLatin1(extension));
        if (type && *type == contentType)
            return true;
    }
    return false;
}

// A static inside the function exists before its first use, even when a setter runs during static
// initialisation elsewhere. The reference lets the setter replace the check in place, without a
// lock.
ArchiveEntryCheck& archiveCheck()
{
    static ArchiveEntryCheck check = [](const QByteArray&, const QString&) { return true; };
    return check;
}

ArchiveLimitCheck& limitCheck()
{
    static ArchiveLimitCheck check = [](const QString&) { return false; };
    return check;
}

} // namespace

// An empty function brings the default back, so the stored check can be called without testing it
// first.
void setArchiveEntryCheck(ArchiveEntryCheck check)
{
    archiveCheck() = check ? std::move(check) : [](const QByteArray&, const QString&) { return true; };
}

void setArchiveLimitCheck(ArchiveLimitCheck check)
{
    limitCheck() = check ? std::move(check) : [](const QString&) { return false; };
}

namespace pdfConversionType {

const QList<PDFConversionType>& allCases()
{
    static const QList<PDFConversionType> all = [] {
        QList<PDFConversionType> list;
        for (const TypeRow& r : rows())
            list.append(r.type);
        return list;
    }();
    return all;
}

QString toRaw(PDFConversionType type) { return QString::fromLatin1(row(type).raw); }

std::optional<PDFConversionType> fromRaw(const QString& raw)
{
    for (const TypeRow& r : rows())
        if (raw == QLatin1String(r.raw))
            return r.type;
    return std::nullopt;
}

QString kindName(PDFConversionType type) { return QString::fromLatin1(row(type).kind); }

QStringList extensions(PDFConversionType type)
{
    QStringList list;
    for (const char* extension : row(type).extensions)
        list.append(QString::fromLatin1(extension));
    return list;
}

// Extensions that share a MIME type add it once, at its first place: "jpg" and "jpeg" both give
// image/jpeg.
QStringList contentTypes(PDFConversionType type)
{
    QStringList types;
    for (const QString& extension : extensions(type)) {
        const auto found = systemType(extension);
        if (found && !types.contains(*found))
            types.append(*found);
    }
    return types;
}

const QStringList& imageExtensions()
{
    static const QStringList list = extensions(PDFConversionType::image);
    return list;
}

std::optional<PDFConversionType> forContentType(const QString& given)
{
    const QMimeDatabase db;
    const QMimeType resolved = db.mimeTypeForName(given);
    // A name the database does not know stays as given; it then equals none of the types below and
    // the result is nothing.
    const QString contentType = resolved.isValid() ? resolved.name() : given;
    // The first match wins, so the order matters where the system gives two extensions the same
    // MIME type. Plain text is asked last and gives way to the more specific types.
    if (equalsTypeFor(contentType, {"docx"}))
        return PDFConversionType::docx;
    if (equalsTypeFor(contentType, {"doc"}))
        return PDFConversionType::doc;
    if (equalsTypeFor(contentType, {"odt"}))
        return PDFConversionType::odt;
    if (equalsTypeFor(contentType, {"pptx"}))
        return PDFConversionType::pptx;
    if (equalsTypeFor(contentType, {"md", "markdown"}))
        return PDFConversionType::markdown;
    if (equalsTypeFor(contentType, {"rtf", "rtfd"}))
        return PDFConversionType::richText;
    if (equalsTypeFor(contentType, {"html"}))
        return PDFConversionType::html;
    if (equalsTypeFor(contentType, {"svg"}))
        return PDFConversionType::svg;
    if (equalsTypeFor(contentType, {"jpg", "jpeg", "png", "heic", "webp", "tif", "tiff"}))
        return PDFConversionType::image;
    if (equalsTypeFor(contentType, {"txt"}))
        return PDFConversionType::plainText;
    return std::nullopt;
}

std::optional<PDFConversionType> detect(const QString& path, const std::optional<QString>& contentType)
{
    // There is no fallback here: an unknown given type yields nothing even when the path ends in
    // .txt.
    if (contentType)
        return forContentType(*contentType);
    const QMimeDatabase db;
    const QFileInfo info(path);
    if (info.exists()) {
        const QMimeType own = db.mimeTypeForFile(info);
        // A type that is known to the system but not convertible falls through to the extension.
        // An .rtfd folder takes this way, because its own type is that of a directory.
        if (own.isValid() && !own.isDefault())
            if (const auto type = forContentType(own.name()))
                return type;
    }
    // Also reached for a path that does not exist. Only the part after the last dot counts, so
    // "notes.v2.MD" gives "md".
    const QString extension = info.suffix().toLower();
    for (const TypeRow& r : rows())
        for (const char* known : r.extensions)
            if (extension == QLatin1String(known))
                return r.type;
    return std::nullopt;
}

} // namespace pdfConversionType

Expected<PDFConversionInput, VaraVadidEdodError> PDFConversionInput::make(const QUrl& sourceURL,
                                                                          const std::optional<QString>& contentType)
{
    // A URL that is not a local file gives an empty path, which ends as unsupported, with or
    // without a content type.
    const QString path = sourceURL.toLocalFile();
    const QFileInfo info(path);
    const std::optional<PDFConversionType> type = pdfConversionType::detect(path, contentType);
    if (!type)
        return Unexpected(VaraVadidEdodError(VaraVadidEdodError::Kind::unsupportedConversionFileType));
    const bool isPackage = *type == PDFConversionType::richText && info.suffix().toLower() == QLatin1String("rtfd")
        && info.isDir();
    const bool isRegular = info.isFile();
    // Detection may go by name alone, so a folder called "a.txt" arrives here as plain text and is
    // refused.
    if (!isRegular && !isPackage)
        return Unexpected(VaraVadidEdodError(VaraVadidEdodError::Kind::unsupportedConversionFileType));
    // A reason does not make this fail: the caller gets a valid input and has to look at
    // unavailableReason before converting.
    return PDFConversionInput{sourceURL, *type, embeddedImagesReason(*type, sourceURL)};
}

// Looks only into docx and odt archives, by the folder where each format keeps its pictures; other
// types have no reason to be refused here.
std::optional<QString> PDFConversionInput::embeddedImagesReason(PDFConversionType type, const QUrl& url)
{
    QByteArray prefix;
    if (type == PDFConversionType::docx)
        prefix = "word/media/";
    else if (type == PDFConversionType::odt)
        prefix = "Pictures/";
    else
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!archiveCheck()(prefix, path))
        return std::nullopt;
    // Asked only after the entry check said yes, to pick the sentence. With both default checks
    // each docx and odt gets the pictures sentence below, since the first answers yes and this one
    // no.
    if (limitCheck()(path))
        return type == PDFConversionType::docx
            ? QStringLiteral("This Word document exceeds safe local conversion limits.")
            : QStringLiteral("This OpenDocument text exceeds safe local conversion limits.");
    return QStringLiteral("This ") + pdfConversionType::kindName(type)
        + QStringLiteral(" contains embedded images, which local conversion can't preserve yet. ")
        + QStringLiteral("Convert a copy without embedded images, or paste the text into a supported format.");
}

// Names the kind more closely than the table does, from the extension. The type is settled
// already, so the suffix changes the wording only.
QString PDFConversionInput::kindName() const
{
    const QString extension = QFileInfo(sourceURL.toLocalFile()).suffix().toLower();
    if (type == PDFConversionType::image) {
        if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
            return QStringLiteral("JPEG image");
        if (extension == QLatin1String("png"))
            return QStringLiteral("PNG image");
        if (extension == QLatin1String("heic"))
            return QStringLiteral("HEIC image");
        if (extension == QLatin1String("webp"))
            return QStringLiteral("WebP image");
        if (extension == QLatin1String("tif") || extension == QLatin1String("tiff"))
            return QStringLiteral("TIFF image");
        // Reached when the type came from the content or was given, and the suffix is not a known
        // image one, as in "photo.dat".
        return QStringLiteral("Image");
    }
    if (type == PDFConversionType::richText && extension == QLatin1String("rtfd"))
        return QStringLiteral("Rich Text Format with attachments");
    return pdfConversionType::kindName(type);
}

} // namespace tolvane

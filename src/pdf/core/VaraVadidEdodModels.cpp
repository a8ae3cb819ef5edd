/*
 * Turns the PDF tools' enums into text and back, and errors into the sentences shown for them. The
 * lookups rest on one rule: an enumerator's integer value is its index in a constant table, so
 * table order and enum order must change together. The tools have their own table with display
 * text, while the option enums share a template and a macro that gives each the same three
 * functions. The error class settles at construction which kinds keep a text, and its other
 * methods build on that.
 */
#include "pdf/core/VaraVadidEdodModels.h"

#include <array>

namespace tolvane {

namespace {

struct ToolRow {
    VaraVadidEdodTool tool;
    const char* raw;
    const char* title;
    const char* subtitle;
    const char* symbol;
};

// Row n must describe the enumerator with value n: a misplaced row still compiles but gives a tool
// another tool's title. A new tool needs a row and a larger count, since a count above the number
// of rows leaves null strings at the end.
constexpr std::array<ToolRow, 15> kTools{{
    {VaraVadidEdodTool::convertToPDF, "convertToPDF", "Convert to PDF",
     "Turn documents, text and web content into PDF.", "doc.badge.arrow.up.fill"},
    {VaraVadidEdodTool::merge, "merge", "Merge PDFs", "Combine multiple PDFs into one file.",
     "square.stack.3d.up.fill"},
    {VaraVadidEdodTool::compress, "compress", "Compress PDF", "Reduce PDF file size.",
     "arrow.down.right.and.arrow.up.left"},
    {VaraVadidEdodTool::split, "split", "Split PDF", "Split one PDF into smaller files.", "square.split.2x1.fill"},
    {VaraVadidEdodTool::imagesToPDF, "imagesToPDF", "Images to PDF", "Turn images into one PDF.", "photo.stack.fill"},
    {VaraVadidEdodTool::pdfToImages, "pdfToImages", "PDF to Images", "Export pages as PNG or JPG.",
     "photo.on.rectangle.angled"},
    {VaraVadidEdodTool::extractPages, "extractPages", "Extract Pages", "Save selected pages as a new PDF.",
     "doc.on.doc.fill"},
    {VaraVadidEdodTool::password, "password", "Password", "Protect or unlock a PDF.", "lock.fill"},
    {VaraVadidEdodTool::signature, "signature", "Signature", "Add a simple signature.", "signature"},
    {VaraVadidEdodTool::reorderPages, "reorderPages", "Reorder Pages", "Drag pages into the order you want.",
     "arrow.up.arrow.down.square.fill"},
    {VaraVadidEdodTool::rotatePages, "rotatePages", "Rotate Pages", "Turn selected pages left or right.",
     "rotate.right.fill"},
    {VaraVadidEdodTool::pageNumbers, "pageNumbers", "Page Numbers", "Add clean page numbers.", "number"},
    {VaraVadidEdodTool::watermark, "watermark", "Watermark", "Add a text watermark.", "drop.fill"},
    {VaraVadidEdodTool::removePages, "removePages", "Remove Pages", "Delete pages you do not need.",
     "rectangle.stack.badge.minus"},
    {VaraVadidEdodTool::cropPages, "cropPages", "Crop Pages", "Trim PDF page edges or focus on one area.", "crop"},
}};

// split has the value 3 and so reads the fourth row. The index is not checked, so the value must
// be a real enumerator.
const ToolRow& row(VaraVadidEdodTool tool) { return kTools[static_cast<size_t>(tool)]; }

// Fits an enum that counts up from 0 without gaps and has exactly N enumerators, since positions
// are cast straight to E and back.
template <typename E, size_t N>
struct RawTable {
    std::array<const char*, N> names;
    QList<E> all() const
    {
        QList<E> result;
        for (size_t i = 0; i < N; ++i)
            result.append(static_cast<E>(i));
        return result;
    }
    QString raw(E value) const { return QString::fromLatin1(names[static_cast<size_t>(value)]); }
    // Compares whole strings: "strong" matches at index 2 and gives CompressionLevel::strong,
    // while "Strong" matches no entry and gives nothing.
    std::optional<E> parse(const QString& raw) const
    {
        for (size_t i = 0; i < N; ++i)
            if (raw == QLatin1String(names[i]))
                return static_cast<E>(i);
        return std::nullopt;
    }
};

// Swapping two names here would keep toRaw and fromRaw consistent with each other, yet both would
// name the wrong case.
constexpr RawTable<PasswordMode, 2> kPasswordModes{{"add", "remove"}};
constexpr RawTable<CompressionLevel, 3> kCompressionLevels{{"light", "balanced", "strong"}};
constexpr RawTable<VaraVadidEdodImageFormat, 2> kImageFormats{{"png", "jpg"}};
constexpr RawTable<VaraVadidEdodCorner, 3> kCorners{{"bottomCenter", "bottomRight", "topRight"}};

} // namespace

namespace varaVadidEdodTool {
const QList<VaraVadidEdodTool>& allCases()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the returned reference.
    static const QList<VaraVadidEdodTool> all = [] {
        QList<VaraVadidEdodTool> list;
        for (const ToolRow& r : kTools)
            list.append(r.tool);
        return list;
    }();
    return all;
}
QString toRaw(VaraVadidEdodTool tool) { return QString::fromLatin1(row(tool).raw); }
std::optional<VaraVadidEdodTool> fromRaw(const QString& raw)
{
    for (const ToolRow& r : kTools)
        if (raw == QLatin1String(r.raw))
            return r.tool;
    return std::nullopt;
}
QString title(VaraVadidEdodTool tool) { return QString::fromUtf8(row(tool).title); }
QString subtitle(VaraVadidEdodTool tool) { return QString::fromUtf8(row(tool).subtitle); }
QString systemImage(VaraVadidEdodTool tool) { return QString::fromLatin1(row(tool).symbol); }
} // namespace varaVadidEdodTool

// The ns argument keeps the equally named functions of the different enums apart. Their signatures
// must stay equal to those the header's own macro declares.
#define TOLVANE_PDF_OPTION_ENUM_IMPL(Type, ns, table)                                                                  \
    namespace ns {                                                                                                     \
    const QList<Type>& allCases()                                                                                      \
    {                                                                                                                  \
        static const QList<Type> all = table.all();                                                                    \
        return all;                                                                                                    \
    }                                                                                                                  \
    QString toRaw(Type value) { return table.raw(value); }                                                             \
    std::optional<Type> fromRaw(const QString& raw) { return table.parse(raw); }                                       \
    }
TOLVANE_PDF_OPTION_ENUM_IMPL(PasswordMode, passwordMode, kPasswordModes)
TOLVANE_PDF_OPTION_ENUM_IMPL(CompressionLevel, compressionLevel, kCompressionLevels)
TOLVANE_PDF_OPTION_ENUM_IMPL(VaraVadidEdodImageFormat, varaVadidEdodImageFormat, kImageFormats)
TOLVANE_PDF_OPTION_ENUM_IMPL(VaraVadidEdodCorner, varaVadidEdodCorner, kCorners)
#undef TOLVANE_PDF_OPTION_ENUM_IMPL

namespace compressionLevel {
int resolution(CompressionLevel level)
{
    // Ordered light, balanced, strong, so balanced (value 1) gives 110. A page 8.5 by 11 inches
    // becomes 1275 by 1650 pixels at light and 612 by 792 at strong.
    static constexpr std::array<int, 3> table{150, 110, 72};
    return table[static_cast<size_t>(level)];
}
double jpegQuality(CompressionLevel level)
{
    static constexpr std::array<double, 3> table{0.82, 0.6, 0.4};
    return table[static_cast<size_t>(level)];
}
} // namespace compressionLevel

VaraVadidEdodError::VaraVadidEdodError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text))
{
    // A text passed with a kind outside these three is dropped, so two damagedPDF errors compare
    // equal whatever text they were built with.
    const bool carriesText = kind == Kind::conversionBlocked || kind == Kind::conversionFailed || kind == Kind::unknown;
    if (!carriesText)
        m_text.clear();
}

QString VaraVadidEdodError::message() const
{
    // Without a default label, compilers that check switches over enums can warn when a new kind
    // has no sentence.
    switch (m_kind) {
    case Kind::conversionBlocked:
        return m_text;
    case Kind::conversionFailed:
        return QStringLiteral("Could not convert this file to PDF.");
    case Kind::unknown:
        return QStringLiteral("Vara Vadid Edod failed. Copy error report.");
    case Kind::unsupportedFile:
        return QStringLiteral("This file is not supported yet.");
    case Kind::passwordRequired:
        return QStringLiteral("This PDF needs a password.");
    case Kind::wrongPassword:
        return QStringLiteral("That password did not unlock the PDF.");
    case Kind::passwordsDoNotMatch:
        return QStringLiteral("Passwords do not match.");
    case Kind::notPasswordProtected:
        return QStringLiteral("This PDF does not need a password.");
    case Kind::damagedPDF:
        return QStringLiteral("This PDF appears to be damaged.");
    case Kind::compressionFailed:
        return QStringLiteral("Could not compress this PDF. Try Light compression.");
    case Kind::invalidPageRange:
        return QStringLiteral("Check the page numbers and try again.");
    case Kind::invalidCropArea:
        return QStringLiteral("Choose a valid crop area.");
    case Kind::unsupportedConversionFileType:
        return QStringLiteral("This file type isn't supported yet.");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

QString VaraVadidEdodError::reportDetail() const
{
    // A blocked conversion's text is already its message; only the failures' own details go here.
    const bool carriesDetail = m_kind == Kind::conversionFailed || m_kind == Kind::unknown;
    // An empty text of a failure comes back empty; "none" stands for the kinds that have no detail
    // to report.
    return carriesDetail ? m_text : QStringLiteral("none");
}

bool VaraVadidEdodError::operator==(const VaraVadidEdodError& other) const
{
    // Two unknown errors with different details are unequal although they show the same message.
    return m_kind == other.m_kind && m_text == other.m_text;
}

} // namespace tolvane

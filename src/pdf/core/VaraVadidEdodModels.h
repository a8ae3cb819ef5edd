#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

namespace tolvane {

// The fifteen PDF tools, in the order of the tool grid.
enum class VaraVadidEdodTool {
    convertToPDF,
    merge,
    compress,
    split,
    imagesToPDF,
    pdfToImages,
    extractPages,
    password,
    signature,
    reorderPages,
    rotatePages,
    pageNumbers,
    watermark,
    removePages,
    cropPages,
};

namespace varaVadidEdodTool {
const QList<VaraVadidEdodTool>& allCases();
QString toRaw(VaraVadidEdodTool tool);
// Exactly the case names (case-sensitive, no trimming); anything else gives nothing.
std::optional<VaraVadidEdodTool> fromRaw(const QString& raw);
QString title(VaraVadidEdodTool tool);
QString subtitle(VaraVadidEdodTool tool);
QString systemImage(VaraVadidEdodTool tool);
} // namespace varaVadidEdodTool

// The PDF tools' one error type. Thrown by the operations, shown by a failure card through `message()`.
class VaraVadidEdodError {
public:
    enum class Kind {
        conversionBlocked,
        conversionFailed,
        unknown,
        unsupportedFile,
        passwordRequired,
        wrongPassword,
        passwordsDoNotMatch,
        notPasswordProtected,
        damagedPDF,
        compressionFailed,
        invalidPageRange,
        invalidCropArea,
        unsupportedConversionFileType,
    };

    VaraVadidEdodError(Kind kind, QString text = {});

    static VaraVadidEdodError conversionBlocked(const QString& reason) { return {Kind::conversionBlocked, reason}; }
    static VaraVadidEdodError conversionFailed(const QString& detail) { return {Kind::conversionFailed, detail}; }
    static VaraVadidEdodError unknown(const QString& detail) { return {Kind::unknown, detail}; }

    Kind kind() const { return m_kind; }
    // The payload of the three text cases (empty for the others). It reaches only the error report,
    // except for `conversionBlocked`, whose text is the message.
    QString text() const { return m_text; }
    // The sentence a failure card shows.
    QString message() const;
    // The report's detail line: the text of `conversionFailed` and `unknown`, "none" otherwise (a blocked
    // conversion's text is its message).
    QString reportDetail() const;

    bool operator==(const VaraVadidEdodError& other) const;
    bool operator!=(const VaraVadidEdodError& other) const { return !(*this == other); }

private:
    Kind m_kind;
    QString m_text;
};

// What a finished run reports.
struct VaraVadidEdodSuccess {
    QList<QUrl> outputURLs;
    std::optional<qint64> originalSizeBytes;
    std::optional<qint64> resultSizeBytes;
    QString message;
    bool operator==(const VaraVadidEdodSuccess&) const = default;
};

// A tool sheet's state.
struct VaraVadidEdodPhase {
    struct Configuring {
        bool operator==(const Configuring&) const = default;
    };
    struct Running {
        double progress = 0;
        QString message;
        bool operator==(const Running&) const = default;
    };
    struct Failure {
        VaraVadidEdodError error;
        bool operator==(const Failure&) const = default;
    };
    std::variant<Configuring, Running, VaraVadidEdodSuccess, Failure> value = Configuring{};

    static VaraVadidEdodPhase configuring() { return {}; }
    static VaraVadidEdodPhase running(double progress, const QString& message) { return {Running{progress, message}}; }
    static VaraVadidEdodPhase success(const VaraVadidEdodSuccess& success) { return {success}; }
    static VaraVadidEdodPhase failure(const VaraVadidEdodError& error) { return {Failure{error}}; }
    bool operator==(const VaraVadidEdodPhase&) const = default;
};

enum class PasswordMode { add, remove };
enum class CompressionLevel { light, balanced, strong };
enum class VaraVadidEdodImageFormat { png, jpg };
enum class VaraVadidEdodCorner { bottomCenter, bottomRight, topRight };

// Raw values equal the case names; `fromRaw` accepts exactly them.
#define TOLVANE_PDF_OPTION_ENUM(Type, ns)                                                                              \
    namespace ns {                                                                                                     \
    const QList<Type>& allCases();                                                                                     \
    QString toRaw(Type value);                                                                                         \
    std::optional<Type> fromRaw(const QString& raw);                                                                   \
    }
TOLVANE_PDF_OPTION_ENUM(PasswordMode, passwordMode)
TOLVANE_PDF_OPTION_ENUM(CompressionLevel, compressionLevel)
TOLVANE_PDF_OPTION_ENUM(VaraVadidEdodImageFormat, varaVadidEdodImageFormat)
TOLVANE_PDF_OPTION_ENUM(VaraVadidEdodCorner, varaVadidEdodCorner)
#undef TOLVANE_PDF_OPTION_ENUM

namespace compressionLevel {
// Rasterisation resolution (dots per inch) and JPEG quality (0…1) of each level.
int resolution(CompressionLevel level);
double jpegQuality(CompressionLevel level);
} // namespace compressionLevel

} // namespace tolvane

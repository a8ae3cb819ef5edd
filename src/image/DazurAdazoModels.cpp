/*
 * Gives the image tool's option values their raw names, labels and numbers, and turns history
 * records into JSON and back. Raw names and allCases lists work as a pair: the header's
 * fromRawValue walks an enum's list and compares each raw name. levelQuality and byteLimit do the
 * arithmetic behind DazurAdazoRunOptions::quality and targetByteLimit.
 * DazurAdazoHistoryRecord::toJson and fromJson must stay matched, because the history store starts
 * empty when one record is refused.
 */
#include "image/DazurAdazoModels.h"

#include "platform/Files.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace tolvane {

// fromRawValue matches these strings exactly, so within one enum they must differ. The switch has
// no default, which lets a compiler warn about a case left out; the empty string after it is
// reached only by a value outside the enum.
QString rawValue(DazurAdazoOutputFormat value)
{
    switch (value) {
    case DazurAdazoOutputFormat::jpg:
        return QStringLiteral("jpg");
    case DazurAdazoOutputFormat::png:
        return QStringLiteral("png");
    case DazurAdazoOutputFormat::webp:
        return QStringLiteral("webp");
    case DazurAdazoOutputFormat::avif:
        return QStringLiteral("avif");
    }
    return {};
}

QString rawValue(DazurAdazoCompressionLevel value)
{
    switch (value) {
    case DazurAdazoCompressionLevel::light:
        return QStringLiteral("light");
    case DazurAdazoCompressionLevel::balanced:
        return QStringLiteral("balanced");
    case DazurAdazoCompressionLevel::strong:
        return QStringLiteral("strong");
    case DazurAdazoCompressionLevel::custom:
        return QStringLiteral("custom");
    }
    return {};
}

QString rawValue(DazurAdazoResizeMode value)
{
    switch (value) {
    case DazurAdazoResizeMode::original:
        return QStringLiteral("original");
    case DazurAdazoResizeMode::width:
        return QStringLiteral("width");
    case DazurAdazoResizeMode::height:
        return QStringLiteral("height");
    case DazurAdazoResizeMode::percentage:
        return QStringLiteral("percentage");
    }
    return {};
}

QString rawValue(DazurAdazoMetadataOption value)
{
    return value == DazurAdazoMetadataOption::remove ? QStringLiteral("remove") : QStringLiteral("preserve");
}

QString rawValue(DazurAdazoTargetSizeOption value)
{
    switch (value) {
    case DazurAdazoTargetSizeOption::none:
        return QStringLiteral("none");
    case DazurAdazoTargetSizeOption::under500KB:
        return QStringLiteral("under500KB");
    case DazurAdazoTargetSizeOption::under1MB:
        return QStringLiteral("under1MB");
    case DazurAdazoTargetSizeOption::under2MB:
        return QStringLiteral("under2MB");
    case DazurAdazoTargetSizeOption::custom:
        return QStringLiteral("custom");
    }
    return {};
}

// Built from the raw name, so jpg shows as JPG and a change to the raw name changes the label too.
QString title(DazurAdazoOutputFormat value) { return rawValue(value).toUpper(); }

QString title(DazurAdazoCompressionLevel value)
{
    switch (value) {
    case DazurAdazoCompressionLevel::light:
        return QStringLiteral("Light");
    case DazurAdazoCompressionLevel::balanced:
        return QStringLiteral("Balanced");
    case DazurAdazoCompressionLevel::strong:
        return QStringLiteral("Strong");
    case DazurAdazoCompressionLevel::custom:
        return QStringLiteral("Custom");
    }
    return {};
}

QString title(DazurAdazoResizeMode value)
{
    switch (value) {
    case DazurAdazoResizeMode::original:
        return QStringLiteral("Original size");
    case DazurAdazoResizeMode::width:
        return QStringLiteral("Custom width");
    case DazurAdazoResizeMode::height:
        return QStringLiteral("Custom height");
    case DazurAdazoResizeMode::percentage:
        return QStringLiteral("Percentage");
    }
    return {};
}

QString title(DazurAdazoMetadataOption value)
{
    return value == DazurAdazoMetadataOption::remove ? QStringLiteral("Remove metadata")
                                                     : QStringLiteral("Preserve metadata");
}

QString title(DazurAdazoTargetSizeOption value)
{
    switch (value) {
    case DazurAdazoTargetSizeOption::none:
        return QStringLiteral("No target");
    case DazurAdazoTargetSizeOption::under500KB:
        return QStringLiteral("Under 500 KB");
    case DazurAdazoTargetSizeOption::under1MB:
        return QStringLiteral("Under 1 MB");
    case DazurAdazoTargetSizeOption::under2MB:
        return QStringLiteral("Under 2 MB");
    case DazurAdazoTargetSizeOption::custom:
        return QStringLiteral("Custom");
    }
    return {};
}

QString detail(DazurAdazoCompressionLevel value)
{
    switch (value) {
    case DazurAdazoCompressionLevel::light:
        return QStringLiteral("Smallest quality loss, modest size reduction.");
    case DazurAdazoCompressionLevel::balanced:
        return QStringLiteral("Good balance of quality and file size.");
    case DazurAdazoCompressionLevel::strong:
        return QStringLiteral("Smallest file size, more visible quality loss.");
    case DazurAdazoCompressionLevel::custom:
        return QStringLiteral("Set your own quality.");
    }
    return {};
}

QString detail(DazurAdazoMetadataOption value)
{
    return value == DazurAdazoMetadataOption::remove
        ? QStringLiteral("Strips EXIF, camera, and location data.")
        : QStringLiteral("Keeps existing metadata where the format supports it.");
}

// The header declares allCases without a body, so each enum needs a specialization like this one.
// The vector is built at the first call and lives until the program ends. A case missing from the
// list is unknown to fromRawValue, even when rawValue has a name for it.
template <>
const std::vector<DazurAdazoOutputFormat>& allCases()
{
    static const std::vector<DazurAdazoOutputFormat> cases{DazurAdazoOutputFormat::jpg, DazurAdazoOutputFormat::png,
                                                           DazurAdazoOutputFormat::webp, DazurAdazoOutputFormat::avif};
    return cases;
}

template <>
const std::vector<DazurAdazoCompressionLevel>& allCases()
{
    static const std::vector<DazurAdazoCompressionLevel> cases{
        DazurAdazoCompressionLevel::light, DazurAdazoCompressionLevel::balanced, DazurAdazoCompressionLevel::strong,
        DazurAdazoCompressionLevel::custom};
    return cases;
}

template <>
const std::vector<DazurAdazoResizeMode>& allCases()
{
    static const std::vector<DazurAdazoResizeMode> cases{DazurAdazoResizeMode::original, DazurAdazoResizeMode::width,
                                                         DazurAdazoResizeMode::height,
                                                         DazurAdazoResizeMode::percentage};
    return cases;
}

template <>
const std::vector<DazurAdazoMetadataOption>& allCases()
{
    static const std::vector<DazurAdazoMetadataOption> cases{DazurAdazoMetadataOption::remove,
                                                             DazurAdazoMetadataOption::preserve};
    return cases;
}

template <>
const std::vector<DazurAdazoTargetSizeOption>& allCases()
{
    static const std::vector<DazurAdazoTargetSizeOption> cases{
        DazurAdazoTargetSizeOption::none, DazurAdazoTargetSizeOption::under500KB, DazurAdazoTargetSizeOption::under1MB,
        DazurAdazoTargetSizeOption::under2MB, DazurAdazoTargetSizeOption::custom};
    return cases;
}

// A higher fraction means better quality, so light has the largest. customQuality is passed
// through without a range check; keeping it within 0 to 1 is up to whoever sets it. A value
// outside the enum is treated as balanced.
double levelQuality(DazurAdazoCompressionLevel level, double customQuality)
{
    switch (level) {
    case DazurAdazoCompressionLevel::light:
        return 0.85;
    case DazurAdazoCompressionLevel::balanced:
        return 0.65;
    case DazurAdazoCompressionLevel::strong:
        return 0.40;
    case DazurAdazoCompressionLevel::custom:
        return customQuality;
    }
    return 0.65;
}

// The fixed limits count 1024 bytes to the KB: 500 × 1024 = 512000 and 1024 × 1024 = 1048576. The
// custom choice leaves the switch for the arithmetic below, where the default of 800 KB becomes
// 819200.
std::optional<qint64> byteLimit(DazurAdazoTargetSizeOption option, double customKB)
{
    switch (option) {
    case DazurAdazoTargetSizeOption::none:
        return std::nullopt;
    case DazurAdazoTargetSizeOption::under500KB:
        return 512000;
    case DazurAdazoTargetSizeOption::under1MB:
        return 1048576;
    case DazurAdazoTargetSizeOption::under2MB:
        return 2097152;
    case DazurAdazoTargetSizeOption::custom:
        break;
    }
    const double bytes = customKB * 1024.0;
    // Tested first because every ordered comparison with NaN is false: it would pass the checks
    // below and reach the integer conversion, which is undefined for it.
    if (std::isnan(bytes))
        return 1;
    // 2^63 is the first double beyond the signed 64-bit range; converting it or more is undefined.
    if (bytes >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    // Zero and negative values skip the conversion, so even minus infinity gives 1. Fractions are
    // cut: 1.7 KB is 1740.8 bytes and gives 1740, while 0.0005 KB is 0.512 bytes, cut to 0 and
    // raised to 1.
    return std::max<qint64>(1, bytes <= 0 ? 0 : qint64(bytes));
}

// Written by hand because the const member overwriteOriginals rules out a generated assignment. A
// field added to the struct must be added here as well; otherwise assignment silently keeps the
// old value, while the defaulted copy constructor copies the new one.
DazurAdazoRunOptions& DazurAdazoRunOptions::operator=(const DazurAdazoRunOptions& other)
{
    outputFormat = other.outputFormat;
    compressionLevel = other.compressionLevel;
    customQuality = other.customQuality;
    resizeMode = other.resizeMode;
    resizeWidth = other.resizeWidth;
    resizeHeight = other.resizeHeight;
    resizePercentage = other.resizePercentage;
    preserveAspectRatio = other.preserveAspectRatio;
    metadataOption = other.metadataOption;
    autoOrient = other.autoOrient;
    targetSizeOption = other.targetSizeOption;
    customTargetKB = other.customTargetKB;
    return *this;
}

// The text of an unknown error is not part of the sentence, so a caller that wants the details has
// to read it separately. The wording for targetSizeNotReached equals
// DazurAdazoEncoder::targetNote; they are separate literals, to be changed together.
QString DazurAdazoError::message() const
{
    switch (kind) {
    case Kind::unsupportedFile:
        return QStringLiteral("This image format is not supported yet.");
    case Kind::conversionFailed:
        return QStringLiteral("Could not convert this image. Try another format.");
    case Kind::compressionFailed:
        return QStringLiteral("Could not compress this image. Try Balanced mode.");
    case Kind::targetSizeNotReached:
        return QStringLiteral("Could not reach that size without damaging quality.");
    case Kind::damagedFile:
        return QStringLiteral("This image appears to be damaged.");
    case Kind::imageTooLarge:
        return QStringLiteral("This image is too large to convert.");
    case Kind::unknown:
        return QStringLiteral("Dazur Adazo failed. Copy error report.");
    }
    return {};
}

// Compares only the fields that belong to the kind, so a leftover URL in a pending status makes no
// difference. DazurAdazoItem's comparison relies on this.
bool DazurAdazoItemStatus::operator==(const DazurAdazoItemStatus& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::pending:
    case Kind::processing:
        return true;
    case Kind::completed:
        return outputURL == other.outputURL && resultSizeBytes == other.resultSizeBytes && note == other.note;
    case Kind::failed:
        return error == other.error;
    }
    return false;
}

bool DazurAdazoHistoryRecord::operator==(const DazurAdazoHistoryRecord& other) const
{
    return id == other.id && inputName == other.inputName && outputURL == other.outputURL
        && outputFormat == other.outputFormat && originalSizeBytes == other.originalSizeBytes
        && resultSizeBytes == other.resultSizeBytes && createdAt == other.createdAt;
}

// What is written here has to pass fromJson again. The id without braces has the 36 characters
// required there, and the fully encoded URL suits the strict parser. Sizes become doubles, which
// hold whole numbers exactly up to 2^53, so sizes must stay within that.
QJsonObject DazurAdazoHistoryRecord::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("inputName"), inputName},
        {QStringLiteral("outputURL"), outputURL.toString(QUrl::FullyEncoded)},
        {QStringLiteral("outputFormat"), outputFormat},
        {QStringLiteral("originalSizeBytes"), double(originalSizeBytes)},
        {QStringLiteral("resultSizeBytes"), double(resultSizeBytes)},
        {QStringLiteral("createdAt"), files::isoDate(createdAt)},
    };
}

namespace {

// Accepts a JSON number only when it is whole and within ±2^53 (9007199254740992), where a double
// holds each integer exactly; this also keeps the conversion to qint64 defined. 2048 passes, while
// 2048.5, the string "2048" and a missing key give nothing. Negative whole numbers pass too.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

} // namespace

// Checks the fields before building anything and returns nothing at the first failure. A missing
// key arrives as an undefined value and fails the type checks; additional keys are ignored.
std::optional<DazurAdazoHistoryRecord> DazurAdazoHistoryRecord::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue inputName = object.value(QStringLiteral("inputName"));
    const QJsonValue outputURL = object.value(QStringLiteral("outputURL"));
    const QJsonValue outputFormat = object.value(QStringLiteral("outputFormat"));
    const auto originalSize = wholeNumber(object.value(QStringLiteral("originalSizeBytes")));
    const auto resultSize = wholeNumber(object.value(QStringLiteral("resultSizeBytes")));
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    if (!id.isString() || !inputName.isString() || !outputURL.isString() || !outputFormat.isString() || !originalSize
        || !resultSize || !createdAt.isString())
        return std::nullopt;
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    // QUuid also parses the form in braces, which is 38 characters long; the length check turns
    // that away. Malformed text yields a null id.
    if (uuid.isNull() || idText.size() != 36)
        return std::nullopt;
    const QUrl url(outputURL.toString(), QUrl::StrictMode);
    // A record without an output URL cannot be read back, so one must be set before it goes into
    // the history.
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> date = files::parseIsoDate(createdAt.toString());
    if (!date)
        return std::nullopt;
    // outputFormat stays plain text and is not matched against DazurAdazoOutputFormat, so a record
    // naming an unknown format still loads.
    return DazurAdazoHistoryRecord{uuid,          inputName.toString(), url,  outputFormat.toString(),
                                   *originalSize, *resultSize,          *date};
}

} // namespace tolvane

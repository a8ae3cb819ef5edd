#pragma once

// The image tool's shared values: run options and their choices, the work item and its status, the
// history record and the tool's one error kind.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <vector>

namespace tolvane {

enum class DazurAdazoOutputFormat { jpg, png, webp, avif };
enum class DazurAdazoCompressionLevel { light, balanced, strong, custom };
enum class DazurAdazoResizeMode { original, width, height, percentage };
enum class DazurAdazoMetadataOption { remove, preserve };
enum class DazurAdazoTargetSizeOption { none, under500KB, under1MB, under2MB, custom };

// Raw value (the case name; for output formats also the file extension), display title, and the
// one-line description of compression levels and metadata options.
QString rawValue(DazurAdazoOutputFormat value);
QString rawValue(DazurAdazoCompressionLevel value);
QString rawValue(DazurAdazoResizeMode value);
QString rawValue(DazurAdazoMetadataOption value);
QString rawValue(DazurAdazoTargetSizeOption value);
QString title(DazurAdazoOutputFormat value);
QString title(DazurAdazoCompressionLevel value);
QString title(DazurAdazoResizeMode value);
QString title(DazurAdazoMetadataOption value);
QString title(DazurAdazoTargetSizeOption value);
QString detail(DazurAdazoCompressionLevel value);
QString detail(DazurAdazoMetadataOption value);

// Every case in display order.
template <typename E>
const std::vector<E>& allCases();

// The case whose raw value is exactly `raw` (case-sensitive), or nothing.
template <typename E>
std::optional<E> fromRawValue(const QString& raw)
{
    for (E value : allCases<E>()) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

// The quality fraction of the three fixed levels (custom has none of its own).
double levelQuality(DazurAdazoCompressionLevel level, double customQuality);

// Upper limit in bytes, nothing for `none`. For `custom`: customKB × 1024 cut toward zero, at least 1;
// a value that is not a number gives 1, and one beyond the 64-bit range the largest 64-bit value.
std::optional<qint64> byteLimit(DazurAdazoTargetSizeOption option, double customKB);

struct DazurAdazoRunOptions {
    DazurAdazoOutputFormat outputFormat = DazurAdazoOutputFormat::jpg;
    DazurAdazoCompressionLevel compressionLevel = DazurAdazoCompressionLevel::balanced;
    double customQuality = 0.75;
    DazurAdazoResizeMode resizeMode = DazurAdazoResizeMode::original;
    int resizeWidth = 1920;
    int resizeHeight = 1080;
    double resizePercentage = 50.0;
    bool preserveAspectRatio = true;
    DazurAdazoMetadataOption metadataOption = DazurAdazoMetadataOption::remove;
    bool autoOrient = true;
    DazurAdazoTargetSizeOption targetSizeOption = DazurAdazoTargetSizeOption::none;
    double customTargetKB = 800.0;
    // Outputs never replace their source; there is no way to change this.
    const bool overwriteOriginals = false;

    DazurAdazoRunOptions() = default;
    DazurAdazoRunOptions(const DazurAdazoRunOptions& other) = default;
    DazurAdazoRunOptions& operator=(const DazurAdazoRunOptions& other);

    double quality() const { return levelQuality(compressionLevel, customQuality); }
    std::optional<qint64> targetByteLimit() const { return byteLimit(targetSizeOption, customTargetKB); }
};

struct DazurAdazoError {
    enum class Kind {
        unsupportedFile,
        conversionFailed,
        compressionFailed,
        targetSizeNotReached,
        damagedFile,
        imageTooLarge, // more pixels than the engine decodes
        unknown
    };
    Kind kind = Kind::unknown;
    QString text; // only for `unknown`: the failure's own description

    static DazurAdazoError of(Kind kind) { return {kind, {}}; }
    static DazurAdazoError unknownWith(const QString& text) { return {Kind::unknown, text}; }

    // The sentence the user sees.
    QString message() const;
    bool operator==(const DazurAdazoError& other) const
    {
        return kind == other.kind && (kind != Kind::unknown || text == other.text);
    }
};

struct DazurAdazoItemStatus {
    enum class Kind { pending, processing, completed, failed };
    Kind kind = Kind::pending;
    // completed
    QUrl outputURL;
    qint64 resultSizeBytes = 0;
    std::optional<QString> note;
    // failed
    DazurAdazoError error;

    static DazurAdazoItemStatus pending() { return {}; }
    static DazurAdazoItemStatus processing() { return {Kind::processing}; }
    static DazurAdazoItemStatus completed(const QUrl& url, qint64 size, std::optional<QString> note)
    {
        return {Kind::completed, url, size, std::move(note)};
    }
    static DazurAdazoItemStatus failed(DazurAdazoError error)
    {
        DazurAdazoItemStatus status{Kind::failed};
        status.error = std::move(error);
        return status;
    }

    bool operator==(const DazurAdazoItemStatus& other) const;
};

struct DazurAdazoItem {
    QUuid id;
    QUrl sourceURL; // empty for an image pasted as data
    QString displayName;
    QByteArray originalData;
    qint64 originalSizeBytes = 0;
    std::optional<QByteArray> thumbnailData;
    DazurAdazoItemStatus status;

    // Items compare by identity and status only.
    bool operator==(const DazurAdazoItem& other) const { return id == other.id && status == other.status; }
};

struct DazurAdazoHistoryRecord {
    QUuid id;
    QString inputName;
    QUrl outputURL;
    QString outputFormat;
    qint64 originalSizeBytes = 0;
    qint64 resultSizeBytes = 0;
    QDateTime createdAt;

    bool operator==(const DazurAdazoHistoryRecord& other) const;

    // The seven keys; "id" upper-case, "createdAt" ISO-8601 UTC with whole seconds.
    QJsonObject toJson() const;
    // Requires all seven keys with the right types and a date in exactly that form.
    static std::optional<DazurAdazoHistoryRecord> fromJson(const QJsonObject& object);
};

} // namespace tolvane

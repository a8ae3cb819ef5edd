/*
 * Keeps the download history as a list in memory, newest additions first, and mirrors it to one
 * JSON file. The constructor loads that file, and each addition, removal or clearing changes the
 * list, emits recordsChanged and then rewrites the whole file. Deleting and clearing go in two
 * steps: a pending value is set for the user to confirm, and the confirm method takes it and acts.
 * A file that cannot be read sets m_fileUnreadable, which makes the next save move it aside before
 * writing.
 */
#include "download/engine/DownloadHistoryStore.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/LinkCredentials.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace tolvane {

QString toRaw(ClearHistoryRange range)
{
    switch (range) {
    case ClearHistoryRange::lastDay:
        return u"lastDay"_s;
    case ClearHistoryRange::last30Days:
        return u"last30Days"_s;
    case ClearHistoryRange::last90Days:
        return u"last90Days"_s;
    case ClearHistoryRange::all:
        return u"all"_s;
    }
    return {};
}

template <>
std::optional<ClearHistoryRange> fromRaw<ClearHistoryRange>(const QString& raw)
{
    // Searching through toRaw keeps one table of names for both directions; text that matches none
    // gives no value.
    for (ClearHistoryRange range : allClearHistoryRanges)
        if (toRaw(range) == raw)
            return range;
    return std::nullopt;
}

std::optional<QDateTime> cutoffDate(ClearHistoryRange range, const QDateTime& now)
{
    // Days are fixed spans of 86,400 seconds, not calendar days: at 15:00 UTC, lastDay reaches
    // back to 15:00 UTC the day before. No value means there is no limit.
    constexpr qint64 day = 86'400;
    switch (range) {
    case ClearHistoryRange::lastDay:
        return now.addSecs(-day);
    case ClearHistoryRange::last30Days:
        return now.addSecs(-30 * day);
    case ClearHistoryRange::last90Days:
        return now.addSecs(-90 * day);
    case ClearHistoryRange::all:
        return std::nullopt;
    }
    return std::nullopt;
}

namespace history {

namespace {

// These names are the file format. Renaming a required one makes decodeRecord refuse every record
// already saved.
const QString kId = u"id"_s;
const QString kVideoID = u"videoID"_s;
const QString kSourceURL = u"sourceURL"_s;
const QString kTitle = u"title"_s;
const QString kThumbnailURL = u"thumbnailURL"_s;
const QString kUploader = u"uploader"_s;
const QString kOutputType = u"outputType"_s;
const QString kMode = u"mode"_s;
const QString kFileURL = u"fileURL"_s;
const QString kCompletedAt = u"completedAt"_s;

// A present key must hold a string; an absent optional key is fine. False: the record is malformed.
bool readOptionalString(const QJsonObject& object, const QString& key, std::optional<QString>& into)
{
    const auto found = object.constFind(key);
    // An explicit JSON null counts as absent, and `into` is then left as it was.
    if (found == object.constEnd() || found->isNull())
        return true;
    if (!found->isString())
        return false;
    into = found->toString();
    return true;
}

std::optional<QUrl> absoluteUrl(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    // A relative URL is refused because nothing here could resolve it.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

std::optional<DownloadHistoryRecord> decodeRecord(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(kId);
    const QJsonValue source = object.value(kSourceURL);
    const QJsonValue title = object.value(kTitle);
    const QJsonValue outputType = object.value(kOutputType);
    const QJsonValue mode = object.value(kMode);
    const QJsonValue fileURL = object.value(kFileURL);
    const QJsonValue completedAt = object.value(kCompletedAt);
    if (!id.isString() || !source.isString() || !title.isString() || !outputType.isString() || !mode.isString()
        || !fileURL.isString() || !completedAt.isString())
        return std::nullopt;

    DownloadHistoryRecord record;
    const QString idText = id.toString();
    record.id = QUuid::fromString(idText);
    // fromString returns the null id both for bad text and for the genuine all-zero id, so the
    // text tells them apart. The length of 36 admits only the form without braces, which is what
    // encodeRecord writes.
    if (idText.size() != 36 || (record.id.isNull() && idText != u"00000000-0000-0000-0000-000000000000"_s))
        return std::nullopt;
    record.sourceURL = source.toString();
    record.title = title.toString();
    record.outputType = outputType.toString();
    const auto parsedMode = fromRaw<DownloadMode>(mode.toString());
    const auto file = absoluteUrl(fileURL.toString());
    const auto date = files::parseIsoDateWithOffset(completedAt.toString());
    // An unknown mode, a relative file URL or an unparsable date rejects the record; no default is
    // put in its place.
    if (!parsedMode || !file || !date)
        return std::nullopt;
    record.mode = *parsedMode;
    record.fileURL = *file;
    record.completedAt = *date;

    std::optional<QString> thumbnail;
    if (!readOptionalString(object, kVideoID, record.videoID) || !readOptionalString(object, kUploader, record.uploader)
        || !readOptionalString(object, kThumbnailURL, thumbnail))
        return std::nullopt;
    if (thumbnail) {
        // The thumbnail may be missing, but one that is present and not an absolute URL makes the
        // record malformed.
        record.thumbnailURL = absoluteUrl(*thumbnail);
        if (!record.thumbnailURL)
            return std::nullopt;
    }
    return record;
}

QJsonObject encodeRecord(const DownloadHistoryRecord& record)
{
    QJsonObject object;
    object.insert(kId, record.id.toString(QUuid::WithoutBraces).toUpper());
    // Never a password in the file, whatever the record in memory holds (an older file's, say).
    if (record.videoID)
        object.insert(kVideoID, downloads::identityOf(*record.videoID));
    object.insert(kSourceURL, downloads::withoutUserInfo(record.sourceURL));
    object.insert(kTitle, record.title);
    // Optional fields are left out when unset, which readOptionalString accepts when the file is
    // read back.
    if (record.thumbnailURL)
        object.insert(kThumbnailURL, record.thumbnailURL->toString(QUrl::FullyEncoded));
    if (record.uploader)
        object.insert(kUploader, *record.uploader);
    object.insert(kOutputType, record.outputType);
    object.insert(kMode, toRaw(record.mode));
    object.insert(kFileURL, record.fileURL.toString(QUrl::FullyEncoded));
    object.insert(kCompletedAt, files::isoDate(record.completedAt));
    return object;
}

} // namespace

QByteArray encode(const QList<DownloadHistoryRecord>& records)
{
    QJsonArray array;
    for (const DownloadHistoryRecord& record : records)
        array.append(encodeRecord(record));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

Expected<QList<DownloadHistoryRecord>, QString> decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Unexpected(error.errorString());
    if (!document.isArray())
        return Unexpected(u"the history is not a JSON array"_s);
    const QJsonArray array = document.array();
    QList<DownloadHistoryRecord> records;
    records.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        auto record = decodeRecord(array.at(index));
        // One bad record fails the whole decode. Skipping it would let the next save write a list
        // without it, whereas an error makes the store keep the old file.
        if (!record)
            return Unexpected(u"record %1 is malformed"_s.arg(index));
        records.append(std::move(*record));
    }
    return records;
}

} // namespace history

namespace {

const QString kLogPrefix = u"[Tolvane] DownloadHistoryStore: "_s;

// A downloaded file still in place: what "the file exists" means for a record (only file URLs have one).
bool fileExists(const QUrl& url) { return url.isLocalFile() && QFileInfo::exists(url.toLocalFile()); }

// Only a regular file goes to the Trash: a symlink is not followed to its target, a folder is left alone.
bool isRegularFile(const QString& path)
{
    // lstat reports on the link itself, so a symbolic link fails S_ISREG. A path that cannot be
    // examined gives false too.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whole seconds, as the file keeps them.
QDateTime wholeSeconds(const QDateTime& time)
{
    // A completion at 10:00:05.700 becomes 10:00:05, so a record in memory equals the same record
    // after a reload.
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

DownloadHistoryStore::DownloadHistoryStore(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    // The defaults must be in place before load(), which already calls the folder function.
    if (!m_options.folder)
        m_options.folder = [] { return downloads::downloaderRootFolder(); };
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_options.moveToTrash)
        m_options.moveToTrash = [](const QString& path) { return QFile::moveToTrash(path); };
    load();
}

Expected<QString, QString> DownloadHistoryStore::historyFilePath() const
{
    // Asked on each load and save, so a folder that could not be had earlier may still be found
    // later.
    const auto folder = m_options.folder();
    if (!folder)
        return Unexpected(folder.error());
    return QDir(*folder).filePath(u"history.json"_s);
}

void DownloadHistoryStore::load()
{
    const auto path = historyFilePath();
    // With no folder or no file yet, the history starts empty and the flag stays false, so the
    // first save simply creates the file.
    if (!path || !QFileInfo::exists(*path))
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A failed open counts like bad JSON: the file may hold good records, and saving over it
        // would lose them.
        m_fileUnreadable = true;
        return;
    }
    auto decoded = history::decode(file.readAll());
    if (!decoded) {
        m_fileUnreadable = true;
        log::warning(kLogPrefix + u"the history file is unreadable ("_s + decoded.error() + u"); starting empty"_s);
        return;
    }
    m_records = std::move(*decoded);
}

void DownloadHistoryStore::save()
{
    const auto path = historyFilePath();
    if (!path) {
        log::warning(kLogPrefix + u"no folder for the history: "_s + path.error());
        return;
    }
    if (m_fileUnreadable && QFileInfo(*path).exists()) {
        // Keep what the user had: the unreadable file goes aside instead of being replaced.
        const QFileInfo info(*path);
        const QString aside = files::availablePath(info.absolutePath(), u"history-unreadable"_s, u"json"_s);
        // If the move fails, the flag stays set and nothing is written, so the next save tries
        // again. The new records then live only in memory until one succeeds.
        if (!files::moveNoReplace(*path, aside)) {
            log::warning(kLogPrefix + u"could not move the unreadable history aside; not saving"_s);
            return;
        }
        log::warning(kLogPrefix + u"moved the unreadable history to "_s + QFileInfo(aside).fileName());
    }
    // From here the path is free or holds a file this store could read, so later saves may replace
    // it.
    m_fileUnreadable = false;
    const auto written = files::writeAtomically(*path, history::encode(m_records), files::FileAccess::ownerOnly);
    if (!written)
        log::warning(kLogPrefix + u"could not save the history: "_s + written.error());
}

void DownloadHistoryStore::setRecords(QList<DownloadHistoryRecord> records)
{
    // Changes only the list in memory; the file keeps its contents until something calls save().
    m_records = std::move(records);
    emit recordsChanged();
}

void DownloadHistoryStore::setPendingDeletion(std::optional<PendingHistoryDeletion> pending)
{
    if (m_pendingDeletion == pending)
        return;
    m_pendingDeletion = std::move(pending);
    emit pendingDeletionChanged();
}

void DownloadHistoryStore::setPendingClearRange(std::optional<ClearHistoryRange> range)
{
    if (m_pendingClearRange == range)
        return;
    m_pendingClearRange = range;
    emit pendingClearRangeChanged();
}

std::optional<DownloadHistoryRecord> DownloadHistoryStore::findDuplicate(const QString& videoID,
                                                                         const QString& outputType) const
{
    // The first match is returned, and additions go to the front, so later ones win. The same
    // video in another output type is not a duplicate, and records without a videoID never match.
    for (const DownloadHistoryRecord& record : m_records)
        if (record.videoID && *record.videoID == downloads::identityOf(videoID) && record.outputType == outputType)
            return record;
    return std::nullopt;
}

void DownloadHistoryStore::addCompletedRecord(DownloadHistoryRecord record)
{
    // The record is normalised before the comparison below, because old.videoID is matched against
    // it directly.
    record.completedAt = wholeSeconds(record.completedAt);
    record.sourceURL = downloads::withoutUserInfo(record.sourceURL);
    if (record.videoID)
        record.videoID = downloads::identityOf(*record.videoID);
    // Without this check, two records that both lack a videoID would compare equal and the new one
    // would push out the other.
    if (record.videoID) {
        m_records.removeIf([&](const DownloadHistoryRecord& old) {
            return old.videoID == record.videoID && old.outputType == record.outputType;
        });
    }
    m_records.prepend(std::move(record));
    emit recordsChanged();
    save();
}

void DownloadHistoryStore::requestDeletion(const DownloadHistoryRecord& record)
{
    // With no file in place there is nothing to ask about, so the record goes at once.
    if (!fileExists(record.fileURL)) {
        remove(record, false);
        return;
    }
    setPendingDeletion(PendingHistoryDeletion{record});
}

void DownloadHistoryStore::confirmPendingDeletion(bool alsoMoveToTrash)
{
    if (!m_pendingDeletion)
        return;
    // Copied first, because clearing the pending value destroys the record it holds.
    const DownloadHistoryRecord record = m_pendingDeletion->record;
    setPendingDeletion(std::nullopt);
    remove(record, alsoMoveToTrash);
}

void DownloadHistoryStore::remove(const DownloadHistoryRecord& record, bool alsoMoveToTrash)
{
    const auto found = std::find_if(m_records.cbegin(), m_records.cend(),
                                    [&](const DownloadHistoryRecord& candidate) { return candidate.id == record.id; });
    if (found == m_records.cend())
        return;
    // The path comes from the stored record, not from the argument, which serves only for its id.
    if (alsoMoveToTrash && found->fileURL.isLocalFile()) {
        const QString path = found->fileURL.toLocalFile();
        // A refused or failed move does not stop the removal: the record goes and the file stays
        // where it is.
        if (!isRegularFile(path) || !m_options.moveToTrash(path))
            log::info(kLogPrefix + u"could not move the file to the Trash; removing the record only"_s);
    }
    // The caller's reference may point into m_records, whose elements move during removeIf, so the
    // id is copied out first.
    const QUuid id = record.id;
    m_records.removeIf([&](const DownloadHistoryRecord& candidate) { return candidate.id == id; });
    emit recordsChanged();
    save();
}

void DownloadHistoryStore::confirmPendingClear()
{
    if (!m_pendingClearRange)
        return;
    const ClearHistoryRange range = *m_pendingClearRange;
    // Cleared before the work, so a second confirmation finds nothing pending and returns.
    setPendingClearRange(std::nullopt);
    const auto cutoff = cutoffDate(range, m_options.clock());
    // The recent records go and the older ones stay: for last30Days, one finished 10 days ago is
    // removed and one from 40 days ago is kept. A record exactly at the cutoff is removed.
    if (!cutoff)
        m_records.clear();
    else
        m_records.removeIf([&](const DownloadHistoryRecord& record) { return record.completedAt >= *cutoff; });
    emit recordsChanged();
    save();
}

} // namespace tolvane

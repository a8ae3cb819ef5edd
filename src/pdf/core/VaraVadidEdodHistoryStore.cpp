/*
 * Keeps the list of finished runs in memory and mirrors it to a JSON array. The constructor loads
 * the file once; after that add, clear and removeRecord change the list, emit recordsChanged and
 * save, while setRecords leaves saving to its caller. Decoding is all or nothing: one bad record
 * makes the file unreadable, and the flag set then tells the next save to move it aside before
 * writing. Saves run in the background, so load first waits for pending ones.
 */
#include "pdf/core/VaraVadidEdodHistoryStore.h"

#include "pdf/core/OutputFolder.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace tolvane {

namespace {

const QString kFileName = QStringLiteral("history.json");

std::optional<VaraVadidEdodHistoryRecord> decodeRecord(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue raw = object.value(QStringLiteral("toolRawValue"));
    const QJsonValue title = object.value(QStringLiteral("toolTitle"));
    const QJsonValue names = object.value(QStringLiteral("inputNames"));
    const QJsonValue url = object.value(QStringLiteral("outputURL"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    // A missing key reads as undefined and fails these type tests, just like a value of the wrong
    // type.
    if (!id.isString() || !raw.isString() || !title.isString() || !names.isArray() || !url.isString()
        || !created.isString())
        return std::nullopt;
    VaraVadidEdodHistoryRecord record;
    const QString idText = id.toString();
    // QUuid also parses other spellings, such as the 38 characters with braces; the length admits
    // just the bare form that encodeRecord writes.
    if (idText.size() != 36)
        return std::nullopt;
    record.id = QUuid::fromString(idText);
    // fromString returns a null id both for malformed text and for the null id's own text, so the
    // text decides which it was.
    if (record.id.isNull() && idText != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    record.toolRawValue = raw.toString();
    record.toolTitle = title.toString();
    for (const QJsonValue& name : names.toArray()) {
        if (!name.isString())
            return std::nullopt;
        record.inputNames.append(name.toString());
    }
    record.outputURL = QUrl(url.toString(), QUrl::StrictMode);
    if (!record.outputURL.isValid() || record.outputURL.isRelative())
        return std::nullopt;
    const std::optional<QDateTime> date = files::parseIsoDate(created.toString());
    if (!date)
        return std::nullopt;
    record.createdAt = *date;
    return record;
}

QJsonObject encodeRecord(const VaraVadidEdodHistoryRecord& record)
{
    QJsonObject object;
    // Without braces the text has the 36 characters that decodeRecord insists on.
    object.insert(QStringLiteral("id"), record.id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("toolRawValue"), record.toolRawValue);
    object.insert(QStringLiteral("toolTitle"), record.toolTitle);
    object.insert(QStringLiteral("inputNames"), QJsonArray::fromStringList(record.inputNames));
    // Full encoding turns a space into %20, so the strict parse in decodeRecord accepts the
    // address again.
    object.insert(QStringLiteral("outputURL"), record.outputURL.toString(QUrl::FullyEncoded));
    object.insert(QStringLiteral("createdAt"), files::isoDate(record.createdAt));
    return object;
}

} // namespace

VaraVadidEdodHistoryStore::VaraVadidEdodHistoryStore(std::function<QString()> folderProvider, QObject* parent)
    : QObject(parent), m_folderProvider(std::move(folderProvider))
{
    // When the support folder can't be had, the path is empty, and load and save then do nothing
    // with the disk.
    if (!m_folderProvider)
        m_folderProvider = [] { return pdfOutput::supportFolderPath().valueOr(QString()); };
    m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    // Comes last because it calls the folder provider. No signal is emitted for the loaded
    // records.
    load();
}

QString VaraVadidEdodHistoryStore::folder() const { return m_folderProvider(); }

void VaraVadidEdodHistoryStore::load()
{
    files::waitForBackgroundWrites(); // what an earlier store asked to write is read back
    const QString dir = folder();
    if (dir.isEmpty())
        return;
    QFile file(QDir(dir).filePath(kFileName));
    // The usual case before the first save: the history just stays empty.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Gathered apart from m_records, so a failure halfway leaves no partial history: with the
    // seventh of ten records bad, none is kept.
    QList<VaraVadidEdodHistoryRecord> records;
    bool readable = error.error == QJsonParseError::NoError && document.isArray();
    if (readable) {
        for (const QJsonValue& value : document.array()) {
            std::optional<VaraVadidEdodHistoryRecord> record = decodeRecord(value);
            if (!record) {
                readable = false;
                break;
            }
            records.append(*record);
        }
    }
    if (!readable) {
        m_fileUnreadable = true;
        log::warning(QStringLiteral("[Tolvane] VaraVadidEdodHistoryStore: history file is unreadable; starting empty"));
        return;
    }
    // maxRecords isn't applied here; a longer file is shown whole until the next add trims it.
    m_records = records;
}

// Changes memory and tells listeners, but the file stays as it was until save is called.
void VaraVadidEdodHistoryStore::setRecords(const QList<VaraVadidEdodHistoryRecord>& records)
{
    m_records = records;
    emit recordsChanged();
}

void VaraVadidEdodHistoryStore::clear()
{
    m_records.clear();
    emit recordsChanged();
    // Writes an empty array, which load reads back as a valid empty history.
    save();
}

void VaraVadidEdodHistoryStore::removeRecord(const QUuid& id)
{
    // An id that isn't in the list removes nothing, yet the signal and the save still follow.
    m_records.removeIf([&](const VaraVadidEdodHistoryRecord& record) { return record.id == id; });
    emit recordsChanged();
    save();
}

void VaraVadidEdodHistoryStore::add(VaraVadidEdodTool tool, const QStringList& inputNames, const QUrl& outputURL)
{
    VaraVadidEdodHistoryRecord record;
    record.id = QUuid::createUuid();
    record.toolRawValue = varaVadidEdodTool::toRaw(tool);
    record.toolTitle = varaVadidEdodTool::title(tool);
    record.inputNames = inputNames;
    record.outputURL = outputURL;
    // Whole seconds, as the file keeps them.
    record.createdAt = m_clock();
    // 12:30:45.678 becomes 12:30:45.000, so the time shown now is the one read back later.
    record.createdAt.setTime(
        QTime(record.createdAt.time().hour(), record.createdAt.time().minute(), record.createdAt.time().second()));
    m_records.prepend(record);
    // A loop, not a single removal, because load and setRecords can leave the list well over the
    // limit. From 200 records, an add makes 201 and the oldest goes.
    while (m_records.size() > maxRecords)
        m_records.removeLast();
    emit recordsChanged();
    save();
}

void VaraVadidEdodHistoryStore::save()
{
    const QString dir = folder();
    // With no usable folder the records live on in memory for this session, without a message.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    const QString path = QDir(dir).filePath(kFileName);
    if (m_fileUnreadable) {
        // Keep the user's unreadable file instead of silently replacing it.
        const QString aside = files::availablePath(dir, QStringLiteral("history-unreadable"), QStringLiteral("json"));
        // If the file has vanished meanwhile, there is nothing to keep and the move is skipped. If
        // the move fails, the flag stays set, so nothing is overwritten and the next save tries
        // again.
        if (QFileInfo::exists(path) && !files::moveNoReplace(path, aside)) {
            log::warning(
                QStringLiteral("[Tolvane] VaraVadidEdodHistoryStore: could not move the unreadable history aside"));
            return;
        }
        // Cleared after one success, so later saves replace the store's own file directly.
        m_fileUnreadable = false;
    }
    // The whole list is written each time, newest first, so the file needs no merging with its
    // earlier contents.
    QJsonArray array;
    for (const VaraVadidEdodHistoryRecord& record : m_records)
        array.append(encodeRecord(record));
    // Made here, written away from the window (the disk's flush can take long).
    files::writeAtomicallyInBackground(
        path, QJsonDocument(array).toJson(QJsonDocument::Compact), files::FileAccess::ownerOnly,
        QStringLiteral("[Tolvane] VaraVadidEdodHistoryStore: could not save the history: "));
}

} // namespace tolvane

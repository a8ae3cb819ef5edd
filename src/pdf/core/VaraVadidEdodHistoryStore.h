#pragma once

#include "pdf/core/VaraVadidEdodModels.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>

namespace tolvane {

struct VaraVadidEdodHistoryRecord {
    QUuid id;
    QString toolRawValue;
    QString toolTitle;
    QStringList inputNames;
    QUrl outputURL;
    QDateTime createdAt;
    bool operator==(const VaraVadidEdodHistoryRecord&) const = default;
};

// The PDF tools' history of finished runs, newest first, kept in "history.json" in the support folder.
// A missing or unreadable file is an empty history; an unreadable file is moved aside (to
// "history-unreadable.json", " 2"… when taken) before the first save replaces it.
class VaraVadidEdodHistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRecords = 200;

    // `folderProvider` gives the support folder (empty = unavailable); defaults to the PDF tools' one.
    explicit VaraVadidEdodHistoryStore(std::function<QString()> folderProvider = {}, QObject* parent = nullptr);

    const QList<VaraVadidEdodHistoryRecord>& records() const { return m_records; }
    void setRecords(const QList<VaraVadidEdodHistoryRecord>& records);
    void clear();
    void removeRecord(const QUuid& id);

    void add(VaraVadidEdodTool tool, const QStringList& inputNames, const QUrl& outputURL);
    void save();

    // The clock of `add` (tests pin it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void recordsChanged();

private:
    void load();
    QString folder() const;

    std::function<QString()> m_folderProvider;
    std::function<QDateTime()> m_clock;
    QList<VaraVadidEdodHistoryRecord> m_records;
    bool m_fileUnreadable = false;
};

} // namespace tolvane

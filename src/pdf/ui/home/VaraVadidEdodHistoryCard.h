#pragma once

#include "pdf/ui/home/FMWKit.h"

#include <QUuid>

namespace tolvane {

class VaraVadidEdodHistoryStore;
struct VaraVadidEdodHistoryRecord;

// The PDF tools' recent outputs under the tool grid: the eight newest records of the shared history,
// each with its tool and date, "Show in Folder" while its file exists, and a remove button; "Clear"
// empties the history. Rows are rebuilt when the records change and when the card is shown, which is
// also when the files' existence is looked at.
class VaraVadidEdodHistoryCard : public FMWCardSurface {
    Q_OBJECT
public:
    explicit VaraVadidEdodHistoryCard(VaraVadidEdodHistoryStore& history, QWidget* parent = nullptr);

    static constexpr int shownRows = 8;
    // The rows shown, newest first (their records' ids), and the header's Clear button (null while empty).
    QList<QUuid> shownRecordIds() const { return m_shownIds; }
    QAbstractButton* clearButton() const { return m_clear; }
    // The row of a record, with its reveal button (null when the file is missing) and remove button.
    QWidget* rowOf(const QUuid& id) const;
    static QAbstractButton* revealButtonOf(QWidget* row);
    static QAbstractButton* removeButtonOf(QWidget* row);

    // "Tool · date": the date in the system locale's medium date and short time.
    static QString detailLine(const VaraVadidEdodHistoryRecord& record);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    VaraVadidEdodHistoryStore& m_history;
    QWidget* m_headerButtonHolder;
    QWidget* m_body;
    QAbstractButton* m_clear = nullptr;
    QList<QUuid> m_shownIds;
};

} // namespace tolvane

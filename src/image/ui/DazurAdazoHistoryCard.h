#pragma once

#include "kit/Cards.h"

#include <QHash>
#include <QUrl>
#include <QUuid>
#include <functional>

class QVBoxLayout;

namespace tolvane {

class DazurAdazoHistoryStore;
class IMGSecondaryButton;

// "Local History": the ten newest exports of the shared history, each with a way to show it in the file
// manager and to forget it, and "Clear" for all. Brought up to date when the records change (in the next turn
// of the event loop: only the rows of records that came or went are made or removed) and rebuilt whenever the
// card is shown (whether each file still exists is checked then, never while painting).
// Forgetting an entry never touches the exported file.
class DazurAdazoHistoryCard : public ContentCard {
    Q_OBJECT
public:
    static constexpr int maxRows = 10;

    DazurAdazoHistoryCard(DazurAdazoHistoryStore& history, std::function<void(const QUrl&)> onReveal,
                          QWidget* parent = nullptr);

    // Reads the records and the files' presence again.
    void rebuild();
    // Makes rows for new records, removes those of records gone, keeps the others.
    void refreshRows();

    IMGSecondaryButton* clearButton() const { return m_clear; }
    QList<QWidget*> rows() const;
    QWidget* emptyText() const { return m_empty; }

    // The size line of a row: "1 MB → 250 KB".
    static QString sizeLine(qint64 originalBytes, qint64 resultBytes);

protected:
    void showEvent(QShowEvent* event) override;

private:
    DazurAdazoHistoryStore& m_history;
    std::function<void(const QUrl&)> m_onReveal;
    IMGSecondaryButton* m_clear;
    QWidget* m_clearRow;
    QWidget* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    bool m_rebuildScheduled = false;
    QHash<QUuid, QWidget*> m_rows;
};

} // namespace tolvane

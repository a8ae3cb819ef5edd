/*
 * Lists the first entries of a shared export history as rows in a card and keeps the list matched
 * to the store. Rows are held twice, by record id in m_rows and by position in the list layout,
 * and both must change together. Changes in the store are gathered until the next turn of the
 * event loop, when refreshRows() adds, drops and moves only what differs. rebuild() discards the
 * rows first, because a row looks at the disk only while it is constructed. The buttons call the
 * store and leave the rows alone; the list follows from the store's signal.
 */
#include "image/ui/DazurAdazoHistoryCard.h"

#include "image/DazurAdazoHistoryStore.h"
#include "image/ui/ImageKit.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Formatters.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QPainter>
#include <QSet>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using namespace imgkit;
using namespace kit::colors;

namespace {

// One export: its document symbol, name, sizes and date, "Show in Folder" while the file exists, and the
// remove button.
class DazurAdazoHistoryRow : public QWidget {
public:
    DazurAdazoHistoryRow(const DazurAdazoHistoryRecord& record, std::function<void(const QUrl&)> onReveal,
                         std::function<void()> onRemove)
    {
        setObjectName(u"DazurAdazoHistoryRow"_s);
        const QString path = record.outputURL.toLocalFile();
        // A URL that is not a local file gives an empty path and counts as missing. Icon, property
        // and button all follow from this one check, so a file deleted later shows only after
        // rebuild().
        const bool exists = !path.isEmpty() && QFileInfo::exists(path);
        setProperty("fileExists", exists);
        auto* line = kit::row(12, this);
        line->setContentsMargins(10, 10, 10, 10);
        line->addWidget(
            kit::symbol(exists ? u"doc.fill"_s : u"doc.badge.exclamationmark"_s, 16, exists ? ink() : muted()), 0,
            Qt::AlignVCenter);
        auto* texts = kit::column(2);
        auto* name = kit::fileNameLabel(QFileInfo(path).fileName(), 12, QFont::Medium, ink());
        name->setObjectName(u"name"_s);
        texts->addWidget(name);
        auto* details = kit::row(6);
        const QFont small = fonts::ui(11);
        details->addWidget(
            new KitLabel(DazurAdazoHistoryCard::sizeLine(record.originalSizeBytes, record.resultSizeBytes), small,
                         slate(), KitLabel::Lines::single));
        details->addWidget(new KitLabel(u"·"_s, small, slate(), KitLabel::Lines::single));
        details->addWidget(
            new KitLabel(format::mediumDateShortTime(record.createdAt), small, slate(), KitLabel::Lines::elide));
        details->addStretch(1);
        texts->addLayout(details);
        line->addLayout(texts, 1);
        if (exists) {
            // The URL is copied because `record` refers into the caller's list, which is gone when
            // the button is pressed.
            auto* reveal = new IMGSecondaryButton(tr("Show in Folder"), u"arrow.up.forward.square"_s, false,
                                                  [onReveal, url = record.outputURL] { onReveal(url); });
            reveal->setObjectName(u"reveal"_s);
            line->addWidget(reveal, 0, Qt::AlignVCenter);
        }
        auto* remove = new kit::IconButton(u"xmark.circle.fill"_s, 20, muted(), std::move(onRemove), 0);
        remove->setObjectName(u"remove"_s);
        remove->setAccessibleName(tr("Remove %1").arg(QFileInfo(path).fileName()));
        line->addWidget(remove, 0, Qt::AlignVCenter);
        setAccessibleName(QFileInfo(path).fileName());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(kit::continuousRect(QRectF(rect()), 12), idle());
    }
};

} // namespace

QString DazurAdazoHistoryCard::sizeLine(qint64 originalBytes, qint64 resultBytes)
{
    return format::byteCount(originalBytes) + u" → "_s + format::byteCount(resultBytes);
}

DazurAdazoHistoryCard::DazurAdazoHistoryCard(DazurAdazoHistoryStore& history, std::function<void(const QUrl&)> onReveal,
                                             QWidget* parent)
    : ContentCard(tr("Local History"), u"clock.arrow.circlepath"_s, std::nullopt,
                  tr("Recent Dazur Adazo exports. Stored only on this computer."), ink(), Qt::white, line(), parent),
      m_history(history), m_onReveal(std::move(onReveal))
{
    auto* stack = kit::column(12);
    m_clearRow = new QWidget;
    auto* clearLine = kit::row(0, m_clearRow);
    clearLine->addStretch(1);
    m_clear = new IMGSecondaryButton(tr("Clear"), u"trash"_s, false, [this] { m_history.clear(); });
    clearLine->addWidget(m_clear);
    stack->addWidget(m_clearRow);
    m_list = new QWidget;
    m_listLayout = kit::column(8, m_list);
    stack->addWidget(m_list);
    auto* empty = new KitLabel(tr("Nothing exported yet. Files you create with Dazur Adazo will show up here."),
                               fonts::ui(12), muted(), KitLabel::Lines::wrap);
    m_empty = new QWidget;
    auto* emptyBox = kit::column(0, m_empty);
    emptyBox->setContentsMargins(0, 6, 0, 6);
    emptyBox->addWidget(empty);
    stack->addWidget(m_empty);
    setContentLayout(stack);
    // The history outlives the card: the card is the context of its connection.
    // Changes in one turn of the event loop are shown together, after whoever changed the history is done
    // (a run records its export, then starts its next image at once).
    connect(&m_history, &DazurAdazoHistoryStore::recordsChanged, this, [this] {
        // Three changes in one turn find the flag set twice and lead to one refresh.
        if (m_rebuildScheduled)
            return;
        m_rebuildScheduled = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared first, so a change signalled during the refresh schedules another pass.
            m_rebuildScheduled = false;
            refreshRows();
        });
    });
    rebuild();
}

void DazurAdazoHistoryCard::showEvent(QShowEvent* event)
{
    ContentCard::showEvent(event);
    // Spontaneous show events come from the window system, such as a restored window, and do not
    // rebuild the rows.
    if (!event->spontaneous())
        rebuild();
}

QList<QWidget*> DazurAdazoHistoryCard::rows() const
{
    // Read from the layout, since the hash has no order: the result runs from top to bottom.
    QList<QWidget*> found;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (QWidget* row = m_listLayout->itemAt(i)->widget())
            found << row;
    }
    return found;
}

void DazurAdazoHistoryCard::rebuild()
{
    for (QWidget* row : std::as_const(m_rows)) {
        m_listLayout->removeWidget(row);
        // The row stays a child of m_list until the event loop deletes it, so it is hidden at
        // once.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    refreshRows();
}

void DazurAdazoHistoryCard::refreshRows()
{
    const QList<DazurAdazoHistoryRecord>& records = m_history.records();
    // The store's order decides which records appear: of 14, the last four get no row until
    // earlier ones go.
    const QList<DazurAdazoHistoryRecord> shown = records.mid(0, maxRows);
    QSet<QUuid> kept;
    for (const DazurAdazoHistoryRecord& record : shown)
        kept.insert(record.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        m_listLayout->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    // Gone rows have already left the layout, so after step i the positions 0 to i are right. With
    // rows A and B and a new record N in front, N goes in at 0, and A and B already sit at 1 and
    // 2.
    for (int i = 0; i < shown.size(); ++i) {
        const QUuid id = shown[i].id;
        QWidget* row = m_rows.value(id);
        if (!row) {
            // The closure holds the id and not the position, so it still names the right export
            // after rows shift.
            row = new DazurAdazoHistoryRow(shown[i], m_onReveal, [this, id] { m_history.remove(id); });
            m_rows.insert(id, row);
            m_listLayout->insertWidget(i, row);
        } else if (m_listLayout->indexOf(row) != i) {
            m_listLayout->removeWidget(row);
            m_listLayout->insertWidget(i, row);
        }
    }
    m_clearRow->setVisible(!records.isEmpty());
    m_list->setVisible(!records.isEmpty());
    m_empty->setVisible(records.isEmpty());
    relayoutFrom(m_list);
}

} // namespace tolvane

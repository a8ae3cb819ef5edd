/*
 * Draws the list of recent outputs and keeps it in step with the history store. Each refresh goes
 * through rebuild, which throws away the Clear button and the rows and makes them again from the
 * store's records, so a row is never updated in place. Clear and the remove buttons only call the
 * store; the card relies on the recordsChanged signal to bring it back to rebuild. Rows carry
 * their record's id as a property and buttons carry object names, which is how the lookup methods
 * find them.
 */
#include "pdf/ui/home/VaraVadidEdodHistoryCard.h"

#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "platform/Formatters.h"
#include "platform/Palette.h"
#include "platform/Workspace.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using kit::colors::ink;
using kit::colors::muted;
using kit::colors::slate;

namespace {
// One record's line in the card. The caller decides whether the file exists, and the icon, its
// colour and the reveal button are fixed from that answer until the row is replaced.
class HistoryRow : public QWidget {
public:
    HistoryRow(const VaraVadidEdodHistoryRecord& record, bool fileExists, std::function<void()> onRemove)
    {
        setObjectName(u"history-row"_s);
        auto* line = kit::row(12, this);
        line->setContentsMargins(10, 10, 10, 10);
        line->addWidget(
            kit::symbol(fileExists ? u"doc.fill"_s : u"doc.badge.exclamationmark"_s, 13, fileExists ? ink() : muted()),
            0, Qt::AlignVCenter);
        auto* texts = kit::column(2);
        // The path is a copy that the reveal button's closure can keep; the record reference is
        // only good during construction.
        const QString path = record.outputURL.toLocalFile();
        auto* name = kit::fileNameLabel(QFileInfo(path).fileName(), 12, QFont::Medium, ink());
        texts->addWidget(name);
        texts->addWidget(kit::label(VaraVadidEdodHistoryCard::detailLine(record), 11, QFont::Normal, slate(),
                                    KitLabel::Lines::elide));
        line->addLayout(texts, 1);
        line->addSpacing(8);
        if (fileExists) {
            auto* reveal = new FMWSecondaryButton(u"Show in Folder"_s, u"arrow.up.forward.square"_s,
                                                  [path] { workspace::revealFile(path); });
            reveal->setObjectName(u"history-reveal"_s);
            line->addWidget(reveal, 0, Qt::AlignVCenter);
        }
        auto* remove = new kit::IconButton(u"xmark.circle.fill"_s, 14, muted(), std::move(onRemove));
        remove->setObjectName(u"history-remove"_s);
        remove->setAccessibleName(u"Remove"_s);
        line->addWidget(remove, 0, Qt::AlignVCenter);
        setAccessibleName(QFileInfo(path).fileName());
    }

protected:
    void paintEvent(QPaintEvent*) override { kit::paintBox(this, 12, kit::colors::idle(), Qt::transparent); }
};
} // namespace

// The store is held by reference and must outlive the card. The header holder and the body stay
// for the card's whole life while rebuild swaps their contents, so both need their layouts before
// the first rebuild at the end.
VaraVadidEdodHistoryCard::VaraVadidEdodHistoryCard(VaraVadidEdodHistoryStore& history, QWidget* parent)
    : FMWCardSurface(Qt::white, palette::border(), parent), m_history(history)
{
    auto* content = new QWidget;
    auto* stack = kit::column(14, content);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* header = kit::row(8);
    auto* texts = kit::column(3);
    texts->addWidget(kit::label(u"Local History"_s, 16, QFont::DemiBold, ink()));
    texts->addWidget(
        kit::label(u"Recently processed files. Stored only on this computer."_s, 12, QFont::Normal, slate()));
    header->addLayout(texts, 1);
    m_headerButtonHolder = new QWidget;
    kit::column(0, m_headerButtonHolder)->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_headerButtonHolder, 0, Qt::AlignVCenter);
    stack->addLayout(header);
    m_body = new QWidget;
    kit::column(8, m_body)->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_body);
    setContent(content);
    // The page is this card's context: a change published after the page is gone reaches nothing.
    connect(&m_history, &VaraVadidEdodHistoryStore::recordsChanged, this, &VaraVadidEdodHistoryCard::rebuild);
    rebuild();
}

QString VaraVadidEdodHistoryCard::detailLine(const VaraVadidEdodHistoryRecord& record)
{
    return record.toolTitle + u" · "_s + format::mediumDateShortTime(record.createdAt);
}

// Deleting a file outside the application changes no record and so sends no signal; looking again
// on each show is what makes its reveal button disappear.
void VaraVadidEdodHistoryCard::showEvent(QShowEvent* event)
{
    FMWCardSurface::showEvent(event);
    rebuild();
}

void VaraVadidEdodHistoryCard::rebuild()
{
    delete m_clear;
    // Without this reset, clearButton() would return a dangling pointer after the early return for
    // an empty history.
    m_clear = nullptr;
    QLayout* body = m_body->layout();
    // takeAt hands over the layout item, but the item does not own its widget, so each is deleted
    // separately. This also removes the empty-state label.
    while (QLayoutItem* item = body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shownIds.clear();
    const QList<VaraVadidEdodHistoryRecord>& records = m_history.records();
    if (records.isEmpty()) {
        auto* empty = kit::label(u"Nothing processed yet. Files you create with Vara Vadid Edod will show up here."_s,
                                 12, QFont::Normal, muted());
        empty->setContentsMargins(0, 6, 0, 6);
        body->addWidget(empty);
        return;
    }
    m_clear = new FMWSecondaryButton(u"Clear"_s, u"trash"_s, [this] { m_history.clear(); });
    m_clear->setObjectName(u"history-clear"_s);
    m_headerButtonHolder->layout()->addWidget(m_clear);
    // The order is the store's own; nothing is sorted here. With 11 records the first 8 get rows,
    // with 3 all 3 do.
    for (const VaraVadidEdodHistoryRecord& record : records.mid(0, shownRows)) {
        // The remove closure outlives this loop's record, so it keeps a copy of the id.
        const QUuid id = record.id;
        const bool exists = QFileInfo::exists(record.outputURL.toLocalFile());
        auto* row = new HistoryRow(record, exists, [this, id] { m_history.removeRecord(id); });
        row->setProperty("recordId", id);
        body->addWidget(row);
        m_shownIds << id;
    }
}

// Searches the body's direct children only. The result is null for a record without a row, such as
// the ninth one, and the pointer is good only until the next rebuild.
QWidget* VaraVadidEdodHistoryCard::rowOf(const QUuid& id) const
{
    for (QWidget* row : m_body->findChildren<QWidget*>(u"history-row"_s, Qt::FindDirectChildrenOnly)) {
        if (row->property("recordId").toUuid() == id)
            return row;
    }
    return nullptr;
}

// A null row gives null, so the result of rowOf can be passed straight in.
QAbstractButton* VaraVadidEdodHistoryCard::revealButtonOf(QWidget* row)
{
    return row ? row->findChild<QAbstractButton*>(u"history-reveal"_s) : nullptr;
}

QAbstractButton* VaraVadidEdodHistoryCard::removeButtonOf(QWidget* row)
{
    return row ? row->findChild<QAbstractButton*>(u"history-remove"_s) : nullptr;
}

} // namespace tolvane

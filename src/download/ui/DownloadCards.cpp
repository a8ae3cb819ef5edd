/*
 * Draws the widgets of the download page: the checked video's preview, the queue, the history and
 * the alert through which both lists ask their questions. Control runs in a circle. A row button
 * calls the queue or the store, their change signals run the card's sync, and sync matches the
 * published entries by id against the rows it already has, so rows are reused, inserted, moved or
 * dropped. The alerts work the same way from a pending value: sync opens or closes the box, and an
 * answer clears or confirms that value.
 */
#include "download/ui/DownloadCards.h"

#include "download/engine/DownloadLinkCheck.h"
#include "download/ui/ThumbnailView.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/SymbolCatalog.h"
#include "platform/Workspace.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace kit::colors;

namespace {
// Opens a painter on the row itself, so it may only be called from inside that row's paintEvent.
void paintRowBackground(QWidget* row)
{
    QPainter painter(row);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::continuousRect(QRectF(row->rect()), 14), idle());
}

// The rows of a card's list, in order.
template <typename Row>
QList<Row*> rowsIn(QVBoxLayout* list)
{
    QList<Row*> result;
    for (int i = 0; i < list->count(); ++i) {
        // The cast also skips spacers and nested layouts, since itemAt()->widget() is null for
        // those and qobject_cast passes null through.
        if (auto* row = qobject_cast<Row*>(list->itemAt(i)->widget()))
            result << row;
    }
    return result;
}

// Takes rows out of a card's list. A row may be the sender of the click that removed it: it goes once that click
// has returned.
template <typename Row>
void dropRows(QVBoxLayout* list, const QHash<QUuid, Row*>& rows)
{
    for (Row* gone : rows) {
        // Removal from the layout happens now, though deletion waits: rowsIn and the position
        // checks in sync must no longer count the row. Hiding it keeps it from staying on screen
        // until the event loop deletes it.
        list->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
}

// A thumbnail framed `size` and clipped to `radius`.
ThumbnailView* framedThumbnail(JobService& jobs, const std::optional<QUrl>& url, bool isAudio, QSize size, qreal radius,
                               DownloadLinkPolicy policy)
{
    // Created without a parent; it gets one when the caller adds it to a layout that is installed
    // on a widget.
    auto* view = new ThumbnailView(jobs, url, isAudio, radius, policy);
    view->setFixedSize(size);
    return view;
}
} // namespace

// ---------------------------------------------------------------------------------------------- the alert

DownloadAlert::DownloadAlert(QWidget* host, std::function<void()> onDismiss)
    : QObject(host), m_host(host), m_onDismiss(std::move(onDismiss))
{}

// The box is a child of the host's window, not of this object, so it would stay open after the
// alert is gone unless it is closed here.
DownloadAlert::~DownloadAlert() { close(); }

// Closes the box without running any answer. This is the path for a question that was settled
// elsewhere, so neither a button's action nor m_onDismiss may fire.
void DownloadAlert::close()
{
    if (!m_box)
        return;
    QMessageBox* box = m_box;
    // Both steps come before box->close(), which emits finished: with the connection cut and m_box
    // cleared, the handler set up in sync can't mistake this for the user's answer.
    m_box = nullptr;
    box->disconnect(this);
    box->close();
    box->deleteLater();
}

// Brings the box in line with `shown` and may be called any number of times. The content function
// is called only when the question is to be shown, so it may rely on the pending value being
// there.
void DownloadAlert::sync(bool shown, const std::function<Content()>& content)
{
    if (!shown) {
        close();
        return;
    }
    const Content c = content();
    // A box that is already open takes new texts only. Its buttons and their actions stay those of
    // the first call, so actions should read the current state when they run and not capture
    // details of the question.
    if (m_box) {
        m_box->setText(c.title);
        m_box->setInformativeText(c.message);
        return;
    }
    auto* box = new QMessageBox(m_host->window());
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(c.title);
    box->setText(c.title);
    box->setInformativeText(c.message);
    box->setTextFormat(Qt::PlainText);
    // The title reads as a heading; the message wraps at a comfortable width.
    box->setStyleSheet(u"QLabel#qt_msgbox_label { font-weight: 600; }"
                       u"QLabel#qt_msgbox_informativelabel { min-width: 320px; }"_s);
    m_buttons = c.buttons;
    for (const Button& b : c.buttons) {
        QPushButton* made = box->addButton(b.text, b.role);
        // Escape and the window's close control then count as this button, so they run its action.
        if (b.role == QMessageBox::RejectRole)
            box->setEscapeButton(made);
    }
    m_box = box;
    // The handler's context is `this`, which is what lets close() cut it with
    // box->disconnect(this). It also goes away by itself when the alert is destroyed.
    connect(box, &QDialog::finished, this, [this, box] {
        if (m_box != box)
            return;
        const QAbstractButton* clicked = box->clickedButton();
        // Dismissal is the fallback for a box that ends without a clicked button. The action is
        // copied into a local because it may lead back into sync, which can replace m_buttons
        // while the action is still running.
        std::function<void()> action = m_onDismiss;
        if (clicked) {
            for (const Button& b : m_buttons) {
                // The answer is found by its text, so the button texts within one alert must
                // differ. With two equal texts the later one would win.
                if (b.text == clicked->text())
                    action = b.action;
            }
        }
        // Cleared before the action runs, because the action usually changes the pending value and
        // so re-enters sync. That call must find no open box: it then has nothing to close, or can
        // open a fresh box for a new question.
        m_box = nullptr;
        box->deleteLater();
        if (action)
            action();
    });
    // Opens without blocking, so sync returns at once and the answer arrives later through
    // finished.
    box->open();
}

// ------------------------------------------------------------------------------------------- preview row

VideoPreviewRow::VideoPreviewRow(const FetchedVideoInfo& info, DownloadLinkPolicy policy, JobService& jobs,
                                 QWidget* parent)
    : QWidget(parent)
{
    auto* line = kit::row(12, this);
    line->setContentsMargins(12, 12, 12, 12);
    m_thumbnail = framedThumbnail(jobs, info.thumbnailURL, false, {96, 54}, 10, policy);
    line->addWidget(m_thumbnail, 0, Qt::AlignTop);
    auto* texts = kit::column(5);
    m_title = kit::label(info.title, 13, QFont::DemiBold, ink());
    // Limits the title to two lines of its font plus one pixel: a line spacing of 16 gives 16 * 2
    // + 1 = 33.
    m_title->setMaximumHeight(QFontMetrics(fonts::ui(13, QFont::DemiBold)).lineSpacing() * 2 + 1);
    texts->addWidget(m_title);
    auto* meta = kit::row(8);
    if (info.uploader && !info.uploader->isEmpty()) {
        meta->addWidget(kit::label(*info.uploader, 11, QFont::Normal, slate(), kit::KitLabel::Lines::elide));
        m_meta << *info.uploader;
    }
    if (info.duration) {
        const QString duration = ziv::formatClockDuration(info.duration);
        meta->addWidget(kit::label(duration, 11, QFont::Normal, muted(), kit::KitLabel::Lines::single));
        m_meta << duration;
    }
    meta->addStretch(1);
    // With neither uploader nor duration the line holds just its stretch. It was never given to a
    // parent, so it has to be deleted here; adding it would leave an empty gap between title and
    // badge.
    if (!m_meta.isEmpty())
        texts->addLayout(meta);
    else
        delete meta;
    m_badge = new ZIVStatusBadge(badgeText(info), info.isPlaylist ? gold() : ink());
    texts->addWidget(m_badge, 0, Qt::AlignLeft);
    line->addLayout(texts, 1);
}

// A playlist whose count is unknown reads as "0 items", because a missing count falls back to 0.
QString VideoPreviewRow::badgeText(const FetchedVideoInfo& info)
{
    if (info.isPlaylist)
        return u"Playlist \u00B7 %1 items"_s.arg(info.playlistCount.value_or(0));
    return u"Single video"_s;
}

void VideoPreviewRow::paintEvent(QPaintEvent*) { paintRowBackground(this); }

// ------------------------------------------------------------------------------------------- queue rows

ReadoutLine::ReadoutLine(QWidget* parent) : QWidget(parent)
{
    // The height is fixed by the font and the texts are painted, not laid out as labels, so new
    // readouts need a repaint but no new layout.
    setFixedHeight(QFontMetrics(fonts::ui(11)).height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ReadoutLine::setTexts(const QStringList& texts)
{
    // Equal texts cost nothing, which matters because a progress step often leaves the rounded
    // readouts as they were.
    if (texts == m_texts)
        return;
    m_texts = texts;
    // Painted text is invisible to screen readers, so the joined readouts become the widget's
    // accessible name.
    setAccessibleName(texts.join(u' '));
    update();
}

void ReadoutLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont font = fonts::ui(11);
    painter.setFont(font);
    painter.setPen(slate());
    const QFontMetricsF metrics(font);
    qreal x = 0;
    for (const QString& text : m_texts) {
        // drawText takes the baseline, not the top, so the ascent puts the tops of the letters at
        // the widget's upper edge.
        painter.drawText(QPointF(x, metrics.ascent()), text);
        // Each text starts 10 after the end of the one before: widths of 30 and 50 put the second
        // at 40 and the third at 100.
        x += metrics.horizontalAdvance(text) + 10;
    }
}

DownloadItemRow::DownloadItemRow(const DownloadItem& item, DownloadQueueController& queue, JobService& jobs,
                                 QWidget* parent)
    : QWidget(parent), m_item(item), m_queue(&queue)
{
    auto* line = kit::row(12, this);
    line->setContentsMargins(12, 12, 12, 12);
    m_thumbnail = framedThumbnail(jobs, item.thumbnailURL, item.mode == DownloadMode::audio, {64, 40}, 8,
                                  queue.linkPolicy());
    line->addWidget(m_thumbnail, 0, Qt::AlignTop);
    m_column = kit::column(6);
    auto* titleLine = kit::row(8);
    m_title = kit::label(item.title, 13, QFont::DemiBold, ink(), kit::KitLabel::Lines::elide);
    titleLine->addWidget(m_title);
    m_format = new ZIVStatusBadge(formatLabel(item), slate());
    titleLine->addWidget(m_format);
    m_status = new ZIVStatusBadge(statusText(item.status), statusTint(item.status));
    titleLine->addWidget(m_status);
    titleLine->addStretch(1);
    m_column->addLayout(titleLine);
    line->addLayout(m_column, 1);
    line->addSpacing(8);
    m_buttonBox = new QWidget;
    kit::row(6, m_buttonBox);
    line->addWidget(m_buttonBox, 0, Qt::AlignTop);
    // Both need m_column and m_buttonBox in place, so they come last. The status part is added to
    // m_column after the title line and therefore sits below it.
    rebuildStatusPart();
    rebuildButtons();
}

QString DownloadItemRow::statusText(const DownloadStatus& status) { return status.label(); }

QColor DownloadItemRow::statusTint(const DownloadStatus& status)
{
    using K = DownloadStatus::Kind;
    switch (status.kind) {
    case K::completed:
        return ink();
    case K::cancelled:
        return muted();
    case K::failed:
        return danger();
    default:
        return slate();
    }
}

// Applies a newer state of the same download. The old item is kept for comparison so that the
// cheap, frequent case, a progress step, touches only the bar and the readouts. The id must not
// change, because the buttons captured it when they were built.
void DownloadItemRow::setItem(const DownloadItem& item)
{
    const DownloadItem old = std::exchange(m_item, item);
    if (old.title != item.title)
        m_title->setText(item.title);
    if (old.thumbnailURL != item.thumbnailURL || old.mode != item.mode)
        m_thumbnail->setSource(item.thumbnailURL, item.mode == DownloadMode::audio);
    m_format->set(formatLabel(item), slate());
    m_status->set(statusText(item.status), statusTint(item.status));
    if (old.status.kind != item.status.kind) {
        // A download that finishes or fails while the page is open is announced: its title and its outcome.
        using K = DownloadStatus::Kind;
        QString outcome;
        if (item.status.kind == K::completed)
            outcome = item.title + u": "_s + statusText(item.status);
        else if (item.status.kind == K::failed)
            outcome = item.title + u": "_s
                + (item.status.error ? item.status.error->userMessage() : statusText(item.status));
        kit::accessibility::announce(m_status, outcome);
    }
    // Status is compared as a whole here but only by kind for the buttons: a different error under
    // the same `failed` kind needs new text but the same buttons. Progress needs no check of its
    // own in this branch, since rebuildStatusPart fills it in while downloading.
    if (old.status != item.status || old.debugDetail != item.debugDetail) {
        rebuildStatusPart();
        if (old.status.kind != item.status.kind)
            rebuildButtons();
        ziv::relayoutFrom(this);
    } else if (old.progress != item.progress) {
        showProgress();
    }
}

// Builds what stands below the title: bar and readouts while downloading, the detail line of a
// cancelled item that has one, or the error text of a failed one. Other states get nothing, so the
// row shrinks to its title line.
void DownloadItemRow::rebuildStatusPart()
{
    // Deleting the part takes its children with it, so m_bar and m_readouts must be cleared too.
    // showProgress and statusPartTexts use them as the sign that a download is running.
    delete m_statusPart;
    m_statusPart = nullptr;
    m_bar = nullptr;
    m_readouts = nullptr;
    using K = DownloadStatus::Kind;
    auto* part = new QWidget;
    if (m_item.status.kind == K::downloading) {
        auto* stack = kit::column(4, part);
        m_bar = new ZIVProgressBar(std::nullopt);
        stack->addWidget(m_bar);
        m_readouts = new ReadoutLine;
        stack->addWidget(m_readouts);
        showProgress();
    } else if (m_item.status.kind == K::cancelled && m_item.debugDetail) {
        auto* stack = kit::column(0, part);
        stack->addWidget(kit::label(*m_item.debugDetail, 11, QFont::Normal, muted(), kit::KitLabel::Lines::elide));
    } else if (m_item.status.kind == K::failed && m_item.status.error) {
        auto* stack = kit::column(2, part);
        // This kind of error gets a heading above its message; the others show the message alone.
        if (m_item.status.error->kind() == DownloaderError::Kind::invalidOutput)
            stack->addWidget(kit::label(u"The video could not be processed"_s, 11, QFont::DemiBold, danger()));
        stack->addWidget(kit::label(m_item.status.error->userMessage(), 11, QFont::Normal, danger()));
    } else {
        delete part;
        return;
    }
    m_statusPart = part;
    m_column->addWidget(part);
    ziv::relayoutFrom(part);
}

// Fills the bar and readouts from m_item. It does nothing unless the status part was built for a
// running download.
void DownloadItemRow::showProgress()
{
    if (!m_bar)
        return;
    const DownloadProgressSnapshot& p = m_item.progress;
    // One optional fraction feeds both the bar and the percent text, so the two can't disagree. It
    // is passed on without a value when there is none.
    const std::optional<double> fraction = ziv::progressFraction(p.downloadedBytes, p.totalBytes);
    m_bar->setFraction(fraction);
    m_readouts->setTexts({ziv::formatPercent(fraction), ziv::formatTransferRate(p.speedBytesPerSecond),
                          u"ETA "_s + ziv::formatTimeLeft(p.etaSeconds)});
}

// The set of buttons depends on the status kind alone. Queued, fetching, downloading and
// processing items get Cancel; failed ones get Retry, Copy Error Report and Remove; cancelled ones
// get Remove; completed ones get none.
void DownloadItemRow::rebuildButtons()
{
    qDeleteAll(m_buttonBox->findChildren<ZIVOutlineIconButton*>(Qt::FindDirectChildrenOnly));
    using K = DownloadStatus::Kind;
    const K kind = m_item.status.kind;
    const QUuid id = m_item.id;
    QPointer<DownloadItemRow> self(this);
    auto add = [this](const QString& icon, std::optional<QString> asset, const QColor& tint, const QString& name,
                      std::function<void()> action) {
        m_buttonBox->layout()->addWidget(
            new ZIVOutlineIconButton(icon, std::move(asset), tint, name, std::move(action)));
    };
    // The row may be gone by the time a button's action returns (the entry left the queue): it reads the
    // controller, never the row, afterwards.
    if (kind == K::queued || kind == K::fetchingInfo || kind == K::downloading || kind == K::postProcessing) {
        add(u"xmark"_s, std::nullopt, danger(), u"Cancel Download"_s, [self, id] {
            if (self && self->m_queue)
                self->m_queue->queue().cancel(id);
        });
    }
    // These actions read m_item when clicked, not when built: setItem may have replaced it since,
    // as the buttons are rebuilt only when the kind changes.
    if (kind == K::failed) {
        add(u"arrow.clockwise"_s, std::nullopt, ink(), u"Retry Download"_s, [self] {
            if (self && self->m_queue)
                self->m_queue->queue().retry(self->m_item);
        });
        add(u"doc.on.doc"_s, std::nullopt, slate(), u"Copy Error Report"_s, [self] {
            if (self && self->m_queue)
                self->m_queue->copyErrorReport(self->m_item);
        });
    }
    if (kind == K::failed || kind == K::cancelled) {
        add(u"trash"_s, u"EmptyTrashIcon"_s, danger(), u"Remove from Queue"_s, [self] {
            // Removing the entry can make the card drop this row, so the queue is handed its own
            // copy and not a reference into the row.
            if (self && self->m_queue)
                self->m_queue->queue().remove(DownloadItem(self->m_item));
        });
    }
}

// The readouts are painted and hold no labels, so they are asked directly; the other status parts
// are read from their labels. The list is empty when there is no status part.
QStringList DownloadItemRow::statusPartTexts() const
{
    if (m_readouts)
        return m_readouts->texts();
    QStringList texts;
    if (m_statusPart) {
        for (const kit::KitLabel* label : m_statusPart->findChildren<kit::KitLabel*>())
            texts << label->text();
    }
    return texts;
}

QStringList DownloadItemRow::buttonIcons() const
{
    QStringList icons;
    for (const ZIVOutlineIconButton* b : m_buttonBox->findChildren<ZIVOutlineIconButton*>(Qt::FindDirectChildrenOnly))
        icons << b->icon();
    return icons;
}

// Returns null when the current status offers no button with that icon.
ZIVOutlineIconButton* DownloadItemRow::button(const QString& icon) const
{
    for (ZIVOutlineIconButton* b : m_buttonBox->findChildren<ZIVOutlineIconButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->icon() == icon)
            return b;
    }
    return nullptr;
}

void DownloadItemRow::paintEvent(QPaintEvent*) { paintRowBackground(this); }

// ------------------------------------------------------------------------------------------- queue card

DownloadQueueCard::DownloadQueueCard(DownloadQueueController& queue, JobService& jobs, QWidget* parent)
    : ContentCard(u"Queue"_s, u"list.bullet.rectangle"_s, std::nullopt, {}, ink(), whiteCard(), line(), parent),
      m_queue(queue), m_jobs(jobs)
{
    auto* list = new QWidget;
    m_list = kit::column(10, list);
    setContent(list);
    // Dismissing the question withdraws the pending removal, so the entry stays in the queue.
    m_prompt = new DownloadAlert(this, [this] { m_queue.queue().setPendingQueueRemoval(std::nullopt); });
    connect(&queue.queue(), &DownloadQueue::itemsChanged, this, &DownloadQueueCard::sync);
    connect(&queue.queue(), &DownloadQueue::pendingQueueRemovalChanged, this, &DownloadQueueCard::sync);
    // The signals report only later changes, so the first fill is done by hand. The list and the
    // alert must exist by then, because sync uses both.
    sync();
}

QList<DownloadItemRow*> DownloadQueueCard::rows() const { return rowsIn<DownloadItemRow>(m_list); }

void DownloadQueueCard::sync()
{
    QList<DownloadItem> visible;
    // Completed downloads are left out here, so a row goes as soon as its item completes.
    for (const DownloadItem& item : m_queue.queue().items()) {
        if (item.status.kind != DownloadStatus::Kind::completed)
            visible << item;
    }
    const QString subtitle = visible.isEmpty() ? u"Nothing queued right now."_s : QString();
    if (subtitleLabel()->text() != subtitle)
        setSubtitle(subtitle);
    // isHidden tells whether the body itself was hidden, regardless of its parents, so the
    // comparison also holds while the page is not on screen.
    if (body()->isHidden() != visible.isEmpty())
        body()->setVisible(!visible.isEmpty());

    QHash<QUuid, DownloadItemRow*> kept;
    bool added = false;
    bool moved = false;
    for (int i = 0; i < visible.size(); ++i) {
        const DownloadItem& item = visible[i];
        // Taking each row out of m_rows leaves behind exactly the rows whose items are gone. Ids
        // must be unique among the items, since the hash holds one row per id.
        DownloadItemRow* row = m_rows.take(item.id);
        if (row) {
            if (row->item() != item)
                row->setItem(item);
        } else {
            row = new DownloadItemRow(item, m_queue, m_jobs);
            added = true;
        }
        kept.insert(item.id, row);
        // A new row has index -1 and is inserted here too. Rows that are leaving still hold their
        // places: if A goes from A, B, C, then B moves from 1 to 0, C from 2 to 1, and A ends up
        // last, ready to be dropped.
        if (m_list->indexOf(row) != i) {
            m_list->removeWidget(row);
            m_list->insertWidget(i, row);
            moved = true;
        }
    }
    // Must be worked out before m_rows is replaced, since its leftovers are the removed rows.
    // Progress steps leave it false, so they don't lay out the page again.
    const bool structural = !m_rows.isEmpty() || added || moved;
    dropRows(m_list, m_rows);
    m_rows = kept;
    if (structural)
        ziv::relayoutFrom(m_list->parentWidget());
    DownloadQueue* q = &m_queue.queue();
    // The actions hold the queue, not the card. Both confirming answers remove the entry; the flag
    // says whether the partial file goes as well.
    m_prompt->sync(q->pendingQueueRemoval().has_value(), [q]() -> DownloadAlert::Content {
        return {u"Delete the partial file too?"_s,
                u"This download left an unfinished file on disk. Remove it as well, or just remove it from the "
                u"queue?"_s,
                {{u"Cancel"_s, QMessageBox::RejectRole, [q] { q->setPendingQueueRemoval(std::nullopt); }},
                 {u"Keep Partial File"_s, QMessageBox::AcceptRole, [q] { q->confirmPendingRemoval(false); }},
                 {u"Delete Partial File"_s, QMessageBox::DestructiveRole, [q] { q->confirmPendingRemoval(true); }}}};
    });
}

// ----------------------------------------------------------------------------------------- history rows

HistoryRow::HistoryRow(const DownloadHistoryRecord& record, DownloadHistoryStore& history, DownloadLinkPolicy policy,
                       JobService& jobs, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    auto* line = kit::row(12, this);
    line->setContentsMargins(12, 12, 12, 12);
    line->addWidget(framedThumbnail(jobs, record.thumbnailURL, record.mode == DownloadMode::audio, {64, 40}, 8, policy),
                    0, Qt::AlignVCenter);
    auto* texts = kit::column(4);
    texts->addWidget(kit::label(record.title, 13, QFont::DemiBold, ink(), kit::KitLabel::Lines::elide));
    auto* meta = kit::row(8);
    m_badge = new ZIVStatusBadge(record.outputType.toUpper(), slate());
    meta->addWidget(m_badge, 0, Qt::AlignVCenter);
    // The day is taken after conversion to local time: a download completed at 23:30 UTC shows the
    // next day's date in a zone two hours ahead.
    m_date = kit::label(QLocale::system().toString(record.completedAt.toLocalTime().date(), QLocale::ShortFormat), 11,
                        QFont::Normal, muted(), kit::KitLabel::Lines::single);
    meta->addWidget(m_date, 0, Qt::AlignVCenter);
    meta->addStretch(1);
    texts->addLayout(meta);
    line->addLayout(texts, 1);
    auto* buttons = kit::row(6);
    const QString path = record.fileURL.toLocalFile();
    m_reveal = new ZIVOutlineIconButton(u"folder"_s, std::nullopt, slate(), u"Show in Folder"_s,
                                        [path] { workspace::revealFile(path); });
    // The click needs nothing from the row: the record is captured by value and the store through
    // a guarded pointer. It only requests the deletion; the card's alert then asks what to do with
    // the file.
    QPointer<DownloadHistoryStore> store(&history);
    m_remove = new ZIVOutlineIconButton(u"trash"_s, u"EmptyTrashIcon"_s, danger(), u"Remove from History"_s,
                                        [store, record] {
                                            if (store)
                                                store->requestDeletion(record);
                                        });
    buttons->addWidget(m_reveal);
    buttons->addWidget(m_remove);
    line->addLayout(buttons);
}

QString HistoryRow::dateText() const { return m_date->text(); }

void HistoryRow::paintEvent(QPaintEvent*) { paintRowBackground(this); }

// ----------------------------------------------------------------------------------------- history card

QString DownloadHistoryCard::clearTitle(std::optional<ClearHistoryRange> range)
{
    if (!range)
        return u"Clear History"_s;
    switch (*range) {
    case ClearHistoryRange::lastDay:
        return u"Clear Last 1 Day"_s;
    case ClearHistoryRange::last30Days:
        return u"Clear Last 30 Days"_s;
    case ClearHistoryRange::last90Days:
        return u"Clear Last 90 Days"_s;
    case ClearHistoryRange::all:
        return u"Clear All History"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new range lacks its text.
    return {};
}

QString DownloadHistoryCard::clearMessage(std::optional<ClearHistoryRange> range)
{
    if (!range)
        return {};
    const QString tail = u" This only clears local history, not the downloaded files."_s;
    switch (*range) {
    case ClearHistoryRange::lastDay:
        return u"Remove history entries from the last 1 day?"_s + tail;
    case ClearHistoryRange::last30Days:
        return u"Remove history entries from the last 30 days?"_s + tail;
    case ClearHistoryRange::last90Days:
        return u"Remove history entries from the last 90 days?"_s + tail;
    case ClearHistoryRange::all:
        return u"Remove all download history?"_s + tail;
    }
    return {};
}

DownloadHistoryCard::DownloadHistoryCard(DownloadQueueController& queue, DownloadHistoryStore& history,
                                         JobService& jobs, QWidget* parent)
    : ContentCard(u"History"_s, u"clock.arrow.circlepath"_s, std::nullopt, {}, ink(), whiteCard(), line(), parent),
      m_history(history), m_policy(queue.linkPolicy()), m_jobs(jobs)
{
    auto* content = new QWidget;
    auto* stack = kit::column(12, content);
    m_menuRow = new QWidget;
    auto* menuLine = kit::row(0, m_menuRow);
    menuLine->addStretch(1);
    m_clearMenu = new QToolButton;
    m_clearMenu->setText(clearTitle(std::nullopt));
    m_clearMenu->setAccessibleName(clearTitle(std::nullopt));
    m_clearMenu->setAutoRaise(true);
    m_clearMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_clearMenu->setPopupMode(QToolButton::InstantPopup);
    m_clearMenu->setCursor(Qt::PointingHandCursor);
    m_clearMenu->setFont(fonts::ui(12, QFont::DemiBold));
    m_clearMenu->setIcon(QIcon(SymbolCatalog::pixmap(u"trash"_s, {28, 28}, slate(), 2.0)));
    m_clearMenu->setIconSize({14, 14});
    m_clearMenu->setStyleSheet(
        palette::styleSheet(u"QToolButton { color: @textSecondary; border: none; padding: 2px 4px; }"
                            u"QToolButton::menu-indicator { image: none; width: 0; }"_s));
    // setMenu doesn't take ownership, so the menu is made a child of the button and goes with it.
    auto* menu = new QMenu(m_clearMenu);
    for (ClearHistoryRange range : allClearHistoryRanges) {
        // Choosing a range clears nothing yet. It sets the pending range, and the alert opened by
        // sync asks first.
        menu->addAction(clearTitle(range), this, [this, range] { m_history.setPendingClearRange(range); });
    }
    m_clearMenu->setMenu(menu);
    menuLine->addWidget(m_clearMenu);
    stack->addWidget(m_menuRow);
    auto* list = new QWidget;
    m_list = kit::column(10, list);
    stack->addWidget(list);
    setContent(content);

    m_removal = new DownloadAlert(this, [this] { m_history.setPendingDeletion(std::nullopt); });
    m_clear = new DownloadAlert(this, [this] { m_history.setPendingClearRange(std::nullopt); });
    connect(&history, &DownloadHistoryStore::recordsChanged, this, &DownloadHistoryCard::sync);
    connect(&history, &DownloadHistoryStore::pendingDeletionChanged, this, &DownloadHistoryCard::sync);
    connect(&history, &DownloadHistoryStore::pendingClearRangeChanged, this, &DownloadHistoryCard::sync);
    // Comes last, because sync uses the list and both alerts without checking for null.
    sync();
}

QList<HistoryRow*> DownloadHistoryCard::rows() const { return rowsIn<HistoryRow>(m_list); }

void DownloadHistoryCard::sync()
{
    const QList<DownloadHistoryRecord>& records = m_history.records();
    setSubtitle(records.isEmpty() ? u"Completed downloads will show up here."_s : QString());
    body()->setVisible(!records.isEmpty());

    QHash<QUuid, HistoryRow*> kept;
    // Only the first shownRecords records get rows. When a new record comes in at the front of a
    // full list, the last one falls past the limit, stays behind in m_rows and is dropped below.
    const qsizetype shown = std::min<qsizetype>(records.size(), shownRecords);
    for (qsizetype i = 0; i < shown; ++i) {
        const DownloadHistoryRecord& record = records[i];
        HistoryRow* row = m_rows.take(record.id);
        // A changed record gets a new row in the same place. The old one is deleted later, not at
        // once, because its own button may have caused the change.
        if (row && row->record() != record) {
            m_list->removeWidget(row);
            row->hide();
            row->deleteLater();
            row = nullptr;
        }
        if (!row)
            row = new HistoryRow(record, m_history, m_policy, m_jobs);
        kept.insert(record.id, row);
        if (m_list->indexOf(row) != int(i)) {
            m_list->removeWidget(row);
            m_list->insertWidget(int(i), row);
        }
    }
    dropRows(m_list, m_rows);
    m_rows = kept;

    ziv::relayoutFrom(m_list->parentWidget());
    m_removal->sync(m_history.pendingDeletion().has_value(), [this]() -> DownloadAlert::Content {
        return {u"Remove from history"_s,
                u"Remove from history only, or also move the downloaded file to Trash?"_s,
                {{u"Cancel"_s, QMessageBox::RejectRole, [this] { m_history.setPendingDeletion(std::nullopt); }},
                 {u"Remove from History Only"_s, QMessageBox::AcceptRole,
                  [this] { m_history.confirmPendingDeletion(false); }},
                 {u"Also Move File to Trash"_s, QMessageBox::DestructiveRole,
                  [this] { m_history.confirmPendingDeletion(true); }}}};
    });
    // The range is read anew on each call, so choosing another one while the box is open updates
    // its title and message. Clear passes no range along, which leaves the store to act on the one
    // it has pending.
    m_clear->sync(m_history.pendingClearRange().has_value(), [this]() -> DownloadAlert::Content {
        const auto range = m_history.pendingClearRange();
        return {clearTitle(range),
                clearMessage(range),
                {{u"Cancel"_s, QMessageBox::RejectRole, [this] { m_history.setPendingClearRange(std::nullopt); }},
                 {u"Clear"_s, QMessageBox::DestructiveRole, [this] { m_history.confirmPendingClear(); }}}};
    });
}

} // namespace tolvane

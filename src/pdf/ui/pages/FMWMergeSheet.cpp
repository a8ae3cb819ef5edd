#include "pdf/ui/pages/FMWMergeSheet.h"

#include "kit/ActivitySpinner.h"
#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWOrderedFileDropZone.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/FMWPageViews.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/pages/FMWMergeSplitWidgets.h"
#include "platform/Fonts.h"
#include "platform/Formatters.h"
#include "platform/SymbolCatalog.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>

namespace tolvane {

namespace {

using fmwSheetWidgets::textLabel;
using kit::KitLabel;
namespace colors = kit::colors;

// A fixed-size square holding a symbol.
class SymbolView : public QWidget {
public:
    SymbolView(const QString& symbol, int side, const QColor& tint, QWidget* parent = nullptr)
        : QWidget(parent), m_symbol(symbol), m_tint(tint)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(rect(), SymbolCatalog::pixmap(m_symbol, size(), m_tint, devicePixelRatioF()));
    }

private:
    QString m_symbol;
    QColor m_tint;
};

QString pagesText(int n) { return QStringLiteral("%1 page%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")); }

} // namespace

// ---- card ------------------------------------------------------------------------------------------

FMWMergeDocumentCard::FMWMergeDocumentCard(MergeSheetModel& model, FMWThumbnailStore& store, const QUuid& id,
                                           QWidget* parent)
    : QWidget(parent), m_model(model), m_store(store), m_id(id)
{
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    kit::setSheetEntry(this); // the list, not its add button, takes the focus once files are chosen
    // One button for assistive technologies: its press selects it, like a click.
    kit::accessibility::makeButton(this,
                                   {.press = [this] { m_model.selectDocument(m_id); },
                                    .state =
                                        [this](QAccessible::State& state) {
                                            state.selectable = true;
                                            state.selected = m_selected;
                                        }});
    auto* body = kit::row(10, this);
    body->setContentsMargins(9, 9, 9, 9);

    m_thumbBox = new QWidget(this);
    m_thumbBox->setFixedSize(72, 92);
    auto* stack = new QStackedLayout(m_thumbBox);
    stack->setStackingMode(QStackedLayout::StackOne);
    m_spinner = new ActivitySpinner(colors::slate(), 16, m_thumbBox);
    auto* spinnerHolder = new QWidget(m_thumbBox);
    auto* centre = kit::row(0, spinnerHolder);
    centre->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_missing = new QWidget(m_thumbBox);
    auto* missing = kit::row(0, m_missing);
    missing->addWidget(new SymbolView(QStringLiteral("doc.questionmark"), 20, colors::gold()), 0, Qt::AlignCenter);
    stack->addWidget(spinnerHolder);
    stack->addWidget(m_missing);
    body->addWidget(m_thumbBox, 0, Qt::AlignVCenter);

    auto* text = kit::column(5);
    m_title = textLabel({}, 11, QFont::DemiBold, colors::ink());
    m_status = textLabel({}, 10, QFont::Normal, colors::slate());
    m_size = textLabel({}, 9, QFont::Normal, colors::muted(), KitLabel::Lines::single);
    auto* actions = kit::row(10);
    actions->addWidget(new SymbolView(QStringLiteral("line.3.horizontal"), 12, colors::muted()));
    m_remove = new kit::IconButton(QStringLiteral("trash"), 12, colors::danger(),
                                   [this] { m_model.removeDocument(m_id); });
    actions->addWidget(m_remove);
    actions->addStretch(1);
    text->addWidget(m_title);
    text->addWidget(m_status);
    text->addWidget(m_size);
    text->addLayout(actions);
    text->addStretch(1);
    body->addLayout(text, 1);
}

void FMWMergeDocumentCard::display(const FMWMergeDocumentItem& item, int position, bool isSelected,
                                   bool showsInsertionBefore)
{
    const QString name = item.fileName();
    const bool selectionChanged = m_selected != isSelected;
    m_selected = isSelected;
    m_insertion = showsInsertionBefore;
    layout()->setContentsMargins(9, showsInsertionBefore ? 9 + 8 : 9, 9, 9);
    m_title->setText(QStringLiteral("%1. %2").arg(position).arg(name));
    if (item.document) {
        m_status->setText(pagesText(item.pageCount));
        m_status->setColor(colors::slate());
    } else if (!item.isLoading) {
        m_status->setText(item.error ? item.error->message() : QStringLiteral("Preview unavailable"));
        m_status->setColor(colors::gold());
    } else {
        m_status->setText(QStringLiteral("Loading preview…"));
        m_status->setColor(colors::slate());
    }
    m_size->setVisible(item.fileSizeBytes.has_value());
    if (item.fileSizeBytes)
        m_size->setText(format::byteCount(*item.fileSizeBytes));

    auto* stack = static_cast<QStackedLayout*>(m_thumbBox->layout());
    if (item.document) {
        if (!m_thumbnail) {
            m_thumbnail = new FMWAsyncThumbnail(m_store, FMWThumbnailSource{item.url, {}}, 0, QSizeF(180, 230),
                                                FMWThumbnailDisplayBox::cropBox, m_thumbBox);
            stack->addWidget(m_thumbnail);
        }
        stack->setCurrentWidget(m_thumbnail);
    } else {
        stack->setCurrentIndex(item.isLoading ? 0 : 1);
    }
    m_remove->setAccessibleName(QStringLiteral("Remove %1").arg(name));
    setAccessibleName(QStringLiteral("Merge position %1, %2").arg(position).arg(name));
    setAccessibleDescription(isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    if (selectionChanged) {
        QAccessible::State changed;
        changed.selected = true;
        kit::accessibility::notifyStateChanged(this, changed);
    }
    update();
}

QRectF FMWMergeDocumentCard::bodyRect() const { return QRectF(rect()).adjusted(1, m_insertion ? 8 + 1 : 1, -1, -1); }

void FMWMergeDocumentCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_insertion) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::ink());
        painter.drawPath(kit::capsule(QRectF(5, 0, width() - 10, 3)));
    }
    const QPainterPath shape = kit::continuousRect(bodyRect(), 11);
    painter.fillPath(shape, m_selected ? kit::withOpacity(colors::ink(), 0.1) : colors::idle());
    kit::strokeShape(painter, shape, m_selected ? colors::ink() : colors::line(), m_selected ? 2 : 1);
    // The thumbnail's frame.
    const QRectF frame = QRectF(m_thumbBox->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5);
    kit::strokeShape(painter, kit::continuousRect(frame, 8), colors::line(), 1);
    if (hasFocus())
        kit::paintFocusRing(painter, bodyRect(), 11, colors::ink());
}

void FMWMergeDocumentCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && bodyRect().contains(event->position()))
        m_pressAt = event->position().toPoint();
}

void FMWMergeDocumentCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressAt.reset();
    auto* data = new QMimeData;
    data->setText(m_model.beginDrag(m_id));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab().scaledToWidth(std::max(1, width() / 2), Qt::SmoothTransformation));
    drag->exec(Qt::MoveAction);
}

void FMWMergeDocumentCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressAt && event->button() == Qt::LeftButton) {
        m_pressAt.reset();
        m_model.selectDocument(m_id);
    }
}

void FMWMergeDocumentCard::keyPressEvent(QKeyEvent* event)
{
    // Space selects the card; Return goes on to the sheet, whose primary button merges.
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Space) {
        m_model.selectDocument(m_id);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FMWMergeDocumentCard::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    m_model.dropEntered(FMWMergeInsertionTarget::before(m_id));
}

void FMWMergeDocumentCard::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void FMWMergeDocumentCard::dragLeaveEvent(QDragLeaveEvent*)
{
    m_model.dropExited(FMWMergeInsertionTarget::before(m_id));
}

void FMWMergeDocumentCard::dropEvent(QDropEvent* event)
{
    const QUuid id = m_id; // the drop may move this card
    event->setAccepted(m_model.performDrop(FMWMergeInsertionTarget::before(id)));
}

// ---- end target ------------------------------------------------------------------------------------

FMWMergeEndDropTarget::FMWMergeEndDropTarget(MergeSheetModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setAcceptDrops(true);
    setFixedHeight(18);
    setAccessibleName(QStringLiteral("Move to end of merge order"));
}

void FMWMergeEndDropTarget::setActive(bool active)
{
    if (m_active != active) {
        m_active = active;
        update();
    }
}

void FMWMergeEndDropTarget::paintEvent(QPaintEvent*)
{
    if (!m_active)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::ink());
    painter.drawPath(kit::capsule(QRectF(0, (height() - 3) / 2.0, width(), 3)));
}

void FMWMergeEndDropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    m_model.dropEntered(FMWMergeInsertionTarget::end());
}

void FMWMergeEndDropTarget::dragLeaveEvent(QDragLeaveEvent*) { m_model.dropExited(FMWMergeInsertionTarget::end()); }

void FMWMergeEndDropTarget::dropEvent(QDropEvent* event)
{
    event->setAccepted(m_model.performDrop(FMWMergeInsertionTarget::end()));
}

// ---- sheet -----------------------------------------------------------------------------------------

FMWMergeSheet::FMWMergeSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& thumbnails,
                             std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_dismiss(std::move(dismiss))
{
    m_store = new FMWThumbnailStore(thumbnails, this);
    m_model = new MergeSheetModel(history, jobs, m_store, {}, this);

    m_pages = new QStackedWidget;
    m_pages->addWidget(buildSetup());
    m_pages->addWidget(buildEditor());

    m_container = fmwSheetWidgets::frame(
        VaraVadidEdodTool::merge, m_model, [this] { m_model->startOver(); }, m_dismiss, m_pages, buildFooter());
    auto* layout = kit::column(0, this);
    layout->addWidget(m_container);

    auto* earlier = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this, [this] { moveSelected(-1); });
    auto* later = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), this, [this] { moveSelected(1); });
    earlier->setContext(Qt::WidgetWithChildrenShortcut);
    later->setContext(Qt::WidgetWithChildrenShortcut);

    connect(m_model, &MergeSheetModel::changed, this, &FMWMergeSheet::refresh);
    refresh();
}

FMWMergeSheet::~FMWMergeSheet() { m_model->stopAllWork(); }

QWidget* FMWMergeSheet::buildSetup()
{
    auto* zone = new FMWOrderedFileDropZone(
        QStringLiteral("Add PDFs to merge"),
        QStringLiteral("Drop two or more PDFs. Their visual order will be the final page order."),
        QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("Browse PDFs…"), {},
        [this] { m_model->browseForDocuments(); }, [this](const QList<QUrl>& urls) { m_model->addDocuments(urls); });
    return new FMWEditorSetupSurface(zone);
}

QWidget* FMWMergeSheet::buildEditor()
{
    auto* editor = new QWidget;
    auto* row = kit::row(0, editor);
    row->addWidget(buildCardsColumn(), 35);

    row->addWidget(new DividerLine(Qt::Vertical));
    row->addWidget(buildPreviewColumn(), 60);
    row->addWidget(new DividerLine(Qt::Vertical));
    row->addWidget(buildInspector(), 30);
    return editor;
}

QWidget* FMWMergeSheet::buildCardsColumn()
{
    auto* column = new QWidget;
    column->setMinimumWidth(320);
    column->setMaximumWidth(390);
    column->setAutoFillBackground(true);
    QPalette palette = column->palette();
    palette.setColor(QPalette::Window, colors::whiteCard());
    column->setPalette(palette);
    auto* layout = kit::column(10, column);
    layout->setContentsMargins(0, 12, 0, 0);

    auto* header = kit::row(8);
    header->setContentsMargins(12, 0, 12, 0);
    auto* titles = kit::column(2);
    titles->addWidget(fmwSheetWidgets::trackedTitle(QStringLiteral("MERGE ORDER")));
    titles->addWidget(textLabel(QStringLiteral("Drag cards to change the final document order."), 10, QFont::Normal,
                                colors::slate()));
    header->addLayout(titles, 1);
    auto* add = new kit::Button({}, QStringLiteral("plus"), kit::Button::Style::editorBordered,
                                [this] { m_model->browseForDocuments(); });
    add->setAccessibleName(QStringLiteral("Add more PDFs"));
    m_addButton = add;
    header->addWidget(add, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* stack = kit::column(8, list);
    stack->setContentsMargins(10, 0, 10, 12);
    m_cardList = kit::column(8);
    stack->addLayout(m_cardList);
    m_endTarget = new FMWMergeEndDropTarget(*m_model);
    stack->addWidget(m_endTarget);
    auto* more = new FMWOrderedFileDropZone(
        QStringLiteral("Add more PDFs"), QStringLiteral("Drop additional documents here."),
        QStringLiteral("plus.rectangle.on.folder"), QStringLiteral("Browse…"), {},
        [this] { m_model->browseForDocuments(); }, [this](const QList<QUrl>& urls) { m_model->addDocuments(urls); });
    // 126 high, or what the zone needs to show its symbol, texts and button without overlapping.
    more->setFixedHeight(std::max(126, more->sizeHint().height()));
    stack->addWidget(more);
    stack->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    return column;
}

QWidget* FMWMergeSheet::buildPreviewColumn()
{
    m_previewStates = new QStackedWidget;
    m_previewStates->setMinimumWidth(320);

    auto* page = new QWidget;
    auto* layout = kit::column(10, page);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* header = kit::row(8);
    auto* titles = kit::column(2);
    titles->addWidget(
        textLabel(QStringLiteral("Document preview"), 12, QFont::DemiBold, colors::ink(), KitLabel::Lines::single));
    m_previewName = textLabel({}, 10, QFont::Normal, colors::slate(), KitLabel::Lines::elide);
    m_previewName->setElideMode(Qt::ElideMiddle);
    titles->addWidget(m_previewName);
    header->addLayout(titles, 1);
    m_zoom = new FMWZoomToolbar(1.0, 0.5, 3.0);
    connect(m_zoom, &FMWZoomToolbar::zoomChanged, this, [this](double zoom) { m_model->setPreviewZoom(zoom); });
    header->addWidget(m_zoom);
    layout->addLayout(header);
    m_preview = new FMWLargePagePreview(*m_store);
    layout->addWidget(m_preview, 1);
    auto* nav = kit::row(8);
    m_previous = new kit::Button(
        QStringLiteral("Previous"), QStringLiteral("chevron.left"), kit::Button::Style::editorBordered,
        [this] { m_model->setPreviewPageIndex(std::max(m_model->clampedPreviewPage() - 1, 0)); });
    m_next = new kit::Button(QStringLiteral("Next"), QStringLiteral("chevron.right"),
                             kit::Button::Style::editorBordered, [this] {
                                 const auto* item = m_model->selectedItem();
                                 const int last = item ? item->pageCount - 1 : 0;
                                 m_model->setPreviewPageIndex(std::min(m_model->clampedPreviewPage() + 1, last));
                             });
    nav->addWidget(m_previous);
    nav->addWidget(m_next);
    nav->addStretch(1);
    m_pageChip = new FMWEditorStatusChip({}, QStringLiteral("doc"));
    nav->addWidget(m_pageChip);
    layout->addLayout(nav);
    m_previewStates->addWidget(page);

    auto* loading = new QWidget;
    auto* loadingLayout = kit::column(8, loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ActivitySpinner(colors::slate(), 20), 0, Qt::AlignHCenter);
    m_loadingLabel = textLabel({}, 11, QFont::Normal, colors::slate(), KitLabel::Lines::single);
    loadingLayout->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_previewStates->addWidget(loading);

    auto* failed = new QWidget;
    auto* failedLayout = kit::column(0, failed);
    failedLayout->setContentsMargins(24, 24, 24, 24);
    failedLayout->addStretch(1);
    m_previewError = new FMWValidationMessage({}, true);
    failedLayout->addWidget(m_previewError);
    failedLayout->addStretch(1);
    m_previewStates->addWidget(failed);
    return m_previewStates;
}

QWidget* FMWMergeSheet::buildInspector()
{
    auto* content = new QWidget;
    auto* stack = kit::column(18, content);

    auto* finalMerge = new QWidget;
    auto* finalLayout = kit::column(8, finalMerge);
    m_totalChip = new FMWEditorStatusChip({}, QStringLiteral("doc.on.doc"));
    finalLayout->addWidget(m_totalChip, 0, Qt::AlignLeft);
    finalLayout->addWidget(textLabel(QStringLiteral("The document cards are merged from top to bottom. Pages remain in "
                                                    "their original order inside each document."),
                                     11, QFont::Normal, colors::slate()));
    stack->addWidget(new FMWInspectorSection(QStringLiteral("Final merge"), true, finalMerge));

    auto* selected = new QWidget;
    auto* selectedLayout = kit::column(6, selected);
    m_selectedName = textLabel({}, 11, QFont::DemiBold, colors::ink());
    m_selectedPages = textLabel({}, 10, QFont::Normal, colors::slate(), KitLabel::Lines::single);
    m_selectedSize = textLabel({}, 10, QFont::Normal, colors::slate(), KitLabel::Lines::single);
    selectedLayout->addWidget(m_selectedName);
    selectedLayout->addWidget(m_selectedPages);
    selectedLayout->addWidget(m_selectedSize);
    auto* moves = kit::row(7);
    m_moveEarlier = new kit::Button(QStringLiteral("Move Earlier"), std::nullopt, kit::Button::Style::editorBordered,
                                    [this] { moveSelected(-1); });
    m_moveLater = new kit::Button(QStringLiteral("Move Later"), std::nullopt, kit::Button::Style::editorBordered,
                                  [this] { moveSelected(1); });
    m_moveEarlier->setToolTip(QStringLiteral("Alt+Up"));
    m_moveLater->setToolTip(QStringLiteral("Alt+Down"));
    moves->addWidget(m_moveEarlier);
    moves->addWidget(m_moveLater);
    moves->addStretch(1);
    selectedLayout->addLayout(moves);
    auto* remove = new kit::Button(QStringLiteral("Remove PDF"), QStringLiteral("trash"),
                                   kit::Button::Style::editorDestructive, [this] {
                                       if (const auto* item = m_model->selectedItem())
                                           m_model->removeDocument(item->id);
                                   });
    selectedLayout->addWidget(remove, 0, Qt::AlignLeft);
    m_selectedSection = new FMWInspectorSection(QStringLiteral("Selected document"), true, selected);
    stack->addWidget(m_selectedSection);

    m_intake = new FMWValidationMessage({}, false);
    stack->addWidget(m_intake);
    m_readiness = new FMWValidationMessage({}, false);
    stack->addWidget(m_readiness);
    m_folderRow = new FMWOutputFolderRow(m_model->outputFolder(),
                                         [this](const QString& folder) { m_model->setOutputFolder(folder); });
    stack->addWidget(new FMWInspectorSection(QStringLiteral("Save merged PDF"), true, m_folderRow));
    stack->addStretch(1);

    auto* inspector = new FMWInspectorScrollView(content);
    inspector->setMinimumWidth(270);
    inspector->setMaximumWidth(340);
    return inspector;
}

QWidget* FMWMergeSheet::buildFooter()
{
    m_documentChip = new FMWEditorStatusChip({}, QStringLiteral("square.stack.3d.up"));
    m_mergeButton = new FMWEditorPrimaryButton(QStringLiteral("Merge PDFs"), QStringLiteral("wand.and.stars"), true,
                                               [this] { m_model->startMerge(); });
    return editorFooter(m_documentChip, m_mergeButton);
}

bool FMWMergeSheet::showsEditor() const { return m_pages->currentIndex() == 1; }

QList<FMWMergeDocumentCard*> FMWMergeSheet::cards() const
{
    QList<FMWMergeDocumentCard*> list;
    for (const FMWMergeDocumentItem& item : m_model->documents()) {
        if (auto* card = m_cards.value(item.id))
            list.append(card);
    }
    return list;
}

int FMWMergeSheet::previewState() const { return m_previewStates->currentIndex(); }

void FMWMergeSheet::moveSelected(int offset)
{
    if (const auto* item = m_model->selectedItem())
        m_model->moveDocument(item->id, offset);
}

void FMWMergeSheet::refresh()
{
    m_pages->setCurrentIndex(m_model->documents().isEmpty() ? 0 : 1);
    m_documentChip->setText(m_model->documentCountText());
    m_mergeButton->setEnabled(m_model->canMerge());
    refreshCards();
    refreshPreview();
    refreshInspector();
}

void FMWMergeSheet::refreshCards()
{
    const auto& documents = m_model->documents();
    QSet<QUuid> present;
    for (int i = 0; i < documents.size(); ++i) {
        const FMWMergeDocumentItem& item = documents[i];
        present.insert(item.id);
        FMWMergeDocumentCard* card = m_cards.value(item.id);
        if (!card) {
            card = new FMWMergeDocumentCard(*m_model, *m_store, item.id);
            m_cards.insert(item.id, card);
        }
        if (m_cardList->indexOf(card) != i) {
            m_cardList->removeWidget(card);
            m_cardList->insertWidget(i, card);
        }
        const auto target = m_model->insertionTarget();
        card->display(item, i + 1, m_model->selectedID() == item.id,
                      target && *target == FMWMergeInsertionTarget::before(item.id));
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!present.contains(it.key())) {
            m_cardList->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater(); // the remove button that asked may still be on the stack
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const auto target = m_model->insertionTarget();
    m_endTarget->setActive(target && *target == FMWMergeInsertionTarget::end());
    // The cards in the Tab chain as they stand: after the add button, each before its remove button, all
    // before the rest of the sheet (they are made after it).
    QWidget* previous = m_addButton;
    for (FMWMergeDocumentCard* card : cards()) {
        QWidget::setTabOrder(previous, card);
        QWidget::setTabOrder(card, card->removeButton());
        previous = card->removeButton();
    }
}

void FMWMergeSheet::refreshPreview()
{
    const FMWMergeDocumentItem* item = m_model->selectedItem();
    if (!item)
        return;
    m_previewName->setText(item->fileName());
    if (item->document && item->pageCount > 0) {
        m_previewStates->setCurrentIndex(0);
        if (m_previewedID != item->id) {
            m_previewedID = item->id;
            m_preview->setDocument(FMWThumbnailSource{item->url, {}}, item->pageGeometries);
        }
        const int page = m_model->clampedPreviewPage();
        m_preview->setPageIndex(page);
        m_preview->setZoom(m_model->previewZoom());
        m_zoom->setZoom(m_model->previewZoom());
        m_previous->setEnabled(page > 0);
        m_next->setEnabled(page < item->pageCount - 1);
        m_pageChip->setText(QStringLiteral("Page %1 of %2").arg(page + 1).arg(item->pageCount));
    } else if (item->isLoading) {
        m_previewStates->setCurrentIndex(1);
        m_loadingLabel->setText(QStringLiteral("Loading %1…").arg(item->fileName()));
    } else {
        m_previewStates->setCurrentIndex(2);
        m_previewError->setMessage(
            item->error ? item->error->message() : QStringLiteral("This PDF could not be previewed."), true);
    }
}

void FMWMergeSheet::refreshInspector()
{
    m_totalChip->setText(m_model->totalPagesText());
    const FMWMergeDocumentItem* item = m_model->selectedItem();
    m_selectedSection->setVisible(item != nullptr);
    if (item) {
        const int index = m_model->indexOf(item->id);
        m_selectedName->setText(item->fileName());
        m_selectedPages->setVisible(item->document.has_value());
        m_selectedPages->setText(pagesText(item->pageCount));
        m_selectedSize->setVisible(item->fileSizeBytes.has_value());
        if (item->fileSizeBytes)
            m_selectedSize->setText(format::byteCount(*item->fileSizeBytes));
        m_moveEarlier->setEnabled(index > 0);
        m_moveLater->setEnabled(index < m_model->documents().size() - 1);
    }
    m_intake->setVisible(m_model->validationMessage().has_value());
    if (const auto message = m_model->validationMessage())
        m_intake->setMessage(*message, false);
    const auto readiness = m_model->readiness();
    m_readiness->setVisible(readiness.has_value());
    if (readiness)
        m_readiness->setMessage(readiness->text, readiness->isError);
    if (m_folderRow->folderPath() != m_model->outputFolder())
        m_folderRow->setFolderPath(m_model->outputFolder());
}

} // namespace tolvane

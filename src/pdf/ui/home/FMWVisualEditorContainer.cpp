/*
 * Lays out the frame once and then switches between two areas that share the same place. The
 * content area keeps the sheet's editor alive while it is hidden, so its state survives a run; the
 * outcome area gets a newly built view for each phase other than configuring. setPhase() does the
 * switching, while setContent() and setFooter() exchange the sheet's own widgets at any time. The
 * frame owns what it is given and deletes it on replacement.
 */
#include "pdf/ui/home/FMWVisualEditorContainer.h"

#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "kit/WindowPalette.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWKit.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <variant>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace colors = kit::colors;

namespace {
// A plain widget painted in the page colour.
class PageColoured : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colors::pageBackground()); }
};

// `view` as wide as offered up to `maxWidth`, centred across the row.
QHBoxLayout* boundedRow(QWidget* view, int maxWidth)
{
    // The stretches of 1, 100 and 1 let the view take nearly all the width until its maximum stops
    // it. In a row 1044 wide, a view limited to 520 gets 520 and the other 524 are split into 262
    // on each side.
    view->setMaximumWidth(maxWidth);
    auto* line = kit::row(0);
    line->addStretch(1);
    line->addWidget(view, 100);
    line->addStretch(1);
    return line;
}

// `view` at most `maxWidth` wide, centred in the space it is given, 28 in from every edge.
QWidget* centred(QWidget* view, int maxWidth)
{
    // Has no parent yet; setPhase() puts it into the outcome area's layout, which gives it one.
    // The view belongs to the holder and is deleted with it.
    auto* holder = new QWidget;
    auto* stack = kit::column(0, holder);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->addStretch(1);
    stack->addLayout(boundedRow(view, maxWidth));
    stack->addStretch(1);
    return holder;
}
} // namespace

FMWVisualEditorContainer::FMWVisualEditorContainer(VaraVadidEdodTool tool, Actions actions, QWidget* content,
                                                   QWidget* footer, QWidget* parent)
    : PreferredExtentWidget(minimumExtent, idealExtent, parent), m_tool(tool), m_actions(std::move(actions))
{
    // Qt hands a widget's palette down to its children, so this one call also covers the editor
    // and the cards added later.
    setPalette(lightWindowPalette());
    // paintEvent() fills the whole frame itself.
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Shared by the header's close button and the footer's Cancel. The check is needed because
    // calling an empty std::function throws.
    const auto cancel = [this] {
        if (m_actions.onCancel)
            m_actions.onCancel();
    };

    auto* stack = kit::column(0, this);
    m_header = new PageColoured;
    m_header->setFixedHeight(headerHeight);
    auto* header = kit::row(12, m_header);
    header->setContentsMargins(20, 0, 20, 0);
    header->addWidget(
        new TolvaneIconTile(varaVadidEdodTool::systemImage(tool), std::nullopt, colors::ink(), 38, 11, 18), 0,
        Qt::AlignVCenter);
    auto* texts = kit::column(2);
    texts->addStretch(1);
    texts->addWidget(
        kit::label(varaVadidEdodTool::title(tool), 16, QFont::DemiBold, colors::ink(), kit::KitLabel::Lines::elide));
    texts->addWidget(
        kit::label(varaVadidEdodTool::subtitle(tool), 11, QFont::Normal, colors::slate(), kit::KitLabel::Lines::elide));
    texts->addStretch(1);
    header->addLayout(texts, 1);
    header->addWidget(
        kit::label(QString::fromUtf8(note), 10, QFont::Medium, colors::muted(), kit::KitLabel::Lines::single), 0,
        Qt::AlignVCenter);
    m_close = new kit::IconButton(u"xmark.circle.fill"_s, 19, colors::muted(), cancel);
    m_close->setAccessibleName(u"Close "_s + varaVadidEdodTool::title(tool));
    kit::setSheetRole(m_close, kit::SheetRole::close);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    stack->addWidget(m_header);
    stack->addWidget(new DividerLine);

    m_contentArea = new QWidget;
    // Called for its effect on the area: setContent() reaches this layout through layout(). The
    // same holds for the outcome area and the footer slot below.
    kit::column(0, m_contentArea);
    // Both areas have stretch 1, but a box layout leaves out hidden widgets, so the one setPhase()
    // shows gets all the height between header and footer.
    stack->addWidget(m_contentArea, 1);
    m_outcomeArea = new QWidget;
    kit::column(0, m_outcomeArea);
    stack->addWidget(m_outcomeArea, 1);

    m_footerBar = new QWidget;
    auto* footerStack = kit::column(0, m_footerBar);
    footerStack->addWidget(new DividerLine);
    auto* bar = new PageColoured;
    auto* footerRow = kit::row(10, bar);
    footerRow->setContentsMargins(20, 14, 20, 14);
    m_cancel = new FMWSecondaryButton(u"Cancel"_s, u"xmark"_s, cancel);
    kit::setSheetRole(m_cancel, kit::SheetRole::cancel);
    footerRow->addWidget(m_cancel, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    // A fixed place in the row, so that setFooter() can exchange the controls without knowing
    // their position among the other items.
    m_footerSlot = new QWidget;
    kit::row(0, m_footerSlot);
    footerRow->addWidget(m_footerSlot, 0, Qt::AlignVCenter);
    footerStack->addWidget(bar);
    stack->addWidget(m_footerBar);

    setContent(content);
    setFooter(footer);
    // Comes last: it sets the visibility of the areas for the first time and takes m_phaseView
    // from the content set above.
    setPhase(VaraVadidEdodPhase::configuring());
}

// A tool not listed, also one added to the enum later, gets false through the default, so a tool
// enters this frame only by a case here.
bool FMWVisualEditorContainer::holds(VaraVadidEdodTool tool)
{
    switch (tool) {
    case VaraVadidEdodTool::convertToPDF:
    case VaraVadidEdodTool::merge:
    case VaraVadidEdodTool::split:
    case VaraVadidEdodTool::imagesToPDF:
    case VaraVadidEdodTool::extractPages:
    case VaraVadidEdodTool::reorderPages:
    case VaraVadidEdodTool::rotatePages:
    case VaraVadidEdodTool::watermark:
    case VaraVadidEdodTool::cropPages:
        return true;
    default:
        return false;
    }
}

void FMWVisualEditorContainer::setContent(QWidget* content)
{
    // Without this, passing the current content again would delete it and then go on using it.
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (content) {
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_contentArea->layout()->addWidget(content);
        // Must follow addWidget(), which gives the widget its parent; shown without one it would
        // open as a window of its own. While the content area is hidden, this only lets it appear
        // together with the area.
        content->show();
    }
    // In the other phases m_phaseView points at the outcome's view and must stay there.
    if (std::holds_alternative<VaraVadidEdodPhase::Configuring>(m_phase.value))
        m_phaseView = content;
}

void FMWVisualEditorContainer::setFooter(QWidget* footer)
{
    if (m_footer == footer)
        return;
    delete m_footer;
    m_footer = footer;
    if (footer) {
        m_footerSlot->layout()->addWidget(footer);
        footer->show();
        // Done for each new footer, since the old buttons took their marks with them.
        markPrimaryButtons(footer);
    }
}

// An equal phase is not skipped: each call deletes the outcome and builds it again, so a running
// phase with new progress gets a new progress view.
void FMWVisualEditorContainer::setPhase(const VaraVadidEdodPhase& phase)
{
    m_phase = phase;
    // Deleting the holder takes its view along and removes it from the layout. The QPointer then
    // reads null, so the configuring branch has nothing more to clear.
    delete m_outcome;
    const bool configuring = std::holds_alternative<VaraVadidEdodPhase::Configuring>(phase.value);
    m_contentArea->setVisible(configuring);
    m_outcomeArea->setVisible(!configuring);
    m_footerBar->setVisible(configuring);
    if (configuring) {
        m_phaseView = m_content;
        return;
    }
    // `view` is the card or progress view that phaseView() returns; `holder` is the widget around
    // it, with margins or scrolling, that goes into the layout.
    QWidget* view = nullptr;
    QWidget* holder = nullptr;
    if (const auto* running = std::get_if<VaraVadidEdodPhase::Running>(&phase.value)) {
        view = new FMWProgressView(running->progress, running->message);
        holder = centred(view, 520);
    } else if (const auto* success = std::get_if<VaraVadidEdodSuccess>(&phase.value)) {
        view = new FMWSuccessCard(*success, m_actions.onSuccessReveal, m_actions.onRunAgain);
        auto* inner = new QWidget;
        auto* stack = kit::column(0, inner);
        stack->setContentsMargins(28, 28, 28, 28);
        stack->addLayout(boundedRow(view, 680));
        // A stretch only below keeps the card at the top, where scrolling starts, instead of
        // centring it like the other two.
        stack->addStretch(1);
        holder = editorScrollArea(inner);
    } else if (const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&phase.value)) {
        view = new FMWErrorCard(failure->error, m_actions.onCopyReport, m_actions.onTryAgain);
        holder = centred(view, 620);
    }
    m_outcome = holder;
    m_phaseView = view;
    if (holder) {
        m_outcomeArea->layout()->addWidget(holder);
        holder->show();
    }
}

// isHidden() tells what setPhase() last asked for; isVisible() would also be false while the frame
// itself is not on screen.
bool FMWVisualEditorContainer::showsFooter() const { return !m_footerBar->isHidden(); }

void FMWVisualEditorContainer::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), colors::pageBackground()); }

} // namespace tolvane

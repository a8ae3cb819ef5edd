/*
 * Lays out a tool sheet of fixed width, with a header, a scrolling middle and a footer bar, and
 * switches the middle between the form and the outcome of a run. The constructor builds the parts
 * once and ends in setPhase(), which handles each later change. The form is only hidden during
 * other phases, so its widgets keep their input, while progress, success and error views are built
 * anew on each call. User actions leave through the callbacks in m_actions.
 */
#include "pdf/ui/home/FMWSheetContainer.h"

#include "kit/Cards.h"
#include "kit/KitPaint.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <variant>

namespace tolvane {

FMWSheetContainer::FMWSheetContainer(VaraVadidEdodTool tool, Actions actions, QWidget* content, QWidget* footer,
                                     const std::optional<QString>& subtitleOverride, QWidget* parent)
    : QWidget(parent), m_tool(tool), m_actions(std::move(actions)), m_content(content), m_hasFooter(footer != nullptr)
{
    setFixedWidth(width);
    setMinimumHeight(minimumHeight);
    setMaximumHeight(height);
    resize(width, height); // a window of its own too opens at its designed size
    auto* stack = kit::column(0, this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_header = new FMWSheetHeader(
        tool,
        [this] {
            // Looked up at the time of the click; an empty callback leaves the button without
            // effect instead of throwing.
            if (m_actions.onClose)
                m_actions.onClose();
        },
        subtitleOverride);
    stack->addWidget(m_header);
    stack->addWidget(new DividerLine);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // At its full height the form fits; on a low screen the bar shows that the rest is below.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_phaseArea = new QWidget;
    m_phaseArea->setAutoFillBackground(false);
    auto* area = kit::column(0, m_phaseArea);
    area->setContentsMargins(20, 20, 20, 20);
    area->addStretch(1);
    m_scroll->setWidget(m_phaseArea);
    stack->addWidget(m_scroll, 1);

    // Built even without a footer, so that setPhase() and showsFooter() need no null check;
    // m_hasFooter then keeps it hidden.
    m_footerBar = new QWidget;
    auto* footerStack = kit::column(0, m_footerBar);
    footerStack->setContentsMargins(0, 0, 0, 0);
    footerStack->addWidget(new DividerLine);
    auto* footerRow = kit::row(8);
    footerRow->setContentsMargins(16, 16, 16, 16);
    footerRow->addStretch(1);
    if (footer) {
        footerRow->addWidget(footer);
        markPrimaryButtons(footer);
    }
    footerStack->addLayout(footerRow);
    stack->addWidget(m_footerBar);

    // Content that asks to grow (a page grid) takes the room the form leaves; other content keeps its height.
    if (m_content)
        area->insertWidget(0, m_content, contentGrows() ? 1 : 0);
    // Has to come last, since it uses the phase area's layout, the content and the footer bar.
    setPhase(VaraVadidEdodPhase::configuring());
}

void FMWSheetContainer::setPhase(const VaraVadidEdodPhase& phase)
{
    m_phase = phase;
    auto* area = static_cast<QVBoxLayout*>(m_phaseArea->layout());
    // Deleting the old view also removes it from the layout, so views do not pile up at index 0
    // and the stretch stays the last item. A progress update takes this path too and gets a new
    // view.
    delete m_outcome;
    const bool configuring = std::holds_alternative<VaraVadidEdodPhase::Configuring>(phase.value);
    if (m_content)
        m_content->setVisible(configuring);
    m_footerBar->setVisible(configuring && m_hasFooter);
    // The room below the form: the content's when it grows, else left empty below it.
    area->setStretch(area->count() - 1, configuring && contentGrows() ? 0 : 1);
    if (configuring) {
        // Null when the sheet was created without content.
        m_phaseView = m_content;
        return;
    }
    QWidget* outcome = nullptr;
    if (const auto* running = std::get_if<VaraVadidEdodPhase::Running>(&phase.value)) {
        outcome = new FMWProgressView(running->progress, running->message);
    } else if (const auto* success = std::get_if<VaraVadidEdodSuccess>(&phase.value)) {
        outcome = new FMWSuccessCard(*success, m_actions.onSuccessReveal, m_actions.onRunAgain);
    } else if (const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&phase.value)) {
        outcome = new FMWErrorCard(failure->error, m_actions.onCopyReport, m_actions.onTryAgain);
    }
    m_outcome = outcome;
    m_phaseView = outcome;
    // Goes in above the hidden content, which takes no room in the layout, and leaves the stretch
    // at the end.
    area->insertWidget(0, outcome);
}

// True for the Expanding and MinimumExpanding policies, which carry this flag. The constructor
// fixes the content's stretch factor from it, so the content needs its size policy before it is
// passed in.
bool FMWSheetContainer::contentGrows() const
{
    return m_content && (m_content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag);
}

// Asks isHidden() because isVisible() would be false for as long as the sheet itself is not on
// screen.
bool FMWSheetContainer::showsFooter() const { return !m_footerBar->isHidden(); }

void FMWSheetContainer::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::appBackground()); }

} // namespace tolvane

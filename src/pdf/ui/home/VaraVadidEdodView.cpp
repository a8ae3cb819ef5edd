#include "pdf/ui/home/VaraVadidEdodView.h"

#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/PageScroll.h"
#include "kit/SheetKeys.h"
#include "kit/WindowFit.h"
#include "kit/WindowPalette.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/home/VaraVadidEdodHistoryCard.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
QColor ink() { return palette::navy(); }

// Whether a sheet follows its window's size: it asks to grow, or it sits in the visual editor frame.
bool growsWithWindow(const QWidget* sheet)
{
    return (sheet->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
        || qobject_cast<const FMWVisualEditorContainer*>(sheet) || sheet->findChild<FMWVisualEditorContainer*>();
}

// One tool's card: its tile and an arrow, the title and the subtitle, which wraps as far as it needs.
ClickableCard* toolCard(VaraVadidEdodTool tool, std::function<void()> action)
{
    auto* card = new ClickableCard(Qt::white, palette::border(), std::move(action));
    card->setAccessibleName(varaVadidEdodTool::title(tool));
    card->setAccessibleDescription(varaVadidEdodTool::subtitle(tool));
    auto* content = new QWidget;
    auto* stack = kit::column(0, content);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* top = kit::row(8);
    top->setContentsMargins(0, 0, 0, 14);
    const bool remove = tool == VaraVadidEdodTool::removePages;
    top->addWidget(new TolvaneIconTile(varaVadidEdodTool::systemImage(tool),
                                       remove ? std::optional<QString>(u"RemovePagesIcon"_s) : std::nullopt, ink(), 42,
                                       12, remove ? 38 : 20),
                   0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(kit::symbol(u"arrow.up.right"_s, 12, palette::textTertiary()), 0, Qt::AlignVCenter);
    stack->addLayout(top);
    auto* title = kit::label(varaVadidEdodTool::title(tool), 15, QFont::DemiBold, ink());
    title->setContentsMargins(0, 0, 0, 4);
    stack->addWidget(title);
    auto* subtitle = kit::label(varaVadidEdodTool::subtitle(tool), 12, QFont::Normal, palette::textSecondary());
    subtitle->setLineSpacing(2);
    stack->addWidget(subtitle);
    card->setContent(content);
    for (QWidget* child : content->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}
} // namespace

FMWToolGrid::FMWToolGrid(QWidget* parent) : AdaptiveCardGrid(metrics(), parent) {}

const AdaptiveCardGrid::Metrics& FMWToolGrid::metrics()
{
    // The cards of a row share its height, so their tops and bottoms line up when one subtitle wraps.
    static const Metrics grid{.gap = 16, .minColumn = 250, .maxColumn = 340, .minRowHeight = 148, .cardsFillRow = true};
    return grid;
}

VaraVadidEdodSheetDialog::VaraVadidEdodSheetDialog(VaraVadidEdodTool tool, const VaraVadidEdodSheetServices& services,
                                                   QWidget* parent)
    : QDialog(parent), m_tool(tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(varaVadidEdodTool::title(tool));
    setPalette(lightWindowPalette());
    auto* layout = kit::column(0, this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<VaraVadidEdodSheetDialog> self(this);
    m_sheet = varaVadidEdodToolRouter::buildSheet(tool, services, [self] {
        if (self)
            self->reject();
    });
    layout->addWidget(m_sheet);
    const QSize minimum = m_sheet->minimumSize().expandedTo(m_sheet->minimumSizeHint());
    const QSize preferred = m_sheet->sizeHint().expandedTo(minimum);
    if (growsWithWindow(m_sheet)) {
        // A frame that grows (the visual editors, the signature editor) follows the window, which is never
        // smaller than what the frame holds needs: the layout keeps the window's minimum up to date. The
        // window manager may maximise it.
        setWindowFlag(Qt::WindowMaximizeButtonHint);
        layout->activate();
    } else {
        // A fixed frame keeps its width and is at most as high as designed; lower only for a low screen.
        setFixedWidth(preferred.width());
        setMinimumHeight(minimum.height());
        setMaximumHeight(std::max(minimum.height(), std::min(preferred.height(), m_sheet->maximumHeight())));
    }
    // Its designed size when the screen has room for it, otherwise the room there is.
    kit::fitToWorkArea(this, preferred);
    kit::installSheetKeys(this);
    kit::installSheetFocus(this);
}

namespace varaVadidEdodToolRouter {
namespace {
QHash<VaraVadidEdodTool, SheetFactory>& factories()
{
    static QHash<VaraVadidEdodTool, SheetFactory> registered;
    return registered;
}
} // namespace

void registerSheet(VaraVadidEdodTool tool, SheetFactory factory)
{
    if (!factory)
        factories().remove(tool);
    else
        factories().insert(tool, std::move(factory));
}

bool hasSheet(VaraVadidEdodTool tool) { return factories().contains(tool); }

QWidget* buildSheet(VaraVadidEdodTool tool, const VaraVadidEdodSheetServices& services, std::function<void()> dismiss)
{
    if (const auto found = factories().constFind(tool); found != factories().constEnd())
        return (*found)(services, std::move(dismiss));
    if (FMWVisualEditorContainer::holds(tool)) {
        FMWVisualEditorContainer::Actions actions;
        actions.onCancel = std::move(dismiss);
        return new FMWVisualEditorContainer(tool, std::move(actions), nullptr, nullptr);
    }
    FMWSheetContainer::Actions actions;
    actions.onClose = std::move(dismiss);
    return new FMWSheetContainer(tool, std::move(actions), nullptr, nullptr);
}
} // namespace varaVadidEdodToolRouter

VaraVadidEdodView::VaraVadidEdodView(const VaraVadidEdodSheetServices& services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(u"VaraVadidEdodView"_s);
    QVBoxLayout* page = installScrollingPage(this);
    page->addWidget(
        new PageHeader(u"RID Adazi"_s, u"Simple tools to fix, merge, compress, and convert everyday files."_s));
    m_grid = new FMWToolGrid;
    for (VaraVadidEdodTool tool : varaVadidEdodTool::allCases())
        m_grid->addCard(toolCard(tool, [this, tool] { openTool(tool); }));
    page->addWidget(m_grid);
    m_historyCard = new VaraVadidEdodHistoryCard(services.history);
    page->addWidget(m_historyCard);
    page->addStretch(1);
}

VaraVadidEdodView::~VaraVadidEdodView()
{
    // Leaving the page closes its sheet the way its close button does.
    if (m_dialog)
        m_dialog->reject();
}

ClickableCard* VaraVadidEdodView::cardOf(VaraVadidEdodTool tool) const
{
    const int index = int(varaVadidEdodTool::allCases().indexOf(tool));
    return index < 0 ? nullptr : qobject_cast<ClickableCard*>(m_grid->cards().value(index));
}

void VaraVadidEdodView::openTool(VaraVadidEdodTool tool)
{
    if (m_dialog)
        return; // one sheet at a time
    m_activeTool = tool;
    m_dialog = new VaraVadidEdodSheetDialog(tool, m_services, window());
    connect(m_dialog, &QDialog::finished, this, [this] { m_activeTool.reset(); });
    m_dialog->open();
}

} // namespace tolvane

/*
 * Builds the editor in which the pages of a PDF are put into a new order, and hands it to the
 * FMWVisualToolSheet base through build(). Buttons and grid act on one ReorderPagesSheetModel;
 * signals of its page order state then run refresh(), which sets enabled states, the badge and the
 * texts. Buttons are kept in m_buttons by title, so the title given to addButton() is also the key
 * that refresh() looks up.
 */
#include "pdf/ui/pages/FMWReorderPagesSheet.h"

#include "kit/Cards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWPageViews.h"
#include "pdf/ui/pages/FMWReorderVisualGrid.h"
#include "pdf/ui/pages/ReorderPagesSheetModel.h"

#include <QBoxLayout>
#include <QKeySequence>

using namespace Qt::StringLiterals;

namespace tolvane {

// The base class takes ownership of the model, so the body gets it back through model().
FMWReorderPagesSheet::FMWReorderPagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                           FMWThumbnailRenderer& renderer, std::function<void()> dismiss,
                                           QWidget* parent)
    : FMWVisualToolSheet(std::make_unique<ReorderPagesSheetModel>(history, jobs, renderer), parent)
{
    ReorderPagesSheetModel& m = model();
    auto* editor = new QWidget;
    auto* split = kit::row(0, editor);
    split->setContentsMargins(0, 0, 0, 0);

    auto* left = new QWidget;
    left->setMinimumWidth(620);
    auto* leftStack = kit::column(12, left);
    leftStack->setContentsMargins(18, 18, 18, 18);
    auto* toolbar = kit::row(8);
    addButton(toolbar, u"Select All"_s, std::nullopt, [this] { model().selectAll(); });
    addButton(toolbar, u"Clear"_s, std::nullopt, [this] { model().clearSelection(); });
    auto* divider = new DividerLine;
    divider->setFixedSize(1, 18);
    toolbar->addWidget(divider);
    addButton(
        toolbar, u"Undo"_s, u"arrow.uturn.backward"_s, [this] { model().undo(); }, QKeySequence::Undo);
    // Fixed to Ctrl+Shift+Z, while Undo follows the platform's standard key; QKeySequence::Redo
    // would give Ctrl+Y on Windows.
    addButton(
        toolbar, u"Redo"_s, u"arrow.uturn.forward"_s, [this] { model().redo(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    addButton(toolbar, u"Reset Order"_s, std::nullopt, [this] { model().resetOrder(); });
    toolbar->addStretch(1);
    m_badge = new FMWSelectionBadge(0);
    toolbar->addWidget(m_badge);
    leftStack->addLayout(toolbar);
    m_grid = new FMWReorderVisualGrid(m);
    leftStack->addWidget(m_grid, 1);
    // The left side has the only stretch factor in the split, so added width goes to the grid and
    // not to the inspector.
    split->addWidget(left, 1);

    auto* line = new DividerLine(Qt::Vertical);
    split->addWidget(line);

    auto* right = new QWidget;
    right->setMinimumWidth(300);
    right->setMaximumWidth(380);
    auto* rightStack = kit::column(14, right);
    rightStack->setContentsMargins(18, 18, 18, 18);

    auto* orderContent = new QWidget;
    auto* orderStack = kit::column(10, orderContent);
    orderStack->setContentsMargins(0, 0, 0, 0);
    m_outputPages = kit::label(QString(), 12, QFont::DemiBold, kit::colors::ink());
    orderStack->addWidget(m_outputPages);
    m_hint = kit::label(QString(), 11, QFont::Normal, kit::colors::ink());
    orderStack->addWidget(m_hint);
    orderStack->addWidget(kit::label(u"Each card shows its original page number followed by its current output "
                                     "position."_s,
                                     10, QFont::Normal, kit::colors::slate()));
    rightStack->addWidget(new FMWInspectorSection(u"New page order"_s, true, orderContent));

    auto* keysContent = new QWidget;
    auto* keysStack = kit::column(9, keysContent);
    keysStack->setContentsMargins(0, 0, 0, 0);
    // -1 stands for one place towards the front, 1 for one towards the back. Alt with an arrow
    // does not collide with the grid's own arrow keys, because its keyPressEvent() handles no
    // press that has Alt or Ctrl.
    addButton(
        keysStack, u"Move Selected Earlier"_s, std::nullopt, [this] { model().moveSelection(-1); },
        QKeySequence(Qt::ALT | Qt::Key_Up));
    addButton(
        keysStack, u"Move Selected Later"_s, std::nullopt, [this] { model().moveSelection(1); },
        QKeySequence(Qt::ALT | Qt::Key_Down));
    keysStack->addWidget(
        kit::label(u"Use Alt-Up or Alt-Down when the grid is focused."_s, 10, QFont::Normal, kit::colors::slate()));
    rightStack->addWidget(new FMWInspectorSection(u"Keyboard and menu alternative"_s, true, keysContent));

    QWidget* sourceContent = makeSourceContent();
    rightStack->addWidget(new FMWInspectorSection(u"Source and destination"_s, false, sourceContent));
    rightStack->addStretch(1);
    split->addWidget(new FMWInspectorScrollView(right));

    m_export = new FMWEditorPrimaryButton(u"Export New Order"_s, u"wand.and.stars"_s, true,
                                          [this] { model().startRun(); });
    build(VaraVadidEdodTool::reorderPages, u"Choose a PDF, then drag its page previews into a new order."_s,
          u"arrow.up.arrow.down.square.fill"_s, editor, m_export, std::move(dismiss));

    // One action can change order, selection and undo state together and so run refresh() several
    // times; it has to stay cheap and free of side effects on the model.
    FMWPageOrderState& order = m.pageOrder();
    for (auto change : {&FMWPageOrderState::orderChanged, &FMWPageOrderState::selectedChanged,
                        &FMWPageOrderState::canUndoChanged, &FMWPageOrderState::canRedoChanged})
        connect(&order, change, this, [this] { refresh(); });
    refresh();
}

// The cast is unchecked at run time. It holds because the constructor passes a
// ReorderPagesSheetModel to the base.
ReorderPagesSheetModel& FMWReorderPagesSheet::model() const
{
    return static_cast<ReorderPagesSheetModel&>(baseModel());
}

// Titles have to be unique: inserting a title a second time replaces the earlier pointer, and the
// first button could no longer be found or enabled by refresh().
kit::Button* FMWReorderPagesSheet::addButton(QBoxLayout* layout, const QString& title,
                                             const std::optional<QString>& icon, std::function<void()> action,
                                             const QKeySequence& shortcut)
{
    auto* button = new kit::Button(title, icon, kit::Button::Style::editorBordered, std::move(action));
    // A shortcut acts while its button is shown and enabled.
    if (!shortcut.isEmpty())
        button->setShortcut(shortcut);
    layout->addWidget(button, 0, Qt::AlignLeft);
    m_buttons.insert(title, button);
    return button;
}

// Null for an unknown title, as QHash::value() returns a default value for a missing key.
// refresh() does the same lookup without a check, so a button renamed in the constructor must be
// renamed there too.
kit::Button* FMWReorderPagesSheet::button(const QString& title) const { return m_buttons.value(title); }

void FMWReorderPagesSheet::refresh()
{
    FMWVisualToolSheet::refresh();
    // m_export is the last of the widgets used here to be made, so while it is null others may be
    // missing and only the base part is refreshed. A widget added to this method has to be created
    // before m_export.
    if (!m_export)
        return;
    const ReorderPagesSheetModel& m = model();
    m_buttons.value(u"Undo"_s)->setEnabled(m.pageOrder().canUndo());
    m_buttons.value(u"Redo"_s)->setEnabled(m.pageOrder().canRedo());
    m_buttons.value(u"Reset Order"_s)->setEnabled(!m.isOriginalOrder());
    m_buttons.value(u"Move Selected Earlier"_s)->setEnabled(m.canMoveSelectionEarlier());
    m_buttons.value(u"Move Selected Later"_s)->setEnabled(m.canMoveSelectionLater());
    m_badge->setCount(int(m.pageOrder().selected().size()));
    m_outputPages->setText(m.outputPagesText());
    m_hint->setText(m.selectionHint());
    m_export->setEnabled(m.canRun());
}

// The null check covers calls before the constructor has made the grid. While the editor is not
// showing, the answer is false whatever state the thumbnails are in.
bool FMWReorderPagesSheet::isWaitingForPictures() const
{
    return m_grid && showsEditor() && m_grid->isWaitingForThumbnails();
}

} // namespace tolvane

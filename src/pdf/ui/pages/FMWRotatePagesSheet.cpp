/*
 * Builds the sheet that turns the selected pages of a PDF and exports the result. Button clicks go
 * straight to the sheet's model, and its rotationsChanged signal leads back to refresh(), which
 * pulls texts, enabled states and visibility from the model, so the controls here keep no rotation
 * state of their own. The constructor makes the panel contents first, then the editor and the
 * export button, and hands both to build() before the first refresh().
 */
#include "pdf/ui/pages/FMWRotatePagesSheet.h"

#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/pages/RotatePagesSheetModel.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace tolvane {

FMWRotatePagesSheet::FMWRotatePagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                         FMWThumbnailRenderer& renderer, std::function<void()> dismiss, QWidget* parent)
    : FMWSelectionEditorSheet(std::make_unique<RotatePagesSheetModel>(history, jobs, renderer), parent)
{
    auto* rotateContent = new QWidget;
    auto* stack = kit::column(10, rotateContent);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* buttons = kit::row(8);
    struct Turn {
        int degrees;
        QString title;
        QString icon;
    };
    for (const Turn& turn : {Turn{-90, u"Left 90°"_s, u"rotate.left"_s}, Turn{90, u"Right 90°"_s, u"rotate.right"_s},
                             Turn{180, u"180°"_s, u"arrow.2.circlepath"_s}}) {
        // The click handler copies the degrees, because turn refers to an element of a temporary
        // list that is gone once the loop ends.
        auto* button = new kit::Button(turn.title, turn.icon, kit::Button::Style::editorProminent,
                                       [this, degrees = turn.degrees] { model().rotateSelection(degrees); });
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
        m_turns.insert(turn.degrees, button);
    }
    stack->addLayout(buttons);
    auto* chipRow = kit::row(8);
    m_chip = new FMWEditorStatusChip(QString(), u"rotate.right"_s);
    chipRow->addWidget(m_chip);
    chipRow->addStretch(1);
    m_reset = new kit::Button(u"Reset Rotations"_s, std::nullopt, kit::Button::Style::editorBordered,
                              [this] { model().resetRotations(); });
    chipRow->addWidget(m_reset);
    stack->addLayout(chipRow);
    m_hint = kit::label(QString(), 10, QFont::Normal, kit::colors::slate());
    stack->addWidget(m_hint);
    m_note = new FMWValidationMessage(u"Select at least one page before applying a rotation."_s, true);
    stack->addWidget(m_note);

    QWidget* sourceContent = makeSourceContent();

    QWidget* editor = makeEditor(u"Orientation preview"_s, 380, 480,
                                 {new FMWEditorPanel(u"Rotate selected pages"_s, rotateContent),
                                  new FMWEditorPanel(u"Source and destination"_s, sourceContent)});
    m_export = new FMWEditorPrimaryButton(u"Export Rotated PDF"_s, u"wand.and.stars"_s, true,
                                          [this] { model().startRun(); });
    build(VaraVadidEdodTool::rotatePages, u"Choose a PDF, then preview and rotate its pages."_s, u"rotate.right.fill"_s,
          editor, m_export, std::move(dismiss));
    // The base sheets connect refresh() to editor, selection, focus and zoom changes, but not to
    // rotationsChanged.
    connect(&model(), &RotatePagesSheetModel::rotationsChanged, this, [this] { refresh(); });
    refresh();
}

// The cast holds because the constructor always hands the base a RotatePagesSheetModel.
RotatePagesSheetModel& FMWRotatePagesSheet::model() const { return static_cast<RotatePagesSheetModel&>(baseModel()); }

// Null for anything but -90, 90 and 180, the degrees the constructor used as keys.
kit::Button* FMWRotatePagesSheet::turnButton(int turn) const { return m_turns.value(turn); }

// Copies the model's turns, keyed by page, into the hash that the base refresh() passes to the
// grid and the preview; the preview takes 0 for a page without an entry.
QHash<int, int> FMWRotatePagesSheet::rotations() const
{
    QHash<int, int> turns;
    for (auto it = model().rotations().begin(); it != model().rotations().end(); ++it)
        turns.insert(it.key(), it.value());
    return turns;
}

void FMWRotatePagesSheet::refresh()
{
    FMWSelectionEditorSheet::refresh();
    if (!m_chip)
        return;
    const bool canRotate = model().canRotate();
    for (kit::Button* button : std::as_const(m_turns))
        button->setEnabled(canRotate);
    m_chip->setText(model().chipText());
    m_reset->setEnabled(!model().rotations().isEmpty());
    // Hint and note exclude each other: on an error the hint is emptied and hidden and the note
    // with its fixed text appears, otherwise the hint shows the model's text.
    m_hint->setText(model().hintIsError() ? QString() : model().hintText());
    m_hint->setVisible(!model().hintIsError());
    m_note->setVisible(model().hintIsError());
    m_export->setEnabled(model().canRun());
}

} // namespace tolvane

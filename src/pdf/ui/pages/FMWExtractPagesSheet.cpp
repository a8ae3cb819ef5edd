#include "pdf/ui/pages/FMWExtractPagesSheet.h"

#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/pages/ExtractPagesSheetModel.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace tolvane {

FMWExtractPagesSheet::FMWExtractPagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                           FMWThumbnailRenderer& renderer, std::function<void()> dismiss,
                                           QWidget* parent)
    : FMWSelectionEditorSheet(std::make_unique<ExtractPagesSheetModel>(history, jobs, renderer), parent)
{
    auto* exportContent = new QWidget;
    auto* stack = kit::column(10, exportContent);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* chipRow = kit::row(8);
    m_chip = new FMWEditorStatusChip(QString(), u"checkmark.circle"_s);
    chipRow->addWidget(m_chip);
    chipRow->addStretch(1);
    chipRow->addWidget(new kit::Button(u"Change PDF"_s, std::nullopt, kit::Button::Style::editorBordered,
                                       [this] { model().changePDF(); }));
    stack->addLayout(chipRow);
    m_hint = kit::label(QString(), 10, QFont::Normal, kit::colors::slate());
    stack->addWidget(m_hint);
    stack->addWidget(fileRow());
    stack->addWidget(folderRow());
    QWidget* editor = makeEditor(u"Page preview"_s, 360, 470, {new FMWEditorPanel(u"Export"_s, exportContent)});

    m_export = new FMWEditorPrimaryButton(u"Extract Selected Pages"_s, u"wand.and.stars"_s, true,
                                          [this] { model().startRun(); });
    build(VaraVadidEdodTool::extractPages, u"Choose a PDF, then select its pages visually."_s, u"doc.on.doc.fill"_s,
          editor, m_export, std::move(dismiss));
    refresh();
}

ExtractPagesSheetModel& FMWExtractPagesSheet::model() const
{
    return static_cast<ExtractPagesSheetModel&>(baseModel());
}

void FMWExtractPagesSheet::refresh()
{
    FMWSelectionEditorSheet::refresh();
    if (!m_chip)
        return;
    m_chip->setText(model().chipText());
    m_hint->setText(model().hintText());
    m_hint->setColor(model().hintIsWarning() ? kit::colors::gold() : kit::colors::slate());
    m_export->setEnabled(model().canRun());
}

} // namespace tolvane

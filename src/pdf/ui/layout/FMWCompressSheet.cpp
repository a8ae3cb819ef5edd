/*
 * Builds the sheet for compressing a PDF and ties its controls to the model. Controls write only
 * to the model; its signals come back through refresh, setPhase and setFolderPath, so the widgets
 * hold no choice of their own. The level rows and the start button follow the model's document,
 * level and canRun() at each refresh.
 */
#include "pdf/ui/layout/FMWCompressSheet.h"

#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/layout/FMWLayoutFields.h"

#include <QVBoxLayout>

namespace tolvane {

FMWCompressSheet::FMWCompressSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, std::function<void()> dismiss,
                                   QWidget* parent)
    : QWidget(parent), m_model(history, jobs)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_picker = new FMWSinglePDFPickerSection(m_model.loader(), tr("Add a PDF"), tr("Choose a compression level."),
                                             QStringLiteral("arrow.down.right.and.arrow.up.left"));
    column->addWidget(m_picker);
    m_levels = new QWidget;
    auto* levels = new QVBoxLayout(m_levels);
    levels->setContentsMargins(0, 0, 0, 0);
    levels->setSpacing(8);
    // Rows are added in the order of allCases(), and refresh() pairs the two lists by index, so a
    // row inserted elsewhere would show the wrong level as selected. Each callback captures its
    // own level by value, since the loop variable is gone when it fires.
    for (CompressionLevel level : compressionLevel::allCases()) {
        auto* row = new FMWChoiceRow(CompressSheetModel::levelTitle(level), CompressSheetModel::levelSubtitle(level),
                                     level == m_model.level(), [this, level] { m_model.setLevel(level); });
        levels->addWidget(row);
        m_levelRows << row;
    }
    column->addWidget(m_levels);
    m_folderRow = new FMWOutputFolderRow(m_model.outputFolder(),
                                         [this](const QString& folder) { m_model.setOutputFolder(folder); });
    column->addWidget(m_folderRow);
    column->addStretch(1);

    m_compress = new FMWPrimaryButton(tr("Compress"), QStringLiteral("wand.and.stars"), true,
                                      [this] { m_model.startRun(); });

    auto actions = sheetFrameActions<FMWSheetContainer::Actions>(m_model);
    // Set after the shared actions are filled in, and before they are moved into the container.
    actions.onClose = std::move(dismiss);
    m_container = new FMWSheetContainer(VaraVadidEdodTool::compress, std::move(actions), content, m_compress);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    connect(&m_model, &LayoutSheetModel::stateChanged, this, &FMWCompressSheet::refresh);
    connect(&m_model, &LayoutSheetModel::phaseChanged, this, [this] { m_container->setPhase(m_model.phase()); });
    connect(&m_model, &LayoutSheetModel::outputFolderChanged, this,
            [this] { m_folderRow->setFolderPath(m_model.outputFolder()); });
    // The connections report only later changes, so the first state has to be applied by hand:
    // level rows hidden until a PDF is open, button enabled as canRun() says.
    refresh();
}

void FMWCompressSheet::refresh()
{
    const QList<CompressionLevel>& levels = compressionLevel::allCases();
    for (int i = 0; i < m_levelRows.size(); ++i)
        m_levelRows[i]->setSelected(levels[i] == m_model.level());
    m_levels->setVisible(m_model.loader().hasDocument());
    m_compress->setEnabled(m_model.canRun());
}

} // namespace tolvane

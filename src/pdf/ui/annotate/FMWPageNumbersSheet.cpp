/*
 * Builds the page numbers form around a model it owns and keeps the two in step. A user's action
 * goes through a callback to a setter of the model; the model answers with stateChanged, and
 * refresh() copies the model's state back into the widgets. Phase changes travel separately, from
 * phaseChanged to the container. The round trip ends because the setters emit nothing for a value
 * already held.
 */
#include "pdf/ui/annotate/FMWPageNumbersSheet.h"

#include "kit/KitLabel.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QSpinBox>

namespace tolvane {

FMWPageNumbersSheet::FMWPageNumbersSheet(std::function<void()> dismiss, VaraVadidEdodHistoryStore& history,
                                         JobService& jobs, const QString& outputFolder, QWidget* parent)
    : QWidget(parent), m_model(history, jobs, outputFolder)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_picker = new FMWSinglePDFPickerSection(m_model.loader(), QStringLiteral("Add a PDF"),
                                             QStringLiteral("Choose where page numbers should go."),
                                             QStringLiteral("number"));
    column->addWidget(m_picker);

    m_options = new QWidget;
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(8);
    // Rows are added in the order of allCases(), and refresh() pairs row i with case i of that
    // same list; another order here would mark the wrong row as selected.
    for (VaraVadidEdodCorner corner : varaVadidEdodCorner::allCases()) {
        auto* row = new FMWChoiceRow(FMWPageNumbersSheetModel::cornerLabel(corner), std::nullopt,
                                     corner == m_model.position(), [this, corner] { m_model.setPosition(corner); });
        m_cornerRows.append(row);
        options->addWidget(row);
    }
    auto* stepperRow = new QHBoxLayout;
    stepperRow->setSpacing(10);
    const QColor navy = palette::navy();
    m_startLabel = new kit::KitLabel(FMWPageNumbersSheetModel::startLabel(m_model.startAt()),
                                     fonts::ui(12, QFont::Medium), navy, kit::KitLabel::Lines::single);
    m_stepper = new QSpinBox;
    m_stepper->setRange(FMWPageNumbersSheetModel::firstStart, FMWPageNumbersSheetModel::lastStart);
    // Range and value are set before valueChanged is connected, so filling the box does not write
    // to the model.
    m_stepper->setValue(m_model.startAt());
    m_stepper->setFont(fonts::ui(12, QFont::Medium));
    m_stepper->setAccessibleName(QStringLiteral("Start at page"));
    connect(m_stepper, &QSpinBox::valueChanged, this, [this](int value) { m_model.setStartAt(value); });
    stepperRow->addWidget(m_startLabel);
    stepperRow->addWidget(m_stepper);
    stepperRow->addStretch(1);
    options->addSpacing(6);
    options->addLayout(stepperRow);
    column->addWidget(m_options);

    m_folderRow = new FMWOutputFolderRow(m_model.outputFolder(),
                                         [this](const QString& folder) { m_model.setOutputFolder(folder); });
    column->addWidget(m_folderRow);
    column->addStretch(1);

    m_add = new FMWPrimaryButton(QStringLiteral("Add Numbers"), QStringLiteral("wand.and.stars"), true,
                                 [this] { m_model.addPageNumbers(); });

    auto actions = sheetFrameActions<FMWSheetContainer::Actions>(m_model);
    // Closing runs the owner's callback. It has to be in place before the container is made, which
    // takes the actions in its constructor.
    actions.onClose = std::move(dismiss);
    m_container = new FMWSheetContainer(VaraVadidEdodTool::pageNumbers, actions, content, m_add);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    setFixedWidth(FMWSheetContainer::width);
    setMinimumHeight(FMWSheetContainer::minimumHeight);
    setMaximumHeight(FMWSheetContainer::height);

    connect(&m_model, &FMWPageNumbersSheetModel::stateChanged, this, &FMWPageNumbersSheet::refresh);
    connect(&m_model, &FMWPageNumbersSheetModel::phaseChanged, this,
            [this] { m_container->setPhase(m_model.phase()); });
    // No signal has arrived yet, so this first pass brings the widgets to the model's initial
    // state, with the options hidden until a document is open.
    refresh();
}

void FMWPageNumbersSheet::refresh()
{
    m_options->setVisible(m_model.canRun());
    const QList<VaraVadidEdodCorner>& corners = varaVadidEdodCorner::allCases();
    for (int i = 0; i < m_cornerRows.size(); ++i)
        m_cornerRows[i]->setSelected(corners[i] == m_model.position());
    m_startLabel->setText(FMWPageNumbersSheetModel::startLabel(m_model.startAt()));
    // After a step from 1 to 2 the model already holds 2 when this runs, so the box is left alone;
    // it is written just when the two differ.
    if (m_stepper->value() != m_model.startAt())
        m_stepper->setValue(m_model.startAt());
    m_folderRow->setFolderPath(m_model.outputFolder());
    m_add->setEnabled(m_model.canRun());
}

} // namespace tolvane

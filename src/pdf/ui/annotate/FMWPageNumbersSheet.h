#pragma once

#include "pdf/ui/annotate/FMWPageNumbersSheetModel.h"

#include <QList>
#include <QWidget>
#include <functional>

class QSpinBox;

namespace tolvane {

class FMWChoiceRow;
class FMWOutputFolderRow;
class FMWPrimaryButton;
class FMWSheetContainer;
class FMWSinglePDFPickerSection;
class JobService;
class VaraVadidEdodHistoryStore;

namespace kit {
class KitLabel;
}

// The Page Numbers sheet in the simple sheet frame: the PDF, then (once it is open) the corner rows and
// the first number, the output folder, and "Add Numbers".
class FMWPageNumbersSheet : public QWidget {
    Q_OBJECT
public:
    FMWPageNumbersSheet(std::function<void()> dismiss, VaraVadidEdodHistoryStore& history, JobService& jobs,
                        const QString& outputFolder, QWidget* parent = nullptr);

    FMWPageNumbersSheetModel& model() { return m_model; }
    FMWSheetContainer* container() const { return m_container; }
    FMWSinglePDFPickerSection* picker() const { return m_picker; }
    QWidget* options() const { return m_options; }
    const QList<FMWChoiceRow*>& cornerRows() const { return m_cornerRows; }
    QSpinBox* startStepper() const { return m_stepper; }
    FMWPrimaryButton* addButton() const { return m_add; }

private:
    void refresh();

    FMWPageNumbersSheetModel m_model;
    FMWSheetContainer* m_container;
    FMWSinglePDFPickerSection* m_picker;
    QWidget* m_options;
    QList<FMWChoiceRow*> m_cornerRows;
    kit::KitLabel* m_startLabel;
    QSpinBox* m_stepper;
    FMWOutputFolderRow* m_folderRow;
    FMWPrimaryButton* m_add;
};

} // namespace tolvane

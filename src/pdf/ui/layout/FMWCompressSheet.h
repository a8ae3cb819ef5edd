#pragma once

#include "pdf/ui/layout/CompressSheetModel.h"

#include <QWidget>
#include <functional>

namespace tolvane {

class FMWChoiceRow;
class FMWOutputFolderRow;
class FMWPrimaryButton;
class FMWSheetContainer;
class FMWSinglePDFPickerSection;

// The Compress PDF sheet in the simple frame: the PDF, the three levels once it is open, the output
// folder and "Compress".
class FMWCompressSheet : public QWidget {
    Q_OBJECT
public:
    FMWCompressSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, std::function<void()> dismiss,
                     QWidget* parent = nullptr);

    CompressSheetModel& model() { return m_model; }
    FMWSheetContainer* container() const { return m_container; }
    FMWSinglePDFPickerSection* picker() const { return m_picker; }
    const QList<FMWChoiceRow*>& levelRows() const { return m_levelRows; }
    FMWPrimaryButton* compressButton() const { return m_compress; }

private:
    void refresh();

    CompressSheetModel m_model;
    FMWSheetContainer* m_container;
    FMWSinglePDFPickerSection* m_picker;
    QWidget* m_levels;
    QList<FMWChoiceRow*> m_levelRows;
    FMWOutputFolderRow* m_folderRow;
    FMWPrimaryButton* m_compress;
};

} // namespace tolvane

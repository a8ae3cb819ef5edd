#pragma once

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/ui/layout/PdfToImagesSheetModel.h"

#include <QWidget>
#include <functional>

namespace tolvane {

class FMWOutputFolderRow;
class FMWPageSelectionGrid;
class FMWPrimaryButton;
class FMWSheetContainer;
class FMWSinglePDFPickerSection;
class ChoiceRowBase;
namespace kit {
class KitLabel;
}

// The PDF to Images sheet in the simple frame: the PDF, PNG or JPG, the count line and the page grid (every
// page marked when it shows an empty selection), the output folder and "Export".
class FMWPDFToImagesSheet : public QWidget {
    Q_OBJECT
public:
    FMWPDFToImagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                        std::function<void()> dismiss, QWidget* parent = nullptr);

    PdfToImagesSheetModel& model() { return m_model; }
    FMWSheetContainer* container() const { return m_container; }
    FMWPageSelectionGrid* grid() const { return m_grid; }
    kit::KitLabel* countLine() const { return m_count; }
    FMWPrimaryButton* exportButton() const { return m_export; }

private:
    void refresh();
    void documentChanged();

    PdfToImagesSheetModel m_model;
    FMWThumbnailStore m_thumbnails;
    FMWSheetContainer* m_container;
    FMWSinglePDFPickerSection* m_picker;
    QWidget* m_pages;
    ChoiceRowBase* m_format;
    kit::KitLabel* m_count;
    FMWPageSelectionGrid* m_grid;
    FMWOutputFolderRow* m_folderRow;
    FMWPrimaryButton* m_export;
};

} // namespace tolvane

#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace tolvane {

class FMWOutputFolderRow;
class FMWPageSelectionGrid;
class FMWPrimaryButton;
class FMWSheetContainer;
class FMWSinglePDFPickerSection;
class FMWThumbnailRenderer;
class FMWThumbnailStore;
class RemovePagesSheetModel;
class JobService;
class VaraVadidEdodHistoryStore;
namespace kit {
class KitLabel;
}

// The Remove Pages sheet in the simple frame: the picker, then (with an open document) the count line and
// the page grid where each click marks or unmarks a page, then the output folder; "Remove" in the footer.
class FMWRemovePagesSheet : public QWidget {
    Q_OBJECT
public:
    FMWRemovePagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                        std::function<void()> dismiss, QWidget* parent = nullptr);
    ~FMWRemovePagesSheet() override;

    RemovePagesSheetModel& model() const { return *m_model; }
    FMWSheetContainer* frame() const { return m_frame; }
    FMWSinglePDFPickerSection* picker() const { return m_picker; }
    kit::KitLabel* countLabel() const { return m_count; }
    FMWPageSelectionGrid* grid() const { return m_grid; }
    FMWPrimaryButton* removeButton() const { return m_remove; }
    FMWThumbnailStore& thumbnailStore() const { return *m_store; }

private:
    void refresh();

    RemovePagesSheetModel* m_model;
    std::unique_ptr<FMWThumbnailStore> m_store;
    FMWSheetContainer* m_frame;
    FMWSinglePDFPickerSection* m_picker;
    kit::KitLabel* m_count;
    FMWPageSelectionGrid* m_grid;
    FMWOutputFolderRow* m_folder;
    FMWPrimaryButton* m_remove;
};

} // namespace tolvane

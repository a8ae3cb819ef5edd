#pragma once

#include <QWidget>
#include <functional>

namespace tolvane {

class ChoiceRowBase;
class FMWDropZone;
class FMWFileListRow;
class FMWOutputFolderRow;
class FMWPasswordPromptField;
class FMWPrimaryButton;
class FMWSheetContainer;
class PasswordSheetModel;
class JobService;
class VaraVadidEdodHistoryStore;
namespace kit {
class KitLabel;
}

// The Password sheet in the simple frame, its subtitle following the mode: the drop zone or the file's
// row, the mode picker, the password fields the mode and the file's lock ask for, the notes, and the
// output folder; "Add Password" or "Remove Password" in the footer.
class FMWPasswordSheet : public QWidget {
    Q_OBJECT
public:
    FMWPasswordSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, std::function<void()> dismiss,
                     QWidget* parent = nullptr);

    PasswordSheetModel& model() const { return *m_model; }
    FMWSheetContainer* frame() const { return m_frame; }
    FMWDropZone* dropZone() const { return m_dropZone; }
    ChoiceRowBase* modePicker() const { return m_mode; }
    FMWPasswordPromptField* currentField() const { return m_current; }
    FMWPasswordPromptField* newField() const { return m_new; }
    FMWPasswordPromptField* confirmField() const { return m_confirm; }
    kit::KitLabel* removeNote() const { return m_note; }
    kit::KitLabel* notLockedWarning() const { return m_notLocked; }
    kit::KitLabel* mismatchWarning() const { return m_mismatch; }
    FMWPrimaryButton* runButton() const { return m_run; }

private:
    void refresh();

    PasswordSheetModel* m_model;
    FMWSheetContainer* m_frame;
    FMWDropZone* m_dropZone;
    FMWFileListRow* m_fileRow;
    ChoiceRowBase* m_mode;
    FMWPasswordPromptField* m_current;
    kit::KitLabel* m_note;
    kit::KitLabel* m_notLocked;
    FMWPasswordPromptField* m_new;
    FMWPasswordPromptField* m_confirm;
    kit::KitLabel* m_mismatch;
    FMWOutputFolderRow* m_folder;
    FMWPrimaryButton* m_run;
};

} // namespace tolvane

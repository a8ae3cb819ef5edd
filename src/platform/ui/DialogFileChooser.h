#pragma once

#include "platform/Choosers.h"

namespace tolvane {

// The desktop's open, folder and save dialogs.
class DialogFileChooser final : public FileChooser {
public:
    std::optional<QString> openFile(const ChooserRequest& request) override;
    QStringList openFiles(const ChooserRequest& request) override;
    std::optional<QString> chooseFolder(const ChooserRequest& request) override;
    std::optional<QString> saveFile(const ChooserRequest& request) override;
};

} // namespace tolvane

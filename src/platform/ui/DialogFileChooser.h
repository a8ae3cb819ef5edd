#pragma once

#include "platform/Choosers.h"
#include "platform/linux/PortalFileChooser.h"

#include <memory>

class QFileDialog;

namespace tolvane {

// The desktop's open, folder and save dialogs: through the desktop portal (org.freedesktop.portal.FileChooser)
// where one runs, so the user gets the file dialog of their desktop; Qt's own dialog where none answers (then
// for the rest of the run). Either one opens in the request's folder when it exists, else in ~/Documents
// (chooserStartFolder). The portal is asked without blocking: its answer is awaited in a local event loop, as a
// modal dialog waits. One question at a time: a request while one is open answers as cancelled.
class DialogFileChooser final : public FileChooser {
public:
    enum class Backend { portalFirst, qtOnly };
    explicit DialogFileChooser(Backend backend = Backend::portalFirst) : m_backend(backend) {}

    std::optional<QString> openFile(const ChooserRequest& request) override;
    QStringList openFiles(const ChooserRequest& request) override;
    std::optional<QString> chooseFolder(const ChooserRequest& request) override;
    std::optional<QString> saveFile(const ChooserRequest& request) override;

    // Qt's own dialog for a request, set up as it is shown: its folder, filters, mode, a size that fits the
    // screen, the detailed list with room for names, and the usual places in its sidebar.
    static std::unique_ptr<QFileDialog> makeQtDialog(portal::FileDialogKind kind, const ChooserRequest& request);
    // A saved name without the requested suffix gets it ("report" + "pdf" → "report.pdf").
    static QString withDefaultSuffix(const QString& path, const QString& suffix);

private:
    QStringList ask(portal::FileDialogKind kind, ChooserRequest request);

    Backend m_backend;
    bool m_portalMissing = false;
    bool m_asking = false;
};

} // namespace tolvane

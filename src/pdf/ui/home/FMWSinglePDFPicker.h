#pragma once

#include <QPointer>
#include <QWidget>

namespace tolvane {

class FMWDropZone;
class FMWFileListRow;
class FMWPasswordPromptField;
class FMWSecondaryButton;
class VaraVadidEdodLoadedPDF;

namespace kit {
class KitLabel;
}

// How a sheet takes its one PDF. Without a file: a drop zone with the sheet's title, subtitle and icon and
// "Browse PDF…". With one: the file's row (its remove button empties the loader) and, for a locked PDF, the
// password field and "Unlock"; the loader's error sentence under them. While the file is being opened only
// its row shows. Everything it shows comes from the loader, which it drives; it adds no frame of its own.
class FMWSinglePDFPickerSection : public QWidget {
    Q_OBJECT
public:
    enum class Look { dropZone, fileOnly, locked, lockedWithError, fileWithError };

    FMWSinglePDFPickerSection(VaraVadidEdodLoadedPDF& loader, const QString& title, const QString& subtitle,
                              const QString& systemIcon, QWidget* parent = nullptr);

    Look look() const { return m_look; }
    // Which look a loader's state asks for.
    static Look lookFor(const VaraVadidEdodLoadedPDF& loader);

    FMWDropZone* dropZone() const { return m_dropZone; }
    FMWFileListRow* fileRow() const { return m_fileRow; }
    FMWPasswordPromptField* passwordField() const { return m_password; }
    kit::KitLabel* errorLabel() const { return m_error; }
    FMWSecondaryButton* unlockButton() const { return m_unlock; }

private:
    void refresh();

    QPointer<VaraVadidEdodLoadedPDF> m_loader;
    FMWDropZone* m_dropZone;
    FMWFileListRow* m_fileRow;
    FMWPasswordPromptField* m_password;
    kit::KitLabel* m_error;
    FMWSecondaryButton* m_unlock;
    Look m_look = Look::dropZone;
    bool m_refocusPassword = false;
};

} // namespace tolvane

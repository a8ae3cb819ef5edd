#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

class QWidget;

namespace tolvane {

// What a file chooser is asked. `nameFilters` are Qt filters ("PDF files (*.pdf)").
struct ChooserRequest {
    QString title;
    QStringList nameFilters;
    QString startFolder;
    QString suggestedName; // save choosers only
    QWidget* parent = nullptr;
    QString defaultSuffix; // save choosers only: added to a typed name without it, before the replace question
    QString acceptLabel; // save choosers only: the confirm button's text (the dialog's own when empty)
};

// Where a chooser opens: the request's start folder when it is an existing folder (a remembered one that is gone
// falls back), else the user's Documents folder, else the home folder. Never the process's working folder.
QString chooserStartFolder(const ChooserRequest& request);

// Open, folder and save panels behind one interface, so tests answer them without dialogs.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::optional<QString> openFile(const ChooserRequest& request) = 0;
    virtual QStringList openFiles(const ChooserRequest& request) = 0;
    virtual std::optional<QString> chooseFolder(const ChooserRequest& request) = 0;
    virtual std::optional<QString> saveFile(const ChooserRequest& request) = 0;

    // The chooser of this run: the application installs the desktop's dialogs (platform/ui), tests a
    // scripted one. Until one is installed every request answers as cancelled and logs a warning.
    static FileChooser& shared();
    static void setShared(FileChooser* chooser);
};

// Answers from a queue of prepared answers (an empty list = the user cancelled); records the requests.
class ScriptedFileChooser final : public FileChooser {
public:
    void enqueue(QStringList answer) { m_answers.push_back(std::move(answer)); }
    const std::deque<ChooserRequest>& requests() const { return m_requests; }

    std::optional<QString> openFile(const ChooserRequest& request) override;
    QStringList openFiles(const ChooserRequest& request) override;
    std::optional<QString> chooseFolder(const ChooserRequest& request) override;
    std::optional<QString> saveFile(const ChooserRequest& request) override;

private:
    QStringList next(const ChooserRequest& request);
    std::deque<QStringList> m_answers;
    std::deque<ChooserRequest> m_requests;
};

} // namespace tolvane

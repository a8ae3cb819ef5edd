#include "platform/Choosers.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tolvane {
namespace {
// Answers every request as cancelled; stands in until the application installs its chooser.
class NoFileChooser final : public FileChooser {
public:
    std::optional<QString> openFile(const ChooserRequest& request) override { return refuse(request); }
    QStringList openFiles(const ChooserRequest& request) override
    {
        // Called for its warning only; the empty list is this method's form of "cancelled".
        refuse(request);
        return {};
    }
    std::optional<QString> chooseFolder(const ChooserRequest& request) override { return refuse(request); }
    std::optional<QString> saveFile(const ChooserRequest& request) override { return refuse(request); }

private:
    static std::optional<QString> refuse(const ChooserRequest& request)
    {
        log::warning(QStringLiteral("[Tolvane] FileChooser: no chooser installed; \"%1\" answered as cancelled")
                         .arg(request.title));
        return std::nullopt;
    }
};

// Not owned: whoever installs a chooser keeps it alive while it is set, and setting null brings
// the refusing one back.
FileChooser* g_chooser = nullptr;
} // namespace

QString chooserStartFolder(const ChooserRequest& request)
{
    // A relative start folder is made absolute before it is returned.
    if (!request.startFolder.isEmpty() && QFileInfo(request.startFolder).isDir())
        return QDir::cleanPath(QFileInfo(request.startFolder).absoluteFilePath());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QDir::cleanPath(documents);
    return QDir::homePath();
}

FileChooser& FileChooser::shared()
{
    if (!g_chooser) {
        static NoFileChooser none;
        return none;
    }
    return *g_chooser;
}

void FileChooser::setShared(FileChooser* chooser) { g_chooser = chooser; }

QStringList ScriptedFileChooser::next(const ChooserRequest& request)
{
    // Recorded before the queue is checked, so requests that find no answer are listed too.
    m_requests.push_back(request);
    // An exhausted queue looks the same to the caller as a queued empty list.
    if (m_answers.empty())
        return {};
    QStringList answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedFileChooser::openFile(const ChooserRequest& request)
{
    const QStringList answer = next(request);
    // Only the first path of an answer is used here; openFiles() returns them all.
    return answer.isEmpty() ? std::nullopt : std::optional<QString>(answer.first());
}

QStringList ScriptedFileChooser::openFiles(const ChooserRequest& request) { return next(request); }

std::optional<QString> ScriptedFileChooser::chooseFolder(const ChooserRequest& request) { return openFile(request); }

std::optional<QString> ScriptedFileChooser::saveFile(const ChooserRequest& request) { return openFile(request); }

} // namespace tolvane

#include "platform/Choosers.h"

#include <QFileDialog>

namespace tolvane {
namespace {
FileChooser* g_chooser = nullptr;

std::optional<QString> nonEmpty(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
} // namespace

FileChooser& FileChooser::shared()
{
    if (!g_chooser) {
        static DialogFileChooser dialogs;
        g_chooser = &dialogs;
    }
    return *g_chooser;
}

void FileChooser::setShared(FileChooser* chooser) { g_chooser = chooser; }

std::optional<QString> DialogFileChooser::openFile(const ChooserRequest& request)
{
    return nonEmpty(QFileDialog::getOpenFileName(request.parent, request.title, request.startFolder,
                                                 request.nameFilters.join(QStringLiteral(";;"))));
}

QStringList DialogFileChooser::openFiles(const ChooserRequest& request)
{
    return QFileDialog::getOpenFileNames(request.parent, request.title, request.startFolder,
                                         request.nameFilters.join(QStringLiteral(";;")));
}

std::optional<QString> DialogFileChooser::chooseFolder(const ChooserRequest& request)
{
    return nonEmpty(QFileDialog::getExistingDirectory(request.parent, request.title, request.startFolder));
}

std::optional<QString> DialogFileChooser::saveFile(const ChooserRequest& request)
{
    QString start = request.startFolder;
    if (!request.suggestedName.isEmpty())
        start = start.isEmpty() ? request.suggestedName : start + QLatin1Char('/') + request.suggestedName;
    return nonEmpty(QFileDialog::getSaveFileName(request.parent, request.title, start,
                                                 request.nameFilters.join(QStringLiteral(";;"))));
}

QStringList ScriptedFileChooser::next(const ChooserRequest& request)
{
    m_requests.push_back(request);
    if (m_answers.empty())
        return {};
    QStringList answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedFileChooser::openFile(const ChooserRequest& request)
{
    const QStringList answer = next(request);
    return answer.isEmpty() ? std::nullopt : std::optional<QString>(answer.first());
}

QStringList ScriptedFileChooser::openFiles(const ChooserRequest& request) { return next(request); }

std::optional<QString> ScriptedFileChooser::chooseFolder(const ChooserRequest& request)
{
    return openFile(request);
}

std::optional<QString> ScriptedFileChooser::saveFile(const ChooserRequest& request)
{
    return openFile(request);
}

} // namespace tolvane

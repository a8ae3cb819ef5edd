#include "platform/ui/DialogFileChooser.h"

#include <QFileDialog>

namespace tolvane {
namespace {
std::optional<QString> nonEmpty(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
} // namespace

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
    QFileDialog dialog(request.parent, request.title, start, request.nameFilters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.acceptLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.suggestedName.isEmpty())
        dialog.selectFile(request.suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return nonEmpty(dialog.selectedFiles().value(0));
}

} // namespace tolvane

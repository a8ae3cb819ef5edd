/*
 * Shows a file dialog and returns the chosen paths, asking the desktop portal first if so
 * configured and falling back to Qt's own dialog. The open, folder and save methods all go through
 * ask(), which fills in defaults, waits in a local event loop and returns an empty list when
 * nothing was chosen. A portal that reports itself unavailable is remembered in m_portalMissing,
 * so later calls go straight to Qt. The m_asking flag keeps a chooser to one dialog at a time.
 */
#include "platform/ui/DialogFileChooser.h"

#include "platform/Log.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace tolvane {

using portal::FileDialogKind;

namespace {
// An empty first path counts as no choice, just like an empty list, so the caller gets either a
// path with text in it or nothing.
std::optional<QString> first(const QStringList& paths)
{
    if (paths.isEmpty() || paths.first().isEmpty())
        return std::nullopt;
    return paths.first();
}

// The title a dialog asked without one gets: the portal's dialogs show no other.
QString defaultTitle(FileDialogKind kind)
{
    switch (kind) {
    case FileDialogKind::openFile:
        return u"Open File"_s;
    case FileDialogKind::openFiles:
        return u"Open Files"_s;
    case FileDialogKind::chooseFolder:
        return u"Choose Folder"_s;
    case FileDialogKind::saveFile:
        return u"Save File"_s;
    }
    return {};
}

// The portal's identifier of the window a dialog belongs to (X11 only; elsewhere the portal places it).
QString portalParent(const QWidget* parent)
{
    if (!parent || QGuiApplication::platformName() != u"xcb"_s)
        return {};
    // The parent may be a widget inside a window, so the id is taken from its top-level window.
    // The portal expects it in hexadecimal: id 255 gives "x11:ff".
    const QWidget* window = parent->window();
    return u"x11:%1"_s.arg(quintptr(window->winId()), 0, 16);
}
// The portal's answer kept in `out`, for a local event loop to wait on.
QCoro::Task<> askPortal(std::optional<Expected<portal::PortalAnswer, portal::PortalFailure>>* out, FileDialogKind kind,
                        ChooserRequest request, QString parent)
{
    *out = co_await portal::askFileChooser(kind, std::move(request), std::move(parent));
}
} // namespace

QString DialogFileChooser::withDefaultSuffix(const QString& path, const QString& suffix)
{
    // The suffix is added only when the file name has no dot: with "pdf", "report" becomes
    // "report.pdf", while "report.txt", "v1.2" and ".notes" stay as they are. Only the last part
    // of the path is tested, so a dot in a folder name does not count.
    if (path.isEmpty() || suffix.isEmpty() || QFileInfo(path).fileName().contains(u'.'))
        return path;
    return path + u'.' + suffix;
}

std::unique_ptr<QFileDialog> DialogFileChooser::makeQtDialog(FileDialogKind kind, const ChooserRequest& request)
{
    const QString start = chooserStartFolder(request);
    auto dialog = std::make_unique<QFileDialog>(request.parent, request.title, start,
                                                request.nameFilters.join(u";;"_s));
    // The sidebar, view mode and column settings below act on Qt's widget dialog; a native dialog
    // would have no tree view to adjust.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setDirectory(start);
    switch (kind) {
    case FileDialogKind::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogKind::openFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogKind::chooseFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    case FileDialogKind::saveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // Qt adds this suffix itself when the user types none, so ask() applies
        // withDefaultSuffix() only to the portal's answer.
        if (!request.defaultSuffix.isEmpty())
            dialog->setDefaultSuffix(request.defaultSuffix);
        if (!request.acceptLabel.isEmpty())
            dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
        if (!request.suggestedName.isEmpty())
            dialog->selectFile(request.suggestedName);
        break;
    }

    // The usual places beside the folders, those that exist.
    QList<QUrl> places{QUrl::fromLocalFile(QDir::homePath())};
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
                                QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        // A location can resolve to the home folder itself, which already heads the list and would
        // otherwise appear twice.
        if (!folder.isEmpty() && folder != QDir::homePath() && QFileInfo(folder).isDir())
            places << QUrl::fromLocalFile(folder);
    }
    dialog->setSidebarUrls(places);

    // Wide enough that names, sizes and dates read whole; never larger than the screen.
    QSize size(900, 580);
    const QScreen* screen = request.parent ? request.parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Nine tenths of the area that panels leave free, in each direction. An area of 1000 by
        // 600 gives 900 by 540, so the dialog keeps its width and loses 40 in height.
        const QSize room = screen->availableSize() * 0.9;
        size = size.boundedTo(room);
    }
    dialog->resize(size);
    dialog->setViewMode(QFileDialog::Detail);
    // "treeView" is the object name Qt gives its detail list internally. If the lookup finds
    // nothing, the dialog still works with its default columns.
    if (auto* list = dialog->findChild<QTreeView*>(u"treeView"_s)) {
        QHeaderView* header = list->header();
        // The last column would otherwise stretch as well and take part of the spare width meant
        // for the names.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        // The kind column ("pdf File") says what the name's extension says: its room goes to the names.
        header->hideSection(2);
        header->resizeSection(1, 80); // size
        if (header->count() > 3)
            header->resizeSection(3, 150); // date modified
    }
    return dialog;
}

QStringList DialogFileChooser::ask(FileDialogKind kind, ChooserRequest request)
{
    // Both dialogs wait in a nested event loop, during which another action can call this method
    // again. That second call returns empty, as if the user had cancelled.
    if (m_asking)
        return {};
    m_asking = true;
    // Clears the flag on every way out, including the early returns below; a flag left set would
    // make all later calls return empty.
    const auto done = qScopeGuard([this] { m_asking = false; });
    // Resolved here so that the portal's request carries the start folder too; makeQtDialog()
    // resolves it for its own dialog.
    request.startFolder = chooserStartFolder(request);
    if (request.title.isEmpty())
        request.title = defaultTitle(kind);
    // A dialog asked for without its window belongs to the one in use (a sheet), so it opens over it.
    if (!request.parent)
        request.parent = QApplication::activeWindow();

    if (m_backend == Backend::portalFirst && !m_portalMissing) {
        std::optional<Expected<portal::PortalAnswer, portal::PortalFailure>> answered;
        // waitFor() returns only when askPortal() has finished, so `answered` is filled before it
        // is read and outlives the coroutine that writes to it.
        QCoro::waitFor(askPortal(&answered, kind, request, portalParent(request.parent)));
        const Expected<portal::PortalAnswer, portal::PortalFailure>& outcome = *answered;
        // An answer without paths is returned as well, so Qt's dialog does not open after the
        // portal's has already been answered.
        if (outcome) {
            QStringList paths = outcome->paths;
            // Only a save names a file that may not exist yet; for the other kinds a changed name
            // would point away from what the user picked.
            if (kind == FileDialogKind::saveFile && !paths.isEmpty())
                paths.first() = withDefaultSuffix(paths.first(), request.defaultSuffix);
            return paths;
        }
        // Other failures use Qt's dialog for this call only, and the next call tries the portal
        // again.
        if (outcome.error().unavailable)
            m_portalMissing = true;
        log::info(u"[Tolvane] FileChooser: the desktop portal did not answer (%1); using Qt's dialog"_s.arg(
            outcome.error().message));
    }

    const std::unique_ptr<QFileDialog> dialog = makeQtDialog(kind, request);
    // Closing or cancelling the dialog gives the same empty list as a refused second call, so
    // callers cannot tell the two apart.
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFiles();
}

std::optional<QString> DialogFileChooser::openFile(const ChooserRequest& request)
{
    return first(ask(FileDialogKind::openFile, request));
}

QStringList DialogFileChooser::openFiles(const ChooserRequest& request)
{
    return ask(FileDialogKind::openFiles, request);
}

std::optional<QString> DialogFileChooser::chooseFolder(const ChooserRequest& request)
{
    return first(ask(FileDialogKind::chooseFolder, request));
}

std::optional<QString> DialogFileChooser::saveFile(const ChooserRequest& request)
{
    return first(ask(FileDialogKind::saveFile, request));
}

} // namespace tolvane

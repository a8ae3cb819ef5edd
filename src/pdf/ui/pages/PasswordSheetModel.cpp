/*
 * Adds a password to one PDF or writes an unlocked copy of it. Choosing a file clears the typed
 * passwords and starts a probe on a worker that finds out whether the file is locked; until it
 * answers, no run can start. The run copies its inputs out of the sheet, opens the file and moves
 * it into a verified writer. A generation number, raised with each new, cleared or abandoned file,
 * keeps late probe results away from the current state.
 */
#include "pdf/ui/pages/PasswordSheetModel.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VerifiedOutput.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "platform/JobService.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tolvane {

PasswordSheetModel::PasswordSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent)
    : PageToolSheetModel(VaraVadidEdodTool::password, history, jobs, parent)
{}

// Outdates a probe still under way, so its generation no longer matches during teardown.
PasswordSheetModel::~PasswordSheetModel() { ++m_probeGeneration; }

void PasswordSheetModel::setMode(PasswordMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void PasswordSheetModel::setCurrentPassword(const QString& password)
{
    if (password == m_currentPassword)
        return;
    m_currentPassword = password;
    emit passwordsChanged();
}

void PasswordSheetModel::setNewPassword(const QString& password)
{
    if (password == m_newPassword)
        return;
    m_newPassword = password;
    emit passwordsChanged();
}

void PasswordSheetModel::setConfirmPassword(const QString& password)
{
    if (password == m_confirmPassword)
        return;
    m_confirmPassword = password;
    emit passwordsChanged();
}

// Shares lockStateChanged with the lock result, so listeners refresh both from one signal.
void PasswordSheetModel::setProbing(bool probing)
{
    if (probing == m_probing)
        return;
    m_probing = probing;
    emit lockStateChanged();
}

// A locked file needs its current password in either mode. Adding also needs two equal, non-empty
// new passwords, while removing makes sense only for a locked file. Whether the current password
// is right shows only when the run opens the file.
bool PasswordSheetModel::canRun() const
{
    if (!m_fileURL || m_probing)
        return false;
    if (m_isLocked && m_currentPassword.isEmpty())
        return false;
    if (m_mode == PasswordMode::add)
        return !m_newPassword.isEmpty() && !m_confirmPassword.isEmpty() && m_newPassword == m_confirmPassword;
    return m_isLocked;
}

// Stays quiet until something is typed in the second field: "abc" with "" is no mismatch yet,
// though canRun already refuses it; "abc" with "ab" is one.
bool PasswordSheetModel::passwordsMismatch() const
{
    return m_mode == PasswordMode::add && !m_confirmPassword.isEmpty() && m_confirmPassword != m_newPassword;
}

QString PasswordSheetModel::headerSubtitle() const
{
    return m_mode == PasswordMode::add ? u"Protect this PDF with a new password."_s
                                       : u"Unlock this PDF by entering its current password."_s;
}

QString PasswordSheetModel::runTitle() const
{
    return m_mode == PasswordMode::add ? u"Add Password"_s : u"Remove Password"_s;
}

void PasswordSheetModel::chooseFile()
{
    const QStringList chosen = pdfChoosers::choosePDFFiles(false);
    acceptFile(chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(chosen.first())));
}

void PasswordSheetModel::dropFiles(const QList<QUrl>& urls)
{
    // If the first file is not a PDF the drop is ignored, even when a later one is.
    acceptFile(urls.isEmpty() ? std::nullopt : std::optional<QUrl>(urls.first()));
}

void PasswordSheetModel::acceptFile(const std::optional<QUrl>& url)
{
    // Judged by extension alone, in any letter case, so "Report.PDF" passes. A refused choice
    // returns before anything changes and leaves the present file and passwords in place.
    if (!url || !url->isLocalFile() || QFileInfo(url->toLocalFile()).suffix().toLower() != u"pdf"_s)
        return;
    m_fileURL = url;
    m_currentPassword.clear();
    m_newPassword.clear();
    m_confirmPassword.clear();
    m_isLocked = false;
    emit fileChanged();
    emit passwordsChanged();

    // Locked or not: opened without a password on a worker; the newest choice wins.
    const quint64 generation = ++m_probeGeneration;
    // Set before the probe starts, so canRun refuses while m_isLocked holds only its provisional
    // false.
    setProbing(true);
    awaitProbe(jobs(), this, url->toLocalFile(), generation);
}

// Static, with path and generation taken by value, because the coroutine goes on after acceptFile
// has returned and the sheet may close while it waits. `jobs` is a reference and must outlive the
// wait.
QCoro::Task<> PasswordSheetModel::awaitProbe(JobService& jobs, QPointer<PasswordSheetModel> self, QString path,
                                             quint64 generation)
{
    auto probe = [path](const CancelToken& cancel) { return pdfNeedsPassword(path, cancel); };
    QCoro::Task<std::optional<bool>> run = jobs.run(self.data(), std::move(probe), CancelToken::make(),
                                                    JobService::Lane::loads);
    const std::optional<bool> locked = co_await run;
    // With file A chosen and then B, A's probe carries generation 1, finds 2 and leaves; probing
    // stays on for B's answer.
    if (!locked || generation != self->m_probeGeneration)
        co_return;
    // Stored before probing ends, since setProbing emits lockStateChanged and its listeners must
    // already read the new answer.
    self->m_isLocked = *locked;
    self->setProbing(false);
    emit self->lockStateChanged();
}

void PasswordSheetModel::clearFile()
{
    // Without this a probe still running could mark the emptied sheet as locked.
    ++m_probeGeneration;
    m_fileURL.reset();
    m_currentPassword.clear();
    m_newPassword.clear();
    m_confirmPassword.clear();
    m_isLocked = false;
    setProbing(false);
    emit fileChanged();
    emit passwordsChanged();
    emit lockStateChanged();
}

QString PasswordSheetModel::inputFileName() const
{
    return m_fileURL ? QFileInfo(m_fileURL->toLocalFile()).fileName() : QString();
}

void PasswordSheetModel::startRun()
{
    if (!m_fileURL || !canRun())
        return;
    // Everything the work needs is copied here on the GUI thread: the run may outlast the sheet,
    // so the closure must not reach back into it.
    const QString path = m_fileURL->toLocalFile();
    const QString base = pdfOutput::outputBaseName(QFileInfo(path).completeBaseName());
    const PasswordMode mode = m_mode;
    const QString opening = m_isLocked ? m_currentPassword : QString();
    const QString newPassword = m_newPassword;
    const QString folder = outputFolder();
    auto work = [path, base, mode, opening, newPassword, folder](const CancelToken& cancel) {
        PdfDocument source = openPDF(path, opening,
                                     cancel); // handed to the writer: one model, gone before the read-back
        // Read before the writer moves `source` away; the check of the written file needs the
        // number afterwards.
        const int count = source.pageCount();
        if (mode == PasswordMode::remove) {
            const QString destination = pdfOutput::availableOutputPath(folder, base, u"unlocked"_s);
            // Capturing by reference holds because the writer is used within this scope. It gives
            // `source` away, so it can serve only one call.
            auto writer = [&source, &cancel](const QString& temporary) {
                writeUnlockedPDF(std::move(source), temporary, cancel);
            };
            return writeVerifiedPDF(destination, count, writer, cancel);
        }
        const QString destination = pdfOutput::availableOutputPath(folder, base, u"password-protected"_s);
        auto writer = [&source, &newPassword, &cancel](const QString& temporary) {
            writePasswordProtectedPDF(std::move(source), newPassword, temporary, cancel);
        };
        // The protected copy must open with its new password before it takes its name.
        return writeVerifiedPDF(destination, count, writer, cancel, newPassword);
    };
    const bool adding = mode == PasswordMode::add;
    runToEnd(adding ? u"Protecting PDF…"_s : u"Removing password…"_s, std::move(work),
             adding ? u"Password protection added."_s : u"Password removed."_s, base);
}

void PasswordSheetModel::runAgain()
{
    // Empties the file and passwords before the phase returns to configuring, so the form comes
    // back blank and in its default mode.
    clearFile();
    setMode(PasswordMode::add);
    setPhase(VaraVadidEdodPhase::configuring());
}

} // namespace tolvane

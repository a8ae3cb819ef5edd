#pragma once

#include "pdf/ui/pages/PageToolSheetModel.h"

#include <QUrl>

namespace tolvane {

// Password: protects one PDF with a new password (AES-256, the same user and owner password), or writes
// an unlocked copy of a locked PDF whose password the user types. Whether the chosen file is locked is
// found on a worker when it is chosen (the newest choice wins; a damaged file counts as not locked).
// The run goes on the PDF jobs and nothing but quitting cancels it; it writes through the verified writer, which
// opens a protected output with its new password before moving it into place. Passwords are never
// trimmed and never reach a log, a report or the history.
class PasswordSheetModel : public PageToolSheetModel {
    Q_OBJECT
public:
    explicit PasswordSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent = nullptr);
    ~PasswordSheetModel() override;

    std::optional<QUrl> fileURL() const { return m_fileURL; }
    PasswordMode mode() const { return m_mode; }
    void setMode(PasswordMode mode);
    QString currentPassword() const { return m_currentPassword; }
    void setCurrentPassword(const QString& password);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& password);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString& password);
    bool isLocked() const { return m_isLocked; }
    // The chosen file is still being looked at (locked or not); the run waits for it.
    bool isProbing() const { return m_probing; }

    bool canRun() const;
    bool passwordsMismatch() const;
    QString headerSubtitle() const;
    QString runTitle() const;

    // "Browse PDF…": one PDF from the chooser; a cancelled chooser changes nothing.
    void chooseFile();
    // A drop: only the first file counts.
    void dropFiles(const QList<QUrl>& urls);
    void acceptFile(const std::optional<QUrl>& url);
    void clearFile();
    void startRun();
    void runAgain();
    QString inputFileName() const override;

signals:
    void fileChanged();
    void modeChanged();
    void passwordsChanged();
    void lockStateChanged();

private:
    void setProbing(bool probing);
    static QCoro::Task<> awaitProbe(JobService& jobs, QPointer<PasswordSheetModel> self, QString path,
                                    quint64 generation);

    std::optional<QUrl> m_fileURL;
    PasswordMode m_mode = PasswordMode::add;
    QString m_currentPassword;
    QString m_newPassword;
    QString m_confirmPassword;
    bool m_isLocked = false;
    bool m_probing = false;
    quint64 m_probeGeneration = 0;
};

} // namespace tolvane

#pragma once

#include "settings/updater/Updater.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace tolvane {

namespace kit {
class Button;
} // namespace kit
class SoftwareUpdateManager;
class WhatsNewManager;

// What's New: a release's notes, once, after an update. "Done" (or closing) marks them seen.
class WhatsNewSheet : public QDialog {
    Q_OBJECT
public:
    WhatsNewSheet(const QString& version, const QStringList& notes, QWidget* parent = nullptr);
};

// "Keep Tolvane updated": a 320-point card in the bottom-trailing corner of `host`, 20 points in.
class AutomaticUpdatesReminderBanner : public QWidget {
    Q_OBJECT
public:
    AutomaticUpdatesReminderBanner(std::function<void()> onTurnOn, std::function<void()> onNotNow,
                                   QWidget* host = nullptr);
    // Keeps the banner in its corner when the host changes size.
    void follow(QWidget* host);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

// Keeps the What's New sheet and the reminder banner of `host` in step with the managers (either may be null).
void attachUpdateAnnouncements(QWidget* host, SoftwareUpdateManager* updates, WhatsNewManager* whatsNew);

// The updater's own window for a user's check: the found version with its notes, Install or Later, then the
// download's progress; "up to date" and failures in plain words.
class UpdateWindow : public QDialog, public UpdaterUserDriver {
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    void showUpdateFound(const UpdateItem& item, std::function<void(bool install)> reply) override;
    void showUpToDate() override;
    void showProgress(qint64 received, qint64 total) override;
    void showError(const UpdaterError& error) override;
    void dismiss() override;

private:
    void present(const QString& title, const QString& text);

    QLabel* m_title;
    QLabel* m_text;
    QProgressBar* m_progress;
    kit::Button* m_install;
    kit::Button* m_later;
    std::function<void(bool)> m_reply;
};

} // namespace tolvane

#pragma once

// The problem cards of the Download Videos page (a failure with ways forward, the engine update notice, the
// blocked-site recovery card, the downloader start-up failure) and the sign-in help section.

#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderError.h"
#include "download/ui/ZIVKit.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane {

namespace kit {
class KitLabel;
}

// The frame the four cards share: a column padded 14, filled with the tint at 8 %, outlined at 25 % on a radius-14
// box; the header (the symbol at 18 in the tint beside the title, 13 semibold, over the message, 12 slate), then the
// action rows and, where the card has one, the collapsed technical details.
class ZIVNoticeFrame : public QWidget {
    Q_OBJECT
public:
    ZIVNoticeFrame(const QColor& tint, const QString& symbol, const QString& title, const QStringList& messages,
                   QWidget* parent = nullptr);

    QColor tint() const { return m_tint; }
    QString symbol() const { return m_symbol; }
    QString title() const;
    // The texts under the title, in order.
    QStringList messages() const;
    // Every action button, row by row.
    const QList<kit::Button*>& buttons() const { return m_buttons; }
    kit::Button* button(const QString& title) const;
    ZIVSpinner* spinner() const { return m_spinner; }
    ZIVTechnicalDetailsDisclosure* details() const { return m_details; }
    // A failure that has just appeared: read out (its title and texts) and its first button takes the
    // keyboard focus.
    void announceFailure();

    // An action button's face: the page's primary or secondary button.
    enum class Kind { primary, secondary };

protected:
    struct Action {
        Kind kind;
        QString title;
        QString icon;
        bool disabled = false;
        std::function<void()> action;
    };
    void addActionRow(const QList<Action>& actions, bool spinner = false);
    void addDetails(std::function<void()> onCopy);
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    QString m_symbol;
    QVBoxLayout* m_stack;
    QList<kit::KitLabel*> m_texts;
    QList<kit::Button*> m_buttons;
    ZIVSpinner* m_spinner = nullptr;
    ZIVTechnicalDetailsDisclosure* m_details = nullptr;
};

class ZIVCustomerErrorCard : public ZIVNoticeFrame {
    Q_OBJECT
public:
    // The secondary button shows only when both its title and its action are given.
    ZIVCustomerErrorCard(const QString& title, const QString& message, const QString& primaryTitle,
                         std::function<void()> onPrimary, std::optional<QString> secondaryTitle,
                         std::function<void()> onSecondary, std::function<void()> onCopyTechnicalDetails,
                         QWidget* parent = nullptr);
};

class ZIVEngineUpdateNotice : public ZIVNoticeFrame {
    Q_OBJECT
public:
    ZIVEngineUpdateNotice(const DownloaderEngineStatus& status, std::function<void()> onUpdate,
                          std::function<void()> onCopyDebugInfo, QWidget* parent = nullptr);
};

class ZIVBlockedSiteRecoveryCard : public ZIVNoticeFrame {
    Q_OBJECT
public:
    ZIVBlockedSiteRecoveryCard(bool isRetrying, bool retryCooldownActive, std::function<void()> onRetry,
                               std::function<void()> onOpenInBrowser, std::function<void()> onUpdateDownloader,
                               std::function<void()> onCopyDebugInfo, QWidget* parent = nullptr);
};

class ZIVDownloaderStartupFailureCard : public ZIVNoticeFrame {
    Q_OBJECT
public:
    ZIVDownloaderStartupFailureCard(const DownloaderError& error, std::function<void()> onResetOverride,
                                    std::function<void()> onTryAgain, std::function<void()> onDownloadTolvane,
                                    std::function<void()> onCopyDebugInfo, QWidget* parent = nullptr);
    static QString titleFor(const DownloaderError& error);
};

// The sign-in help: a collapsed disclosure "Having trouble downloading this video?" over an explanation, a
// warning note and the five cookie sources as radio rows. A row sets the source through `setSource`, except the
// custom-file row, which only calls `onChooseCustomFile`. Browser cookies of Safari cannot be read here: its row
// is listed, disabled, with the caption "Not available on Linux".
class ZIVCookieRow;

class ZIVAdvancedAccessSection : public ZIVDisclosure {
    Q_OBJECT
public:
    ZIVAdvancedAccessSection(std::function<DownloadCookieSource()> source,
                             std::function<void(DownloadCookieSource)> setSource, std::optional<QString> customFileName,
                             std::function<void()> onChooseCustomFile, QWidget* parent = nullptr);

    static QString caption(DownloadCookieSource source);
    // Re-reads the source and takes the stored file's name.
    void sync(std::optional<QString> customFileName);
    QAbstractButton* row(DownloadCookieSource source) const;
    // The file name shown beside "Custom cookies.txt", or nothing.
    std::optional<QString> shownFileName() const;

private:
    QList<ZIVCookieRow*> m_rows;
    std::function<DownloadCookieSource()> m_source;
    std::optional<QString> m_customFileName;
};

} // namespace tolvane

#pragma once

// The Download Videos page's list pieces: the link preview row, the Queue card with its rows and partial-file
// prompt, the History card with its rows, clear menu and prompts, and the alert binding they and the page share.
// Their thumbnails decode as jobs of the `jobs` they are handed.

#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadQueueController.h"
#include "download/ui/ZIVKit.h"
#include "kit/Cards.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

class QToolButton;
class QVBoxLayout;

namespace tolvane {

class JobService;
class ThumbnailView;
namespace kit {
class KitLabel;
}

// A window-modal alert shown exactly while its owner's value is set: `sync` opens it (with open(), never exec)
// or closes it without answering. A button runs its action; any other dismissal (Esc without a cancel button,
// the window closed) runs `onDismiss`. Either way the box is gone before the action runs.
class DownloadAlert : public QObject {
    Q_OBJECT
public:
    struct Button {
        QString text;
        QMessageBox::ButtonRole role;
        std::function<void()> action;
    };
    struct Content {
        QString title;
        QString message;
        QList<Button> buttons;
    };

    DownloadAlert(QWidget* host, std::function<void()> onDismiss);
    ~DownloadAlert() override;
    // Shows `content()` while `shown`, else closes the box.
    void sync(bool shown, const std::function<Content()>& content);
    QMessageBox* box() const { return m_box; }

private:
    void close();

    QWidget* m_host;
    std::function<void()> m_onDismiss;
    QPointer<QMessageBox> m_box;
    QList<Button> m_buttons;
};

// The checked link: thumbnail 96 × 54, the title (13 semibold, two lines at most), the uploader and duration, and
// a badge "Single video" or "Playlist · N items".
class VideoPreviewRow : public QWidget {
    Q_OBJECT
public:
    VideoPreviewRow(const FetchedVideoInfo& info, DownloadLinkPolicy policy, JobService& jobs,
                    QWidget* parent = nullptr);
    static QString badgeText(const FetchedVideoInfo& info);
    kit::KitLabel* titleLabel() const { return m_title; }
    // The meta line's texts (uploader, duration), in order; empty when it holds none.
    QStringList metaTexts() const { return m_meta; }
    ZIVStatusBadge* badge() const { return m_badge; }
    ThumbnailView* thumbnail() const { return m_thumbnail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::KitLabel* m_title;
    QStringList m_meta;
    ZIVStatusBadge* m_badge;
    ThumbnailView* m_thumbnail;
};

// The running download's readouts (percent, rate, time left), 11 slate, 10 apart, painted on one line of fixed
// height so that a progress event repaints them without measuring the page again.
class ReadoutLine : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutLine(QWidget* parent = nullptr);
    void setTexts(const QStringList& texts);
    QStringList texts() const { return m_texts; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_texts;
};

// One entry of the Queue card, kept by id: `setItem` redraws only what changed (a progress event touches only the
// bar and its three readouts).
class DownloadItemRow : public QWidget {
    Q_OBJECT
public:
    DownloadItemRow(const DownloadItem& item, DownloadQueueController& queue, JobService& jobs,
                    QWidget* parent = nullptr);
    void setItem(const DownloadItem& item);
    const DownloadItem& item() const { return m_item; }

    static QString statusText(const DownloadStatus& status);
    static QColor statusTint(const DownloadStatus& status);

    ZIVStatusBadge* formatBadge() const { return m_format; }
    ZIVStatusBadge* statusBadge() const { return m_status; }
    ZIVProgressBar* progressBar() const { return m_bar; }
    // The texts of the status part, top to bottom, left to right.
    QStringList statusPartTexts() const;
    // The icon names of the buttons shown, in order.
    QStringList buttonIcons() const;
    ZIVOutlineIconButton* button(const QString& icon) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildStatusPart();
    void rebuildButtons();
    void showProgress();

    DownloadItem m_item;
    QPointer<DownloadQueueController> m_queue;
    ThumbnailView* m_thumbnail;
    kit::KitLabel* m_title;
    ZIVStatusBadge* m_format;
    ZIVStatusBadge* m_status;
    QWidget* m_statusPart = nullptr;
    QVBoxLayout* m_column;
    QWidget* m_buttonBox;
    ZIVProgressBar* m_bar = nullptr;
    ReadoutLine* m_readouts = nullptr;
};

// "Queue": a row per entry not completed, in queue order; the subtitle "Nothing queued right now." when none.
class DownloadQueueCard : public ContentCard {
    Q_OBJECT
public:
    DownloadQueueCard(DownloadQueueController& queue, JobService& jobs, QWidget* parent = nullptr);
    QList<DownloadItemRow*> rows() const;
    DownloadItemRow* row(const QUuid& id) const { return m_rows.value(id); }
    QMessageBox* partialFilePrompt() const { return m_prompt->box(); }

private:
    void sync();

    DownloadQueueController& m_queue;
    JobService& m_jobs;
    QVBoxLayout* m_list;
    QHash<QUuid, DownloadItemRow*> m_rows;
    DownloadAlert* m_prompt;
};

// One finished download: thumbnail 64 × 40, title, the output type in capitals, the date, Show in Folder and remove.
class HistoryRow : public QWidget {
    Q_OBJECT
public:
    HistoryRow(const DownloadHistoryRecord& record, DownloadHistoryStore& history, DownloadLinkPolicy policy,
               JobService& jobs, QWidget* parent = nullptr);
    const DownloadHistoryRecord& record() const { return m_record; }
    ZIVStatusBadge* badge() const { return m_badge; }
    QString dateText() const;
    ZIVOutlineIconButton* revealButton() const { return m_reveal; }
    ZIVOutlineIconButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DownloadHistoryRecord m_record;
    ZIVStatusBadge* m_badge;
    kit::KitLabel* m_date;
    ZIVOutlineIconButton* m_reveal;
    ZIVOutlineIconButton* m_remove;
};

// "History": the 20 newest records, the clear menu and the removal and clear prompts.
class DownloadHistoryCard : public ContentCard {
    Q_OBJECT
public:
    DownloadHistoryCard(DownloadQueueController& queue, DownloadHistoryStore& history, JobService& jobs,
                        QWidget* parent = nullptr);

    static constexpr int shownRecords = 20;
    // The menu item and prompt title of a range ("Clear History" for none), and the prompt's message.
    static QString clearTitle(std::optional<ClearHistoryRange> range);
    static QString clearMessage(std::optional<ClearHistoryRange> range);

    QList<HistoryRow*> rows() const;
    QToolButton* clearMenuButton() const { return m_clearMenu; }
    QMessageBox* removalPrompt() const { return m_removal->box(); }
    QMessageBox* clearPrompt() const { return m_clear->box(); }

private:
    void sync();

    DownloadHistoryStore& m_history;
    DownloadLinkPolicy m_policy;
    JobService& m_jobs;
    QWidget* m_menuRow;
    QToolButton* m_clearMenu;
    QVBoxLayout* m_list;
    QHash<QUuid, HistoryRow*> m_rows;
    DownloadAlert* m_removal;
    DownloadAlert* m_clear;
};

} // namespace tolvane

#pragma once

#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadQueueController.h"
#include "download/ui/ZIVKit.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLineEdit;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace tolvane {

class ContentCard;
class DownloadAlert;
class DownloadHistoryCard;
class DownloadQueueCard;
class JobService;
class VideoPreviewRow;
class ZIVAdvancedAccessSection;
class ZIVNoticeFrame;
namespace kit {
class KitLabel;
}

// The Download Videos page: a link goes in, its information is checked, the user chooses video or audio and a
// folder, follows the queue and finds finished downloads again. Everything it shows is the controller's and the
// history store's published state (both outlive the page); every button, Return and alert answer is one of their
// operations. The page starts nothing when shown; its only state is the sign-in section's open flag.
class DidoduzeViriruroView : public QWidget {
    Q_OBJECT
public:
    // Thumbnails decode as jobs of `jobs`.
    DidoduzeViriruroView(DownloadQueueController& queue, DownloadHistoryStore& history, JobService& jobs,
                         QWidget* parent = nullptr);
    ~DidoduzeViriruroView() override;

    // The link field's text with spaces and tabs (not line breaks) trimmed from both ends is not empty.
    static bool hasLinkText(const QString& urlInput);
    // The checking note's text.
    static QString checkingNote(bool retryingAfterEngineUpdate);
    // The dialogs' messages.
    static QString duplicateMessage(DuplicateWarning::Kind kind);
    static QString playlistMessage(const std::optional<FetchedVideoInfo>& info);

    // The pieces tests and renderings look at.
    QLineEdit* linkField() const { return m_field; }
    kit::Button* pasteButton() const { return m_paste; }
    kit::Button* fetchButton() const { return m_fetch; }
    ZIVInfoNote* checkingNoteView() const { return m_checking; }
    // The notice card or note shown, or nothing.
    QWidget* noticeView() const { return m_notice; }
    VideoPreviewRow* previewRow() const { return m_preview; }
    ZIVAdvancedAccessSection* signInSection() const { return m_signIn; }
    ContentCard* outputCard() const { return m_outputCard; }
    ZIVChoiceRowBase* modeRow() const { return m_modeRow; }
    ZIVChoiceRowBase* qualityRow() const { return m_qualityRow; }
    ZIVChoiceRowBase* videoFormatRow() const { return m_videoFormatRow; }
    ZIVChoiceRowBase* audioFormatRow() const { return m_audioFormatRow; }
    QWidget* qualityGroup() const { return m_qualityGroup; }
    QWidget* videoFormatGroup() const { return m_videoFormatGroup; }
    QWidget* audioFormatGroup() const { return m_audioFormatGroup; }
    kit::Button* downloadButton() const { return m_download; }
    kit::KitLabel* folderLabel() const { return m_folder; }
    kit::Button* chooseFolderButton() const { return m_chooseFolder; }
    DownloadQueueCard* queueCard() const { return m_queueCard; }
    DownloadHistoryCard* historyCard() const { return m_historyCard; }
    QScrollArea* scrollArea() const;
    // The alert open on the page now (the page's three, the queue's and the history's), or nothing.
    QMessageBox* openAlert() const;

private:
    QWidget* buildLinkCard();
    QWidget* buildOutputCard();
    QWidget* buildSaveCard();
    void syncField();
    void syncFetch();
    void syncNotice();
    void syncPreview();
    void syncSignIn();
    void syncOptions();
    void syncDialogs();
    void copyDebugReport();
    QWidget* makeNotice(const DownloaderNotice& notice);

    DownloadQueueController& m_queue;
    DownloadHistoryStore& m_history;
    JobService& m_jobs;

    QLineEdit* m_field = nullptr;
    kit::Button* m_paste = nullptr;
    kit::Button* m_fetch = nullptr;
    ZIVInfoNote* m_checking = nullptr;
    QVBoxLayout* m_linkStack = nullptr;
    QWidget* m_notice = nullptr;
    std::optional<DownloaderNotice> m_shownNotice;
    std::pair<bool, bool> m_shownBlockedState{false, false};
    VideoPreviewRow* m_preview = nullptr;
    QWidget* m_signInHolder = nullptr;
    ZIVAdvancedAccessSection* m_signIn = nullptr;

    ContentCard* m_outputCard = nullptr;
    ZIVChoiceRowBase* m_modeRow = nullptr;
    ZIVChoiceRowBase* m_qualityRow = nullptr;
    ZIVChoiceRowBase* m_videoFormatRow = nullptr;
    ZIVChoiceRowBase* m_audioFormatRow = nullptr;
    QWidget* m_qualityGroup = nullptr;
    QWidget* m_videoFormatGroup = nullptr;
    QWidget* m_audioFormatGroup = nullptr;
    kit::Button* m_download = nullptr;
    kit::KitLabel* m_folder = nullptr;
    kit::Button* m_chooseFolder = nullptr;

    DownloadQueueCard* m_queueCard = nullptr;
    DownloadHistoryCard* m_historyCard = nullptr;
    DownloadAlert* m_activeDuplicate = nullptr;
    DownloadAlert* m_pastDuplicate = nullptr;
    DownloadAlert* m_playlist = nullptr;
};

} // namespace tolvane

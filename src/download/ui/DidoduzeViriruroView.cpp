/*
 * Builds the page where a link is pasted, checked and sent to the download queue, and keeps its
 * widgets in step with the controllers. Clicks and typing call into the controllers; their change
 * signals come back to the sync methods, which reread the state and update the widgets. The
 * constructor builds the cards and alerts first, then connects, then runs the sync methods once,
 * since these use the widgets without null checks. The notice, preview and sign-in section are
 * made and removed on demand, placed relative to two widgets that stay in the link column.
 */
#include "download/ui/DidoduzeViriruroView.h"

#include "download/engine/DownloadFolders.h"
#include "download/ui/DownloadCards.h"
#include "download/ui/ZIVNoticeCards.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/PageScroll.h"
#include "platform/Choosers.h"
#include "platform/Fonts.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace kit::colors;

namespace {

// The link field's box: the field padded 14 × 12 on the light fill, in a radius-14 hairline frame.
class FieldBox : public QWidget {
public:
    explicit FieldBox(QLineEdit* field, QWidget* parent = nullptr) : QWidget(parent)
    {
        // The layout makes the field a child of this box, which is what lets paintEvent find it
        // with findChild.
        auto* line = kit::row(0, this);
        line->setContentsMargins(14, 12, 14, 12);
        line->addWidget(field);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The ring follows the field's focus.
        field->installEventFilter(this);
    }

protected:
    // Only watches: the base class returns false, so the field still gets its focus events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter runs before the field handles the event, but update() only schedules a
        // repaint, so hasFocus() is already up to date when paintEvent reads it.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = kit::continuousRect(QRectF(rect()), 14);
        kit::paintFramedShape(painter, shape, lightFill(), line());
        // The ring is painted last so that it lies over the fill and the hairline. The field must
        // be in the layout by then, as the search result is used unchecked.
        if (findChild<QLineEdit*>()->hasFocus())
            kit::paintFocusRing(painter, QRectF(rect()), 14, kit::withOpacity(ink(), 0.45));
    }
};

// The switch has no default, so a compiler can point out a quality added to the enum without a
// caption here. A value outside the enum gives an empty caption.
QString qualityCaption(VideoQuality quality)
{
    switch (quality) {
    case VideoQuality::best:
        return u"Best"_s;
    case VideoQuality::q720:
        return u"720p"_s;
    case VideoQuality::q1080:
        return u"1080p"_s;
    case VideoQuality::q4k:
        return u"4K"_s;
    }
    return {};
}

// Copies one of the fixed lists of choices into the vector a choice row is built from, keeping its
// order, which is the order of the buttons.
template <typename Option, size_t N>
std::vector<Option> optionsOf(const std::array<Option, N>& all)
{
    return {all.begin(), all.end()};
}

// A caption (11 semibold, slate, upper case) over `content`, 6 apart.
QWidget* group(const QString& caption, QWidget* content, const QString& help = {})
{
    // Made without a parent; the layout the caller adds it to takes it over. Hiding this one box
    // hides caption, content and help together, which syncOptions relies on.
    auto* box = new QWidget;
    auto* stack = kit::column(6, box);
    stack->addWidget(kit::label(caption.toUpper(), 11, QFont::DemiBold, slate(), kit::KitLabel::Lines::single));
    auto* inner = kit::column(6);
    inner->addWidget(content);
    // Without a help text no label is made, so no empty line and no extra spacing appear under the
    // content.
    if (!help.isEmpty())
        inner->addWidget(kit::label(help, 11, QFont::Normal, muted()));
    stack->addLayout(inner);
    return box;
}

} // namespace

DidoduzeViriruroView::DidoduzeViriruroView(DownloadQueueController& queue, DownloadHistoryStore& history,
                                           JobService& jobs, QWidget* parent)
    : QWidget(parent), m_queue(queue), m_history(history), m_jobs(jobs)
{
    setAccessibleName(u"Download Videos"_s);
    QVBoxLayout* column = installScrollingPage(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(
        new PageHeader(u"Download Videos"_s, u"Paste a supported public video link and save it as video or audio."_s));
    column->addWidget(buildLinkCard());
    column->addWidget(buildOutputCard());
    column->addWidget(buildSaveCard());
    m_queueCard = new DownloadQueueCard(queue, jobs);
    column->addWidget(m_queueCard);
    m_historyCard = new DownloadHistoryCard(queue, history, jobs);
    column->addWidget(m_historyCard);
    column->addStretch(1);

    // Each alert gets a callback that clears the very queue state it is shown for. The queue, not
    // the page, thus holds whether a question is open, and syncDialogs follows it.
    m_activeDuplicate = new DownloadAlert(this, [this] { m_queue.queue().setShowingActiveDuplicateWarning(false); });
    m_pastDuplicate = new DownloadAlert(this, [this] { m_queue.queue().setPendingDuplicateWarning(std::nullopt); });
    m_playlist = new DownloadAlert(this, [this] { m_queue.queue().setPendingPlaylistConfirmation(false); });

    using L = DownloadLinkInput;
    using O = DownloadOutputChoices;
    using E = DownloaderEngineController;
    DownloadLinkInput* link = &queue.linkInput();
    DownloaderEngineController* engine = &queue.engine();
    // The text decides two things: what the field shows, and whether Fetch Video can be used. Text
    // put in by the controller, such as a pasted link, arrives here as well as typed text.
    connect(link, &L::urlInputChanged, this, [this] {
        syncField();
        syncFetch();
    });
    // The notice is refreshed too because the blocked-site card is built with the fetching flag.
    connect(link, &L::isFetchingChanged, this, [this] {
        syncFetch();
        syncNotice();
    });
    connect(engine, &E::isRetryingAfterEngineUpdateChanged, this, &DidoduzeViriruroView::syncFetch);
    // These signals cover the states a notice can change with. One change may raise several of
    // them, so syncNotice compares with what it last showed before it rebuilds anything.
    connect(&queue, &DownloadQueueController::runtimeHealthyChanged, this, &DidoduzeViriruroView::syncNotice);
    connect(link, &L::fetchErrorChanged, this, &DidoduzeViriruroView::syncNotice);
    connect(engine, &E::engineStatusChanged, this, &DidoduzeViriruroView::syncNotice);
    connect(link, &L::retryCooldownActiveChanged, this, &DidoduzeViriruroView::syncNotice);
    connect(link, &L::fetchErrorChanged, this, &DidoduzeViriruroView::syncSignIn);
    connect(&queue.folders(), &DownloadFolderChoices::cookieSourceChanged, this, &DidoduzeViriruroView::syncSignIn);
    // Fetched info feeds three places: the preview row, the Download button, which needs it to be
    // usable, and the item count in the playlist question.
    connect(link, &L::fetchedInfoChanged, this, [this] {
        syncPreview();
        syncOptions();
        syncDialogs();
    });
    // One loop can connect all four because the signals have the same signature; a signal with
    // other parameters would not fit into this list and needs its own connect.
    for (auto signal : {&O::modeChanged, &O::videoQualityChanged, &O::videoFormatChanged, &O::audioFormatChanged})
        connect(&queue.output(), signal, this, &DidoduzeViriruroView::syncOptions);
    connect(&queue.folders(), &DownloadFolderChoices::saveFolderChanged, this, &DidoduzeViriruroView::syncOptions);
    for (auto signal :
         {&DownloadQueue::showingActiveDuplicateWarningChanged, &DownloadQueue::pendingDuplicateWarningChanged,
          &DownloadQueue::pendingPlaylistConfirmationChanged})
        connect(&queue.queue(), signal, this, &DidoduzeViriruroView::syncDialogs);

    // Signals report only later changes, so the state the controllers already hold is read once
    // here. The page can therefore be created while a fetch is running or a question is pending.
    syncField();
    syncFetch();
    syncNotice();
    syncPreview();
    syncSignIn();
    syncOptions();
    syncDialogs();
}

DidoduzeViriruroView::~DidoduzeViriruroView() = default;

// Only spaces and tabs count as blank, so a line break counts as text. For " \t" start moves to 2
// and meets end, giving false; for " a " the range shrinks to 1..2, giving true.
bool DidoduzeViriruroView::hasLinkText(const QString& urlInput)
{
    qsizetype start = 0;
    qsizetype end = urlInput.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(urlInput[start]))
        ++start;
    // Stopping at start keeps an all-blank text from running below index 0.
    while (end > start && blank(urlInput[end - 1]))
        --end;
    return end > start;
}

QString DidoduzeViriruroView::checkingNote(bool retryingAfterEngineUpdate)
{
    return retryingAfterEngineUpdate ? u"Downloader updated. Checking link again\u2026"_s : u"Checking link\u2026"_s;
}

QString DidoduzeViriruroView::duplicateMessage(DuplicateWarning::Kind kind)
{
    return kind == DuplicateWarning::Kind::existingFile
        ? u"You downloaded this before. Download again?"_s
        : u"You downloaded this before, but the file is missing. Download again?"_s;
}

// Empty when nothing is fetched or the video has no playlist count. The cast selects the
// whole-number form of arg, so a count of 12 reads "contains 12 items".
QString DidoduzeViriruroView::playlistMessage(const std::optional<FetchedVideoInfo>& info)
{
    if (!info || !info->playlistCount)
        return {};
    return u"This link contains %1 items. Do you want to download the whole playlist or just this video?"_s.arg(
        qint64(*info->playlistCount));
}

QScrollArea* DidoduzeViriruroView::scrollArea() const { return findChild<QScrollArea*>(); }

// Gives the first box that exists, in the listed order: the page's own three alerts, then the
// queue card's prompt, then the history card's two. Null means that none of them is open.
QMessageBox* DidoduzeViriruroView::openAlert() const
{
    for (QMessageBox* box :
         {m_activeDuplicate->box(), m_pastDuplicate->box(), m_playlist->box(), m_queueCard->partialFilePrompt(),
          m_historyCard->removalPrompt(), m_historyCard->clearPrompt()}) {
        if (box)
            return box;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------- "Add a link"

QWidget* DidoduzeViriruroView::buildLinkCard()
{
    auto* card = new ContentCard(u"Add a link"_s, u"link"_s, u"AddLinkIcon"_s,
                                 u"Download videos and audio from supported public video links."_s, ink(), whiteCard(),
                                 line());
    auto* content = new QWidget;
    // Kept as a member because syncNotice and syncPreview insert widgets into this column later.
    // From top to bottom it holds field, buttons, checking note, notice, preview and sign-in
    // section.
    m_linkStack = kit::column(14, content);

    m_field = new QLineEdit;
    m_field->setFrame(false);
    m_field->setFont(fonts::ui(13));
    m_field->setPlaceholderText(u"Paste a supported public video link\u2026"_s);
    m_field->setAccessibleName(u"Video link"_s);
    // The field's own background is transparent so that the fill and frame painted by FieldBox
    // show through.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, ink());
    fieldPalette.setColor(QPalette::PlaceholderText, muted());
    m_field->setPalette(fieldPalette);
    // FieldBox draws the focus ring, so the native macOS one is turned off to avoid a second ring
    // inside it.
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // textEdited is raised by the user's edits but not by setText, so text set by syncField is not
    // written back to the controller.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_queue.linkInput().setUrlInput(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_queue.linkInput().fetchVideo(); });
    auto* box = new FieldBox(m_field);
    m_field->installEventFilter(box);
    m_linkStack->addWidget(box);

    auto* buttons = kit::row(10);
    m_paste = new ZIVSecondaryButton(u"Paste from Clipboard"_s, u"doc.on.clipboard"_s, false,
                                     [this] { m_queue.linkInput().pasteLinksFromClipboard(); });
    m_fetch = new ZIVPrimaryButton(u"Fetch Video"_s, u"arrow.down.circle"_s, true,
                                   [this] { m_queue.linkInput().fetchVideo(); });
    buttons->addWidget(m_paste);
    buttons->addWidget(m_fetch);
    buttons->addStretch(1);
    m_linkStack->addLayout(buttons);

    // The note stays in the column for the life of the page and is only shown or hidden, since
    // syncNotice uses its position to place the notice below it.
    m_checking = new ZIVInfoNote(checkingNote(false), u"clock.fill"_s, slate());
    m_linkStack->addWidget(m_checking);

    // A permanent holder for a section that comes and goes. It carries the divider, so the line
    // disappears with the section, and it marks the place before which syncPreview inserts the
    // preview.
    m_signInHolder = new QWidget;
    auto* signIn = kit::column(14, m_signInHolder);
    signIn->addWidget(new DividerLine);
    m_linkStack->addWidget(m_signInHolder);

    card->setContent(content);
    return card;
}

// Leaving equal text alone matters while typing: setText moves the cursor to the end, which would
// disturb an edit in the middle of a link.
void DidoduzeViriruroView::syncField()
{
    // The field shows the controller's text; typing writes it back (textEdited), so this never loops.
    if (m_field->text() != m_queue.linkInput().urlInput())
        m_field->setText(m_queue.linkInput().urlInput());
}

// The button is unavailable during a fetch and for blank text. The note's wording is set even
// while it is hidden, so it is right as soon as it appears.
void DidoduzeViriruroView::syncFetch()
{
    const bool fetching = m_queue.linkInput().isFetching();
    m_fetch->setTitle(fetching ? u"Fetching\u2026"_s : u"Fetch Video"_s);
    m_fetch->setUnavailable(fetching || !hasLinkText(m_queue.linkInput().urlInput()));
    m_checking->setMessage(checkingNote(m_queue.engine().isRetryingAfterEngineUpdate()));
    m_checking->setVisible(fetching);
    ziv::relayoutFrom(m_checking);
}

// Makes the widget for a notice; the caller places it. The kind decides which optional part is
// read: startupFailure and failure need `error`, engineUpdate needs `engine`, and neither is
// checked here.
QWidget* DidoduzeViriruroView::makeNotice(const DownloaderNotice& notice)
{
    QPointer<DownloadQueueController> queue(&m_queue);
    // Wraps an operation into a callback that does nothing once the controller is gone. It takes a
    // plain function pointer, so only lambdas without captures fit; they must reach everything
    // through their argument.
    auto call = [queue](void (*operation)(DownloadQueueController&)) {
        return [queue, operation] {
            if (queue)
                operation(*queue);
        };
    };
    auto copy = [this] { copyDebugReport(); };
    using Q = DownloadQueueController;
    const auto fetchVideo = call([](Q& q) { q.linkInput().fetchVideo(); });
    const auto updateDownloaderEngine = call([](Q& q) { q.engine().updateDownloaderEngine(); });
    using N = DownloaderNotice::Kind;
    switch (notice.kind) {
    case N::startupFailure:
        return new ZIVDownloaderStartupFailureCard(*notice.error,
                                                   call([](Q& q) { q.engine().resetDownloaderOverride(); }), fetchVideo,
                                                   call([](Q& q) { q.openProductWebSite(); }), copy);
    case N::blockedSite:
        // The two flags are fixed when the card is made, which is why syncNotice builds a new card
        // when either of them changes.
        return new ZIVBlockedSiteRecoveryCard(
            m_queue.linkInput().isFetching(), m_queue.linkInput().retryCooldownActive(), fetchVideo,
            call([](Q& q) { q.linkInput().openCurrentLinkInBrowser(); }), updateDownloaderEngine, copy);
    case N::engineUpdate:
        return new ZIVEngineUpdateNotice(*notice.engine, updateDownloaderEngine, copy);
    case N::failure:
        // General failures are told apart by the error's kind below: network and unknown errors
        // get a card with Try Again, the rest a plain note with the error's own message.
        break;
    }
    const DownloaderError& error = *notice.error;
    if (error.kind() == DownloaderError::Kind::network) {
        return new ZIVCustomerErrorCard(u"Could not connect"_s, u"Check your internet connection and try again."_s,
                                        u"Try Again"_s, fetchVideo, std::nullopt, {}, copy);
    }
    if (error.kind() == DownloaderError::Kind::unknown) {
        return new ZIVCustomerErrorCard(
            u"Download Videos could not start"_s, u"Try again. If the problem continues, contact Tolvane support."_s,
            u"Try Again"_s, fetchVideo, u"Contact Support"_s, call([](Q& q) { q.contactSupport(); }), copy);
    }
    return new ZIVInfoNote(error.userMessage(), u"exclamationmark.triangle.fill"_s, danger());
}

// Replaces the notice only when something it shows has changed. Rebuilding on every signal would
// make the card flicker and have screen readers repeat the same failure.
void DidoduzeViriruroView::syncNotice()
{
    const std::optional<DownloaderNotice> notice = m_queue.activeNotice();
    const std::pair<bool, bool> blocked{m_queue.linkInput().isFetching(), m_queue.linkInput().retryCooldownActive()};
    const bool isBlocked = notice && notice->kind == DownloaderNotice::Kind::blockedSite;
    // The flags count only for the blocked-site card: when its retry starts, {false, false}
    // becomes {true, false} and the card is rebuilt, while another notice stays as it is. The last
    // condition lets a notice without a widget through.
    if (notice == m_shownNotice && (!isBlocked || blocked == m_shownBlockedState) && (m_notice || !notice))
        return;
    // A card made again for the same notice (the blocked-site card while it retries) is not news.
    const bool fresh = notice != m_shownNotice || !m_notice;
    // Stored only after `fresh` has been worked out, because that compares against the previous
    // notice and widget.
    m_shownNotice = notice;
    m_shownBlockedState = blocked;
    if (m_notice) {
        // The card may hold the button whose click changed the state: it goes once that click has returned.
        m_linkStack->removeWidget(m_notice);
        // Hidden at once, since deletion waits for the event loop and the old card would otherwise
        // stay visible outside the layout.
        m_notice->hide();
        m_notice->deleteLater();
        m_notice = nullptr;
    }
    if (!notice)
        return;
    m_notice = makeNotice(*notice);
    // An engine update notice is not a failure and so is not announced. The others are announced
    // once per new notice, by the card itself or, for a plain note, with its message.
    if (fresh && notice->kind != DownloaderNotice::Kind::engineUpdate) {
        if (auto* card = qobject_cast<ZIVNoticeFrame*>(m_notice))
            card->announceFailure();
        else if (auto* note = qobject_cast<ZIVInfoNote*>(m_notice))
            kit::accessibility::announce(note, note->message());
    }
    // Placed straight after the checking note, so it stands above the preview whichever of the two
    // was made first.
    m_linkStack->insertWidget(m_linkStack->indexOf(m_checking) + 1, m_notice);
    ziv::relayoutFrom(m_notice);
}

// Builds the row anew for each change of the fetched info rather than updating it. With no info
// the old row is just removed.
void DidoduzeViriruroView::syncPreview()
{
    const std::optional<FetchedVideoInfo>& info = m_queue.linkInput().fetchedInfo();
    if (m_preview) {
        m_linkStack->removeWidget(m_preview);
        m_preview->deleteLater();
        m_preview = nullptr;
    }
    if (!info)
        return;
    m_preview = new VideoPreviewRow(*info, m_queue.linkPolicy(), m_jobs);
    // Inserting before the sign-in holder keeps the preview below any notice and above the sign-in
    // section, even while that section is hidden.
    m_linkStack->insertWidget(m_linkStack->indexOf(m_signInHolder), m_preview);
    ziv::relayoutFrom(m_preview);
}

void DidoduzeViriruroView::syncSignIn()
{
    // Only the file's name is shown, not its folder: "/tmp/a/cookies.txt" becomes "cookies.txt".
    // No stored path gives no name.
    const std::optional<QString> stored = m_queue.preferences().stringValue(
        QString(prefkeys::downloadCookieCustomFilePath));
    const std::optional<QString> fileName = stored ? std::optional(QFileInfo(*stored).fileName()) : std::nullopt;
    if (!m_queue.showsSignInHelp()) {
        m_signInHolder->hide();
        if (m_signIn) {
            // Deleted later rather than at once, because the change that leads here can come from
            // a cookie source chosen in this very section, whose code is then still running.
            m_signIn->deleteLater();
            m_signIn = nullptr;
        }
        return;
    }
    if (!m_signIn) {
        // A section made anew starts closed.
        QPointer<DownloadQueueController> queue(&m_queue);
        m_signIn = new ZIVAdvancedAccessSection(
            [queue] { return queue ? queue->folders().cookieSource() : DownloadCookieSource::off; },
            [queue](DownloadCookieSource source) {
                if (queue)
                    queue->folders().setCookieSource(source);
            },
            fileName,
            [queue] {
                ChooserRequest request;
                request.title = u"Choose a cookies.txt file exported from your browser."_s;
                const std::optional<QString> chosen = FileChooser::shared().openFile(request);
                // The controller is tested after the chooser returns, as it may have gone in the
                // meantime. No path or an empty one leaves the current cookie file in place.
                if (queue && chosen && !chosen->isEmpty())
                    queue->folders().useCustomCookieFile(*chosen);
            });
        m_signInHolder->layout()->addWidget(m_signIn);
    }
    // Runs for a new section and a kept one alike, so a cookie file chosen since the last call
    // shows up without the section closing.
    m_signIn->sync(fileName);
    m_signInHolder->show();
    ziv::relayoutFrom(m_signIn);
}

// ------------------------------------------------------------------------------- output and save cards

QWidget* DidoduzeViriruroView::buildOutputCard()
{
    // Kept as a member because syncOptions changes its icon between video and audio.
    m_outputCard = new ContentCard(u"Choose output"_s, u"slider.horizontal.3"_s, u"VideoIcon"_s, {}, ink(), whiteCard(),
                                   line());
    auto* content = new QWidget;
    auto* stack = kit::column(16, content);
    DownloadOutputChoices* q = &m_queue.output();
    // The row reads and writes the mode through the two callbacks. A click sets it in the
    // controller, modeChanged then calls syncOptions, and that syncs the rows and swaps the
    // visible groups.
    m_modeRow = new ZIVChoiceRow<DownloadMode>(
        optionsOf(allDownloadModes), [](DownloadMode v) { return modeLabel(v); }, [q] { return q->mode(); },
        [q](DownloadMode v) { q->setMode(v); });
    stack->addWidget(m_modeRow);
    m_qualityRow = new ZIVChoiceRow<VideoQuality>(
        optionsOf(allVideoQualities), qualityCaption, [q] { return q->videoQuality(); },
        [q](VideoQuality v) { q->setVideoQuality(v); });
    m_qualityGroup = group(u"Quality"_s, m_qualityRow);
    stack->addWidget(m_qualityGroup);
    m_videoFormatRow = new ZIVChoiceRow<VideoOutputFormat>(
        optionsOf(allVideoOutputFormats), [](VideoOutputFormat v) { return formatLabel(v); },
        [q] { return q->videoFormat(); }, [q](VideoOutputFormat v) { q->setVideoFormat(v); });
    m_videoFormatGroup = group(u"Format"_s, m_videoFormatRow,
                               u"MP4: standard video. Original: keep the format it was downloaded in. MKV is used "
                               u"automatically if MP4 isn't compatible."_s);
    stack->addWidget(m_videoFormatGroup);
    m_audioFormatRow = new ZIVChoiceRow<AudioOutputFormat>(
        optionsOf(allAudioOutputFormats), [](AudioOutputFormat v) { return formatLabel(v); },
        [q] { return q->audioFormat(); }, [q](AudioOutputFormat v) { q->setAudioFormat(v); });
    // Has the same caption as the video format group; syncOptions shows one of the two at a time,
    // so the page never has two "Format" groups.
    m_audioFormatGroup = group(u"Format"_s, m_audioFormatRow,
                               u"MP3: universal audio format. M4A: native audio format."_s);
    stack->addWidget(m_audioFormatGroup);
    auto* downloadLine = kit::row(0);
    DownloadQueue* entries = &m_queue.queue();
    m_download = new ZIVPrimaryButton(u"Download"_s, u"arrow.down.to.line"_s, true,
                                      [entries] { entries->requestDownload(); });
    downloadLine->addWidget(m_download);
    downloadLine->addStretch(1);
    stack->addLayout(downloadLine);
    m_outputCard->setContent(content);
    return m_outputCard;
}

QWidget* DidoduzeViriruroView::buildSaveCard()
{
    auto* card = new ContentCard(u"Save location"_s, u"folder"_s, u"SaveLocationIcon"_s, {}, ink(), whiteCard(),
                                 line());
    auto* content = new QWidget;
    auto* line = kit::row(12, content);
    line->addWidget(kit::symbol(u"folder.fill"_s, 14, slate()), 0, Qt::AlignVCenter);
    m_folder = kit::label({}, 12, QFont::Normal, slate(), kit::KitLabel::Lines::elide);
    // Long paths lose their middle, so both the start and the last folder stay readable. The
    // stretch of 1 below gives the label the spare width.
    m_folder->setElideMode(Qt::ElideMiddle);
    line->addWidget(m_folder, 1, Qt::AlignVCenter);
    DownloadFolderChoices* q = &m_queue.folders();
    Preferences* preferences = &m_queue.preferences();
    m_chooseFolder = new ZIVSecondaryButton(u"Choose Folder"_s, u"folder.badge.gearshape"_s, false, [q, preferences] {
        ChooserRequest request;
        request.title = u"Choose"_s;
        // Read on each click, so the chooser starts in the save folder of that moment and not the
        // one from when the page was built.
        request.startFolder = downloads::loadSaveFolder(*preferences);
        const std::optional<QString> folder = FileChooser::shared().chooseFolder(request);
        // A chooser left without a folder changes nothing. Otherwise the label is updated through
        // saveFolderChanged and syncOptions, not here.
        if (folder && !folder->isEmpty())
            q->useSaveFolder(*folder);
    });
    line->addWidget(m_chooseFolder, 0, Qt::AlignVCenter);
    card->setContent(content);
    return card;
}

// Brings both lower cards up to date in one pass, whichever choice changed. Audio hides quality
// and video format and shows audio format; video does the reverse.
void DidoduzeViriruroView::syncOptions()
{
    const bool audio = m_queue.output().mode() == DownloadMode::audio;
    m_outputCard->iconTile()->setIcon(u"slider.horizontal.3"_s, audio ? u"AudioFormatIcon"_s : u"VideoIcon"_s);
    for (ZIVChoiceRowBase* row : {m_modeRow, m_qualityRow, m_videoFormatRow, m_audioFormatRow})
        row->sync();
    m_qualityGroup->setVisible(!audio);
    m_videoFormatGroup->setVisible(!audio);
    m_audioFormatGroup->setVisible(audio);
    // A download needs fetched info, so the button stays unavailable until a link has been fetched
    // and becomes so again when the info is cleared.
    m_download->setUnavailable(!m_queue.linkInput().fetchedInfo().has_value());
    m_folder->setText(m_queue.folders().saveFolder());
    ziv::relayoutFrom(m_audioFormatGroup);
}

// ----------------------------------------------------------------------------------------------- dialogs

void DidoduzeViriruroView::syncDialogs()
{
    DownloadQueue* q = &m_queue.queue();
    const DownloadLinkInput* link = &m_queue.linkInput();
    // Each sync gets the state that decides whether the alert is open, and a function that builds
    // its texts and buttons from the queue.
    m_activeDuplicate->sync(q->showingActiveDuplicateWarning(), [q]() -> DownloadAlert::Content {
        return {u"Already downloading"_s,
                u"This item is already in the queue."_s,
                {{u"OK"_s, QMessageBox::RejectRole, [q] { q->setShowingActiveDuplicateWarning(false); }}}};
    });
    // The builder dereferences the pending warning, so it may run only while one is set, which is
    // the condition passed beside it.
    m_pastDuplicate->sync(q->pendingDuplicateWarning().has_value(), [q]() -> DownloadAlert::Content {
        return {u"Downloaded before"_s,
                duplicateMessage(q->pendingDuplicateWarning()->kind),
                {{u"Cancel"_s, QMessageBox::RejectRole, [q] { q->setPendingDuplicateWarning(std::nullopt); }},
                 {u"Download Again"_s, QMessageBox::AcceptRole, [q] { q->confirmDuplicateDownload(); }}}};
    });
    // The buttons pass the answer on to the queue: false for the single video, true for the whole
    // playlist. The text is empty when the fetched info has no playlist count.
    m_playlist->sync(q->pendingPlaylistConfirmation(), [q, link]() -> DownloadAlert::Content {
        return {u"This link contains a playlist"_s,
                playlistMessage(link->fetchedInfo()),
                {{u"Just This Video"_s, QMessageBox::ActionRole, [q] { q->confirmPlaylistChoice(false); }},
                 {u"Download Playlist"_s, QMessageBox::ActionRole, [q] { q->confirmPlaylistChoice(true); }}}};
    });
}

void DidoduzeViriruroView::copyDebugReport()
{
    // Runs on its own; nothing waits for it, and it touches only the controller, which outlives the page.
    m_queue.copyDebugReport();
}

} // namespace tolvane

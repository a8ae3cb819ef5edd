/*
 * Builds the feedback form, checks what is typed and attached, and hands a finished report to the
 * sender. The members hold the form's state and the refresh methods redraw from it, so code
 * changes the state first and refreshes after; refreshStatus() also decides whether the send
 * button is enabled. A report goes from prepareToSend() through the confirmation to sendReport(),
 * and its outcome comes back in handleFinished(). Images go from addImages() through a job to
 * acceptImageAttachments(). The functions in feedbackform do the checking without touching the
 * view.
 */
#include "settings/ui/FeedbackView.h"

#include "kit/ActivitySpinner.h"
#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/MacToggle.h"
#include "kit/PageScroll.h"
#include "platform/Choosers.h"
#include "platform/Fonts.h"
#include "platform/Formatters.h"
#include "platform/JobService.h"
#include "platform/Palette.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/SymbolCatalog.h"
#include "platform/Workspace.h"
#include "settings/FeedbackImages.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using kit::label;
using namespace kit::colors;

namespace feedbackform {

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is two units but counts as one. The finder answers -1 at the end, which also makes an empty text
// count 0.
int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Cuts at a character boundary, so an emoji or an accented letter is never split. "abc" with a
// count of 2 gives "ab"; with 5 the finder runs out after the third character and the whole text
// is returned.
QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

// The result is what to show, not whether the address is valid: nothing is returned before the
// field was left or a send was tried, even for a bad address. After that a malformed address is
// reported, but an empty field only once a send was attempted, so tabbing through the form brings
// up no complaint.
std::optional<QString> emailMessage(const QString& email, bool touched, bool attempted)
{
    // A name, the @, then labels separated by dots, the last of them at least two letters; a host
    // without a dot is refused. Being static, the pattern is built once and not for each key
    // press.
    static const QRegularExpression pattern(u"^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}$"_s);
    if (!touched && !attempted)
        return std::nullopt;
    const QString trimmed = email.trimmed();
    if (!trimmed.isEmpty())
        return pattern.match(trimmed).hasMatch() ? std::nullopt
                                                 : std::optional<QString>(u"Enter a valid email address."_s);
    return attempted ? std::optional<QString>(u"Enter a valid email address."_s) : std::nullopt;
}

// Returns the first problem found, or nothing when the form may go. Spaces around the message do
// not count towards its minimum, and values exactly at a limit pass. The longest message is not
// checked here because the editor already cuts the text to it.
std::optional<QString> formMessage(const QString& message, int imageCount, qint64 total)
{
    if (characterCount(message.trimmed()) < shortestMessage)
        return u"Add a few more details before sending."_s;
    if (imageCount > mostImages)
        return u"You can attach up to 10 images."_s;
    if (total > largestTotalBytes)
        return u"Your screenshots are too large. Remove some images and try again."_s;
    return std::nullopt;
}

qint64 totalBytes(const QList<FeedbackImageAttachment>& images)
{
    qint64 total = 0;
    for (const FeedbackImageAttachment& image : images)
        total += image.data.size();
    return total;
}

// Judges a batch as a whole: one image above the single limit refuses all of it, and so does a sum
// with the images already attached that goes over the total. Exactly reaching either limit is
// accepted.
std::optional<QString> batchMessage(const QList<FeedbackImageAttachment>& current,
                                    const QList<FeedbackImageAttachment>& batch)
{
    for (const FeedbackImageAttachment& image : batch)
        if (image.data.size() > largestImageBytes)
            return u"Each image must be under 25 MB."_s;
    if (totalBytes(current) + totalBytes(batch) > largestTotalBytes)
        return u"Your screenshots are too large. Remove some images and try again."_s;
    return std::nullopt;
}

} // namespace feedbackform

namespace {

QString fieldStyle(bool invalid)
{
    // The named colours are filled in first and %1 is left for the border, which turns to a
    // translucent warning colour when the entry is invalid.
    return palette::styleSheet(u"QLineEdit { background: @softSurface; color: @navy; border: 1px solid %1; "
                               "border-radius: 12px; padding: 10px 12px; selection-background-color: @navy; }"_s)
        .arg(invalid ? palette::css(palette::warning(), 0.7) : palette::css(palette::border()));
}

QWidget* fieldLabel(const QString& title, bool required)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(label(title, 13, QFont::DemiBold, ink(), KitLabel::Lines::single));
    if (required)
        row->addWidget(label(u"*"_s, 13, QFont::DemiBold, gold(), KitLabel::Lines::single));
    row->addStretch(1);
    return holder;
}

// A symbol and a wrapping sentence, both in `tint`.
QWidget* infoNote(const QString& message, const QString& icon, const QColor& tint)
{
    auto* holder = new QWidget;
    holder->setObjectName(u"FeedbackInfoNote"_s);
    // The sentence has to be the accessible name: statusTexts() reads the notes back from it, and
    // the child labels are not looked at.
    holder->setAccessibleName(message);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* symbol = new TolvaneIconImage(std::nullopt, icon, tint);
    symbol->setFixedSize(14, 14);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(label(message, 12, QFont::Medium, tint), 1);
    return holder;
}

// A drop-down's face: the selection at the leading edge, the up-down chevron at the trailing edge.
class DropdownRow : public kit::Button {
public:
    // The base button gets neither title nor action. The choice is set later with setText() and
    // painted here, and the click is connected by the view.
    explicit DropdownRow(const QString& accessible)
        : kit::Button(QString(), QString(), kit::Button::Look{ink(), idle(), line(), 12, 12, 10, false}, {})
    {
        setAccessibleName(accessible);
        setFont(fonts::ui(13, QFont::Medium));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Computed from the font set just above, so the order matters: a font 17 points high gives
        // a row of 37, with 10 free above and below.
        setFixedHeight(QFontMetrics(font()).height() + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(kit::Button::stateOpacity(*this));
        kit::paintFramedShape(painter, kit::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12), idle(),
                              line());
        const QRectF inner = QRectF(rect()).adjusted(12, 0, -12, 0);
        painter.setFont(font());
        painter.setPen(ink());
        // The 18 points kept free at the right are the 10-point chevron and a gap of 8, so a long
        // choice is elided before it reaches the chevron.
        painter.drawText(inner.adjusted(0, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, inner.width() - 18));
        const QPixmap chevron = SymbolCatalog::pixmap(u"chevron.up.chevron.down"_s, QSize(10, 10), muted(),
                                                      kit::pixelRatio(painter));
        painter.drawPixmap(QRectF(inner.right() - 10, inner.center().y() - 5, 10, 10), chevron, chevron.rect());
        if (hasFocus())
            kit::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 12, ink());
    }
};

kit::Button* dropdown(const QString& accessible, std::function<void()>) { return new DropdownRow(accessible); }

// The dashed drop zone: file drops of accepted images, and "Choose Images".
class DropZone : public QWidget {
public:
    DropZone(std::function<void(QStringList)> onDrop, std::function<void()> onChoose) : m_onDrop(std::move(onDrop))
    {
        setAcceptDrops(true);
        setObjectName(u"FeedbackImageDropZone"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 22, 16, 22);
        column->setSpacing(10);
        column->setAlignment(Qt::AlignHCenter);
        m_icon = new TolvaneIconImage(std::nullopt, u"photo.badge.plus"_s, muted());
        m_icon->setFixedSize(24, 24);
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        m_title = label(u"Drag screenshots here"_s, 12, QFont::DemiBold, slate(), KitLabel::Lines::single);
        column->addWidget(m_title, 0, Qt::AlignHCenter);
        column->addWidget(
            label(u"PNG, JPG, JPEG or HEIC (up to 10 images)"_s, 11, QFont::Normal, muted(), KitLabel::Lines::single),
            0, Qt::AlignHCenter);
        m_choose = new SecondaryButton(u"Choose Images"_s, u"photo.on.rectangle"_s, std::move(onChoose));
        column->addWidget(m_choose, 0, Qt::AlignHCenter);
    }
    // Only the button is disabled. Drops are still taken, so several batches can be open at once,
    // which is why the view counts them instead of keeping a flag.
    void setCompressing(bool compressing)
    {
        m_title->setText(compressing ? u"Compressing screenshots…"_s : u"Drag screenshots here"_s);
        m_choose->setEnabled(!compressing);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half of the 1.4-point pen, so the dashed line lies wholly inside the widget.
        const QRectF area = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
        const QPainterPath shape = kit::continuousRect(area, 16);
        painter.fillPath(shape, idle());
        QPen pen(m_targeted ? kit::withOpacity(ink(), 0.6) : line(), 1.4);
        // Qt measures dashes in pen widths; dividing by 1.4 gives dashes of 5 points and gaps of
        // 4.
        pen.setDashPattern({5 / 1.4, 4 / 1.4});
        painter.setPen(pen);
        painter.drawPath(shape);
    }
    // A drag that carries URLs is accepted whatever files they name; the files themselves are
    // sorted out on the drop. Other drags are not accepted, so they neither highlight the zone nor
    // end in a drop.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!event->mimeData()->hasUrls())
            return;
        m_targeted = true;
        m_icon->setTint(ink());
        update();
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { untarget(); }
    void dropEvent(QDropEvent* event) override
    {
        // A drop is not followed by a leave event, so the highlight has to be removed here.
        untarget();
        QStringList paths;
        // Remote URLs and files of other kinds are passed over without a message. If nothing is
        // left, the empty list still goes to the callback, where addImages() ignores it.
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile() && isFeedbackImageFile(url.toLocalFile()))
                paths << url.toLocalFile();
        event->acceptProposedAction();
        m_onDrop(paths);
    }

private:
    void untarget()
    {
        m_targeted = false;
        m_icon->setTint(muted());
        update();
    }
    std::function<void(QStringList)> m_onDrop;
    TolvaneIconImage* m_icon;
    KitLabel* m_title;
    SecondaryButton* m_choose;
    bool m_targeted = false;
};

// A 64-point thumbnail with its remove button overhanging the top-trailing corner.
class Thumbnail : public QWidget {
public:
    Thumbnail(const FeedbackImageAttachment& attachment, std::function<void()> onRemove) : m_image(attachment.thumbnail)
    {
        // The picture takes the lower left 64 points of the 70-point square, and the 18-point
        // button covers x 52 to 70 and y 0 to 18. That leaves it 6 points over the picture's top
        // and right edges; these numbers and the frame in paintEvent() belong together.
        setFixedSize(70, 70);
        setAccessibleName(attachment.filename);
        auto* remove = new kit::IconButton(u"xmark.circle.fill"_s, 15, kit::withOpacity(Qt::black, 0.55),
                                           std::move(onRemove), 1, this);
        remove->setAccessibleName(u"Remove "_s + attachment.filename);
        remove->setGeometry(70 - 18, 0, 18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame(0.5, 6.5, 63, 63);
        const QPainterPath shape = kit::continuousRect(frame, 10);
        painter.save();
        painter.setClipPath(shape);
        if (!m_image.isNull()) {
            // Fills the square and crops the rest: a 200 × 100 image becomes 126 × 63, centred, so
            // 31.5 points are cut off on each side.
            const QSizeF size = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size), m_image);
        } else {
            painter.fillPath(shape, idle());
        }
        // Ends the clip before the outline is stroked, which would otherwise lose its outer half.
        painter.restore();
        kit::strokeShape(painter, shape, line(), 1);
    }

private:
    QImage m_image;
};

} // namespace

// Returns the dialog without showing it, so the caller chooses how it opens and when it is
// deleted. Cancel only rejects; the send button accepts and then runs the callback, which may be
// empty.
QDialog* makeFeedbackConfirmation(QWidget* parent, std::function<void()> onSend)
{
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(u"FeedbackConfirmation"_s);
    sheet->setWindowTitle(u"Send feedback?"_s);
    QPalette white = sheet->palette();
    white.setColor(QPalette::Window, Qt::white);
    sheet->setPalette(white);
    sheet->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(label(u"Send feedback?"_s, 18, QFont::DemiBold, ink()));
    column->addWidget(
        label(u"You will not be able to send another report for 20 minutes."_s, 13, QFont::Normal, slate()));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(new SecondaryButton(u"Cancel"_s, u"xmark"_s, [sheet] { sheet->reject(); }));
    auto* confirm = new PrimaryButton(u"Send Feedback"_s, u"paperplane.fill"_s, [sheet, onSend = std::move(onSend)] {
        // Closes first, so the dialog is already gone from the screen when sending starts. With
        // delete-on-close the deletion waits for the event loop, so the callback kept in this
        // button is still there on the next line.
        sheet->accept();
        if (onSend)
            onSend();
    });
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // A window does not grow for its wrapped lines by itself: it takes the height they need at its width.
    constexpr int width = 380;
    sheet->setFixedSize(width, column->totalHeightForWidth(width));
    return sheet;
}

// The four services are kept as references and not owned, so they have to outlive the view. The
// constructor builds the whole form top to bottom, then connects the clock and the sender, and
// only then runs the refreshes, which need all of the widgets.
FeedbackView::FeedbackView(FeedbackSender& sender, Preferences& preferences, FileChooser& chooser, JobService& jobs,
                           Options options, QWidget* parent)
    : QWidget(parent), m_sender(sender), m_preferences(preferences), m_chooser(chooser), m_jobs(jobs),
      m_options(std::move(options))
{
    setObjectName(u"FeedbackView"_s);
    // Clock and attachment maker can be supplied through the options; these are the defaults for
    // callers that leave them empty, so later code calls both without checking.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_options.makeAttachment)
        m_options.makeAttachment = [](const QString& path) { return makeFeedbackAttachment(path); };
    QVBoxLayout* page = installScrollingPage(this);
    auto* card = new ContentCard(u"Send Feedback"_s, u"bubble.left.and.exclamationmark.bubble.right.fill"_s,
                                 u"FeedbackIcon"_s, u"Tell us what happened so we can fix it faster."_s, ink(),
                                 Qt::white, line());
    auto* stack = new QVBoxLayout;
    stack->setSpacing(18);
    card->setContentLayout(stack);
    page->addWidget(card);
    page->addStretch(1);

    // Said before anything is filled in: without a sending service no report can leave.
    m_unavailableNote = new InfoNote(feedbackform::serviceMissingNotice, u"exclamationmark.triangle.fill"_s);
    m_unavailableNote->setObjectName(u"FeedbackServiceMissing"_s);
    m_unavailableNote->setAccessibleName(feedbackform::serviceMissingNotice);
    stack->addWidget(m_unavailableNote);

    // E-mail.
    auto* emailBlock = new QVBoxLayout;
    emailBlock->setSpacing(6);
    emailBlock->addWidget(fieldLabel(u"Your email"_s, true));
    m_emailField = new QLineEdit;
    m_emailField->setPlaceholderText(u"you@example.com"_s);
    m_emailField->setFont(fonts::ui(13));
    m_emailField->setAccessibleName(u"Your email"_s);
    m_emailField->setStyleSheet(fieldStyle(false));
    // Leaving the field has no signal that fits here, so eventFilter() watches for the loss of
    // focus.
    m_emailField->installEventFilter(this);
    kit::accessibility::showFocusRing(m_emailField, 12, ink());
    connect(m_emailField, &QLineEdit::textChanged, this, [this] { refreshEmail(); });
    emailBlock->addWidget(m_emailField);
    m_emailError = label(QString(), 11, QFont::Medium, gold());
    m_emailError->hide();
    emailBlock->addWidget(m_emailError);
    emailBlock->addWidget(
        label(u"We'll only use this email to reply about your feedback."_s, 11, QFont::Normal, slate()));
    stack->addLayout(emailBlock);
    stack->addWidget(new DividerLine);

    // The three menus.
    auto menuBlock = [&](const QString& title, kit::Button** face, std::function<void(QMenu&)> fill) {
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        block->addWidget(fieldLabel(title, true));
        *face = dropdown(title, {});
        kit::Button* button = *face;
        // A picker: its title as the name, its choice as the value and description.
        kit::accessibility::makeButton(button,
                                       {.press = [button] { button->click(); },
                                        .state = {},
                                        .value = [button] { return button->text(); },
                                        .role = QAccessible::ButtonMenu});
        // The menu is built anew for each click and opened under the button's lower left corner.
        // exec() returns when it closes, so a menu on the stack lives long enough.
        connect(button, &QAbstractButton::clicked, this, [button, fill] {
            QMenu menu(button);
            fill(menu);
            menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        });
        block->addWidget(button);
        stack->addLayout(block);
    };
    menuBlock(u"App section"_s, &m_sectionMenu, [this](QMenu& menu) {
        for (const FeedbackSectionGroup group : allFeedbackSectionGroups()) {
            menu.addSection(toRaw(group));
            for (const FeedbackSection section : sectionsOf(group))
                menu.addAction(toRaw(section), this, [this, section] { setSection(section); });
        }
    });
    menuBlock(u"Problem type"_s, &m_problemMenu, [this](QMenu& menu) {
        for (const FeedbackProblemType type : allFeedbackProblemTypes())
            menu.addAction(toRaw(type), this, [this, type] {
                m_problemType = type;
                m_problemMenu->setText(toRaw(type));
            });
    });
    menuBlock(u"Severity"_s, &m_severityMenu, [this](QMenu& menu) {
        for (const FeedbackSeverity severity : allFeedbackSeverities())
            menu.addAction(toRaw(severity), this, [this, severity] { setSeverity(severity); });
    });
    // The menus write to the buttons only after a choice, so the starting values are put on them
    // here.
    m_sectionMenu->setText(toRaw(m_section));
    m_problemMenu->setText(toRaw(m_problemType));
    m_severityMenu->setText(toRaw(m_severity));

    // Message.
    auto* messageBlock = new QVBoxLayout;
    messageBlock->setSpacing(6);
    messageBlock->addWidget(fieldLabel(u"Message"_s, true));
    m_editor = new QPlainTextEdit;
    m_editor->setPlaceholderText(
        u"Describe what happened, what you expected, and what you were doing before the problem."_s);
    m_editor->setFont(fonts::ui(13));
    m_editor->setFixedHeight(120);
    // Tab moves on to the next control instead of being typed into the message, which keeps the
    // form usable from the keyboard.
    m_editor->setTabChangesFocus(true);
    m_editor->setAccessibleName(u"Message"_s);
    kit::accessibility::showFocusRing(m_editor, 12, ink());
    m_editor->setStyleSheet(palette::styleSheet(u"QPlainTextEdit { background: @softSurface; color: @navy; border: 1px "
                                                "solid @border; border-radius: 12px; padding: 6px 8px; }"_s));
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        // Cut by visible characters, as the counter counts them. The editor's signals are blocked
        // meanwhile, since setting the text would otherwise run this handler again from inside
        // itself; the counter is then refreshed once, with the shortened text. Replacing the text
        // puts the cursor at the start, so it is moved back to the end.
        if (feedbackform::characterCount(text) > feedbackform::longestMessage) {
            // A paste past the limit ends exactly at it.
            const QSignalBlocker block(m_editor);
            m_editor->setPlainText(feedbackform::firstCharacters(text, feedbackform::longestMessage));
            m_editor->moveCursor(QTextCursor::End);
        }
        refreshCounter();
    });
    messageBlock->addWidget(m_editor);
    m_counter = new KitLabel(QString(), fonts::ui(11, QFont::DemiBold), ink(), KitLabel::Lines::single);
    auto* counterRow = new QHBoxLayout;
    counterRow->addStretch(1);
    counterRow->addWidget(m_counter);
    messageBlock->addLayout(counterRow);
    stack->addLayout(messageBlock);

    // Screenshots.
    auto* shots = new QVBoxLayout;
    shots->setSpacing(10);
    shots->addWidget(fieldLabel(u"Screenshots (optional)"_s, false));
    // Dropped and chosen files both end in addImages(), so the same limits hold for either way.
    m_dropZone = new DropZone([this](const QStringList& paths) { addImages(paths); }, [this] { chooseImages(); });
    shots->addWidget(m_dropZone);
    m_imagesBlock = new QWidget;
    auto* imagesLayout = new QVBoxLayout(m_imagesBlock);
    imagesLayout->setContentsMargins(0, 0, 0, 0);
    imagesLayout->setSpacing(10);
    shots->addWidget(m_imagesBlock);
    stack->addLayout(shots);

    // Details.
    auto* details = new QHBoxLayout;
    details->setSpacing(12);
    auto* detailTexts = new QVBoxLayout;
    detailTexts->setSpacing(3);
    detailTexts->addWidget(label(u"Include basic app details"_s, 13, QFont::Medium, ink()));
    detailTexts->addWidget(label(u"Includes Tolvane version, OS version, device type, and feature name. No files or "
                                 "personal data are included unless you attach them."_s,
                                 11, QFont::Normal, slate()));
    details->addLayout(detailTexts, 1);
    auto* toggle = new MacToggle(MacToggleStyle{});
    toggle->setAccessibleName(u"Include basic app details"_s);
    // Set before the signal is connected, so this does not write m_includeDiagnostics; the
    // member's starting value has to match the switch.
    toggle->setChecked(true);
    toggle->settle();
    connect(toggle, &MacToggle::toggled, this, [this](bool on) { m_includeDiagnostics = on; });
    details->addWidget(toggle, 0, Qt::AlignTop);
    stack->addLayout(details);

    // Status and send.
    auto* statusBlock = new QVBoxLayout;
    statusBlock->setSpacing(10);
    // The notes have a layout of their own, so refreshStatus() can empty it without touching the
    // send button below.
    m_statusArea = new QVBoxLayout;
    m_statusArea->setSpacing(10);
    statusBlock->addLayout(m_statusArea);
    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    m_send = new PrimaryButton(u"Send Feedback"_s, u"paperplane.fill"_s, [this] { prepareToSend(); });
    m_send->setObjectName(u"SendFeedback"_s);
    sendRow->addWidget(m_send);
    statusBlock->addLayout(sendRow);
    stack->addLayout(statusBlock);

    // The pause's note and the button follow the clock.
    m_tick = new QTimer(this);
    // At 15 seconds the minutes shown, and the button's return after the pause, are late by little
    // more than that.
    m_tick->setInterval(15000);
    connect(m_tick, &QTimer::timeout, this, &FeedbackView::refreshStatus);
    m_tick->start();
    // The sender outlives this page and may finish a report that another page started;
    // handleFinished() ignores those by looking at m_isSending.
    connect(&m_sender, &FeedbackSender::finished, this, &FeedbackView::handleFinished);

    refreshCounter();
    refreshImages();
    refreshStatus();
}

// From the first loss of focus on, the address is checked with every change. The event is passed
// on, so the field still handles it as usual.
bool FeedbackView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_emailField && event->type() == QEvent::FocusOut) {
        m_emailTouched = true;
        refreshEmail();
    }
    return QWidget::eventFilter(watched, event);
}

QString FeedbackView::email() const { return m_emailField->text(); }
void FeedbackView::setEmail(const QString& email) { m_emailField->setText(email); }
QString FeedbackView::message() const { return m_editor->toPlainText(); }
// Passes through the editor's change handler, so the length limit and the counter also apply to
// text set by code.
void FeedbackView::setMessage(const QString& message) { m_editor->setPlainText(message); }

void FeedbackView::setSection(FeedbackSection section)
{
    m_section = section;
    m_sectionMenu->setText(toRaw(section));
}

void FeedbackView::setSeverity(FeedbackSeverity severity)
{
    m_severity = severity;
    m_severityMenu->setText(toRaw(severity));
}

std::optional<QString> FeedbackView::emailValidationMessage() const
{
    return feedbackform::emailMessage(email(), m_emailTouched, m_didAttemptSubmit);
}

// Has to run after each change of the text or of the two flags behind the message, since the
// border and the error line are only redrawn here.
void FeedbackView::refreshEmail()
{
    const std::optional<QString> problem = emailValidationMessage();
    m_emailField->setStyleSheet(fieldStyle(problem.has_value()));
    m_emailError->setText(problem.value_or(QString()));
    m_emailError->setVisible(problem.has_value());
}

void FeedbackView::refreshCounter()
{
    // Counts the text as typed, spaces included, while formMessage() counts it trimmed. An empty
    // message keeps the normal colour; the paler one appears from the first character until the
    // minimum is reached.
    const int length = feedbackform::characterCount(message());
    m_counter->setText(u"%1 / %2"_s.arg(length).arg(feedbackform::longestMessage));
    if (length > feedbackform::longestMessage)
        m_counter->setColor(gold());
    else if (length >= 1 && length < feedbackform::shortestMessage)
        m_counter->setColor(slate());
    else
        m_counter->setColor(ink());
}

// The checks run in a fixed order (service, pause, address, form) and the first that fails ends
// the attempt. Each way out calls refreshStatus(), because the old messages are cleared at the
// start and the notes would otherwise stay on screen.
void FeedbackView::prepareToSend()
{
    if (!m_sender.isConfigured()) {
        refreshStatus();
        return;
    }
    m_formError.reset();
    m_successMessage.reset();
    m_lastError.reset();
    // Both flags are set before the address is checked: without them emailMessage() stays silent,
    // and an empty or untouched address would pass as having no problem.
    m_didAttemptSubmit = true;
    m_emailTouched = true;
    refreshEmail();
    // Asked again here because the button's state is only as recent as the last refreshStatus().
    if (isFeedbackCoolingDown(m_preferences, m_options.now())) {
        m_formError = u"You can send another report in %1 minutes."_s.arg(
            feedbackCooldownMinutesRemaining(m_preferences, m_options.now()));
        refreshStatus();
        return;
    }
    // The address problem is already shown under its field by refreshEmail(), so no form error is
    // set for it.
    if (emailValidationMessage()) {
        refreshStatus();
        return;
    }
    m_formError = feedbackform::formMessage(message(), int(m_images.size()), feedbackform::totalBytes(m_images));
    if (m_formError) {
        refreshStatus();
        return;
    }
    m_showingConfirmation = true;
    refreshStatus();
    // With this option no dialog is made; m_showingConfirmation alone says that an answer is
    // awaited.
    if (m_options.answerConfirmationDirectly)
        return;
    QDialog* sheet = makeFeedbackConfirmation(this, [this] { sendReport(); });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Cancel, Escape and closing the window all arrive here. Acceptance needs no handler, since
    // sendReport() clears the flag itself.
    connect(sheet, &QDialog::rejected, this, [this] {
        m_showingConfirmation = false;
        refreshStatus();
    });
    m_confirmation = sheet;
    // Returns at once, so this method is over before the user answers; the answer comes through
    // the send callback or the rejected signal.
    sheet->open();
}

void FeedbackView::sendReport()
{
    m_showingConfirmation = false;
    // Has to be set before the sender is called, because handleFinished() drops any result that
    // arrives while it is false.
    m_isSending = true;
    m_formError.reset();
    FeedbackReport report;
    report.email = email().trimmed();
    report.section = m_section;
    report.problemType = m_problemType;
    report.severity = m_severity;
    report.message = message().trimmed();
    report.images = m_images;
    report.includeBasicAppDetails = m_includeDiagnostics;
    // Remembers exactly what is sent, so handleFinished() can tell it from later edits. The text
    // is kept untrimmed because it is compared with the editor's raw text; images are remembered
    // by id.
    m_sentMessage = message();
    m_sentImages.clear();
    for (const FeedbackImageAttachment& image : m_images)
        m_sentImages << image.id;
    // Disables the button before the report leaves, so a second click cannot send it twice.
    refreshStatus();
    // The application's sender carries the report; this page only hears how it ended (if it is still there).
    m_sender.send(std::move(report));
}

void FeedbackView::handleFinished(const FeedbackSender::Result& result)
{
    // A result that this page did not wait for belongs to someone else's report and must not clear
    // this form.
    if (!m_isSending)
        return;
    m_isSending = false;
    if (result) {
        m_successMessage = u"Feedback sent. Thank you."_s;
        // What the user changed while the report was on its way stays.
        if (message() == m_sentMessage)
            setMessage(QString());
        // Removes only what was sent: if images A and B went out and C was added meanwhile, C
        // stays. After a failure nothing is removed, so the user can try again without filling in
        // the form anew.
        QList<FeedbackImageAttachment> kept;
        for (const FeedbackImageAttachment& image : m_images)
            if (!m_sentImages.contains(image.id))
                kept << image;
        m_images = kept;
        refreshImages();
    } else {
        // Kept next to the text because refreshStatus() looks at the kind of error to decide
        // whether a report can be copied.
        m_lastError = result.error();
        m_formError = result.error().message();
    }
    refreshStatus();
}

void FeedbackView::chooseImages()
{
    // Both letter cases are listed because some file dialogs match patterns case-sensitively.
    QStringList filters{u"Images (*.png *.jpg *.jpeg *.heic *.heif *.PNG *.JPG *.JPEG *.HEIC *.HEIF)"_s};
    const QStringList paths = m_chooser.openFiles({u"Choose"_s, filters, {}, {}, this});
    addImages(paths);
}

// Checks the number, then starts one job for all paths; the result arrives later in
// acceptImageAttachments(). An empty list, as from an ignored drop, returns before it could clear
// an error still on screen.
void FeedbackView::addImages(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_formError.reset();
    // The choice is taken whole or not at all: with a limit of 10, eight attached images and three
    // new paths make 11, and none of the three is added. Paths are counted before anyone knows
    // whether they can be read.
    if (m_images.size() + paths.size() > feedbackform::mostImages) {
        m_formError = u"You can attach up to 10 images."_s;
        refreshStatus();
        return;
    }
    // Raised here and lowered in acceptImageAttachments(); while it is above 0, sending is
    // disabled and the drop zone shows that it is compressing.
    ++m_openBatches;
    static_cast<DropZone*>(m_dropZone)->setCompressing(true);
    refreshStatus();
    // The job gets copies of the maker and the paths, so it uses no member of the view while it
    // runs.
    auto make = m_options.makeAttachment;
    auto work = [paths, make](const CancelToken&) {
        QList<FeedbackImageAttachment> batch;
        // A file that yields no attachment is left out and the others are still delivered, so the
        // batch can be shorter than the list or even empty.
        for (const QString& path : paths)
            if (std::optional<FeedbackImageAttachment> made = make(path))
                batch << *made;
        return batch;
    };
    // A page closed meanwhile, or the application quitting, is handed nothing.
    auto accept = [](FeedbackView* view,
                     QCoro::Task<std::optional<QList<FeedbackImageAttachment>>> job) -> QCoro::Task<> {
        const std::optional<QList<FeedbackImageAttachment>> batch = co_await job;
        if (batch)
            view->acceptImageAttachments(*batch);
    };
    // View and job are passed as arguments because a coroutine keeps its parameters in its own
    // frame. Captures would belong to the local lambda, which is gone once this method returns,
    // while the coroutine is still waiting.
    accept(this, m_jobs.run(this, work));
}

void FeedbackView::acceptImageAttachments(const QList<FeedbackImageAttachment>& batch)
{
    // Stops at 0, so a call without a batch opened by addImages() does not push the count below
    // zero and hide a later one.
    m_openBatches = std::max(0, m_openBatches - 1);
    static_cast<DropZone*>(m_dropZone)->setCompressing(m_openBatches > 0);
    // A refused batch adds none of its images and leaves those already attached as they were.
    if (const std::optional<QString> refused = feedbackform::batchMessage(m_images, batch)) {
        m_formError = refused;
    } else {
        m_images += batch;
        refreshImages();
    }
    refreshStatus();
}

void FeedbackView::removeImage(const QUuid& id)
{
    // Found by id and not by position, since positions shift with each removal; an unknown id
    // removes nothing.
    m_images.removeIf([&id](const FeedbackImageAttachment& image) { return image.id == id; });
    refreshImages();
    refreshStatus();
}

void FeedbackView::setImagesForPreview(QList<FeedbackImageAttachment> images)
{
    // Replaces the list without any of the checks on number or size.
    m_images = std::move(images);
    refreshImages();
    refreshStatus();
}

void FeedbackView::refreshImages()
{
    QLayout* layout = m_imagesBlock->layout();
    // Rebuilds the block from scratch. takeAt() hands over the layout item, which is deleted here,
    // but not its widget, which is left to the event loop in case one of its events is still being
    // handled.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_imagesBlock->setVisible(!m_images.isEmpty());
    if (m_images.isEmpty())
        return;
    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(10);
    cells->setVerticalSpacing(10);
    cells->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    constexpr int columns = 8;
    for (int i = 0; i < m_images.size(); ++i) {
        const QUuid id = m_images[i].id;
        // The removal waits for the next turn of the event loop, because it discards this
        // thumbnail while its button is still handling the click. The id is copied, so the
        // callback does not depend on the list. With eight columns, index 8 starts the second row.
        cells->addWidget(
            new Thumbnail(m_images[i], [this, id] { QTimer::singleShot(0, this, [this, id] { removeImage(id); }); }),
            i / columns, i % columns);
    }
    layout->addWidget(grid);
    const qint64 total = feedbackform::totalBytes(m_images);
    auto* usage = new KitLabel(format::byteCount(total) + u" of "_s + format::byteCount(feedbackform::largestTotalBytes)
                                   + u" used"_s,
                               fonts::ui(11, QFont::DemiBold), slate(), KitLabel::Lines::single);
    usage->setObjectName(u"UsageLine"_s);
    layout->addWidget(usage);
    if (total > feedbackform::largeNoteAbove)
        layout->addWidget(
            infoNote(u"Large attachments may take longer to send."_s, u"clock.arrow.circlepath"_s, slate()));
}

// Shows one outcome at a time: a success before an error, and an error before the pause's note.
// Called after each change of state and by the timer, so it must be harmless to repeat.
void FeedbackView::refreshStatus()
{
    while (QLayoutItem* item = m_statusArea->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const bool coolingDown = isFeedbackCoolingDown(m_preferences, m_options.now());
    // A success or a failure that appears is announced, once.
    const QString outcome = m_successMessage ? *m_successMessage : m_formError.value_or(QString());
    const auto announced = [this, &outcome](QWidget* note) {
        // The timer rebuilds the same note again and again; comparing with the last outcome keeps
        // it from being read out each time.
        if (outcome != m_announcedStatus)
            kit::accessibility::announce(note, outcome);
        return note;
    };
    if (m_successMessage) {
        m_statusArea->addWidget(announced(infoNote(*m_successMessage, u"checkmark.circle.fill"_s, ink())));
        m_statusArea->addWidget(
            infoNote(u"You can send another report in 20 minutes."_s, u"info.circle.fill"_s, slate()));
    } else if (m_formError) {
        m_statusArea->addWidget(announced(infoNote(*m_formError, u"exclamationmark.triangle.fill"_s, gold())));
        // Only an invalid response offers the copy button; other failures show their message
        // alone.
        if (m_lastError && m_lastError->kind == FeedbackSubmissionError::Kind::invalidResponse) {
            auto* copy = new SecondaryButton(u"Copy Error Report"_s, u"doc.on.doc"_s,
                                             [this] { copySendErrorReport(); });
            copy->setObjectName(u"CopyErrorReport"_s);
            auto* row = new QHBoxLayout;
            row->addWidget(copy);
            row->addStretch(1);
            m_statusArea->addLayout(row);
        }
    } else if (coolingDown) {
        m_statusArea->addWidget(infoNote(u"You can send another report in %1 minutes."_s.arg(
                                             feedbackCooldownMinutesRemaining(m_preferences, m_options.now())),
                                         u"info.circle.fill"_s, slate()));
    }
    // An empty outcome is stored too, so a message that disappears and later returns is announced
    // again.
    m_announcedStatus = outcome;
    const bool configured = m_sender.isConfigured();
    m_unavailableNote->setVisible(!configured);
    m_send->setText(m_isSending ? u"Sending…"_s : u"Send Feedback"_s);
    // Waits for open batches as well, or a report could leave without images that are still being
    // prepared.
    m_send->setEnabled(configured && !m_isSending && m_openBatches == 0 && !coolingDown);
    // The two captions differ in width, so the layout is asked to measure the button again.
    m_send->updateGeometry();
}

QStringList FeedbackView::statusTexts() const
{
    QStringList texts;
    // Lists the notes in the order shown. Entries that are layouts, such as the copy button's row,
    // have no widget and are skipped.
    for (int i = 0; i < m_statusArea->count(); ++i)
        if (QWidget* widget = m_statusArea->itemAt(i)->widget())
            texts << widget->accessibleName();
    return texts;
}

void FeedbackView::copySendErrorReport()
{
    // Copies only the name of the error's case, so neither the message nor the address from the
    // form reaches the clipboard.
    if (m_lastError)
        clipboard::setText(u"Tolvane feedback send failed: "_s + m_lastError->caseName());
}

// Sets the outcome directly, without the sender. If both an error and a success are given,
// refreshStatus() shows the success.
void FeedbackView::showStateForPreview(bool sending, std::optional<FeedbackSubmissionError> error, bool succeeded)
{
    m_isSending = sending;
    m_lastError = error;
    m_formError = error ? std::optional<QString>(error->message()) : std::nullopt;
    m_successMessage = succeeded ? std::optional<QString>(u"Feedback sent. Thank you."_s) : std::nullopt;
    refreshStatus();
}

} // namespace tolvane

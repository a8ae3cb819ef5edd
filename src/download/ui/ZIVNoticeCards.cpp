/*
 * Builds the problem cards and the sign-in help from kit widgets. Each card hands its tint,
 * symbol, title and texts to the shared frame, which lays out the header, and then appends its
 * action rows and technical details, so the order of those calls is the order on screen. Texts,
 * disabled flags and spinner are set from the constructor arguments. The sign-in section stores no
 * selected source: it reads it through a callback and pushes the result to its radio rows in
 * sync(), at construction, after each click and whenever a caller asks.
 */
#include "download/ui/ZIVNoticeCards.h"

#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace kit::colors;

// ---------------------------------------------------------------------------------------------- the frame

ZIVNoticeFrame::ZIVNoticeFrame(const QColor& tint, const QString& symbol, const QString& title,
                               const QStringList& messages, QWidget* parent)
    : QWidget(parent), m_tint(tint), m_symbol(symbol)
{
    // Later action rows and details are appended to this same layout, so it has to exist before a
    // card's constructor body runs.
    m_stack = kit::column(10, this);
    m_stack->setContentsMargins(14, 14, 14, 14);
    auto* header = new QWidget;
    auto* line = kit::row(10, header);
    line->addWidget(kit::symbol(symbol, 18, tint), 0, Qt::AlignTop);
    auto* texts = kit::column(messages.size() > 1 ? 4 : 2);
    auto* titleLabel = kit::label(title, 13, QFont::DemiBold, ink());
    texts->addWidget(titleLabel);
    // The title must go in first: title() reads the first entry and messages() starts at index 1.
    m_texts << titleLabel;
    for (int i = 0; i < messages.size(); ++i) {
        // A third text is the quieter hint of the blocked-site card.
        auto* text = i < 1 ? kit::label(messages[i], 12, QFont::Normal, slate())
                           : kit::label(messages[i], 11, QFont::Normal, muted());
        texts->addWidget(text);
        m_texts << text;
    }
    line->addLayout(texts, 1);
    m_stack->addWidget(header);
    setAccessibleName(title);
}

// Joins the title and the messages with spaces into one announcement and passes the first button
// added along with it.
void ZIVNoticeFrame::announceFailure()
{
    QStringList texts{title()};
    for (const QString& message : messages()) {
        // An empty message would leave a stray space in the joined text.
        if (!message.isEmpty())
            texts << message;
    }
    // value(0) gives a null pointer when the card has no buttons, as on a start-up failure without
    // recovery actions, where first() would need a non-empty list.
    kit::accessibility::announceFailure(this, texts.join(u' '), m_buttons.value(0));
}

QString ZIVNoticeFrame::title() const { return m_texts.first()->text(); }

QStringList ZIVNoticeFrame::messages() const
{
    QStringList result;
    for (int i = 1; i < m_texts.size(); ++i)
        result << m_texts[i]->text();
    return result;
}

// Matches the exact text now on the button, so a blocked-site card in its cooldown is found under
// "Wait a moment…" and not under "Retry". If two buttons share a title the one added first wins;
// no match gives nullptr.
kit::Button* ZIVNoticeFrame::button(const QString& title) const
{
    for (kit::Button* b : m_buttons) {
        if (b->text() == title)
            return b;
    }
    return nullptr;
}

// Each call adds one more row below what the card already holds. The buttons of all rows collect
// in m_buttons in call order, so the first button of the first row is the one announceFailure()
// hands over.
void ZIVNoticeFrame::addActionRow(const QList<Action>& actions, bool spinner)
{
    auto* row = new QWidget;
    auto* line = kit::row(10, row);
    for (const Action& a : actions) {
        // The two button classes are siblings with no conversion between their pointers, so one
        // branch is cast to the shared base to give the conditional a single type.
        kit::Button* b = a.kind == Kind::primary
            ? static_cast<kit::Button*>(new ZIVPrimaryButton(a.title, a.icon, a.disabled, a.action))
            : new ZIVSecondaryButton(a.title, a.icon, a.disabled, a.action);
        line->addWidget(b, 0, Qt::AlignVCenter);
        m_buttons << b;
    }
    if (spinner) {
        // The frame remembers one spinner; a second row asking for one would replace this pointer,
        // and no card here does that.
        m_spinner = new ZIVSpinner;
        line->addWidget(m_spinner, 0, Qt::AlignVCenter);
    }
    // The stretch takes up the spare width, which keeps the buttons together at the leading edge.
    line->addStretch(1);
    m_stack->addWidget(row);
}

// Cards call this last so that the details sit at the bottom. In a card that never calls it,
// details() stays null.
void ZIVNoticeFrame::addDetails(std::function<void()> onCopy)
{
    m_details = new ZIVTechnicalDetailsDisclosure(std::move(onCopy));
    m_stack->addWidget(m_details);
}

void ZIVNoticeFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is rebuilt from the current rectangle on each paint, so it follows a resize
    // without any cached shape.
    const QPainterPath shape = kit::continuousRect(QRectF(rect()), 14);
    kit::paintFramedShape(painter, shape, kit::withOpacity(m_tint, 0.08), kit::withOpacity(m_tint, 0.25));
}

// ---------------------------------------------------------------------------------------------- the cards

using Kind = ZIVNoticeFrame::Kind;

ZIVCustomerErrorCard::ZIVCustomerErrorCard(const QString& title, const QString& message, const QString& primaryTitle,
                                           std::function<void()> onPrimary, std::optional<QString> secondaryTitle,
                                           std::function<void()> onSecondary,
                                           std::function<void()> onCopyTechnicalDetails, QWidget* parent)
    : ZIVNoticeFrame(danger(), u"exclamationmark.triangle.fill"_s, title, {message}, parent)
{
    QList<Action> actions{{Kind::primary, primaryTitle, u"arrow.clockwise"_s, false, std::move(onPrimary)}};
    // A title without an action would make a button with nothing to run, so both are tested before
    // the optional is read and the callback is moved.
    if (secondaryTitle && onSecondary)
        actions.append({Kind::secondary, *secondaryTitle, u"questionmark.circle"_s, false, std::move(onSecondary)});
    addActionRow(actions);
    addDetails(std::move(onCopyTechnicalDetails));
}

namespace {
// What the engine notice shows for one status. `updating` both disables the button and turns on
// the spinner; `details` adds the technical details.
struct EngineTexts {
    QString title;
    QString message;
    QString button;
    bool updating = false;
    bool details = false;
};

// Only a failed update shows the status's own message. Any kind other than failed or updating gets
// the "needs an update" texts, so whether a notice is wanted at all is for the caller to decide.
EngineTexts engineTexts(const DownloaderEngineStatus& status)
{
    using S = DownloaderEngineStatus::Kind;
    switch (status.kind) {
    case S::updateFailed:
        return {u"Could not update downloader"_s, status.message, u"Try Again"_s, false, true};
    case S::updating:
        return {u"Updating downloader\u2026"_s, u"Downloading the latest video engine. This won't take long."_s,
                u"Updating\u2026"_s, true, false};
    default:
        return {u"Downloader needs an update"_s,
                u"Tolvane needs to update its video engine before checking this link."_s, u"Update Downloader"_s, false,
                false};
    }
}
} // namespace

// The base class needs its texts before this body runs, so engineTexts() is called in the
// initializer and again below. It depends on the status alone, so the calls agree.
ZIVEngineUpdateNotice::ZIVEngineUpdateNotice(const DownloaderEngineStatus& status, std::function<void()> onUpdate,
                                             std::function<void()> onCopyDebugInfo, QWidget* parent)
    : ZIVNoticeFrame(gold(), u"arrow.triangle.2.circlepath.circle.fill"_s, engineTexts(status).title,
                     {engineTexts(status).message}, parent)
{
    const EngineTexts texts = engineTexts(status);
    // While updating, the button reads "Updating…", is disabled and has the spinner beside it;
    // after a failure it reads "Try Again", is enabled and has no spinner.
    addActionRow({{Kind::primary, texts.button, u"arrow.down.circle"_s, texts.updating, std::move(onUpdate)}},
                 texts.updating);
    if (texts.details)
        addDetails(std::move(onCopyDebugInfo));
}

ZIVBlockedSiteRecoveryCard::ZIVBlockedSiteRecoveryCard(bool isRetrying, bool retryCooldownActive,
                                                       std::function<void()> onRetry,
                                                       std::function<void()> onOpenInBrowser,
                                                       std::function<void()> onUpdateDownloader,
                                                       std::function<void()> onCopyDebugInfo, QWidget* parent)
    : ZIVNoticeFrame(gold(), u"hand.raised.fill"_s, u"The video site blocked this request"_s,
                     {u"This can happen if the site asks for sign-in, CAPTCHA, age checks, region checks, or "
                      u"temporarily limits automated requests."_s,
                      u"Try again later, open the link in your browser, or turn on sign-in help below if this is "
                      u"your own account/content."_s},
                     parent)
{
    // The title follows the cooldown alone, but either flag disables the button. Retrying without
    // a cooldown shows a disabled "Retry" with the spinner; a cooldown without a retry shows a
    // disabled "Wait a moment…" and no spinner.
    addActionRow({{Kind::primary, retryCooldownActive ? u"Wait a moment\u2026"_s : u"Retry"_s, u"arrow.clockwise"_s,
                   isRetrying || retryCooldownActive, std::move(onRetry)},
                  {Kind::secondary, u"Open Link in Browser"_s, u"safari"_s, false, std::move(onOpenInBrowser)}},
                 isRetrying);
    // As a second row this button comes after the other two in buttons(), so the retry button
    // stays first.
    addActionRow(
        {{Kind::secondary, u"Update Downloader"_s, u"arrow.down.circle"_s, false, std::move(onUpdateDownloader)}});
    addDetails(std::move(onCopyDebugInfo));
}

// Being static, it can be called while the base class is still being constructed. Kinds without a
// case of their own share the general title.
QString ZIVDownloaderStartupFailureCard::titleFor(const DownloaderError& error)
{
    switch (error.kind()) {
    case DownloaderError::Kind::downloaderOverrideDamaged:
        return u"The downloader could not start"_s;
    case DownloaderError::Kind::bundledRuntimeMissingOrDamaged:
        return u"Download Videos needs to be repaired"_s;
    default:
        return u"Downloader could not start"_s;
    }
}

ZIVDownloaderStartupFailureCard::ZIVDownloaderStartupFailureCard(const DownloaderError& error,
                                                                 std::function<void()> onResetOverride,
                                                                 std::function<void()> onTryAgain,
                                                                 std::function<void()> onDownloadTolvane,
                                                                 std::function<void()> onCopyDebugInfo, QWidget* parent)
    : ZIVNoticeFrame(danger(), u"exclamationmark.triangle.fill"_s, titleFor(error), {error.userMessage()}, parent)
{
    using A = DownloaderError::StartupRecoveryAction;
    QList<Action> actions;
    // The error decides which buttons appear and in what order, so it also decides which one is
    // first for announceFailure(). The callbacks are copied rather than moved, so an action listed
    // twice would still get a working one.
    for (A action : error.startupRecoveryActions()) {
        switch (action) {
        case A::resetOverride:
            actions.append({Kind::primary, u"Reset Downloader"_s, u"arrow.uturn.backward"_s, false, onResetOverride});
            break;
        case A::tryAgain:
            actions.append({Kind::secondary, u"Try Again"_s, u"arrow.clockwise"_s, false, onTryAgain});
            break;
        case A::downloadTolvane:
            actions.append({Kind::primary, u"Download Tolvane"_s, u"arrow.down.circle"_s, false, onDownloadTolvane});
            break;
        }
    }
    // Without recovery actions the row is left out, since an empty one would still take up a place
    // in the column. The details are added either way.
    if (!actions.isEmpty())
        addActionRow(actions);
    addDetails(std::move(onCopyDebugInfo));
}

// ----------------------------------------------------------------------------------------- sign-in help

// One radio row: the mark, the caption and, on the custom-file row, the chosen file's name.
class ZIVCookieRow : public QAbstractButton {
public:
    // An unavailable row is still listed, but takes no clicks or focus. Its note is set here once
    // and survives later updates, because show() changes the note of the custom-file row only.
    ZIVCookieRow(DownloadCookieSource source, bool available, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_source(source)
    {
        setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(available ? Qt::StrongFocus : Qt::NoFocus);
        setEnabled(available);
        setText(ZIVAdvancedAccessSection::caption(source));
        setAccessibleName(text());
        if (!available)
            m_note = u"Not available on Linux"_s;
    }
    DownloadCookieSource source() const { return m_source; }
    // Sets the radio state and does not touch visibility. The name hides QWidget::show() for calls
    // made through a ZIVCookieRow pointer.
    void show(bool selected, std::optional<QString> fileName)
    {
        m_selected = selected;
        // No file name clears the note, so an earlier name does not linger once another source is
        // selected.
        if (m_source == DownloadCookieSource::customFile)
            m_note = fileName.value_or(QString());
        // The selection is only painted, as the button is not checkable, so it is also put into
        // words for screen readers.
        setAccessibleDescription(selected ? u"Selected"_s : QString());
        updateGeometry();
        update();
    }
    QString note() const { return m_note; }
    // The hint does not grow with the file name; a long name is shortened when painted.
    QSize sizeHint() const override { return {200, 22}; }
    QSize minimumSizeHint() const override { return {120, 22}; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!ziv::clickOnReturn(this, event))
            QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        // Centres the 14-point mark: in a row 22 high it starts at 4.
        const qreal y = (bounds.height() - 14) / 2;
        TolvaneIconImage::paint(painter, QRectF(2, y, 14, 14), std::nullopt,
                                m_selected ? u"largecircle.fill.circle"_s : u"circle"_s, m_selected ? ink() : muted());
        const QFont font = fonts::ui(12, m_selected ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(isEnabled() ? ink() : kit::withOpacity(ink(), 0.45));
        // The caption starts at 24: the 2-point inset, the mark and an 8-point gap.
        const qreal x = 2 + 14 + 8;
        painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (!m_note.isEmpty()) {
            // Measured in the font the caption was drawn with, so the note moves along when
            // selection makes the caption semibold. A caption 120 wide puts the note at 24 + 120 +
            // 8 = 152.
            const qreal noteX = x + QFontMetricsF(font).horizontalAdvance(text()) + 8;
            const QFont noteFont = fonts::ui(11);
            painter.setFont(noteFont);
            painter.setPen(muted());
            // Shortening in the middle keeps both the start of a file name and its extension. The
            // lower bound of 0 covers a row too narrow to reach the note.
            const QString shown = QFontMetricsF(noteFont).elidedText(m_note, Qt::ElideMiddle,
                                                                     std::max<qreal>(0, bounds.width() - noteX));
            painter.drawText(QRectF(noteX, 0, bounds.width() - noteX, bounds.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, shown);
        }
        if (hasFocus())
            kit::paintFocusRing(painter, bounds, 6, kit::withOpacity(ink(), 0.45));
    }

private:
    DownloadCookieSource m_source;
    bool m_selected = false;
    QString m_note;
};

namespace {
QWidget* sectionLabel()
{
    auto* label = new QWidget;
    auto* line = kit::row(6, label);
    line->addWidget(kit::symbol(u"questionmark.circle.fill"_s, 12, slate()), 0, Qt::AlignVCenter);
    line->addWidget(kit::label(u"Having trouble downloading this video?"_s, 12, QFont::DemiBold, slate(),
                               kit::KitLabel::Lines::single),
                    0, Qt::AlignVCenter);
    return label;
}

// Runs before the section itself exists, as an argument to its base constructor, so the rows are
// created here unconnected and the section's constructor picks them up.
QWidget* sectionContent()
{
    auto* content = new QWidget;
    auto* stack = kit::column(12, content);
    stack->addWidget(kit::label(u"Some videos need you to be signed in on the site \u2014 private videos, member "
                                u"content, or extra sign-in checks. Tolvane can reuse your browser's sign-in to "
                                u"access them."_s,
                                12, QFont::Normal, slate()));
    stack->addWidget(new ZIVInfoNote(u"Only use this for accounts and content you are allowed to access. Tolvane "
                                     u"does not upload your cookies. They are passed locally to the downloader."_s,
                                     u"lock.shield.fill"_s, slate()));
    auto* list = kit::column(6);
    // The rows follow the order of allCookieSources; Safari's is the only one made unavailable.
    for (DownloadCookieSource source : allCookieSources) {
        list->addWidget(new ZIVCookieRow(source, source != DownloadCookieSource::safari));
    }
    stack->addLayout(list);
    return content;
}
} // namespace

ZIVAdvancedAccessSection::ZIVAdvancedAccessSection(std::function<DownloadCookieSource()> source,
                                                   std::function<void(DownloadCookieSource)> setSource,
                                                   std::optional<QString> customFileName,
                                                   std::function<void()> onChooseCustomFile, QWidget* parent)
    : ZIVDisclosure(sectionLabel(), sectionContent(), 10, false, parent), m_source(std::move(source))
{
    // Finds the rows again inside the finished content. ZIVCookieRow has no Q_OBJECT, so Qt's own
    // lookup cannot tell it from other buttons and dynamic_cast does the sorting.
    for (QAbstractButton* button : content()->findChildren<QAbstractButton*>()) {
        if (auto* row = dynamic_cast<ZIVCookieRow*>(button))
            m_rows << row;
    }
    toggleButton()->setAccessibleName(u"Having trouble downloading this video?"_s);
    for (ZIVCookieRow* row : m_rows) {
        const DownloadCookieSource choice = row->source();
        // The custom-file row does nothing if no chooser was given, while the other rows call
        // `setSource` unchecked, so that one must hold a function.
        connect(row, &QAbstractButton::clicked, this, [this, choice, setSource, onChooseCustomFile] {
            if (choice == DownloadCookieSource::customFile) {
                if (onChooseCustomFile)
                    onChooseCustomFile();
            } else {
                setSource(choice);
            }
            // Reads the source straight back, so a choice shows only if the callback has already
            // stored it; a refused or cancelled one leaves the marks as they were.
            sync(m_customFileName);
        });
    }
    // Has to come after the rows are collected, or none of them would show the initial selection.
    sync(std::move(customFileName));
}

QString ZIVAdvancedAccessSection::caption(DownloadCookieSource source)
{
    switch (source) {
    case DownloadCookieSource::off:
        return u"Off"_s;
    case DownloadCookieSource::safari:
        return u"Safari"_s;
    case DownloadCookieSource::chrome:
        return u"Chrome"_s;
    case DownloadCookieSource::firefox:
        return u"Firefox"_s;
    case DownloadCookieSource::customFile:
        return u"Custom cookies.txt"_s;
    }
    // Reached only by a value outside the enumeration. Leaving out a default lets the compiler
    // warn when a new source has no caption.
    return {};
}

// The file name is kept even while another source is selected, but only the selected custom-file
// row shows it. With Chrome selected and a stored "my.txt" no name appears; once the source is the
// custom file, the next sync shows it. `m_source` is called unchecked and must hold a function.
void ZIVAdvancedAccessSection::sync(std::optional<QString> customFileName)
{
    m_customFileName = std::move(customFileName);
    const DownloadCookieSource current = m_source();
    for (ZIVCookieRow* row : m_rows) {
        const bool selected = row->source() == current;
        const bool showsFile = row->source() == DownloadCookieSource::customFile && selected;
        row->show(selected, showsFile ? m_customFileName : std::nullopt);
    }
}

// Returns disabled rows too, and nullptr for a source that has no row.
QAbstractButton* ZIVAdvancedAccessSection::row(DownloadCookieSource source) const
{
    for (ZIVCookieRow* r : m_rows) {
        if (r->source() == source)
            return r;
    }
    return nullptr;
}

// Reads the note on the row rather than the stored name, so a file that is kept but not selected
// gives nothing.
std::optional<QString> ZIVAdvancedAccessSection::shownFileName() const
{
    for (ZIVCookieRow* r : m_rows) {
        if (r->source() == DownloadCookieSource::customFile && !r->note().isEmpty())
            return r->note();
    }
    return std::nullopt;
}

} // namespace tolvane

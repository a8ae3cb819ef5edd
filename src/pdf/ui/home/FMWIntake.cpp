/*
 * Provides the widgets through which a user hands over files, an output folder and a password.
 * Each takes its callbacks in the constructor and calls them for the user's own actions, while the
 * setters only update what is shown, so an owner can write a value back without being called
 * again. Dropped files reach the owner later, through the event loop, whereas folder and password
 * changes are reported at once. The folder row also refits its path whenever the label showing it
 * is resized.
 */
#include "pdf/ui/home/FMWIntake.h"

#include "kit/Buttons.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWOrderedFileDropZone.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using kit::colors::ink;
using kit::colors::muted;
using kit::colors::slate;

namespace {

// A centred text that wraps onto as many lines as it needs.
QLabel* centredText(const QString& text, int size, QFont::Weight weight, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(fonts::ui(size, weight));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    // QLabel would otherwise guess the format and could render text that looks like markup; plain
    // text shows it literally.
    label->setTextFormat(Qt::PlainText);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}
} // namespace

FMWDropZone::FMWDropZone(const QString& title, const QString& subtitle, const QString& systemIcon,
                         const QString& browseTitle, std::function<void()> onPickFiles,
                         std::function<void(const QList<QUrl>&)> onDropFiles, bool isTargeted, QWidget* parent)
    : DropArea(intake(), parent), m_onDropFiles(std::move(onDropFiles))
{
    setTargeted(isTargeted);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);
    auto* stack = kit::column(10, this);
    // The sides keep a little room so a long subtitle never runs into the dashed edge.
    stack->setContentsMargins(16, 26, 16, 26);
    stack->addWidget(kit::symbol(systemIcon, 26, ink()), 0, Qt::AlignHCenter);
    stack->addWidget(centredText(title, 13, QFont::DemiBold, ink()));
    stack->addWidget(centredText(subtitle, 11, QFont::Normal, slate()));
    stack->addSpacing(2);
    m_browse = new FMWSecondaryButton(browseTitle, u"folder"_s, std::move(onPickFiles));
    stack->addWidget(m_browse, 0, Qt::AlignHCenter);
}

// Missing data, or data without URLs, gives an empty list. Which URLs remain, and in what order,
// is decided by orderedDroppedFiles.
QList<QUrl> FMWDropZone::droppedFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    return orderedDroppedFiles(data->urls());
}

// The result tells whether the drop was taken, not whether it held usable files: data with URLs is
// accepted even when the list comes out empty or no receiver is set, and then nothing is called.
bool FMWDropZone::takeDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    // The list is made now because the mime data belongs to the drag and may be gone by the time
    // the queued call runs. That call carries its own copy, and Qt discards it if this widget is
    // destroyed first.
    const QList<QUrl> files = droppedFiles(data);
    // Answered first; the sheet takes the files once the drag has finished.
    if (!files.isEmpty() && m_onDropFiles)
        QMetaObject::invokeMethod(
            this, [this, files] { m_onDropFiles(files); }, Qt::QueuedConnection);
    return true;
}

FMWFileListRow::FMWFileListRow(const QUrl& url, const QString& systemIcon, std::function<void()> onRemove,
                               QWidget* parent)
    : QWidget(parent)
{
    auto* line = kit::row(10, this);
    line->setContentsMargins(10, 10, 10, 10);
    line->addWidget(kit::symbol(systemIcon, 13, slate()), 0, Qt::AlignVCenter);
    m_name = kit::fileNameLabel(QString(), 12, QFont::Normal, ink());
    line->addWidget(m_name, 1, Qt::AlignVCenter);
    line->addSpacing(8);
    m_remove = new kit::IconButton(u"xmark.circle.fill"_s, 14, muted(), std::move(onRemove));
    line->addWidget(m_remove, 0, Qt::AlignVCenter);
    // Comes last because setUrl writes to both the name label and the remove button.
    setUrl(url);
}

// A local URL is turned into a file path first, so /tmp/scans/a.pdf is shown as a.pdf; other URLs
// use their path part, since toLocalFile would return nothing for them. The whole URL stays in
// m_url.
void FMWFileListRow::setUrl(const QUrl& url)
{
    m_url = url;
    const QString name = QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path()).fileName();
    m_name->setText(name);
    setAccessibleName(name);
    // The button shows just a symbol, and with several rows the file's name tells one remove
    // button from the next.
    m_remove->setAccessibleName(u"Remove "_s + name);
}

void FMWFileListRow::paintEvent(QPaintEvent*) { kit::paintBox(this, 10, kit::colors::idle(), Qt::transparent); }

FMWOutputFolderRow::FMWOutputFolderRow(const QString& folderPath, std::function<void(const QString&)> onFolderChanged,
                                       QWidget* parent)
    : QWidget(parent), m_onFolderChanged(std::move(onFolderChanged))
{
    auto* line = kit::row(10, this);
    line->setContentsMargins(12, 12, 12, 12);
    m_icon = kit::symbol(u"folder.fill"_s, 14, ink());
    line->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = kit::column(2);
    texts->addWidget(kit::label(u"Save to"_s, 10, QFont::DemiBold, muted(), KitLabel::Lines::single));
    m_path = kit::label(QString(), 12, QFont::Normal, ink(), KitLabel::Lines::elide);
    m_path->setElideMode(Qt::ElideMiddle);
    // The label's width is settled by the layout, apart from the row's own resize event, so the
    // row watches the label itself to learn its real width.
    m_path->installEventFilter(this);
    texts->addWidget(m_path);
    line->addLayout(texts, 1);
    line->addSpacing(8);
    // A cancelled chooser returns nothing and leaves the row as it was. Otherwise the row takes
    // the new path before the callback runs, so a receiver that reads the row sees the folder it
    // is being told about.
    m_change = new FMWSecondaryButton(u"Change"_s, u"folder"_s, [this] {
        const std::optional<QString> chosen = pdfChoosers::chooseOutputFolder();
        if (!chosen)
            return;
        setFolderPath(*chosen);
        if (m_onFolderChanged)
            m_onFolderChanged(*chosen);
    });
    line->addWidget(m_change, 0, Qt::AlignVCenter);
    setFolderPath(folderPath);
}

// Shows the path without calling onFolderChanged. The tooltip and the accessible name carry the
// full path, whatever the label has room for.
void FMWOutputFolderRow::setFolderPath(const QString& path)
{
    m_folderPath = path;
    m_path->setToolTip(QDir::toNativeSeparators(path)); // the whole path where the row shortens it
    setAccessibleName(u"Save to "_s + QDir::toNativeSeparators(path));
    fitPath();
}

// Each fit starts from m_folderPath and not from the label's current text, so a path shortened in
// a narrow row comes back in full when the row widens.
void FMWOutputFolderRow::fitPath()
{
    // The label's width is known once it has been laid out (it has had a resize); until then it holds the
    // whole path.
    const QString whole = QDir::toNativeSeparators(m_folderPath);
    m_path->setText(m_laidOut ? elidedPath(whole, QFontMetricsF(m_path->font()), m_path->width()) : whole);
}

void FMWOutputFolderRow::resizeEvent(QResizeEvent* event)
{
    // In a narrow panel the path's room matters more than the symbol.
    m_icon->setVisible(width() >= narrowBelow);
    QWidget::resizeEvent(event);
}

bool FMWOutputFolderRow::eventFilter(QObject* watched, QEvent* event)
{
    // The widget's width is already the new one when its resize event is delivered, so fitting
    // here uses the current size. The event is passed on afterwards and the label still handles
    // it.
    if (watched == m_path && event->type() == QEvent::Resize) {
        m_laidOut = true;
        fitPath();
    }
    return QWidget::eventFilter(watched, event);
}

// Shortens a path while keeping its last folder readable: /home/me/projects/reports may become
// /home/me/pro…/reports. A path that fits is returned unchanged.
QString elidedPath(const QString& path, const QFontMetricsF& metrics, qreal width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // Starting at -2 steps over a closing slash, so /a/b/ yields /b/ as the last part and not a
    // bare slash. A slash at index 0, or none at all, leaves no leading part to shorten, and the
    // middle is elided instead.
    const qsizetype slash = path.lastIndexOf(u'/', path.endsWith(u'/') ? -2 : -1);
    const QString last = slash > 0 ? path.mid(slash) : QString();
    const QString ellipsis(QChar(0x2026));
    // If even an ellipsis plus the last part is too wide, the split is given up and the whole path
    // is elided in the middle.
    if (last.isEmpty() || metrics.horizontalAdvance(ellipsis + last) > width)
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    // The leading part gets what the last part leaves: with a width of 200 and a last part of 60,
    // it is cut to 140. The check above ensures that its ellipsis still fits.
    return metrics.elidedText(path.left(slash), Qt::ElideRight, width - metrics.horizontalAdvance(last)) + last;
}

void FMWOutputFolderRow::paintEvent(QPaintEvent*)
{
    kit::paintBox(this, 12, palette::toolSurface(), kit::colors::line());
}

namespace {
// The rounded box around the password entry and its eye.
class EntryBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { kit::paintBox(this, 12, palette::toolSurface(), kit::colors::line()); }
};

// The eye that shows or hides the password: "eye" while hidden, "eye.slash" while revealed.
class RevealButton : public QAbstractButton {
public:
    RevealButton()
    {
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the eye but a click does not focus it, so the caret stays in the password
        // entry while the user toggles.
        setFocusPolicy(Qt::TabFocus);
        setCheckable(true);
        setFixedSize(18, 18);
        // The name stays the same in both states; the checked state tells assistive technologies
        // whether the password is showing.
        setAccessibleName(u"Show password"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(kit::Button::stateOpacity(*this));
        const QRectF bounds(rect());
        TolvaneIconImage::paint(painter, bounds.adjusted(2, 2, -2, -2), std::nullopt,
                                isChecked() ? u"eye.slash"_s : u"eye"_s, muted());
        // The button paints itself entirely, so keyboard focus would be invisible without this
        // ring.
        if (hasFocus())
            kit::paintFocusRing(painter, bounds, bounds.width() / 2, palette::accent());
    }
};
} // namespace

FMWPasswordPromptField::FMWPasswordPromptField(const QString& title, const QString& password,
                                               std::function<void(const QString&)> onPasswordChanged, bool showToggle,
                                               bool isRevealed, QWidget* parent)
    : QWidget(parent), m_revealed(isRevealed)
{
    auto* stack = kit::column(6, this);
    stack->addWidget(kit::label(title, 12, QFont::DemiBold, slate()));
    auto* box = new EntryBox;
    auto* line = kit::row(8, box);
    line->setContentsMargins(12, 10, 12, 10);
    m_entry = new QLineEdit(password);
    m_entry->setFrame(false);
    m_entry->setPlaceholderText(u"Password"_s);
    m_entry->setFont(fonts::ui(13, QFont::Normal));
    m_entry->setAccessibleName(title);
    QPalette colors = m_entry->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, ink());
    colors.setColor(QPalette::PlaceholderText, muted());
    m_entry->setPalette(colors);
    m_entry->setAutoFillBackground(false);
    // A small bullet for each hidden character; the font's default circle is much heavier than its letters.
    m_entry->setStyleSheet(
        u"QLineEdit { lineedit-password-character: 8226; background: transparent; border: none; }"_s);
    line->addWidget(m_entry, 1);
    // textEdited fires for the user's edits but not for setText, so setPassword cannot echo back
    // to the owner through this callback.
    if (onPasswordChanged)
        connect(m_entry, &QLineEdit::textEdited, this,
                [onPasswordChanged](const QString& text) { onPasswordChanged(text); });
    if (showToggle) {
        m_reveal = new RevealButton;
        m_reveal->setChecked(isRevealed);
        // The click has already flipped the button's own checked state; setRevealed then sets it
        // from m_revealed, which keeps the eye and the echo mode together.
        connect(m_reveal, &QAbstractButton::clicked, this, [this] { setRevealed(!m_revealed); });
        line->addWidget(m_reveal, 0, Qt::AlignVCenter);
    }
    stack->addWidget(box);
    // Sets the echo mode for the first time, so it must follow the creation of the entry; a
    // QLineEdit starts out showing its text.
    setRevealed(isRevealed);
}

QString FMWPasswordPromptField::password() const { return m_entry->text(); }

void FMWPasswordPromptField::setPassword(const QString& password)
{
    // QLineEdit::setText moves the cursor to the end and clears the undo history even for equal
    // text. Skipping it lets an owner write back each edit without disturbing someone typing in
    // the middle.
    if (m_entry->text() != password)
        m_entry->setText(password);
}

// Both the eye and outside callers end up here. setChecked does not emit clicked, so updating the
// button cannot call this method again, and the button is tested because the field can be built
// without one.
void FMWPasswordPromptField::setRevealed(bool revealed)
{
    m_revealed = revealed;
    m_entry->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    if (m_reveal) {
        m_reveal->setChecked(revealed);
        m_reveal->update();
    }
}

} // namespace tolvane

/*
 * Builds the shared pieces of the PDF tool sheets: buttons, choice rows, the sheet header, the
 * progress bar and the cards shown when a run succeeds or fails. Each widget lays itself out in
 * its constructor from the values given and passes clicks on to the callbacks it was handed, so
 * the owner decides what happens next. Most content is fixed from then on; a choice's selection
 * and a header's subtitle can be set later. The success card also goes on working after
 * construction, adding its remaining rows from the event loop. The error report is plain text
 * built apart from the error card, which only runs the copy callback it gets.
 */
#include "pdf/ui/home/FMWKit.h"

#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "platform/Formatters.h"
#include "platform/Palette.h"
#include "platform/Workspace.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using kit::colors::ink;
using kit::colors::muted;
using kit::colors::slate;

FMWCardSurface::FMWCardSurface(const QColor& background, const QColor& border, QWidget* parent)
    : BentoCard(background, border, parent)
{
    // Takes spare width when the layout has some, while the height follows the content's own hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

FMWPrimaryButton::FMWPrimaryButton(const QString& title, const std::optional<QString>& icon, bool isDisabled,
                                   std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::toolPrimary, std::move(action), parent)
{
    // The flag is read once, here; a button that has to change state later needs setEnabled.
    setEnabled(!isDisabled);
}

// Call this once the footer holds its buttons: it marks those present at the time, and one added
// later keeps no role until the next call.
void markPrimaryButtons(QWidget* footer)
{
    if (!footer)
        return;
    // The simple sheets' primary buttons and the visual editors' (their footer's export button).
    const auto primary = [](QObject* object) {
        return qobject_cast<FMWPrimaryButton*>(object) || qobject_cast<FMWEditorPrimaryButton*>(object);
    };
    // findChildren leaves out the footer itself, so a footer that is a lone primary button is
    // handled here. The static_cast checks nothing at run time and relies on the match just made.
    if (primary(footer))
        kit::setSheetRole(static_cast<QAbstractButton*>(footer), kit::SheetRole::primary);
    // The search goes through all levels, so buttons inside nested containers of the footer are
    // found as well.
    for (QAbstractButton* button : footer->findChildren<QAbstractButton*>())
        if (primary(button))
            kit::setSheetRole(button, kit::SheetRole::primary);
}

FMWSecondaryButton::FMWSecondaryButton(const QString& title, const std::optional<QString>& icon,
                                       std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::toolSecondary, std::move(action), parent)
{}

// The selection starts as the opposite of what was asked, so the closing setSelected counts as a
// change and does the full work. With isSelected true, m_selected starts false, then becomes true,
// the change is notified and the filled mark is built.
FMWChoiceRow::FMWChoiceRow(const QString& title, const std::optional<QString>& subtitle, bool isSelected,
                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_selected(!isSelected)
{
    // The state is read when it is asked for, so later calls of setSelected need no new
    // registration.
    kit::accessibility::makeChoice(this, [this] { return m_selected; });
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row but a click does not focus it, so the focus ring follows keyboard use.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* line = kit::row(12, this);
    line->setContentsMargins(12, 12, 12, 12);
    // The holder keeps the mark's place in the row, so setSelected can swap the mark without
    // touching the rest of the layout.
    m_markHolder = new QWidget;
    kit::column(0, m_markHolder);
    line->addWidget(m_markHolder, 0, Qt::AlignVCenter);
    auto* texts = kit::column(2);
    texts->addWidget(kit::label(title, 13, QFont::Medium, ink()));
    if (subtitle)
        texts->addWidget(kit::label(*subtitle, 11, QFont::Normal, slate()));
    line->addLayout(texts, 1);
    // A click runs the action and leaves m_selected alone; the owner answers with setSelected. An
    // empty action is not connected, because calling an empty std::function throws.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    setSelected(isSelected);
}

void FMWChoiceRow::setSelected(bool selected)
{
    // Repeating the current state costs nothing, but without a mark the call goes on, since there
    // is nothing on show yet.
    if (m_selected == selected && m_mark)
        return;
    const bool changed = m_selected != selected;
    m_selected = selected;
    // Notified after m_selected is stored, so a listener that asks at once through the getter from
    // the constructor gets the new value.
    if (changed)
        kit::accessibility::notifySelectionChanged(this);
    // Deleting the old symbol also takes it out of the holder's layout; on the first call the
    // pointer is null and nothing happens.
    delete m_mark;
    m_mark = kit::symbol(selected ? u"largecircle.fill.circle"_s : u"circle"_s, 13, selected ? ink() : muted());
    // Clicks on the symbol go through to the row, so the mark is part of the button's target.
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_markHolder->layout()->addWidget(m_mark);
    update();
}

QSize FMWChoiceRow::sizeHint() const { return layout()->sizeHint(); }
QSize FMWChoiceRow::minimumSizeHint() const { return layout()->minimumSize(); }
// The layout works out the height for the width offered, margins included, so the height can grow
// when the texts get less room.
int FMWChoiceRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void FMWChoiceRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, a one-pixel outline centred on this edge stays inside the
    // widget: a row 200 wide has its face from 0.5 to 199.5.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    kit::paintFramedShape(painter, kit::continuousRect(face, 12),
                          m_selected ? kit::withOpacity(ink(), 0.08) : palette::toolSurface(),
                          m_selected ? ink() : kit::colors::line());
    if (hasFocus())
        kit::paintFocusRing(painter, face, 12, ink());
}

FMWSheetHeader::FMWSheetHeader(VaraVadidEdodTool tool, std::function<void()> onClose,
                               const std::optional<QString>& subtitleOverride, QWidget* parent)
    : QWidget(parent)
{
    auto* line = kit::row(8, this);
    line->setContentsMargins(20, 20, 20, 20);
    auto* identity = kit::row(12);
    identity->addWidget(new TolvaneIconTile(varaVadidEdodTool::systemImage(tool), std::nullopt, ink(), 36, 11, 17), 0,
                        Qt::AlignVCenter);
    auto* texts = kit::column(2);
    texts->addWidget(kit::label(varaVadidEdodTool::title(tool), 15, QFont::DemiBold, ink()));
    // Only a missing override falls back to the tool's own subtitle; an override that is an empty
    // string is shown as it is. The label is kept for setSubtitle.
    m_subtitle = kit::label(subtitleOverride.value_or(varaVadidEdodTool::subtitle(tool)), 11, QFont::Normal, slate());
    texts->addWidget(m_subtitle);
    identity->addLayout(texts, 1);
    // The identity part takes the spare width, which holds the close button against the right
    // edge.
    line->addLayout(identity, 1);
    m_close = new kit::IconButton(u"xmark.circle.fill"_s, 18, muted(), std::move(onClose));
    kit::setSheetRole(m_close, kit::SheetRole::close);
    // The button shows only a symbol, so its spoken name has to say what it closes.
    m_close->setAccessibleName(u"Close "_s + varaVadidEdodTool::title(tool));
    line->addWidget(m_close, 0, Qt::AlignTop);
}

QString FMWSheetHeader::subtitle() const { return m_subtitle->text(); }

void FMWSheetHeader::setSubtitle(const QString& text) { m_subtitle->setText(text); }

namespace {
// The progress bar: a half-transparent track and the ink fill, both capsules 8 high.
class ProgressBar : public QWidget {
public:
    // The fraction stays fixed for the bar's life, so new progress needs a new bar. It is used
    // unclamped; the progress view passes it through shownFraction first.
    explicit ProgressBar(double fraction) : m_fraction(fraction)
    {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        painter.fillPath(kit::capsule(track), kit::withOpacity(palette::borderStrong(), 0.5));
        // The fill is painted over the track from the left: at a fraction of 0.25 a track 200 wide
        // gets a fill 50 wide.
        painter.fillPath(kit::capsule(QRectF(0, 0, track.width() * m_fraction, track.height())), ink());
    }

private:
    double m_fraction;
};
} // namespace

FMWProgressView::FMWProgressView(double progress, const QString& message, QWidget* parent)
    : QWidget(parent), m_progress(progress)
{
    auto* stack = kit::column(12, this);
    stack->setContentsMargins(0, 20, 0, 20);
    stack->addWidget(kit::label(message, 13, QFont::Medium, slate()));
    stack->addWidget(new ProgressBar(fraction()));
}

double FMWProgressView::shownFraction(double progress) { return progress >= 1 ? 1.0 : std::max(progress, 0.04); }

FMWSizeStat::FMWSizeStat(const QString& label, qint64 bytes, QWidget* parent) : QWidget(parent)
{
    auto* stack = kit::column(2, this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(kit::label(label, 10, QFont::DemiBold, muted(), KitLabel::Lines::single));
    stack->addWidget(kit::label(format::byteCount(bytes), 14, QFont::DemiBold, ink(), KitLabel::Lines::single));
}

namespace {
// One output of a finished run: its name (shortened in the middle) and "Show in Folder".
class OutputRow : public QWidget {
public:
    // The button's lambda holds its own copies of the address and the callback, so a click does
    // not depend on the constructor's arguments. Without a callback the click does nothing.
    OutputRow(const QUrl& url, const std::function<void(const QUrl&)>& onReveal)
    {
        auto* line = kit::row(10, this);
        line->setContentsMargins(10, 10, 10, 10);
        line->addWidget(kit::symbol(u"doc.fill"_s, 12, slate()), 0, Qt::AlignVCenter);
        // Only the last part of the path is shown, such as "out.pdf" for "/home/docs/out.pdf"; the
        // callback still gets the whole address.
        auto* name = kit::fileNameLabel(QFileInfo(url.toLocalFile()).fileName(), 12, QFont::Normal, ink());
        line->addWidget(name, 1);
        line->addSpacing(8);
        line->addWidget(new FMWSecondaryButton(u"Show in Folder"_s, u"arrow.up.forward.square"_s, [onReveal, url] {
            if (onReveal)
                onReveal(url);
        }));
    }

protected:
    void paintEvent(QPaintEvent*) override { kit::paintBox(this, 10, kit::colors::idle(), Qt::transparent); }
};
} // namespace

// The outputs and the callback are kept as members because later batches need them after the
// constructor has returned and its arguments may be gone.
FMWSuccessCard::FMWSuccessCard(const VaraVadidEdodSuccess& success, std::function<void(const QUrl&)> onReveal,
                               std::function<void()> onRunAgain, QWidget* parent)
    : QWidget(parent), m_outputs(success.outputURLs), m_onReveal(std::move(onReveal))
{
    auto* stack = kit::column(16, this);
    stack->setContentsMargins(0, 8, 0, 8);
    auto* header = kit::row(10);
    header->addWidget(kit::symbol(u"checkmark.circle.fill"_s, 22, ink()), 0, Qt::AlignVCenter);
    header->addWidget(kit::label(success.message, 13, QFont::DemiBold, ink()), 1);
    kit::accessibility::announce(this, success.message);
    stack->addLayout(header);
    // The test is whether both sizes are present, so a present size of zero is still shown.
    if (success.originalSizeBytes && success.resultSizeBytes) {
        auto* sizes = kit::row(20);
        sizes->addWidget(new FMWSizeStat(u"Before"_s, *success.originalSizeBytes));
        sizes->addWidget(kit::symbol(u"arrow.right"_s, 12, muted()), 0, Qt::AlignVCenter);
        sizes->addWidget(new FMWSizeStat(u"After"_s, *success.resultSizeBytes));
        sizes->addStretch(1);
        stack->addLayout(sizes);
    }
    // The rows get a layout of their own, placed before "Run Again", so rows added later still
    // land above that button.
    m_rows = kit::column(8);
    stack->addLayout(m_rows);
    addRows(firstRows);
    stack->addWidget(new FMWSecondaryButton(u"Run Again"_s, u"arrow.counterclockwise"_s, std::move(onRunAgain)), 0,
                     Qt::AlignLeft);
    // With up to 24 outputs all rows exist by now and no timer starts. Otherwise the rest waits
    // for the event loop; `this` as receiver means a card destroyed earlier gets no call.
    if (!rowsComplete())
        QTimer::singleShot(0, this, &FMWSuccessCard::addNextBatch);
}

// m_made is both the number of rows made and the index of the next output, so calls continue where
// the last one stopped. The end is capped: with 26 outputs and 24 made, a count of 4 adds two
// rows.
void FMWSuccessCard::addRows(int count)
{
    const int end = std::min<int>(m_made + count, int(m_outputs.size()));
    for (; m_made < end; ++m_made) {
        auto* row = new OutputRow(m_outputs[m_made], m_onReveal);
        m_rows->addWidget(row);
        // A row added to a card already on screen is not shown along with its parent, so it is
        // shown here. The first rows are made before the card is visible and appear with it.
        if (isVisible())
            row->show();
    }
}

void FMWSuccessCard::addNextBatch()
{
    // Rows for about 8 ms, then the event loop turns (and paints) before the next batch.
    QElapsedTimer clock;
    clock.start();
    // The clock is read between groups of four, so a batch makes at least one group and may
    // overrun by the time one group takes.
    while (!rowsComplete() && clock.elapsed() < 8)
        addRows(4);
    // Each batch books the next only while rows are left, which is what ends the chain.
    if (!rowsComplete())
        QTimer::singleShot(0, this, &FMWSuccessCard::addNextBatch);
}

FMWErrorCard::FMWErrorCard(const VaraVadidEdodError& error, std::function<void()> onCopyReport,
                           std::function<void()> onTryAgain, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = kit::column(14, this);
    stack->setContentsMargins(0, 8, 0, 8);
    auto* header = kit::row(10);
    header->addWidget(kit::symbol(u"exclamationmark.triangle.fill"_s, 20, kit::colors::gold()), 0, Qt::AlignTop);
    header->addWidget(kit::label(error.message(), 13, QFont::DemiBold, ink()), 1);
    stack->addLayout(header);
    auto* buttons = kit::row(8);
    auto* copy = new FMWSecondaryButton(u"Copy Error Report"_s, u"doc.on.doc"_s, std::move(onCopyReport));
    // The copy button is made before this call because the announcement takes it as an argument.
    kit::accessibility::announceFailure(this, error.message(), copy);
    buttons->addWidget(copy);
    buttons->addWidget(new FMWPrimaryButton(u"Try Again"_s, u"arrow.counterclockwise"_s, false, std::move(onTryAgain)));
    buttons->addStretch(1);
    stack->addLayout(buttons);
}

// The detail appears here and not on the error card, which shows only the message. File names
// share one line, as in "Files: a.pdf, b.pdf"; an empty list leaves that line with its label
// alone.
QString errorReport(VaraVadidEdodTool tool, const VaraVadidEdodError& error, const QStringList& fileNames)
{
    return QStringList{u"Tolvane — Vara Vadid Edod error report"_s, u"Tool: "_s + varaVadidEdodTool::title(tool),
                       u"Files: "_s + fileNames.join(u", "_s), u"Message: "_s + error.message(),
                       u"Detail: "_s + error.reportDetail()}
        .join(u'\n');
}

void copyErrorReport(VaraVadidEdodTool tool, const VaraVadidEdodError& error, const QStringList& fileNames)
{
    clipboard::setText(errorReport(tool, error, fileNames));
}

} // namespace tolvane

/*
 * Builds the app's update messages: a release-notes dialog, a corner banner that offers automatic
 * updates, and the window that follows one update from offer to result. attachUpdateAnnouncements
 * ties the first two to a host widget: it sets their state once, then again whenever a manager
 * signals a change, and passes the user's answer back to that manager. UpdateWindow is driven from
 * outside through its show calls. Each sets the buttons and bar first and then goes through
 * present, except showProgress, which only moves the bar. The user's choice travels back through
 * the reply stored by showUpdateFound.
 */
#include "settings/ui/UpdateWindows.h"

#include "kit/Buttons.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "settings/BundleInfo.h"
#include "settings/WhatsNewManager.h"
#include "settings/ui/SettingsUi.h"
#include "settings/updater/SoftwareUpdateManager.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using kit::label;
using namespace kit::colors;

namespace {

// A 5-point navy dot, set 7 points down so it sits on the first line of its note.
class Bullet : public QWidget {
public:
    Bullet() { setFixedSize(5, 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink());
        // The dot spans y 5 to 10 of the 12-point widget, so its centre lies 7.5 points below the
        // top of the row. That relies on the row aligning the bullet to its top; centred, it would
        // drift down beside a note of several lines.
        painter.drawEllipse(QRectF(0, 5, 5, 5));
    }
};

} // namespace

WhatsNewSheet::WhatsNewSheet(const QString& version, const QStringList& notes, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"What's New"_s);
    setFixedWidth(420);
    QPalette background = palette();
    background.setColor(QPalette::Window, palette::appBackground());
    setPalette(background);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(label(u"What's New"_s, 13, QFont::DemiBold, ink()));
    heading->addWidget(label(u"Tolvane "_s + version, 26, QFont::DemiBold, ink()));
    column->addLayout(heading);
    auto* list = new QVBoxLayout;
    list->setSpacing(10);
    for (const QString& note : notes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new Bullet, 0, Qt::AlignTop);
        // The stretch gives the note all the width the bullet leaves: 420 less two 28-point
        // margins, the 5-point dot and 8 of spacing is 351 points, and the note wraps within that.
        row->addWidget(label(note, 13, QFont::Normal, slate()), 1);
        list->addLayout(row);
    }
    column->addLayout(list);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new PrimaryButton(u"Done"_s, u"checkmark"_s, [this] { accept(); });
    kit::setSheetRole(done, kit::SheetRole::primary);
    buttons->addWidget(done);
    column->addLayout(buttons);
    kit::installSheetKeys(this);
    // Wrapped notes always show all their lines.
    setFixedHeight(column->hasHeightForWidth() ? column->heightForWidth(420) : sizeHint().height());
}

AutomaticUpdatesReminderBanner::AutomaticUpdatesReminderBanner(std::function<void()> onTurnOn,
                                                               std::function<void()> onNotNow, QWidget* host)
    : QWidget(host)
{
    setObjectName(u"AutomaticUpdatesReminderBanner"_s);
    // 320 points of card plus 16 on either side for the shadow. The layout margins repeat these
    // outer insets (16 at the sides, 8 above, 24 below) and add 16 of padding inside the card.
    // paintEvent and place() use the same insets, so change them together.
    setFixedWidth(320 + 2 * 16);
    auto* row = new QHBoxLayout(this);
    // The shadow needs room around the card.
    row->setContentsMargins(16 + 16, 16 + 8, 16 + 16, 16 + 24);
    row->setSpacing(14);
    row->addWidget(new IconTile(u"arrow.triangle.2.circlepath.circle.fill"_s, ink()), 0, Qt::AlignTop);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(4);
    stack->addWidget(label(u"Keep Tolvane updated"_s, 14, QFont::DemiBold, ink()));
    stack->addWidget(
        label(u"Turn on automatic updates to get fixes and improvements quietly."_s, 12, QFont::Normal, slate()));
    stack->addSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(new SecondaryButton(u"Turn On"_s, u"checkmark.circle.fill"_s, std::move(onTurnOn)));
    buttons->addWidget(new SecondaryButton(u"Not Now"_s, u"xmark"_s, std::move(onNotNow)));
    buttons->addStretch(1);
    stack->addLayout(buttons);
    row->addLayout(stack, 1);
    if (host)
        follow(host);
}

// The filter reports the host's resizes, but place() and eventFilter work from parentWidget(), so
// the host given here has to be the banner's parent as well. The first place() is needed because
// no resize may come for a while.
void AutomaticUpdatesReminderBanner::follow(QWidget* host)
{
    host->installEventFilter(this);
    place();
}

bool AutomaticUpdatesReminderBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The resize is only observed, not consumed, so the host still handles it.
    return QWidget::eventFilter(watched, event);
}

// The height is measured before the position, which depends on it. For a host of 1000 by 700 and a
// wanted height of 150, the banner moves to x 644, y 554; taking off the shadow room, the card
// ends at 980 and 680, 20 points inside each edge.
void AutomaticUpdatesReminderBanner::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    const int wanted = layout()->hasHeightForWidth() ? layout()->heightForWidth(width()) : sizeHint().height();
    resize(width(), wanted);
    // The card's own edge sits 20 points from the host's bottom-trailing corner.
    move(host->width() - width() + 16 - 20, host->height() - wanted + 24 - 20);
    // Siblings added to the host later would otherwise cover the banner.
    raise();
}

void AutomaticUpdatesReminderBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painting is clipped to the widget, so the shadow has to fit in the room around the card. It
    // is shifted 10 points down, which is why there is more room below than above.
    const QRectF card = QRectF(rect()).adjusted(16, 8, -16, -24);
    const QPainterPath shape = kit::continuousRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 18);
    kit::paintShadow(painter, shape, kit::withOpacity(Qt::black, 0.12), 20, QPointF(0, 10));
    kit::paintFramedShape(painter, shape, Qt::white, line());
}

// Call once for each host, since every call with an update manager adds another banner. Callbacks
// run by a button or a closing sheet hold the manager in a QPointer, because it may be destroyed
// before the host. The present lambda can use the bare pointer: it runs here or from that
// manager's own signal.
void attachUpdateAnnouncements(QWidget* host, SoftwareUpdateManager* updates, WhatsNewManager* whatsNew)
{
    if (updates) {
        QPointer<SoftwareUpdateManager> manager(updates);
        auto* banner = new AutomaticUpdatesReminderBanner(
            [manager] {
                if (manager)
                    manager->dismissAutomaticUpdatesReminder(true);
            },
            [manager] {
                if (manager)
                    manager->dismissAutomaticUpdatesReminder(false);
            },
            host);
        banner->setVisible(updates->shouldShowAutomaticUpdatesReminder());
        // The buttons do not hide the banner themselves; after creation its visibility changes
        // only through this signal. With the banner as context, the connection ends when the
        // banner is destroyed.
        QObject::connect(updates, &SoftwareUpdateManager::changed, banner, [banner, manager] {
            if (manager)
                banner->setVisible(manager->shouldShowAutomaticUpdatesReminder());
        });
    }
    if (whatsNew) {
        auto present = [host, whatsNew] {
            // The signal can repeat while a sheet is open, so a sheet that is still a child of the
            // host stops a second one.
            const auto& pending = whatsNew->pendingAnnouncement();
            if (!pending || host->findChild<WhatsNewSheet*>())
                return;
            auto* sheet = new WhatsNewSheet(pending->version, pending->notes, host);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            QPointer<WhatsNewManager> manager(whatsNew);
            // Done, Escape and the title bar's close button all end in finished, so the
            // announcement is marked seen whichever way the sheet is closed.
            QObject::connect(sheet, &QDialog::finished, host, [manager] {
                if (manager)
                    manager->markAnnouncementSeen();
            });
            sheet->open();
        };
        QObject::connect(whatsNew, &WhatsNewManager::changed, host, present);
        present();
    }
}

UpdateWindow::UpdateWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Software Update"_s);
    setFixedWidth(460);
    QPalette background = palette();
    background.setColor(QPalette::Window, palette::appBackground());
    setPalette(background);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    m_title = settingsui::selectableText(QString(), 17, QFont::DemiBold, ink());
    // Only the body text keeps the helper's text interaction, so a message can be selected while
    // the title cannot.
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(m_title);
    m_text = settingsui::selectableText(QString(), 12, QFont::Normal, slate());
    column->addWidget(m_text);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->hide();
    column->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_later = new SecondaryButton(u"Later"_s, u"clock"_s, [this] {
        // The reply is taken out of the member before it is called, so it runs at most once and
        // may itself store a new one. When none is held, as for a plain "OK", the button just
        // hides the window.
        if (auto reply = std::exchange(m_reply, {}))
            reply(false);
        hide();
    });
    m_install = new PrimaryButton(u"Install and Relaunch"_s, u"arrow.down.circle.fill"_s, [this] {
        m_install->setEnabled(false);
        m_later->setEnabled(false);
        // A range of 0 to 0 makes the bar show a busy state until showProgress learns the total
        // size.
        m_progress->setRange(0, 0);
        m_progress->show();
        if (auto reply = std::exchange(m_reply, {}))
            reply(true);
    });
    buttons->addWidget(m_later);
    buttons->addWidget(m_install);
    column->addLayout(buttons);
    // Escape answers "Later" (while it is available), Return installs.
    kit::setSheetRole(m_later, kit::SheetRole::cancel);
    kit::setSheetRole(m_install, kit::SheetRole::primary);
    kit::installSheetKeys(this);
}

// The height is measured from the current texts and visible widgets, so callers show or hide the
// button and bar before calling this.
void UpdateWindow::present(const QString& title, const QString& text)
{
    m_title->setText(title);
    m_text->setText(text);
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->heightForWidth(460) : sizeHint().height());
    show();
    raise();
}

void UpdateWindow::showUpdateFound(const UpdateItem& item, std::function<void(bool install)> reply)
{
    m_reply = std::move(reply);
    // An earlier result may have hidden this button, and an earlier install disabled both, so the
    // state is restored in full.
    m_install->show();
    m_install->setEnabled(true);
    m_later->setEnabled(true);
    m_later->setText(u"Later"_s);
    m_progress->hide();
    const QString notes = plainTextFromHTML(item.notes);
    present(u"Tolvane %1 is available"_s.arg(item.displayVersion),
            notes.isEmpty() ? u"A new version of Tolvane is ready to install."_s : notes);
}

void UpdateWindow::showUpToDate()
{
    m_install->hide();
    m_progress->hide();
    m_later->setEnabled(true);
    m_later->setText(u"OK"_s);
    present(u"Tolvane is up to date."_s, u"You have the newest version."_s);
}

void UpdateWindow::showProgress(qint64 received, qint64 total)
{
    m_progress->show();
    // Without a known total the bar keeps its present state. Otherwise progress is scaled to
    // thousandths, as the bar takes int while sizes are 64-bit: 3,000,000 of 12,000,000 bytes
    // gives 250.
    if (total > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(received * 1000 / total));
    }
}

void UpdateWindow::showError(const UpdaterError& error)
{
    m_install->hide();
    m_progress->hide();
    m_later->setEnabled(true);
    m_later->setText(u"OK"_s);
    // A failure without wording of its own falls back to the text for "other". That fallback is
    // evaluated on every call, even when unused, so friendlyUpdateError must always return a value
    // for it.
    const FriendlyUpdateError friendly = friendlyUpdateError(classifyUpdateError(error.domain, error.code))
                                             .value_or(*friendlyUpdateError(UpdateFailureKind::other));
    QString message = friendly.message;
    // Only the message is replaced here; the title still comes from the classified error.
    if (error.code == UpdaterError::needsAdministrator)
        message = u"Tolvane's install folder can only be changed by an administrator. Update Tolvane the way it was "
                  "installed."_s;
    present(friendly.title, message);
}

void UpdateWindow::dismiss() { hide(); }

} // namespace tolvane

/*
 * Builds a page of four cards holding switches, buttons and notes, and keeps them in step with the
 * desktop services it is given. User actions leave through the callbacks handed to each control;
 * results come back as service signals that lead to sync(), which sets the widgets again from the
 * services' current values. Disk rows are rebuilt separately when the service's disk list changes.
 * The lid-closed setting has no signal here, so its value, busy flag and message are kept in the
 * view and sync() is called by hand after they change. The card builders must run before the first
 * sync(), which dereferences the widgets they create.
 */
#include "system/ui/MacControlsView.h"
#include "kit/PageScroll.h"
#include "platform/NavigationNames.h"

#include "kit/CardGrid.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "platform/NotificationCenter.h"
#include "reactions/PowerMonitor.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/SleepControlService.h"
#include "system/ui/MacControlsParts.h"
#include "system/ui/ScreenClean.h"

#include <QBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::label;
using kit::symbol;
using namespace kit::colors;

namespace {
const QString unsupportedNote = u"Not available on this desktop."_s;

// Gives the card a column without margins of its own and returns it so that the builder can append
// rows. The spacing is the gap between rows in pixels, 14 for Workspace and 12 for Power.
QVBoxLayout* cardBody(ContentCard* card, int spacing)
{
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(spacing);
    card->setContentLayout(body);
    return body;
}

ContentCard* card(const QString& title, const QString& icon, const QString& asset, const QString& subtitle,
                  const QColor& background)
{
    return new ContentCard(title, icon, asset, subtitle, ink(), background, line());
}
} // namespace

// The four services are kept as references and used from callbacks and slots, so they have to
// outlive the view.
MacControlsView::MacControlsView(MacControlService& service, KeyboardLockService& keyboardLock, PowerMonitor& power,
                                 SleepControlService& sleepControl, QWidget* parent)
    : QWidget(parent), m_service(service), m_keyboardLock(keyboardLock), m_power(power), m_sleep(sleepControl)
{
    QVBoxLayout* column = installScrollingPage(this);
    column->addWidget(new PageHeader(u"Desktop Controls"_s, desktopControlsSubtitle(m_service.dockName())));
    auto* grid = new CardGrid;
    // A braced list is evaluated from left to right, so the cards are built and added in this
    // order, and the widget pointers are set before rebuildDiskList() and sync() use them below.
    for (QWidget* card : {workspaceCard(), powerCard(), cleaningCard(), systemCard()})
        grid->addCard(card);
    column->addWidget(grid);
    column->addStretch(1);

    // The loop works because these signals share one pointer-to-member type. A signal with other
    // parameters cannot join the list and needs its own connect.
    for (auto signal : {&MacControlService::desktopIconsHiddenChanged, &MacControlService::dockAutoHideChanged,
                        &MacControlService::keepAwakeEnabledChanged, &MacControlService::supportChanged,
                        &MacControlService::desktopIconsBusyChanged, &MacControlService::screenCleanActiveChanged,
                        &MacControlService::messagesChanged})
        connect(&m_service, signal, this, &MacControlsView::sync);
    // Only a changed disk list replaces the rows, so an unrelated sync() does not destroy a row
    // the user is about to click. The sync() that follows switches between the list and the text
    // for no disks.
    connect(&m_service, &MacControlService::ejectableDisksChanged, this, [this] {
        rebuildDiskList();
        sync();
    });
    connect(&m_keyboardLock, &KeyboardLockService::isLockedChanged, this, &MacControlsView::sync);
    connect(&m_keyboardLock, &KeyboardLockService::hasAccessibilityPermissionChanged, this, &MacControlsView::sync);
    connect(&m_keyboardLock, &KeyboardLockService::statusMessageChanged, this, &MacControlsView::sync);
    connect(&m_power, &PowerMonitor::stateChanged, this, &MacControlsView::sync);
    // The services may hold values from before these connections existed, so the page is filled
    // once by hand instead of waiting for a first signal.
    rebuildDiskList();
    sync();
}

MacControlsView::~MacControlsView()
{
    // The observer's callback captures this view. A view destroyed while still shown cannot rely
    // on hideEvent() to end the registration, because its override is no longer reached once the
    // base class destructor runs.
    if (m_trashObserver)
        NotificationCenter::shared().removeObserver(m_trashObserver);
}

QWidget* MacControlsView::workspaceCard()
{
    auto* c = card(u"Workspace"_s, u"rectangle.3.group.fill"_s, u"ControlsIcon"_s,
                   u"Control desktop and %1 behaviour."_s.arg(dockInSentence(m_service.dockName())), butterCard());
    auto* body = cardBody(c, 14);
    // The getter asks the service each time instead of keeping a copy, so after a refused change
    // the next sync() reads the value that is really in force.
    m_desktopSwitch = new BoundSwitch([this] { return m_service.desktopIconsHidden(); },
                                      [this](bool hidden) { m_service.setDesktopIconsHidden(hidden); });
    m_desktopSwitch->setAccessibleName(u"Hide Desktop Icons"_s);
    m_desktopRow = new MacControlRow(u"eye.slash.fill"_s, {}, u"Hide Desktop Icons"_s,
                                     u"Hide desktop files for a cleaner workspace."_s, ink(), m_desktopSwitch);
    body->addWidget(m_desktopRow);
    // Starts empty. The constructor's sync() hides it before the page is shown if the service has
    // no message.
    m_desktopNote = new StatusNote({}, true);
    body->addWidget(m_desktopNote);
    m_dockSwitch = new BoundSwitch([this] { return m_service.dockAutoHide(); },
                                   [this](bool enabled) { m_service.setDockAutoHide(enabled); });
    // Read while the card is built, so the name in the row's title and accessible name stays the
    // same for the life of the view.
    const QString dock = m_service.dockName();
    m_dockSwitch->setAccessibleName(u"Hide "_s + dock);
    m_dockRow = new MacControlRow(
        u"dock.rectangle"_s, u"ControlsIcon"_s, u"Hide "_s + dock,
        u"Auto-hide the %1 until you move the pointer to the edge."_s.arg(dockInSentence(dock)), ink(), m_dockSwitch);
    body->addWidget(m_dockRow);
    m_dockNote = new StatusNote({}, true);
    body->addWidget(m_dockNote);
    return c;
}

QWidget* MacControlsView::powerCard()
{
    auto* c = card(u"Power"_s, u"bolt.circle.fill"_s, u"icon_keep_awake"_s, u"Control sleep behaviour."_s,
                   butterCard());
    auto* body = cardBody(c, 12);
    m_keepAwakeSwitch = new BoundSwitch([this] { return m_service.keepAwakeEnabled(); },
                                        [this](bool enabled) { m_service.setKeepAwake(enabled); });
    m_keepAwakeSwitch->setAccessibleName(u"Keep Computer Awake"_s);
    m_keepAwakeRow = new MacControlRow(u"sun.max.fill"_s, u"icon_keep_awake"_s, u"Keep Computer Awake"_s,
                                       u"Prevents idle sleep while your computer is open."_s, ink(), m_keepAwakeSwitch);
    body->addWidget(m_keepAwakeRow);
    // This getter returns the view's cached value, unlike the other switches, because the setting
    // is read asynchronously and a getter has to answer at once. onAppear() and
    // switchLidClosedAwake() refresh the cache.
    m_lidSwitch = new BoundSwitch([this] { return m_lidClosedAwakeEnabled; },
                                  [this](bool enabled) { switchLidClosedAwake(enabled); });
    m_lidSwitch->setAccessibleName(u"Lid-Closed Awake"_s);
    m_lidRow = new MacControlRow(u"laptopcomputer"_s, {}, u"Lid-Closed Awake"_s,
                                 u"Attempts to keep your computer running when the lid is closed."_s, ink(),
                                 m_lidSwitch);
    body->addWidget(m_lidRow);
    // Takes the place of m_lidRow: sync() shows one or the other, depending on whether the machine
    // has an internal battery.
    m_lidUnavailable = new StatusNote(u"Lid-Closed Awake is available on laptops only."_s, false);
    body->addWidget(m_lidUnavailable);
    return c;
}

QWidget* MacControlsView::cleaningCard()
{
    auto* c = card(u"Cleaning"_s, u"sparkles"_s, u"CleanIcon"_s, u"Temporary modes for cleaning."_s, peachCard());
    auto* body = cardBody(c, 14);
    // One button both starts and stops the mode. The direction is decided from the service's state
    // at the moment of the click, not from the label that sync() last set.
    m_screenCleanButton = new MacActionButton(u"Start"_s, false, [this] {
        if (m_service.screenCleanActive()) {
            m_service.stopScreenClean();
        } else {
            m_service.startScreenClean();
        }
    });
    body->addWidget(new MacControlRow(u"sparkles"_s, u"CleanIcon"_s, u"Screen Clean Mode"_s,
                                      u"Show a clean black screen while you wipe your display."_s, ink(),
                                      m_screenCleanButton));
    m_keyboardSwitch = new BoundSwitch([this] { return m_keyboardLock.isLocked(); },
                                       [this](bool locked) {
                                           // The callback receives the wanted state, so it locks
                                           // or unlocks outright instead of toggling. Unlocking
                                           // also passes a reason, which is manual when it comes
                                           // from this switch.
                                           if (locked)
                                               m_keyboardLock.lock();
                                           else
                                               m_keyboardLock.unlock(KeyboardLockService::UnlockReason::manual);
                                       });
    m_keyboardSwitch->setAccessibleName(u"Lock Keyboard"_s);
    m_keyboardRow = new MacControlRow(u"keyboard.fill"_s, {}, u"Lock Keyboard"_s,
                                      u"Block key presses temporarily while cleaning your keyboard."_s, ink(),
                                      m_keyboardSwitch);
    body->addWidget(m_keyboardRow);
    m_keyboardStatus = new PowerCompactStatus;
    body->addWidget(m_keyboardStatus);
    return c;
}

QWidget* MacControlsView::systemCard()
{
    auto* c = card(u"System"_s, u"gearshape.fill"_s, u"SettingsIcon"_s, u"External disks and Trash actions."_s,
                   peachCard());
    auto* body = cardBody(c, 14);
    body->addWidget(diskSection());
    // The click only opens the confirmation. Nothing is deleted until its destructive button leads
    // to confirmEmptyTrash().
    m_emptyButton = new MacActionButton(u"Empty"_s, false, [this] { presentTrashConfirmation(); });
    body->addWidget(new MacControlRow(u"trash.fill"_s, u"EmptyTrashIcon"_s, u"Empty Trash"_s,
                                      u"Permanently delete items from the Trash."_s, ink(), m_emptyButton));
    m_trashNote = new StatusNote({}, true);
    body->addWidget(m_trashNote);
    return c;
}

// Builds the fixed header and two alternatives below it, the list of disks and the text for none,
// of which sync() shows exactly one. The list stays empty here; rebuildDiskList() fills it through
// m_diskListLayout, so this must run first.
QWidget* MacControlsView::diskSection()
{
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new TolvaneIconTile(u"eject.fill"_s, std::nullopt, ink(), 36, 8, 28), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(u"Eject Disks"_s, 13, QFont::DemiBold, ink()));
    texts->addWidget(label(u"Safely eject connected external disks."_s, 11, QFont::Normal, slate()));
    // The stretch gives the texts the spare width, which pushes both buttons to the right edge.
    header->addLayout(texts, 1);
    const QColor face = kit::withOpacity(Qt::white, 0.74);
    const QColor stroke = kit::withOpacity(line(), 0.8);
    m_ejectAllButton = new FramedSymbolButton(u"Eject All"_s,
                                              {u"eject.fill"_s, 9, ink(), face, stroke, 8, 10, 6, 5, {}},
                                              [this] { m_service.ejectAllDisks(); });
    header->addWidget(m_ejectAllButton, 0, Qt::AlignVCenter);
    auto* refresh = new FramedSymbolButton({},
                                           {u"arrow.clockwise"_s, 11, ink(), face, stroke, 8, 0, 0, 0, QSize(28, 28)},
                                           [this] { m_service.refreshEjectableDisks(); });
    // The button shows only a symbol, so this name is what a screen reader has to go by.
    refresh->setAccessibleName(u"Refresh disks"_s);
    header->addWidget(refresh, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    // The rows get a container of their own so that they can be hidden together and cleared
    // without touching the header.
    m_diskList = new QWidget;
    m_diskListLayout = new QVBoxLayout(m_diskList);
    m_diskListLayout->setContentsMargins(0, 0, 0, 0);
    m_diskListLayout->setSpacing(6);
    stack->addWidget(m_diskList);

    m_noDisks = new QWidget;
    auto* none = new QHBoxLayout(m_noDisks);
    none->setContentsMargins(0, 6, 0, 6);
    none->setSpacing(7);
    none->addWidget(symbol(u"externaldrive.slash"_s, 11, muted()), 0, Qt::AlignVCenter);
    none->addWidget(
        label(u"No ejectable external disks found."_s, 12, QFont::Normal, muted(), kit::KitLabel::Lines::single), 0,
        Qt::AlignVCenter);
    none->addStretch(1);
    stack->addWidget(m_noDisks);

    m_ejectNote = new StatusNote({}, true);
    stack->addWidget(m_ejectNote);
    return section;
}

void MacControlsView::rebuildDiskList()
{
    // Taking an item moves the rest down, so index 0 is right on each pass until the layout is
    // empty and returns null.
    while (QLayoutItem* item = m_diskListLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() leaves the old row a child of m_diskList until control returns to the
            // event loop. Without hiding it first it could be drawn together with the new rows.
            w->hide();
            // Deferred deletion keeps a row alive if the rebuild is set off from inside that row's
            // own callback.
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it frees the layout entry only, not
        // the widget inside it.
        delete item;
    }
    for (const EjectableDisk& disk : m_service.ejectableDisks()) {
        // The disk is captured by value because the click comes long after the loop, when the list
        // it was read from may have been replaced.
        m_diskListLayout->addWidget(new EjectDiskRow(disk.name, [this, disk] {
            // The service re-reads the list after a successful eject; a failure becomes the eject message.
            MacControlService* service = &m_service;
            // The continuation hangs on the service and captures nothing else, so a failure is
            // still recorded if the row or the whole view is gone by the time the eject ends.
            QCoro::connect(m_service.ejectDisk(disk), service, [service](const Expected<Ok, QString>& ejected) {
                if (!ejected)
                    service->setEjectMessage(ejected.error());
            });
        }));
    }
}

// Can be called at any time after construction and needs no hint about what changed, since it
// reads everything again. It must not call a service setter: the resulting change signal would
// lead straight back here.
void MacControlsView::sync()
{
    // Workspace: a control this desktop has no setting for shows why instead of a switch.
    m_desktopSwitch->setVisible(m_service.desktopIconsSupported());
    m_desktopSwitch->setEnabled(!m_service.desktopIconsBusy());
    m_desktopSwitch->sync();
    m_desktopRow->setNote(m_service.desktopIconsSupported() ? QString() : unsupportedNote, false);
    m_desktopNote->setMessage(m_service.desktopMessage(), true);
    m_desktopNote->setVisible(!m_service.desktopMessage().isEmpty());
    // Empty messages are passed too. They reset the remembered text, so the same error is
    // announced again when it returns after having been cleared.
    announceChange(m_desktopNote, m_service.desktopMessage());
    m_dockSwitch->setVisible(m_service.dockAutoHideSupported());
    m_dockSwitch->sync();
    m_dockRow->setNote(m_service.dockAutoHideSupported() ? QString() : unsupportedNote, false);
    m_dockNote->setMessage(m_service.dockMessage(), true);
    m_dockNote->setVisible(!m_service.dockMessage().isEmpty());
    announceChange(m_dockNote, m_service.dockMessage());

    // Power.
    m_keepAwakeSwitch->sync();
    // A message from the service takes precedence over the battery hint. With keep-awake on and a
    // message present, only the message shows; with it on and no message, the hint shows; with
    // neither, the note is emptied.
    if (!m_service.keepAwakeMessage().isEmpty())
        m_keepAwakeRow->setNote(m_service.keepAwakeMessage(), true);
    else
        m_keepAwakeRow->setNote(m_service.keepAwakeEnabled() ? u"Sleep prevention may use more battery."_s : QString(),
                                false);
    // The battery hint shares this label but is not announced, as only the service's message is
    // passed.
    announceChange(m_keepAwakeRow->noteLabel(), m_service.keepAwakeMessage());
    const bool battery = m_power.hasInternalBattery();
    m_lidRow->setVisible(battery);
    m_lidUnavailable->setVisible(!battery);
    m_lidSwitch->sync();
    m_lidSwitch->setEnabled(!m_lidClosedAwakeBusy);
    m_lidRow->setNote(m_lidClosedAwakeMessage, !m_lidClosedAwakeMessage.isEmpty());
    announceChange(m_lidRow->noteLabel(), m_lidClosedAwakeMessage);

    // Cleaning.
    const bool active = m_service.screenCleanActive();
    m_screenCleanButton->setState(active ? u"Active"_s : u"Start"_s, active);
    const bool locked = m_keyboardLock.isLocked();
    const bool permission = m_keyboardLock.hasAccessibilityPermission();
    // Any one of the three is enough. A lock in force keeps the switch visible even without
    // permission and with a reason reported, because hiding it would take away the way to unlock
    // from this page.
    const bool sessionOffersKeys = permission || m_keyboardLock.unavailableReason().isEmpty() || locked;
    m_keyboardSwitch->setVisible(sessionOffersKeys);
    m_keyboardSwitch->sync();
    m_keyboardRow->setNote(
        sessionOffersKeys ? QString() : u"Not available in this session. Log in to an X11 session to use it."_s, false);
    // The order matters: the unlock hint wins while locked, then a missing permission replaces any
    // service message with the general session sentence, and otherwise the service's own text is
    // shown, even if empty.
    QString status;
    if (locked)
        status = u"Hold Esc for 3 seconds to unlock."_s;
    else if (!permission && !m_keyboardLock.statusMessage().isEmpty())
        status = KeyboardLockService::sessionSentence();
    else
        status = m_keyboardLock.statusMessage();
    // The flag is true only when the keyboard is unlocked and permission is missing; a lock or a
    // permission alone makes it false.
    m_keyboardStatus->setState(status, !locked && !permission);
    announceChange(m_keyboardStatus, status);

    // System.
    const bool hasDisks = !m_service.ejectableDisks().isEmpty();
    m_ejectAllButton->setVisible(hasDisks);
    m_diskList->setVisible(hasDisks);
    m_noDisks->setVisible(!hasDisks);
    m_ejectNote->setMessage(m_service.ejectMessage(), true);
    m_ejectNote->setVisible(!m_service.ejectMessage().isEmpty());
    announceChange(m_ejectNote, m_service.ejectMessage());
    const QString trash = m_service.trashMessage();
    // Success and failure arrive in the same string, and this word tells them apart. The success
    // text in confirmEmptyTrash() contains it, so the two have to be reworded together.
    m_trashNote->setMessage(trash, !trash.contains(u"successfully"_s));
    m_trashNote->setVisible(!trash.isEmpty());
    announceChange(m_trashNote, trash);
}

// Remembers the last text for each target, so equal messages in two notes count separately. The
// first lookup inserts an empty string, which makes an empty first message return early.
void MacControlsView::announceChange(QWidget* target, const QString& message)
{
    QString& spoken = m_spoken[target];
    if (message == spoken)
        return;
    // Stored even while the page is hidden. A message that arrived then is already known when the
    // page opens and is not read out late.
    spoken = message;
    kit::accessibility::announce(target, isVisible() ? message : QString());
}

// Asks for the change, then reads the setting back and shows what was read, not what was
// requested. A call made while another change is running is dropped.
void MacControlsView::switchLidClosedAwake(bool enabled)
{
    if (m_lidClosedAwakeBusy)
        return;
    m_lidClosedAwakeBusy = true;
    // Clearing the old error and syncing also resets the remembered text, so a retry that fails
    // with the same error is announced again.
    m_lidClosedAwakeMessage.clear();
    sync();
    // The change runs as a task of its own on a later turn of the event loop; the switch stays disabled
    // until it has read the setting back.
    QTimer::singleShot(0, this, [this, enabled] {
        // Two asynchronous steps follow, and the view may be destroyed during either, so each
        // continuation checks this pointer before touching a member.
        QPointer<MacControlsView> self(this);
        SleepControlService* sleep = &m_sleep;
        QCoro::connect(
            m_sleep.setLidClosedAwake(enabled, true), this, [self, sleep](const Expected<Ok, QString>& result) {
                if (!self)
                    return;
                // The setting is read even after a failed change. If turning it on fails and the
                // read gives false, the switch stays off and the error appears beside it.
                QCoro::connect(sleep->readSleepDisabled(), self.data(), [self, result](std::optional<bool> state) {
                    if (!self)
                        return;
                    // A state that could not be read counts as off.
                    self->m_lidClosedAwakeEnabled = state.value_or(false);
                    if (!result)
                        self->m_lidClosedAwakeMessage = result.error();
                    // Cleared before sync(), which would otherwise leave the switch disabled.
                    self->m_lidClosedAwakeBusy = false;
                    self->sync();
                });
            });
    });
}

// Keeps at most one dialog open: a second request, from the button or the notification, leaves the
// current one as it is.
void MacControlsView::presentTrashConfirmation()
{
    m_showTrashConfirm = true;
    if (m_trashDialog)
        return;
    auto* dialog = new QMessageBox(QMessageBox::Warning, u"Empty Trash"_s,
                                   u"Emptying the Trash permanently deletes its contents. This cannot be undone."_s,
                                   QMessageBox::NoButton, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPushButton* empty = dialog->addButton(u"Empty Trash"_s, QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    // Cancel answers both Enter and Esc, so a stray key press does not delete anything.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, empty](QAbstractButton* button) {
        if (button == empty)
            confirmEmptyTrash();
    });
    // Runs for either answer. The pointer is reset by hand because the dialog is deleted later,
    // and until then a non-null m_trashDialog would block a new request.
    connect(dialog, &QDialog::finished, this, [this] {
        m_showTrashConfirm = false;
        m_trashDialog = nullptr;
    });
    m_trashDialog = dialog;
    // open() returns at once, so the answer arrives only through the two connections above.
    dialog->open();
}

// Asks nothing itself, so callers must have the user's consent. Like the eject, the result goes to
// the service and does not depend on the view still existing.
void MacControlsView::confirmEmptyTrash()
{
    MacControlService* service = &m_service;
    QCoro::connect(m_service.emptyTrash(), service, [service](const Expected<Ok, QString>& emptied) {
        service->setTrashMessage(emptied ? u"Trash emptied successfully."_s : emptied.error());
    });
}

void MacControlsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They neither register again nor refresh the page.
    if (event->spontaneous())
        return;
    if (!m_trashObserver) {
        m_trashObserver = NotificationCenter::shared().addObserver(navigation::showEmptyTrashConfirmation, this,
                                                                   [this](const QVariantMap&) {
                                                                       if (isVisible())
                                                                           presentTrashConfirmation();
                                                                   });
    }
    onAppear();
}

void MacControlsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    if (m_trashObserver) {
        NotificationCenter::shared().removeObserver(m_trashObserver);
        // Zero means not registered: the next show registers again, and the destructor has nothing
        // left to remove.
        m_trashObserver = 0;
    }
}

// Refreshes what may have changed while the page was hidden. The first sync() shows what is known
// now; the lid-closed state follows when its read finishes.
void MacControlsView::onAppear()
{
    m_service.refreshEjectableDisks();
    m_keyboardLock.refreshAccessibilityPermission();
    sync();
    QPointer<MacControlsView> self(this);
    QCoro::connect(m_sleep.readSleepDisabled(), this, [self](std::optional<bool> state) {
        if (!self)
            return;
        self->m_lidClosedAwakeEnabled = state.value_or(false);
        self->sync();
    });
}

} // namespace tolvane

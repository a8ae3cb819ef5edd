/*
 * Builds the page widget for a destination from the shared services. buildPage picks the page in
 * one switch and passes each service through required or requiredDownloads, which end the program
 * when it is missing. missingPageServices makes the same kind of test for the whole set without
 * stopping, so a caller can find gaps before any page is built.
 */
#include "app/PageFactory.h"

#include "app/HomeView.h"
#include "app/LiveSettingsServices.h"
#include "app/ShellServices.h"
#include "app/UnsupportedKnockView.h"
#include "download/engine/DownloadQueueController.h"
#include "download/ui/DidoduzeViriruroView.h"
#include "image/ui/DazurAdazoView.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/sheets/PdfToolSheets.h"
#include "platform/Choosers.h"
#include "platform/Log.h"
#include "reactions/ui/BatteryView.h"
#include "reactions/ui/VaduDeRuzView.h"
#include "settings/ui/AboutView.h"
#include "settings/ui/FeedbackView.h"
#include "settings/ui/SettingsView.h"
#include "system/ui/MacControlsView.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace tolvane {

QStringList missingPageServices(const PageServices& services)
{
    QStringList missing;
    // Pointers convert to bool by themselves when passed here. The downloads entry is a
    // std::function, whose conversion is explicit, hence the bool(...) below; it tests that a
    // function is set without calling it.
    auto check = [&missing](bool present, const char* name) {
        if (!present)
            missing << QString::fromLatin1(name);
    };
    check(services.permissions, "permissions");
    check(services.mac, "mac");
    check(services.keyboardLock, "keyboardLock");
    check(services.sleepControl, "sleepControl");
    check(services.power, "power");
    check(services.sound, "sound");
    check(bool(services.downloads), "downloads");
    check(services.imageHistory, "imageHistory");
    check(services.pdfHistory, "pdfHistory");
    check(services.jobs, "jobs");
    check(services.thumbnails, "thumbnails");
    check(services.updates, "updates");
    check(services.feedback, "feedback");
    return missing;
}

namespace {
// Turns a service pointer into the reference the page constructors take. A null pointer ends in
// qFatal, which does not return, so the dereference below is reached only with a real object. A
// Battery page without its monitor logs: the Battery page was asked for without the service
// "power".
template <typename T>
T& required(T* service, const char* name, NavItem item)
{
    if (!service) {
        const QString line = u"[Tolvane] Pages: the %1 page was asked for without the service \"%2\""_s.arg(
            navItemTitle(item), QString::fromLatin1(name));
        log::warning(line);
        // The text goes in as an argument to "%s", so a percent sign in it is not read as a
        // format.
        qFatal("%s", qPrintable(line));
    }
    return *service;
}

DownloadQueueController& requiredDownloads(const PageServices& services, NavItem item)
{
    // An empty std::function would throw when called, so it is tested first. The null pointer
    // handed to required has no type to deduce from, hence the explicit template argument, and
    // that call does not come back.
    if (!services.downloads)
        required<DownloadQueueController>(nullptr, "downloads", item);
    return services.downloads();
}
} // namespace

QWidget* buildPage(NavItem item, const PageServices& services, ShellServices& shell, Preferences& preferences,
                   bool knockEnabled, const PageActions& actions)
{
    switch (item) {
    case NavItem::home:
        // The switch states and the dock name are read once, here; nothing in this function
        // connects the Home page to later changes of the shell.
        return new HomeView(knockEnabled, shell.chargeReactionsEnabled(), actions.select, 640,
                            shell.macControls().dockName);
    case NavItem::vaduDeRuz: {
        // Decided before any service is asked for, so this page can be built even when permissions
        // is missing.
        if (!shell.permissions().knockHardwareSupported)
            return new UnsupportedKnockView;
        auto needsAttention = [&shell] { return !isSatisfied(shell.permissions().sensorAccessStatus); };
        // Copies the select function into the lambda, because actions is only a reference to the
        // caller's object and the page may use the callback long after this call has returned.
        auto openSettings = [select = actions.select] { select(NavItem::settings); };
        auto* page = new VaduDeRuzView(preferences, required(services.permissions, "permissions", item),
                                       services.screenshotDesktop, actions.previewKnockSound, openSettings,
                                       needsAttention());
        // The page is the connection's context object, so deleting the page ends the connection
        // and the lambda cannot run on a dead pointer. The status is read afresh at each change
        // rather than remembered.
        QObject::connect(&shell, &ShellServices::changed, page,
                         [page, needsAttention] { page->setSensorNeedsAttention(needsAttention()); });
        return page;
    }
    case NavItem::didoduzeViriruro: {
        // Fetched once, so the queue and the history store given to the page belong together.
        DownloadQueueController& downloads = requiredDownloads(services, item);
        return new DidoduzeViriruroView(downloads, downloads.historyStore(), required(services.jobs, "jobs", item));
    }
    case NavItem::macControls:
        return new MacControlsView(
            required(services.mac, "mac", item), required(services.keyboardLock, "keyboardLock", item),
            required(services.power, "power", item), required(services.sleepControl, "sleepControl", item));
    case NavItem::battery:
        return new BatteryView(required(services.power, "power", item), required(services.sound, "sound", item));
    case NavItem::settings: {
        SoftwareUpdateManager& updates = required(services.updates, "updates", item);
        // Made before the page because SettingsView takes it by reference, and so without a parent
        // at first. Setting the page as its parent afterwards gives the page ownership, and both
        // are deleted together.
        auto* settings = new LiveSettingsServices(
            required(services.permissions, "permissions", item), required(services.sound, "sound", item),
            requiredDownloads(services, item), preferences, actions.setLaunchAtStartup);
        auto* page = new SettingsView(*settings, updates, preferences);
        settings->setParent(page);
        return page;
    }
    case NavItem::about: {
        // Starts from the standard options and replaces only the dock name, so the text follows
        // the desktop the shell reports.
        AboutView::Options options = AboutView::Options::standard();
        options.dockName = shell.macControls().dockName;
        return new AboutView(options);
    }
    case NavItem::feedback:
        return new FeedbackView(required(services.feedback, "feedback", item), preferences, FileChooser::shared(),
                                required(services.jobs, "jobs", item));
    case NavItem::varaVadidEdod: {
        VaraVadidEdodSheetServices sheets{required(services.pdfHistory, "pdfHistory", item),
                                          required(services.jobs, "jobs", item),
                                          required(services.thumbnails, "thumbnails", item)};
        // Runs before the view is created, and again each time this page is built.
        installPdfToolSheets();
        return new VaraVadidEdodView(sheets);
    }
    case NavItem::dazurAdazo:
        return new DazurAdazoView(required(services.imageHistory, "imageHistory", item),
                                  required(services.jobs, "jobs", item), preferences, FileChooser::shared());
    }
    // Every enumerator returns above. With no default case, a compiler that checks switches over
    // enums can point out a newly added item that has no page.
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace tolvane

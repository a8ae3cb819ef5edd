// `probe pdf-tool` and `shot pdf-tool`: one verb for every tool sheet, through the drivers each sheet
// registers (see PdfToolDriver.h).
#include "dev/PdfToolDriver.h"

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/sheets/PdfToolSheets.h"
#include "platform/JobService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Walks the driver registry and prints each name with its help text below it. The help is split at
// newlines, with blank lines dropped, so a driver can supply several lines in one string and still
// get the same indent on each.
void printDrivers()
{
    err() << "tools:" << Qt::endl;
    for (const auto& [name, driver] : pdfToolDrivers()) {
        err() << "  " << name << Qt::endl;
        for (const QString& line : driver.help.split(u'\n', Qt::SkipEmptyParts))
            err() << "      " << line << Qt::endl;
    }
}

// The history the runs record into: the one in --history, or a private folder that lives as long as the verb.
VaraVadidEdodHistoryStore* historyStore(const DevArgs& args)
{
    // Static, so the folder outlasts this call: QTemporaryDir removes its directory when it is
    // destroyed, here at program exit.
    static QTemporaryDir privateFolder;
    static QString folder;
    // Set on each call, while the store is built once and asks for the folder through its lambda.
    // A relative --history path is made absolute against the working directory.
    folder = args.has(u"history"_s) ? QFileInfo(args.value(u"history"_s)).absoluteFilePath() : privateFolder.path();
    // Made on the first call and not deleted, so the pointer put in a session's context stays
    // valid, and printOutcome reads the same store that the session was given.
    static auto* store = new VaraVadidEdodHistoryStore([] { return folder; });
    return store;
}

// In milliseconds; two minutes when --timeout gives no number.
int timeoutOf(const DevArgs& args) { return int(args.number(u"timeout"_s).value_or(120000)); }

// Waits for the session to go idle and prints the reason when it doesn't, so callers can just
// return on false.
bool settle(PdfToolSession& session, int timeoutMs)
{
    if (waitUntil([&session] { return !session.busy(); }, timeoutMs))
        return true;
    err() << "tolvane-dev: the tool was still busy after " << timeoutMs << " ms" << Qt::endl;
    return false;
}

// Makes the session and plays the actions; null after printing why not.
std::unique_ptr<PdfToolSession> prepare(const DevArgs& args, bool forShot)
{
    const QString tool = args.value(u"tool"_s);
    // A missing --tool and an unknown name end the same way: the lookup fails and the list of
    // tools is printed.
    const auto it = pdfToolDrivers().find(tool);
    if (it == pdfToolDrivers().end()) {
        err() << "tolvane-dev: pdf-tool needs --tool NAME, one of the tools below" << Qt::endl;
        printDrivers();
        return nullptr;
    }
    installPdfToolSheets();

    PdfToolContext context;
    // The context holds the address of args, not a copy, so args must outlive whatever uses the
    // context.
    context.args = &args;
    if (args.has(u"input"_s))
        context.input = QFileInfo(args.value(u"input"_s)).absoluteFilePath();
    if (args.has(u"folder"_s))
        context.folder = QFileInfo(args.value(u"folder"_s)).absoluteFilePath();
    context.password = args.value(u"password"_s);
    context.history = historyStore(args);
    context.jobs = &devJobs();
    context.forShot = forShot;

    QString error;
    std::unique_ptr<PdfToolSession> session = it->second.makeSession(context, error);
    if (!session) {
        // makeSession reports failure by returning null; its error text is optional, hence the
        // general sentence for an empty one.
        err() << "tolvane-dev: " << (error.isEmpty() ? u"the tool could not start"_s : error) << Qt::endl;
        return nullptr;
    }
    const int timeout = timeoutOf(args);
    // Creating the session may already have started work, so it must go idle before the first
    // action plays. This wait and the one after each action have the full timeout to themselves:
    // with three actions and the default, up to four times two minutes.
    if (!settle(*session, timeout))
        return nullptr;
    // Actions play in the order given. The first one that returns a problem ends the loop, and the
    // session is destroyed with the return.
    for (const PdfToolAction& action : parsePdfToolActions(args.value(u"do"_s))) {
        const QString problem = session->play(action);
        if (!problem.isEmpty()) {
            err() << "tolvane-dev: " << action.name << ": " << problem << Qt::endl;
            return nullptr;
        }
        if (!settle(*session, timeout))
            return nullptr;
    }
    return session;
}

// Declared ahead because runShownPdfTool calls it before its definition.
void printOutcome(const PdfToolSession& session, const DevArgs& args);

// --stall: how long the GUI thread went without turning its event loop, at worst, from the sheet's start
// to the end (a 1 ms timer notes the gaps between its ticks).
class StallMeter {
public:
    // When off, the timer is not started, and the destructor takes that as the sign to print
    // nothing.
    explicit StallMeter(bool on)
    {
        if (!on)
            return;
        m_clock.start();
        m_timer.setInterval(1);
        // restart() returns the milliseconds since the last tick and starts counting anew. Ticks
        // at 1, 2 and 45 ms give gaps of 1, 1 and 43, so 43 is kept.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start();
    }
    // Also counts the time since the last tick, so a block that lasts to the very end, with no
    // tick after it, is not lost.
    ~StallMeter()
    {
        if (m_timer.isActive())
            out() << "longest GUI stall: " << std::max(m_longest, m_clock.elapsed()) << " ms" << Qt::endl;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// --show MS: the sheet on the screen (the desktop's, or the X display of DISPLAY) for MS milliseconds, its
// outcome printed when it is up ("shown" ends that block) and again at the end, so a script can drive it
// with real input in between.
int runShownPdfTool(const DevArgs& args)
{
    // Declared before the session and so destroyed after it: the measured time covers the
    // session's start and its teardown.
    const StallMeter stalls(args.has(u"stall"_s));
    std::unique_ptr<PdfToolSession> session = prepare(args, true);
    if (!session)
        return 1;
    QWidget* widget = session->takeWidget();
    if (!widget) {
        err() << "tolvane-dev: this tool has no sheet to show" << Qt::endl;
        return 1;
    }
    // At its designed size, as the application's sheet window opens where the screen has room.
    QSize designed = widget->sizeHint().expandedTo(widget->minimumSizeHint());
    // expandedTo takes the larger value for width and height separately: 900x500 with 700x600
    // becomes 900x600. The editor may be the sheet itself or sit anywhere inside it.
    if (qobject_cast<FMWVisualEditorContainer*>(widget) || widget->findChild<FMWVisualEditorContainer*>())
        designed = designed.expandedTo(FMWVisualEditorContainer::idealExtent);
    widget->resize(designed);
    widget->move(0, 0);
    widget->show();
    widget->raise();
    widget->activateWindow();
    // The condition is never true, so this is a plain pause of 300 ms, giving the sheet time to
    // begin drawing before drawing() is asked.
    waitUntil([] { return false; }, 300);
    // The result is ignored: after ten seconds the outcome is printed even if drawing goes on.
    waitUntil([&session] { return !session->drawing(); }, 10000);
    printOutcome(*session, args);
    out() << "shown" << Qt::endl;
    waitUntil([] { return false; }, int(args.number(u"show"_s).value_or(3000)));
    // Input during the pause may have started a run; let it finish before the second outcome is
    // printed.
    waitUntil([&session] { return !session->busy(); }, timeoutOf(args));
    printOutcome(*session, args);
    // The widget belongs to this function since takeWidget. It goes first, while the session still
    // exists.
    delete widget;
    return 0;
}

// Returns 0 once the outcome is printed, whatever phase the tool ended in; a script has to read
// the phase line. 1 means the tool could not be prepared or started, or did not go idle in time.
int runPdfToolProbe(const DevArgs& args)
{
    if (args.has(u"show"_s))
        return runShownPdfTool(args);
    const StallMeter stalls(args.has(u"stall"_s));
    std::unique_ptr<PdfToolSession> session = prepare(args, false);
    if (!session)
        return 1;
    if (!args.has(u"no-run"_s)) {
        const QString problem = session->pressMain();
        if (!problem.isEmpty()) {
            err() << "tolvane-dev: " << problem << Qt::endl;
            return 1;
        }
        // Tests whether a number was given, not its value, so --cancel-after 0 still cancels.
        if (const auto ms = args.number(u"cancel-after"_s)) {
            waitUntil([] { return false; }, int(*ms));
            session->cancel();
        }
        if (args.has(u"close-during-run"_s))
            session->close();
        // Needed after cancel and close too, as either may leave work winding down.
        if (!settle(*session, timeoutOf(args)))
            return 1;
    }

    printOutcome(*session, args);
    return 0;
}

void printOutcome(const PdfToolSession& session, const DevArgs& args)
{
    const PdfToolOutcome outcome = session.outcome();
    out() << "phase: " << outcome.phase << Qt::endl;
    out() << "message: " << outcome.message << Qt::endl;
    for (const QString& output : outcome.outputs)
        out() << "output: " << output << Qt::endl;
    for (const QString& line : outcome.details)
        out() << line << Qt::endl;
    const QList<VaraVadidEdodHistoryRecord>& records = historyStore(args)->records();
    if (records.isEmpty()) {
        out() << "history: none" << Qt::endl;
    } else {
        const VaraVadidEdodHistoryRecord& newest = records.first();
        // The first record is taken as the newest, and it is printed whether or not this run added
        // it.
        out() << "history: " << newest.toolRawValue << " | " << newest.toolTitle << " | "
              << newest.inputNames.join(u", "_s) << " | " << newest.outputURL.toLocalFile() << Qt::endl;
    }
}

// Keeps a shot's session alive as long as the widget it handed over.
class SessionKeeper : public QObject {
public:
    // The parent is the sheet's widget. Qt deletes children with their parent, so deleting the
    // widget frees the session too.
    SessionKeeper(std::unique_ptr<PdfToolSession> session, QObject* parent)
        : QObject(parent), m_session(std::move(session))
    {}

private:
    std::unique_ptr<PdfToolSession> m_session;
};

QWidget* buildPdfToolShot(const DevArgs& args)
{
    std::unique_ptr<PdfToolSession> session = prepare(args, true);
    if (!session)
        return nullptr;
    // The main button is pressed only on request here, the reverse of the probe, which presses it
    // unless told --no-run.
    if (args.has(u"run"_s)) {
        const QString problem = session->pressMain();
        if (!problem.isEmpty()) {
            err() << "tolvane-dev: " << problem << Qt::endl;
            return nullptr;
        }
        if (!settle(*session, timeoutOf(args)))
            return nullptr;
    }
    QWidget* widget = session->takeWidget();
    if (!widget) {
        err() << "tolvane-dev: this tool has no sheet to render" << Qt::endl;
        return nullptr;
    }
    // Shown at the size the shot takes, off screen, until the pictures it asked for have arrived.
    QSize size = widget->sizeHint().expandedTo(widget->minimumSizeHint());
    if (const auto w = args.number(u"width"_s))
        size.setWidth(int(*w));
    if (const auto h = args.number(u"height"_s))
        size.setHeight(int(*h));
    widget->resize(size);
    // Must be set before show(), or the window would appear on the desktop. The widget still
    // counts as shown and gets its layout.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    PdfToolSession* shown = session.get();
    waitUntil([] { return false; }, 50);
    waitUntil([shown] { return !shown->drawing(); }, 15000);
    // Ownership moves only after the waits above, which use the session through a plain pointer.
    // The keeper is owned by the widget, so nothing else has to delete it.
    new SessionKeeper(std::move(session), widget);
    return widget;
}

} // namespace

JobService& tolvane::dev::devJobs()
{
    // Parented to qApp, so the application object must exist before the first call, and it deletes
    // the service when it goes.
    static auto* jobs = new JobService(qApp);
    return *jobs;
}

FMWThumbnailRenderer& tolvane::dev::devThumbnailRenderer()
{
    static FMWThumbnailRenderer* renderer = nullptr;
    if (!renderer) {
        renderer = new FMWThumbnailRenderer;
        // Post routines run as the application object is destroyed, so the renderer goes then and
        // not with the statics at exit. The exchange clears the pointer, so a later call would
        // build a new renderer instead of using a deleted one.
        qAddPostRoutine([] { delete std::exchange(renderer, nullptr); });
    }
    return *renderer;
}

TOLVANE_DEV_PROBE(
    "pdf-tool",
    "pdf-tool --tool NAME [--input F] [--folder D] [--password P] [--do \"ACTIONS\"] [--no-run] "
    "[--close-during-run] [--cancel-after MS] [--history D] [--show MS]: plays a tool sheet and runs it (--show: "
    "the sheet on screen for MS ms, for real input)",
    runPdfToolProbe);

TOLVANE_DEV_SCENE(
    "pdf-tool",
    "pdf-tool --tool NAME [--input F] [--folder D] [--password P] [--do \"ACTIONS\"] [--run]: a tool sheet in "
    "the state the actions leave",
    buildPdfToolShot);

#pragma once

// The drivers behind `tolvane-dev probe pdf-tool --tool NAME …` and `shot pdf-tool --tool NAME …`.
//
// Every tool sheet registers one driver under its tool's raw name ("extractPages", "rotatePages", …). The verb
// does the common part: it reads the options, installs the sheets, makes a session through the driver, plays
// the --do ACTIONS one by one (waiting while the session is busy after each), presses the main button, and for
// a probe prints the phase, the message, the outputs, the driver's extra lines and the newest history record;
// for a shot it takes the session's widget and renders it.
//
//   probe pdf-tool --tool NAME [--input F] [--folder D] [--password P] [--do "A; B; …"] [--no-run]
//                  [--close-during-run] [--cancel-after MS] [--history D] [--timeout MS]
//   shot pdf-tool --tool NAME [--input F] [--folder D] [--password P] [--do "A; B; …"] [--run] --out F.png
//
// ACTIONS are separated by ";" (a "\;" is a literal semicolon). Each is a name and the words after it, for
// example "click 3 shift; range 1-4,9; password secret; move 2 end; turn right; undo". What the names mean is
// the driver's: each tool documents its own in its `help`.

#include "dev/DevRegistry.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace tolvane {
class FMWThumbnailRenderer;
class JobService;
class VaraVadidEdodHistoryStore;
} // namespace tolvane

namespace tolvane::dev {

// One --do action: "move 2,5 end" → name "move", words {"2,5", "end"}, text "2,5 end" (as typed after the
// name, so a password keeps its inner spaces).
struct PdfToolAction {
    QString name;
    QStringList words;
    QString text;
};

// Splits an ACTIONS string; empty pieces are dropped.
QList<PdfToolAction> parsePdfToolActions(const QString& actions);

// What the verb hands the driver.
struct PdfToolContext {
    const DevArgs* args = nullptr; // every option, for tool-specific ones
    QString input; // absolute path of --input; empty when none was given
    QString folder; // absolute path of --folder (where outputs go); empty when none was given
    QString password; // --password (never printed)
    VaraVadidEdodHistoryStore* history = nullptr; // where runs record: a store in --history, or a private one
    JobService* jobs = nullptr; // where runs go: devJobs()
    bool forShot = false; // the session must build the sheet's widget
};

// What a probe prints after the run.
struct PdfToolOutcome {
    QString phase; // the sheet's phase: "idle", "running", "finished", "failed", "closed", …
    QString message; // the outcome card's message (or the note shown), empty when none
    QStringList outputs; // absolute paths written
    QStringList details; // extra "name: value" lines the driver wants shown (selection, order, …)
};

// One sheet (or its model) under the verb's control. GUI thread only.
class PdfToolSession {
public:
    virtual ~PdfToolSession() = default;

    // True while the session waits on something of its own (loading the input, a probe of the file, a run,
    // clean-up after a close): the verb lets the event loop run until it is false.
    virtual bool busy() const = 0;
    // Plays one action; returns an error text (an unknown name, bad words, a disabled control), empty when done.
    virtual QString play(const PdfToolAction& action) = 0;
    // Presses the main button; returns an error text when it is disabled.
    virtual QString pressMain() = 0;
    // Cancels the running work (the sheet's Cancel); nothing when there is none.
    virtual void cancel() = 0;
    // Closes the sheet as its close button does (a run on the pool goes on; one under the editor controller
    // is cancelled). `busy` stays true until the work started before has ended.
    virtual void close() = 0;
    virtual PdfToolOutcome outcome() const = 0;
    // For shots: true while the shown sheet still waits for pictures it draws (thumbnails, previews); the shot
    // is taken once it is false (or after a while).
    virtual bool drawing() const { return false; }
    // For shots: the sheet's widget, handed over to the caller (who deletes it; the session outlives it and must
    // not touch it after). Null when the session was made without one.
    virtual QWidget* takeWidget() { return nullptr; }
};

struct PdfToolDriver {
    QString help; // one line per action the driver plays
    // Makes a session for the context; null with `error` set when the options do not fit.
    std::function<std::unique_ptr<PdfToolSession>(const PdfToolContext& context, QString& error)> makeSession;
};

// The job service of this run of the tool, made on first use; the application object's end cancels its jobs
// and waits for them.
JobService& devJobs();
// The renderer of every sheet's and scene's page thumbnails in this run of the tool, made on first use and
// stopped with the application object, while its threads and event loop still exist.
FMWThumbnailRenderer& devThumbnailRenderer();

// "configuring", "running", "success" or "failure", as the drivers print a sheet's phase.
QString phaseName(const VaraVadidEdodPhase& phase);

// Registers (or replaces) the driver of a tool, by the tool's raw name.
void registerPdfToolDriver(const QString& tool, PdfToolDriver driver);
const std::map<QString, PdfToolDriver>& pdfToolDrivers();

struct PdfToolDriverRegistration {
    PdfToolDriverRegistration(const char* tool, PdfToolDriver driver);
};

} // namespace tolvane::dev

// TOLVANE_PDF_TOOL_DRIVER("rotatePages", PdfToolDriver{u"turn left|right|half [PAGES] …"_s, makeRotateSession});
#define TOLVANE_PDF_TOOL_DRIVER(tool, ...)                                                                             \
    static const ::tolvane::dev::PdfToolDriverRegistration TOLVANE_DEV_CONCAT(tolvanePdfToolDriver_,                   \
                                                                              __COUNTER__)(tool, __VA_ARGS__)

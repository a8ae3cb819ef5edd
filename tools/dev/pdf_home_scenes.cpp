// tolvane-dev scenes and probes of the RID Adazi page and its sheets' pieces: `shot pdf-home`, `shot pdf-sheet`,
// `shot pdf-intake`, `shot pdf-picker`, `probe pdf-report`, `probe pdf-open`.
#include "dev/DevRegistry.h"
#include "dev/PdfToolDriver.h"

#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "platform/Palette.h"
#include "platform/Workspace.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {
// The name is compared exactly, case included, with a tool's raw value and its title, and the
// first match in allCases order wins. On no match the sheet and picker scenes fall back to a
// default tool, while the report probe stops with an error.
std::optional<VaraVadidEdodTool> toolNamed(const QString& name)
{
    for (VaraVadidEdodTool tool : varaVadidEdodTool::allCases()) {
        if (varaVadidEdodTool::toRaw(tool) == name || varaVadidEdodTool::title(tool) == name)
            return tool;
    }
    return std::nullopt;
}

// A history on a throw-away folder: N records, the newest K of them pointing at files that are gone.
VaraVadidEdodHistoryStore* sceneHistory(int count, int missing)
{
    // The root is captured by value because the store keeps the lambda after this function
    // returns. Parenting the store to qApp keeps it alive after the scene's lambda ends, so
    // callers may hold a reference to it and must not delete it.
    const QString root = scratchFolder();
    auto* store = new VaraVadidEdodHistoryStore([root] { return root; }, qApp);
    QList<VaraVadidEdodHistoryRecord> records;
    const QList<VaraVadidEdodTool>& tools = varaVadidEdodTool::allCases();
    for (int i = 0; i < count; ++i) {
        // Tools are taken in turn and start over when the records outnumber them.
        const VaraVadidEdodTool tool = tools[i % tools.size()];
        const QString path = root + u"/Quarterly report %1 — %2.pdf"_s.arg(i + 1).arg(varaVadidEdodTool::title(tool));
        // Records run from newest to oldest, so skipping the write for the first indices makes the
        // newest ones point at nothing. With a count of 3 and 1 missing, record 0 at 11:07 has no
        // file, while records 1 at 10:07 and 2 at 09:07 do. A missing value at or above the count
        // leaves all of them without files. The written files hold just a header line, enough to
        // exist but with no pages.
        if (i >= missing) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("%PDF-1.7\n");
        }
        // The timestamps count back one hour per record from a fixed moment, not from the current
        // time, so they come out the same on each run. The ids are new each time.
        records << VaraVadidEdodHistoryRecord{QUuid::createUuid(),
                                              varaVadidEdodTool::toRaw(tool),
                                              varaVadidEdodTool::title(tool),
                                              {u"input.pdf"_s},
                                              QUrl::fromLocalFile(path),
                                              QDateTime(QDate(2026, 12, 16), QTime(11, 7)).addSecs(-3600 * i)};
    }
    store->setRecords(records);
    return store;
}

// "KIND[:TEXT]" with KIND a case name ("unknown:x", "damagedPDF"); the text may hold colons. Nothing for an
// unknown kind.
std::optional<VaraVadidEdodError> errorNamed(const QString& spec)
{
    using Kind = VaraVadidEdodError::Kind;
    // Built once, on the first call, and searched by exact name. A kind left out of this table
    // can't be asked for from the command line, so a new case needs a row here.
    static const QList<std::pair<QString, Kind>> kinds = {
        {u"conversionBlocked"_s, Kind::conversionBlocked},
        {u"conversionFailed"_s, Kind::conversionFailed},
        {u"unknown"_s, Kind::unknown},
        {u"unsupportedFile"_s, Kind::unsupportedFile},
        {u"passwordRequired"_s, Kind::passwordRequired},
        {u"wrongPassword"_s, Kind::wrongPassword},
        {u"passwordsDoNotMatch"_s, Kind::passwordsDoNotMatch},
        {u"notPasswordProtected"_s, Kind::notPasswordProtected},
        {u"damagedPDF"_s, Kind::damagedPDF},
        {u"compressionFailed"_s, Kind::compressionFailed},
        {u"invalidPageRange"_s, Kind::invalidPageRange},
        {u"invalidCropArea"_s, Kind::invalidCropArea},
        {u"unsupportedConversionFileType"_s, Kind::unsupportedConversionFileType},
    };
    // Only the first colon separates, which is what lets the text hold more of them:
    // "unknown:disk: full" gives the name "unknown" and the text "disk: full". Without a colon the
    // whole spec is the name and the text is null.
    const qsizetype colon = spec.indexOf(u':');
    const QString name = colon < 0 ? spec : spec.left(colon);
    const QString text = colon < 0 ? QString() : spec.mid(colon + 1);
    for (const auto& [raw, kind] : kinds) {
        if (raw == name)
            return VaraVadidEdodError(kind, text);
    }
    return std::nullopt;
}

// "configuring", "running:P:MSG", "success:MESSAGE[:BEFORE:AFTER]", "failure:KIND[:TEXT]".
VaraVadidEdodPhase phaseNamed(const QString& text)
{
    // This splits at each colon, so a running or success message ends at its first one. The
    // failure branch goes back to the unsplit text for that reason.
    const QStringList parts = text.split(u':');
    const QString kind = parts.value(0);
    // The defaults apply only to parts that are absent: "running" alone gives 0.4 and the stock
    // message, while "running:" has an empty part that converts to 0. The progress value is passed
    // on without clamping.
    if (kind == u"running"_s)
        return VaraVadidEdodPhase::running(parts.value(1, u"0.4"_s).toDouble(),
                                           parts.value(2, u"Compressing pages…"_s));
    if (kind == u"success"_s) {
        VaraVadidEdodSuccess success;
        success.message = parts.value(1, u"Your PDF is ready."_s);
        // The sizes are set only as a pair: "success:Saved:2000000:500000" has four parts and sets
        // both, while three parts leave both at their defaults. Text that isn't a number becomes
        // 0.
        if (parts.size() >= 4) {
            success.originalSizeBytes = parts[2].toLongLong();
            success.resultSizeBytes = parts[3].toLongLong();
        }
        // Nothing here creates this file; the path only gives the sheet a long name to lay out.
        success.outputURLs = {QUrl::fromLocalFile(u"/tmp/A very long output name for the quarterly report.pdf"_s)};
        return VaraVadidEdodPhase::success(success);
    }
    // The section from field 1 on keeps later colons, so "failure:unknown:disk: full" reaches
    // errorNamed as "unknown:disk: full". If the kind isn't recognised, the result is an unknown
    // error carrying the third part: "failure:oops:Broken" shows "Broken".
    if (kind == u"failure"_s)
        return VaraVadidEdodPhase::failure(
            errorNamed(text.section(u':', 1)).value_or(VaraVadidEdodError::unknown(parts.value(2))));
    // Any other word, a misspelled phase or an empty string included, ends up here without a
    // message.
    return VaraVadidEdodPhase::configuring();
}
} // namespace

TOLVANE_DEV_SCENE(
    "pdf-home", "the RID Adazi page [--width W] [--history N] [--missing K]", [](const DevArgs& args) -> QWidget* {
        // The option values are truncated to whole numbers, and a missing option takes its
        // default.
        const int count = int(args.number(u"history"_s).value_or(3));
        const int missing = int(args.number(u"missing"_s).value_or(0));
        auto* view = new VaraVadidEdodView({*sceneHistory(count, missing), devJobs(), devThumbnailRenderer()});
        view->resize(int(args.number(u"width"_s).value_or(1050)), int(args.number(u"height"_s).value_or(1500)));
        return view;
    });

TOLVANE_DEV_SCENE("pdf-sheet",
                  "a tool sheet's frame: --tool T [--phase configuring|running:P:MSG|success:MSG[:BEFORE:AFTER]|"
                  "failure:KIND[:TEXT]] [--subtitle S]",
                  [](const DevArgs& args) -> QWidget* {
                      const VaraVadidEdodTool tool = toolNamed(args.value(u"tool"_s, u"compress"_s))
                                                         .value_or(VaraVadidEdodTool::compress);
                      // Stays empty unless the option is given, which keeps "no subtitle passed"
                      // distinct from an empty subtitle.
                      std::optional<QString> subtitle;
                      if (args.has(u"subtitle"_s))
                          subtitle = args.value(u"subtitle"_s);
                      // No content widget is passed, so the scene shows the frame by itself.
                      auto* sheet = new FMWSheetContainer(tool, {}, nullptr, nullptr, subtitle);
                      sheet->setPhase(phaseNamed(args.value(u"phase"_s, u"configuring"_s)));
                      return sheet;
                  });

namespace {
// A plain column on the window background, 20 around, for showing pieces one under another.
class Board : public QWidget {
public:
    explicit Board(int spacing) { kit::column(spacing, this)->setContentsMargins(20, 20, 20, 20); }
    // The cast is unchecked and relies on the constructor having installed a vertical box layout;
    // giving the board another kind of layout would break it.
    QVBoxLayout* stack() const { return static_cast<QVBoxLayout*>(layout()); }
    void caption(const QString& text)
    {
        // The extra space comes on top of the layout's own spacing, so a caption sits nearer to
        // the piece below it than to the one above.
        stack()->addSpacing(4);
        stack()->addWidget(
            kit::label(text, 11, QFont::DemiBold, palette::textSecondary(), kit::KitLabel::Lines::single));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette::appBackground()); }
};

// Runs the event loop (without sleeping between events) until the loader's open on the worker has been
// published, at most a minute.
bool settle(const VaraVadidEdodLoadedPDF& loader)
{
    // Without this early return, a loader that has already finished would emit no further change
    // and the loop would wait out the whole minute.
    if (!loader.isOpening())
        return true;
    QEventLoop loop;
    // The loop is the context object, so the connection goes with it when this function returns
    // and the lambda can't touch a dead loop. The state is checked again because the signal
    // reports a change in either direction.
    QObject::connect(&loader, &VaraVadidEdodLoadedPDF::isOpeningChanged, &loop, [&] {
        if (!loader.isOpening())
            loop.quit();
    });
    // Also tied to the loop, so a timeout still pending after an early finish is dropped.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // False means the minute ran out with the open still going. True says only that the open
    // ended, not that it succeeded.
    return !loader.isOpening();
}

QString lookName(FMWSinglePDFPickerSection::Look look)
{
    // There is no default case, so a compiler that checks enum switches can point out a look added
    // without a name; the return below covers values outside the enum.
    switch (look) {
    case FMWSinglePDFPickerSection::Look::dropZone:
        return u"drop zone"_s;
    case FMWSinglePDFPickerSection::Look::fileOnly:
        return u"file row"_s;
    case FMWSinglePDFPickerSection::Look::locked:
        return u"file row, password field, Unlock"_s;
    case FMWSinglePDFPickerSection::Look::lockedWithError:
        return u"file row, password field, error, Unlock"_s;
    case FMWSinglePDFPickerSection::Look::fileWithError:
        return u"file row, error"_s;
    }
    return {};
}

// The loader's state in one line; a password never appears.
QString stateOf(const VaraVadidEdodLoadedPDF& loader)
{
    // The order matters: having no file comes first, then an open in progress, and only a finished
    // open is judged by its document or lock.
    if (loader.fileURL().isEmpty())
        return u"empty"_s;
    if (loader.isOpening())
        return u"opening"_s;
    QString state;
    if (loader.hasDocument())
        state = u"open, %1 pages"_s.arg(loader.document()->pageCount());
    else
        state = loader.isLocked() ? u"locked"_s : u"not open"_s;
    // The error is appended to whichever state was found, as in: locked, error "…".
    if (!loader.unlockError().isEmpty())
        state += u", error \"%1\""_s.arg(loader.unlockError());
    return state;
}
} // namespace

TOLVANE_DEV_SCENE(
    "pdf-intake",
    "the file intake rows: drop zone plain and targeted, file rows (a long name elided), the output "
    "folder, password masked and revealed [--width W]",
    [](const DevArgs& args) -> QWidget* {
        auto* board = new Board(10);
        auto* stack = board->stack();
        board->caption(u"Drop zone"_s);
        stack->addWidget(new FMWDropZone(u"Add a PDF"_s, u"Choose the pages you want to delete."_s,
                                         u"rectangle.stack.badge.minus"_s, u"Browse PDF…"_s, {}, {}));
        board->caption(u"Drop zone, a file dragged over it"_s);
        stack->addWidget(new FMWDropZone(u"Add PDFs"_s,
                                         u"Drop the PDFs to combine here, or browse for them. They are "
                                         "merged in the order you arrange them."_s,
                                         u"doc.on.doc.fill"_s, u"Browse PDFs…"_s, {}, {}, true));
        board->caption(u"File rows"_s);
        stack->addWidget(new FMWFileListRow(QUrl::fromLocalFile(u"/home/ana/Invoices/march.pdf"_s), u"doc.fill"_s, {}));
        stack->addWidget(new FMWFileListRow(
            QUrl::fromLocalFile(u"/home/ana/Scans/Quarterly board meeting minutes with appendices and "
                                "the signed resolutions of every committee — final.pdf"_s),
            u"doc.fill"_s, {}));
        board->caption(u"Output folder"_s);
        stack->addWidget(new FMWOutputFolderRow(
            u"/home/ana/Documents/Clients/Northwind Traders/2026/Contracts and signed agreements"_s, {}));
        board->caption(u"Password, masked and revealed"_s);
        // The same text appears twice so the two can be compared; the extra trailing argument on
        // the second field is what reveals it.
        stack->addWidget(new FMWPasswordPromptField(u"Password"_s, u"correct horse"_s, {}, true));
        stack->addWidget(new FMWPasswordPromptField(u"Confirm password"_s, u"correct horse"_s, {}, true, true));
        stack->addWidget(new FMWPasswordPromptField(u"This PDF needs a password."_s, {}, {}, false));
        const int width = int(args.number(u"width"_s).value_or(520));
        // Wrapped texts make the height depend on the width, so a narrower board grows taller.
        // heightForWidth returns -1 when the layout has no such dependency, and then the size
        // hint's height is used.
        board->resize(width,
                      board->heightForWidth(width) > 0 ? board->heightForWidth(width) : board->sizeHint().height());
        return board;
    });

TOLVANE_DEV_SCENE("pdf-picker",
                  "the single-PDF picker in the Remove Pages frame: [--file F [--password P] [--unlock]] "
                  "[--tool T]",
                  [](const DevArgs& args) -> QWidget* {
                      const VaraVadidEdodTool tool = toolNamed(args.value(u"tool"_s, u"removePages"_s))
                                                         .value_or(VaraVadidEdodTool::removePages);
                      auto* content = new QWidget;
                      // The loader is a child of the content widget, so it lives on after this
                      // lambda for the picker section that refers to it.
                      auto* loader = new VaraVadidEdodLoadedPDF(devJobs(), content);
                      auto* column = kit::column(0, content);
                      column->setContentsMargins(20, 4, 20, 20);
                      column->addWidget(new FMWSinglePDFPickerSection(*loader, u"Add a PDF"_s,
                                                                      u"Choose the pages you want to delete."_s,
                                                                      u"rectangle.stack.badge.minus"_s));
                      // The stretch takes up the spare height and keeps the picker at the top of
                      // the sheet.
                      column->addStretch(1);
                      auto* sheet = new FMWSheetContainer(tool, {}, content, nullptr);
                      if (args.has(u"file"_s)) {
                          // A relative path is resolved against the working directory first, since
                          // the URL needs an absolute one.
                          loader->load(QUrl::fromLocalFile(QFileInfo(args.value(u"file"_s)).absoluteFilePath()));
                          // The open runs on a worker, so it has to end before a password is set
                          // or tried. The result is ignored: after a timeout the scene shows the
                          // loader as it then stands.
                          settle(*loader);
                          if (args.has(u"password"_s))
                              loader->setPassword(args.value(u"password"_s));
                          // A password without --unlock only fills the field, which shows the
                          // state before submitting. Unlocking opens the file on the worker again,
                          // hence the second wait.
                          if (args.has(u"unlock"_s)) {
                              loader->unlock();
                              settle(*loader);
                          }
                      }
                      return sheet;
                  });

TOLVANE_DEV_PROBE("pdf-report",
                  "pdf-report --tool T --error KIND[:TEXT] [--files a.pdf,b.pdf]: copies a failure's error report "
                  "and prints the clipboard",
                  [](const DevArgs& args) {
                      const std::optional<VaraVadidEdodTool> tool = toolNamed(args.value(u"tool"_s, u"merge"_s));
                      const std::optional<VaraVadidEdodError> error = errorNamed(args.value(u"error"_s, u"unknown"_s));
                      // Unlike the scenes, the probe accepts no fallback, so a mistyped name can't
                      // yield a report for something else. If both names are wrong, the tool is
                      // the one mentioned.
                      if (!tool || !error) {
                          out() << "pdf-report: unknown " << (tool ? "error kind" : "tool") << Qt::endl;
                          return 2;
                      }
                      QStringList names;
                      // Empty entries are dropped, so "a.pdf,,b.pdf" gives two names, and leaving
                      // out --files gives an empty list.
                      for (const QString& file : args.value(u"files"_s).split(u',', Qt::SkipEmptyParts))
                          names << QFileInfo(file).fileName(); // the report names files, never their folders
                      copyErrorReport(*tool, *error, names);
                      // The text is read back from the clipboard, so the output is what a paste
                      // would give. Running the probe replaces whatever the clipboard held.
                      out() << clipboard::text() << Qt::endl;
                      return 0;
                  });

TOLVANE_DEV_PROBE("pdf-open",
                  "pdf-open FILE [--password P]: opens a PDF in the single-PDF picker as a sheet does; prints its "
                  "state, its look, the time to that look and the GUI thread's longest stall",
                  [](const DevArgs& args) {
                      if (args.positional().isEmpty()) {
                          out() << "pdf-open: give a PDF file" << Qt::endl;
                          return 2;
                      }
                      // Declared before the picker, which holds on to it: locals are destroyed in
                      // reverse order, so the picker goes first.
                      VaraVadidEdodLoadedPDF loader(devJobs());
                      FMWSinglePDFPickerSection picker(loader, u"Add a PDF"_s, u"Choose a PDF."_s, u"doc.fill"_s);
                      picker.resize(480, 300);
                      picker.show();
                      // The event loop ticks every millisecond; the longest gap between two ticks is the stall.
                      QElapsedTimer clock;
                      qint64 lastTick = 0;
                      qint64 longestStall = 0;
                      QTimer ticker;
                      ticker.setTimerType(Qt::PreciseTimer);
                      ticker.setInterval(1);
                      // The lambda holds references to the clock and both counters, so the ticker
                      // is declared after them and is destroyed before them. Ticks at 10.0, 11.0
                      // and 48.5 ms give a longest gap of 37.5 ms; an idle loop shows roughly the
                      // 1 ms interval.
                      QObject::connect(&ticker, &QTimer::timeout, [&] {
                          const qint64 now = clock.nsecsElapsed();
                          longestStall = std::max(longestStall, now - lastTick);
                          lastTick = now;
                      });
                      // Handles the events queued by show() before the clock starts, and the clock
                      // must run before the first tick reads it.
                      QCoreApplication::processEvents();
                      clock.start();
                      ticker.start();
                      QEventLoop settling; // the loop settles before the open starts
                      QTimer::singleShot(20, &settling, &QEventLoop::quit);
                      settling.exec();
                      // Gaps from the settling period are discarded, and the last tick is moved to
                      // the start time so that the first gap counts from the open itself. Work
                      // that load() does directly on this thread therefore counts as a stall.
                      longestStall = 0;
                      const qint64 started = clock.nsecsElapsed();
                      lastTick = started;
                      loader.load(QUrl::fromLocalFile(QFileInfo(args.positional().first()).absoluteFilePath()));
                      bool done = settle(loader);
                      // The password is tried only after the first open has ended, and the
                      // reported time then covers both opens.
                      if (done && args.has(u"password"_s)) {
                          loader.setPassword(args.value(u"password"_s));
                          loader.unlock();
                          done = settle(loader);
                      }
                      // Taken before the final event pass, so that pass can add to the stall but
                      // not to the open time.
                      const qint64 finished = clock.nsecsElapsed();
                      QCoreApplication::processEvents(); // the last tick's gap counts too
                      ticker.stop();
                      out() << "state: " << stateOf(loader) << Qt::endl;
                      out() << "look: " << lookName(picker.look()) << Qt::endl;
                      // Nanoseconds divided by 1e6 are milliseconds: 12345678 prints as 12.3.
                      out() << "open ms: " << QString::number((finished - started) / 1e6, 'f', 1) << Qt::endl;
                      out() << "longest GUI stall ms: " << QString::number(longestStall / 1e6, 'f', 1) << Qt::endl;
                      // The exit code is 1 only when a wait timed out. A file that ends up locked
                      // or not open still returns 0, so callers must read the state line.
                      return done ? 0 : 1;
                  });

// The drivers of the annotation tools (Page Numbers, Watermark, Signature) for `probe pdf-tool` and
// `shot pdf-tool`. Pages in actions are 1-based, as the user counts them; rectangles are "x,y,w,h" in PDF
// points of the page (y up).
#include "dev/PdfToolDriver.h"

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/PdfSignatures.h"
#include "pdf/ui/annotate/AnnotateRuns.h"
#include "pdf/ui/annotate/FMWPDFKitView.h"
#include "pdf/ui/annotate/FMWPageNumbersSheet.h"
#include "pdf/ui/annotate/FMWSignatureCreateSheet.h"
#include "pdf/ui/annotate/FMWSignatureEditorView.h"
#include "pdf/ui/annotate/FMWSignatureEditorWorkspace.h"
#include "pdf/ui/annotate/FMWSignatureInspector.h"
#include "pdf/ui/annotate/FMWWatermarkPreview.h"
#include "pdf/ui/annotate/FMWWatermarkSheet.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// A mouse press, moves and release, as a hand makes them (the widget's own coordinates).
void mouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    // Qt tells the button that caused an event from the buttons held during it. A move has no
    // causing button but the left one is held; a release is caused by the left button and leaves
    // none held. Code that follows a drag by looking at the held buttons depends on this.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The list must hold at least one point. With three points it sends a press at the first, moves to
// the second and third, and a release at the third. A single point becomes a click without moves.
void stroke(QWidget* widget, const QList<QPoint>& points)
{
    mouse(widget, QEvent::MouseButtonPress, points.first());
    for (const QPoint& p : points.mid(1))
        mouse(widget, QEvent::MouseMove, p);
    mouse(widget, QEvent::MouseButtonRelease, points.last());
}

// The phase name is filled in for each phase, and the rest depends on which alternative the phase
// holds. A phase that is neither success, failure nor running leaves the message and outputs as
// they were.
void fillOutcome(PdfToolOutcome& outcome, const VaraVadidEdodPhase& phase)
{
    outcome.phase = phaseName(phase);
    if (const auto* success = std::get_if<VaraVadidEdodSuccess>(&phase.value)) {
        outcome.message = success->message;
        for (const QUrl& url : success->outputURLs)
            outcome.outputs.append(url.toLocalFile());
    } else if (const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&phase.value)) {
        outcome.message = failure->error.message();
        outcome.details.append(u"detail: "_s + failure->error.reportDetail());
    } else if (const auto* running = std::get_if<VaraVadidEdodPhase::Running>(&phase.value)) {
        outcome.message = running->message;
    }
}

// Takes exactly four numbers, with spaces around them allowed: "10, 20, 30, 40" gives x 10, y 20,
// width 30, height 40, while "10,20,30" or a word among them gives nothing. The values are passed
// on as written, with no check of sign or size.
std::optional<QRectF> rectWord(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

// The count is checked before the parts are read, so a text without a comma is refused and not
// indexed past its end.
std::optional<QPointF> pointWord(const QString& text)
{
    const QStringList parts = text.split(u',');
    bool okX = false, okY = false;
    if (parts.size() != 2)
        return std::nullopt;
    const double x = parts[0].toDouble(&okX), y = parts[1].toDouble(&okY);
    if (!okX || !okY)
        return std::nullopt;
    return QPointF(x, y);
}

// The whole text must be a number: "12pt" gives nothing. Callers that want a whole number cast the
// result, so 2.7 becomes 2.
std::optional<double> numberWord(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Loads --input into a loader and unlocks it with --password when it is locked.
void loadInput(VaraVadidEdodLoadedPDF& loader, const PdfToolContext& context)
{
    // The password is copied because the handler below runs later, after this function has
    // returned.
    const QString password = context.password;
    // Allows one automatic attempt per loader. Without it a wrong password could go round in
    // circles if the loader reported the still locked file as opened again. It also means that a
    // second locked file has to be opened with the unlock action. The flag is shared because the
    // handler outlives this call.
    auto tried = std::make_shared<bool>(false);
    // Connected before load() is called, so the signal is not missed even if it comes during that
    // call.
    QObject::connect(&loader, &VaraVadidEdodLoadedPDF::opened, &loader, [&loader, password, tried] {
        if (loader.isLocked() && !password.isEmpty() && !*tried) {
            *tried = true;
            loader.setPassword(password);
            loader.unlock();
        }
    });
    // Without --input nothing is loaded, and the session waits for a load action.
    if (!context.input.isEmpty())
        loader.load(QUrl::fromLocalFile(context.input));
}

// "wait MS": draws the widget once (so it asks for its page images) and lets the event loop run, for shots.
std::optional<QString> playWait(QWidget* widget, const PdfToolAction& action)
{
    // The helpers answer in three ways: no value means the action is not theirs, an empty string
    // means it was done, and a text is the error to report. The sessions' play() methods rely on
    // this to go on to their own actions.
    if (action.name != u"wait"_s)
        return std::nullopt;
    bool ok = false;
    const int ms = action.text.toInt(&ok);
    if (!ok || ms < 0)
        return u"wait takes milliseconds"_s;
    // The wait is cut into passes of at most 250 ms, and the last one takes what is left plus 1
    // ms. For 600 the passes wait 250, 250 and 101. For 0 there is still one pass of 1 ms, so the
    // widget is drawn and events run at least once.
    for (int elapsed = 0; elapsed <= ms; elapsed += 250) {
        // Drawing on each pass lets the widget ask for further images once the earlier ones have
        // come in.
        if (widget)
            widget->grab();
        // The condition is never true, so the call lasts for its full time.
        waitUntil([] { return false; }, std::min(250, ms - elapsed + 1));
    }
    return QString();
}

// Actions the loader of every sheet takes: "load FILE", "unlock PASSWORD"; empty when handled.
std::optional<QString> playLoader(VaraVadidEdodLoadedPDF& loader, const PdfToolAction& action)
{
    // A relative name is resolved against the current folder. Loading only starts here; the
    // session's busy() tells when it is over.
    if (action.name == u"load"_s)
        loader.load(QUrl::fromLocalFile(QFileInfo(action.text).absoluteFilePath()));
    else if (action.name == u"unlock"_s) {
        // The password goes in first because unlock() takes no argument and uses the one set on
        // the loader.
        loader.setPassword(action.text);
        loader.unlock();
    } else
        return std::nullopt;
    return QString();
}

// ---- Page numbers -----------------------------------------------------------------------------------

class PageNumbersSession : public PdfToolSession {
public:
    explicit PageNumbersSession(const PdfToolContext& context)
        : m_sheet(new FMWPageNumbersSheet([this] { m_closed = true; }, *context.history, *context.jobs,
                                          context.folder.isEmpty() ? QDir::currentPath() : context.folder))
    {
        // The loader belongs to the sheet's model, so the input can only be loaded once the sheet
        // has been created.
        loadInput(m_sheet->model().loader(), context);
    }
    // Deletes the sheet unless it was handed to a shot, which deletes it itself; doing it here too
    // would free it twice. If the sheet is already gone, the pointer is null and the delete does
    // nothing.
    ~PageNumbersSession() override
    {
        if (m_sheet.data() != m_handedOver)
            delete m_sheet.data();
    }

    // Counts the jobs in flight in the shared job service as well as the opening of the file. The
    // sheet is checked because this may be asked after close().
    bool busy() const override
    {
        return devJobs().runsInFlight() > 0 || (m_sheet && m_sheet->model().loader().isOpening());
    }
    // Needs an open sheet, as pressMain() does; only busy(), outcome() and takeWidget() allow for
    // one that is gone. An empty result means the action was done, a text says why it was refused.
    QString play(const PdfToolAction& action) override
    {
        FMWPageNumbersSheetModel& m = m_sheet->model();
        // The shared actions come first, and their empty string or error is returned as it is.
        // Only an action that neither helper knows reaches the names below.
        if (auto handled = playWait(m_sheet, action))
            return *handled;
        if (auto handled = playLoader(m.loader(), action))
            return *handled;
        if (action.name == u"corner"_s) {
            const auto corner = varaVadidEdodCorner::fromRaw(action.text);
            if (!corner)
                return u"corner takes bottomCenter, bottomRight or topRight"_s;
            m.setPosition(*corner);
        } else if (action.name == u"start"_s) {
            const auto n = numberWord(action.text);
            if (!n)
                return u"start takes a number"_s;
            // Fractions are cut off, so "start 3.9" starts at 3. The range is left to the model.
            m.setStartAt(int(*n));
        } else if (action.name == u"folder"_s) {
            m.setOutputFolder(QFileInfo(action.text).absoluteFilePath());
        } else if (action.name == u"try-again"_s) {
            m.tryAgain();
        } else if (action.name == u"run-again"_s) {
            m.runAgain();
        } else if (action.name == u"copy-report"_s) {
            m.copyReport();
        } else {
            return u"unknown action"_s;
        }
        return {};
    }
    // Mirrors the main button: when the model cannot run, the reason comes back and nothing
    // starts. Otherwise the run is only started, and its result is read through outcome() once
    // busy() is false.
    QString pressMain() override
    {
        if (!m_sheet->model().canRun())
            return u"Add Numbers is disabled (no open PDF)"_s;
        m_sheet->model().addPageNumbers();
        return {};
    }
    void cancel() override {}
    // The guarded pointer turns null with this, and outcome() then reports the phase "closed".
    void close() override { delete m_sheet.data(); }
    PdfToolOutcome outcome() const override
    {
        PdfToolOutcome outcome;
        // After close() there is no model to ask, so the phase is set by hand and the details stay
        // empty.
        if (!m_sheet) {
            outcome.phase = u"closed"_s;
            return outcome;
        }
        fillOutcome(outcome, m_sheet->model().phase());
        outcome.details.append(u"corner: "_s + varaVadidEdodCorner::toRaw(m_sheet->model().position()));
        outcome.details.append(u"start: "_s + QString::number(m_sheet->model().startAt()));
        return outcome;
    }
    // Remembers the widget as it gives it away, which is how the destructor knows to leave it
    // alone.
    QWidget* takeWidget() override { return m_handedOver = m_sheet.data(); }

private:
    // A guarded pointer, because close() or the shot may delete the sheet while the session still
    // holds it.
    QPointer<FMWPageNumbersSheet> m_sheet;
    // The sheet given to a shot, which deletes it (and this session with it): never deleted here.
    QWidget* m_handedOver = nullptr;
    bool m_closed = false;
};

// ---- Watermark --------------------------------------------------------------------------------------

class WatermarkSession : public PdfToolSession {
public:
    explicit WatermarkSession(const PdfToolContext& context)
        : m_sheet(new FMWWatermarkSheet([] {}, devThumbnailRenderer(), *context.history, *context.jobs,
                                        context.folder.isEmpty() ? QDir::currentPath() : context.folder))
    {
        // A fixed size keeps the preview layout the same from run to run, so the screen distances
        // of drag and resize keep their effect.
        m_sheet->resize(1180, 800);
        // The shared chooser is replaced for the whole process, so the image action is answered
        // from a queue and not by a dialog. The signature session uses the same slot, so two such
        // sessions must not be alive at the same time.
        FileChooser::setShared(&m_chooser);
        loadInput(m_sheet->model().loader(), context);
    }
    // The sheet goes first, while the scripted chooser still exists. The shared slot must then be
    // cleared, because the chooser is a member and is destroyed right after this body.
    ~WatermarkSession() override
    {
        if (m_sheet.data() != m_handedOver)
            delete m_sheet.data();
        FileChooser::setShared(nullptr);
    }

    // Three things can be under way: the file opening, the export, and the preview of a chosen
    // image. The image address is optional and is tested before it is read.
    bool busy() const override
    {
        if (!m_sheet)
            return false;
        FMWWatermarkSheetModel& m = m_sheet->model();
        const bool loadingImage = m.imageURL() && m.imagePreviews().isInFlight(*m.imageURL());
        return m.loader().isOpening() || m.operation().isRunning() || loadingImage;
    }
    // Kept apart from busy(): the export may be idle while the preview still waits for its page
    // picture, which matters only to a shot. The canvas may not exist yet, hence the check.
    bool drawing() const override
    {
        return m_sheet && m_sheet->canvas() && m_sheet->canvas()->overlay()->isWaitingForPage();
    }
    QString play(const PdfToolAction& action) override
    {
        FMWWatermarkSheetModel& m = m_sheet->model();
        if (auto handled = playWait(m_sheet, action))
            return *handled;
        if (auto handled = playLoader(m.loader(), action))
            return *handled;
        const QString& t = action.text;
        if (action.name == u"text"_s) {
            // The kind is switched first, so the text takes effect even if an image was chosen
            // before.
            m.setContentKind(FMWWatermarkEditorContentKind::text);
            m.setText(t);
        } else if (action.name == u"image"_s) {
            m.setContentKind(FMWWatermarkEditorContentKind::image);
            // The file must be queued before the model asks for it, since chooseWatermarkImage()
            // takes no path and gets its answer from the shared chooser.
            m_chooser.enqueue({QFileInfo(t).absoluteFilePath()});
            m.chooseWatermarkImage();
        } else if (action.name == u"kind"_s) {
            // Any word but "image" selects text; there is no error for an unknown kind.
            m.setContentKind(t == u"image"_s ? FMWWatermarkEditorContentKind::image
                                             : FMWWatermarkEditorContentKind::text);
        } else if (action.name == u"mode"_s) {
            static const QMap<QString, FMWWatermarkMode> modes{{u"single"_s, FMWWatermarkMode::single},
                                                               {u"fullPage"_s, FMWWatermarkMode::fullPage},
                                                               {u"tiled"_s, FMWWatermarkMode::tiled}};
            // The check is needed because value() gives a default mode for a key that is not in
            // the map, and a typing error would pass unnoticed.
            if (!modes.contains(t))
                return u"mode takes single, fullPage or tiled"_s;
            m.setMode(modes.value(t));
        } else if (action.name == u"preset"_s) {
            // The name is compared as a whole, spaces and capitals included, as in "Top left".
            if (!FMWWatermarkSheetModel::presetNames().contains(t))
                return u"preset takes Top left, Centre, Bottom right or Diagonal"_s;
            m.applyPlacementPreset(t);
        } else if (action.name == u"font"_s) {
            m.setFontName(t);
        } else if (action.name == u"size"_s) {
            const auto v = numberWord(t);
            if (!v)
                return u"size takes a number"_s;
            m.setFontSize(*v);
        } else if (action.name == u"colour"_s || action.name == u"color"_s) {
            const QColor c(t);
            if (!c.isValid())
                return u"colour takes #RRGGBB or a colour name"_s;
            m.setWatermarkColor(c);
        } else if (action.name == u"opacity"_s || action.name == u"rotation"_s) {
            // Both actions take one number and share the parsing and the error; the line below
            // picks the setter.
            const auto v = numberWord(t);
            if (!v)
                return action.name + u" takes a number"_s;
            action.name == u"opacity"_s ? m.setOpacity(*v) : m.setRotation(*v);
        } else if (action.name == u"spacing"_s) {
            // value() gives an empty string for a missing word, which is not a number, so "spacing
            // 40" is refused. The horizontal distance comes first, then the vertical one.
            const auto h = numberWord(action.words.value(0)), v = numberWord(action.words.value(1));
            if (!h || !v)
                return u"spacing takes two numbers"_s;
            m.setHorizontalSpacing(*h);
            m.setVerticalSpacing(*v);
        } else if (action.name == u"grid"_s) {
            // Columns come first, then rows: "grid 3 5" repeats the mark three times across and
            // five times down. Fractions are cut off.
            const auto c = numberWord(action.words.value(0)), r = numberWord(action.words.value(1));
            if (!c || !r)
                return u"grid takes columns and rows"_s;
            m.setHorizontalRepetitions(int(*c));
            m.setVerticalRepetitions(int(*r));
        } else if (action.name == u"scope"_s) {
            static const QMap<QString, FMWWatermarkApplyScope> scopes{
                {u"current"_s, FMWWatermarkApplyScope::currentPage},
                {u"selected"_s, FMWWatermarkApplyScope::selectedPages},
                {u"all"_s, FMWWatermarkApplyScope::allPages},
                {u"custom"_s, FMWWatermarkApplyScope::customRange}};
            if (!scopes.contains(t))
                return u"scope takes current, selected, all or custom"_s;
            m.setApplyScope(scopes.value(t));
        } else if (action.name == u"range"_s) {
            // The text is stored and then applied, as two steps. A bad range is no error of the
            // action: play() still answers with an empty string, and outcome() adds its range
            // note.
            m.setRangeText(t);
            m.applyCustomRange();
        } else if (action.name == u"click"_s) {
            // Page numbers start at 1 here and at 0 in the model: "click 3 shift" clicks index 2
            // with the shift flag. Numbers below 1 are refused, so the index cannot be negative.
            // Both modifiers may be given, and their flags are combined.
            const auto page = numberWord(action.words.value(0));
            if (!page || *page < 1)
                return u"click takes a page number, then shift or ctrl"_s;
            quint64 flags = 0;
            if (action.words.contains(u"shift"_s))
                flags |= kEditorShiftModifier;
            if (action.words.contains(u"ctrl"_s))
                flags |= kEditorCommandModifier;
            m.selection().click(int(*page) - 1, flags);
        } else if (action.name == u"copy-placement"_s) {
            m.applyPlacementToSelectedPages();
        } else if (action.name == u"place"_s) {
            const auto rect = rectWord(t);
            if (!rect)
                return u"place takes x,y,w,h in PDF points"_s;
            // The rectangle goes to the model directly in PDF points; drag and resize take the
            // longer way through mouse events on the preview.
            m.setCurrentPlacement(*rect);
        } else if (action.name == u"drag"_s || action.name == u"resize"_s) {
            // A drag on the preview in screen points, from the box's centre (drag) or its bottom-right handle.
            const auto delta = pointWord(t);
            if (!delta)
                return action.name + u" takes dx,dy in screen points"_s;
            FMWWatermarkOverlayCanvas* canvas = m_sheet->canvas()->overlay();
            // The sheet is shown before the box is read, because the box is in canvas coordinates
            // and those depend on the layout.
            m_sheet->show();
            const QRectF box = canvas->displayRect();
            const QPoint from = (action.name == u"drag"_s ? box.center() : box.bottomRight()).toPoint();
            // The gesture passes through the halfway point. For "drag 40,20" the mouse goes down
            // at the centre, moves by 20,10 and then by 40,20 from there, and is released at the
            // end.
            stroke(canvas, {from, from + (*delta / 2).toPoint(), from + delta->toPoint()});
        } else if (action.name == u"zoom"_s) {
            const auto z = numberWord(t);
            if (!z)
                return u"zoom takes a number 0.5 to 3"_s;
            m.setZoom(*z);
        } else if (action.name == u"folder"_s) {
            m.setOutputFolder(QFileInfo(t).absoluteFilePath());
        } else if (action.name == u"try-again"_s) {
            // Only sets the phase back to configuring; run-again goes through the model's own
            // reset instead.
            m.setPhase(VaraVadidEdodPhase::configuring());
        } else if (action.name == u"run-again"_s) {
            m.resetForNewRun();
        } else if (action.name == u"copy-report"_s) {
            m.copyReport();
        } else {
            return u"unknown action"_s;
        }
        return {};
    }
    // Export only starts here. busy() stays true while the operation runs, and outcome() then
    // reads the phase it ended in.
    QString pressMain() override
    {
        if (!m_sheet->model().canExport())
            return u"Export Watermarked PDF is disabled"_s;
        m_sheet->model().startExport();
        return {};
    }
    void cancel() override { m_sheet->model().operation().cancel(); }
    void close() override
    {
        // Closing goes through the model, which gets the deletion as a callback. The callback
        // holds a copy of the guarded pointer and not the session, so it does not depend on the
        // session and does nothing if the sheet is already gone.
        m_sheet->model().closeSheet([sheet = m_sheet] { delete sheet.data(); });
    }
    PdfToolOutcome outcome() const override
    {
        PdfToolOutcome outcome;
        if (!m_sheet) {
            outcome.phase = u"closed"_s;
            return outcome;
        }
        FMWWatermarkSheetModel& m = m_sheet->model();
        fillOutcome(outcome, m.phase());
        outcome.details.append(u"summary: "_s + m.exportSummary());
        outcome.details.append(u"can export: "_s + (m.canExport() ? u"yes"_s : u"no"_s));
        // The line appears only when the current page has a placement. The page counts from 1 and
        // the numbers are rounded to one decimal, as in "page 1 placement: 72.0,100.0,200.0,50.0".
        if (const auto rect = m.currentPlacement()) {
            outcome.details.append(u"page %1 placement: %2,%3,%4,%5"_s.arg(m.currentPageIndex() + 1)
                                       .arg(rect->x(), 0, 'f', 1)
                                       .arg(rect->y(), 0, 'f', 1)
                                       .arg(rect->width(), 0, 'f', 1)
                                       .arg(rect->height(), 0, 'f', 1));
        }
        if (m.customRangeIsInvalid())
            outcome.details.append(u"range note: Enter valid page numbers within this document."_s);
        return outcome;
    }
    QWidget* takeWidget() override { return m_handedOver = m_sheet.data(); }

private:
    QPointer<FMWWatermarkSheet> m_sheet;
    // The sheet given to a shot, which deletes it (and this session with it): never deleted here.
    QWidget* m_handedOver = nullptr;
    // Must stay alive as long as it is the shared chooser; the destructor takes it out of the slot
    // before this member is destroyed.
    ScriptedFileChooser m_chooser;
};

// ---- Signature --------------------------------------------------------------------------------------

// Three strokes of a signature played on a canvas, as a hand would draw them.
void drawSignatureStrokes(FMWSignatureCanvasView* canvas)
{
    // Canvas coordinates, y down, spanning x 30 to 470 and y 50 to 120. Each inner list is one
    // stroke with its own press and release, so the pen is lifted between them.
    const QList<QList<QPoint>> strokes{{{30, 120}, {60, 60}, {90, 110}, {120, 50}, {150, 115}},
                                       {{170, 100}, {220, 70}, {260, 95}, {300, 60}, {340, 90}},
                                       {{360, 110}, {420, 80}, {470, 100}}};
    for (const QList<QPoint>& points : strokes)
        stroke(canvas, points);
}

// The canvas is never shown: the mouse events are sent to it directly, so no window is needed. The
// image is taken before the canvas goes out of scope.
QImage drawnSignature()
{
    FMWSignatureCanvasView canvas;
    drawSignatureStrokes(&canvas);
    return canvas.exportImage();
}

class SignatureSession : public PdfToolSession {
public:
    explicit SignatureSession(const PdfToolContext& context)
        : m_folder(context.folder.isEmpty() ? QDir::currentPath() : context.folder),
          m_view(new FMWSignatureEditorView([] {}, *context.history, *context.jobs, devThumbnailRenderer()))
    {
        m_view->resize(1280, 840);
        // The editor is shown at once because gestures are aimed at positions on its laid-out page
        // view.
        m_view->show();
        FileChooser::setShared(&m_chooser);
        loadInput(m_view->loader(), context);
    }
    // There may be two widgets, the editor and a sheet or menu shown in its place, and at most one
    // was handed to a shot. The other is still deleted here. The shared chooser is cleared last,
    // before its member is destroyed.
    ~SignatureSession() override
    {
        if (m_shown.data() != m_handedOver)
            delete m_shown.data();
        if (m_view.data() != m_handedOver)
            delete m_view.data();
        FileChooser::setShared(nullptr);
    }

    // A create sheet that is importing or processing counts as busy; the cast gives null for a
    // menu or when nothing is shown. The job count is asked even after the editor is closed,
    // because a job may still be running.
    bool busy() const override
    {
        if (auto* sheet = qobject_cast<FMWSignatureCreateSheet*>(m_shown.data());
            sheet && (sheet->isImporting() || sheet->isProcessing()))
            return true;
        if (!m_view)
            return devJobs().runsInFlight() > 0;
        return m_view->loader().isOpening() || devJobs().runsInFlight() > 0;
    }
    QString play(const PdfToolAction& action) override
    {
        // These two work before a document is open, which is why they come ahead of the workspace
        // check: load and unlock are what bring a workspace about.
        if (auto handled = playWait(m_view, action))
            return *handled;
        if (auto handled = playLoader(m_view->loader(), action))
            return *handled;
        FMWSignatureEditorWorkspace* w = m_view->workspace();
        if (!w)
            return u"no PDF is open"_s;
        FMWSignatureEditorController& c = w->controller();
        const QString& t = action.text;
        // Hands the key to the workspace's own handler, so the result does not depend on which
        // widget has the focus. It captures by reference and must not be kept beyond this call.
        auto press = [&](int key, Qt::KeyboardModifiers mods = {}) {
            QKeyEvent event(QEvent::KeyPress, key, mods);
            w->handleKeyPress(&event);
        };
        if (action.name == u"draw"_s) {
            w->placeCreatedSignature(drawnSignature());
        } else if (action.name == u"import"_s) {
            // "import FILE [clean]": through the create sheet, as the user imports (clean = Remove white).
            FMWSignatureCreateSheet sheet(SignatureCreateMode::imported, devJobs(),
                                          [w](const QImage& image) { w->placeCreatedSignature(image); });
            sheet.importImage(QUrl::fromLocalFile(QFileInfo(action.words.value(0)).absoluteFilePath()));
            // The import goes on after importImage() returns, but the sheet is a local object that
            // dies at the end of this branch. The action therefore waits here, unlike "sheet
            // import", which leaves its sheet open.
            waitUntil([&sheet] { return !sheet.isImporting(); }, 30000);
            if (!sheet.importError().isEmpty())
                return sheet.importError();
            if (action.words.contains(u"clean"_s)) {
                sheet.setRemoveWhiteBackground(true);
                // The cleaning must be through before createSignature(), or the signature would be
                // made from the picture as it was before.
                waitUntil([&sheet] { return !sheet.isProcessing(); }, 30000);
            }
            // Passes the picture to the callback given above, which places it in the workspace.
            sheet.createSignature();
        } else if (action.name == u"add"_s) {
            w->placeLastSignature();
        } else if (action.name == u"select"_s) {
            const auto n = numberWord(t);
            // Signatures are numbered from 1 in the order of the controller's list, the same
            // numbers that outcome() prints. The bounds are checked first, so "select 2" safely
            // reads index 1.
            if (!n || *n < 1 || *n > c.placements().size())
                return u"select takes a signature number"_s;
            c.selectPlacement(c.placements().value(int(*n) - 1).id);
        } else if (action.name == u"deselect"_s) {
            press(Qt::Key_Escape);
        } else if (action.name == u"page"_s) {
            const auto n = numberWord(t);
            if (!n)
                return u"page takes a page number"_s;
            w->pageView()->goToPage(int(*n) - 1);
        } else if (action.name == u"place"_s) {
            const auto rect = rectWord(t);
            const auto p = c.placement(c.selectedPlacementID());
            if (!rect || !p)
                return u"place takes x,y,w,h and a selected signature"_s;
            // The controller gets the placement as it was together with the new rectangle. No
            // rotation is passed, since this action only moves and sizes the box.
            c.commitTransform(p->id, *p, *rect, std::nullopt);
        } else if (action.name == u"drag"_s || action.name == u"resize"_s || action.name == u"turn"_s) {
            // Returns directly: gesture() gives its own error text and sends its own events.
            return gesture(*w, action);
        } else if (action.name == u"rotate"_s) {
            const auto v = numberWord(t);
            if (!v)
                return u"rotate takes degrees"_s;
            w->rotateSelection(*v);
        } else if (action.name == u"nudge"_s) {
            static const QMap<QString, int> keys{{u"left"_s, Qt::Key_Left},
                                                 {u"right"_s, Qt::Key_Right},
                                                 {u"up"_s, Qt::Key_Up},
                                                 {u"down"_s, Qt::Key_Down}};
            if (!keys.contains(action.words.value(0)))
                return u"nudge takes left, right, up or down, then shift"_s;
            // The arrow goes through the key handler with shift as a modifier, so the step is
            // whatever the editor itself uses for that key.
            press(keys.value(action.words.value(0)),
                  action.words.contains(u"shift"_s) ? Qt::ShiftModifier : Qt::NoModifier);
        } else if (action.name == u"field"_s) {
            FMWInspectorNumberField* field = w->inspector()->field(action.words.value(0));
            if (!field)
                return u"field takes X, Y, Width, Height or Rotation and the text to type"_s;
            // The words after the field name are joined again with single spaces. setText() clears
            // the line edit's modified flag, so it is set by hand to make the text count as typed
            // before commit().
            field->field()->setText(action.words.mid(1).join(u' '));
            field->field()->setModified(true);
            field->commit();
        } else if (action.name == u"unlock-ratio"_s) {
            w->inspector()->lockAspectRatio()->setChecked(false);
        } else if (action.name == u"undo"_s) {
            press(Qt::Key_Z, Qt::ControlModifier);
        } else if (action.name == u"redo"_s) {
            press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (action.name == u"delete"_s) {
            press(Qt::Key_Delete);
        } else if (action.name == u"duplicate"_s) {
            c.duplicateSelectedPlacement();
        } else if (action.name == u"centre"_s) {
            c.centerSelectedPlacement();
        } else if (action.name == u"bottom-right"_s) {
            c.moveSelectedPlacementToBottomRight();
        } else if (action.name == u"reset-size"_s) {
            c.resetSelectedPlacementSize();
        } else if (action.name == u"move-to"_s) {
            const auto n = numberWord(t);
            if (!n)
                return u"move-to takes a page number"_s;
            c.moveSelectedPlacement(int(*n) - 1);
        } else if (action.name == u"zoom"_s) {
            // The words are tried first, and anything else must be a number, which becomes the
            // scale itself: "zoom 1.5" sets 1.5.
            if (t == u"in"_s)
                w->zoomIn();
            else if (t == u"out"_s)
                w->zoomOut();
            else if (t == u"fit"_s)
                w->applyFitMode(FMWFitMode::fitPage);
            else if (t == u"width"_s)
                w->applyFitMode(FMWFitMode::fitWidth);
            else if (const auto z = numberWord(t))
                w->pageView()->setScaleFactor(*z);
            else
                return u"zoom takes in, out, fit, width or a scale"_s;
        } else if (action.name == u"inspector"_s) {
            w->setShowInspector(t != u"off"_s);
        } else if (action.name == u"save-as"_s) {
            // Only remembered here; pressMain() uses it. The replace answer below works the same
            // way, so both must be played before the main button is pressed.
            m_saveAs = QFileInfo(t).absoluteFilePath();
        } else if (action.name == u"replace"_s) {
            m_replaceAnswer = t != u"cancel"_s;
        } else if (action.name == u"try-again"_s) {
            w->setSavePhase({});
        } else if (action.name == u"copy-report"_s) {
            w->copySaveReport();
        } else if (action.name == u"show-saving"_s) {
            // Puts the workspace into the saving phase without starting a save, so a shot can show
            // it at leisure. "try-again" sets the default phase again.
            w->setSavePhase({SignatureSavePhase::Kind::saving});
        } else if (action.name == u"sheet"_s) {
            return showCreateSheet(*w, action);
        } else if (action.name == u"menu"_s) {
            return showMenu(*w, t);
        } else {
            return u"unknown action"_s;
        }
        // Lets the changes settle, so the next action and outcome() find the updated state.
        QApplication::processEvents();
        return {};
    }
    QString pressMain() override
    {
        FMWSignatureEditorWorkspace* w = m_view ? m_view->workspace() : nullptr;
        if (!w || w->controller().placements().isEmpty())
            return u"Save Signed PDF is disabled (no signature placed)"_s;
        // Only the last suffix is dropped: "report.v2.pdf" becomes "report.v2-signed.pdf".
        const QString base = QFileInfo(w->controller().originalPath()).completeBaseName();
        // The answer must be queued before chooseDestination() asks for it. A path from save-as
        // wins over the folder and the derived name.
        m_chooser.enqueue({m_saveAs.isEmpty() ? m_folder + u'/' + base + u"-signed.pdf"_s : m_saveAs});
        // The answer is copied, so a later replace action counts from the next press on. The
        // handler also notes that the question came up, which outcome() reports.
        const bool answer = m_replaceAnswer;
        w->setReplaceConfirmation([answer, this](QWidget*, const QString&) {
            m_asked = true;
            return answer;
        });
        w->chooseDestination();
        return {};
    }
    void cancel() override {}
    // Deletes only the editor. A sheet or menu shown in its place stays until the destructor or
    // the shot removes it.
    void close() override { delete m_view.data(); }
    PdfToolOutcome outcome() const override
    {
        PdfToolOutcome outcome;
        FMWSignatureEditorWorkspace* w = m_view ? m_view->workspace() : nullptr;
        // Without a workspace there are two cases: the editor is gone, which is "closed", or it
        // still waits for a document, which is "intake" and may carry the error of a failed load.
        if (!w) {
            outcome.phase = m_view ? u"intake"_s : u"closed"_s;
            if (m_view && !m_view->loadError().isEmpty())
                outcome.message = m_view->loadError();
            return outcome;
        }
        const SignatureSavePhase& phase = w->savePhase();
        switch (phase.kind) {
        case SignatureSavePhase::Kind::success:
            outcome.phase = u"success"_s;
            outcome.outputs.append(phase.url.toLocalFile());
            break;
        case SignatureSavePhase::Kind::failure:
            outcome.phase = u"failure"_s;
            // The error is read only in this case, which relies on a failure phase carrying one.
            outcome.message = phase.error->message();
            outcome.details.append(u"detail: "_s + phase.error->reportDetail());
            break;
        case SignatureSavePhase::Kind::saving:
            outcome.phase = u"saving"_s;
            break;
        case SignatureSavePhase::Kind::idle:
            outcome.phase = u"idle"_s;
            break;
        }
        // Once the question has come up, the note stays for the rest of the session, whatever the
        // answer was.
        if (m_asked)
            outcome.details.append(u"asked: Replace your original PDF?"_s);
        const FMWSignatureEditorController& c = w->controller();
        outcome.details.append(u"undo steps: "_s + QString::number(c.undoStack().size()));
        int n = 0;
        for (const SignaturePlacement& p : c.placements()) {
            // One line per signature, numbered as the select action counts them, with the page
            // from 1 and one decimal: "signature 1: page 2, 72.0,90.0,180.0,60.0, 15.0°
            // (selected)".
            outcome.details.append(u"signature %1: page %2, %3,%4,%5,%6, %7°%8"_s.arg(++n)
                                       .arg(p.pageIndex + 1)
                                       .arg(p.pdfRect.x(), 0, 'f', 1)
                                       .arg(p.pdfRect.y(), 0, 'f', 1)
                                       .arg(p.pdfRect.width(), 0, 'f', 1)
                                       .arg(p.pdfRect.height(), 0, 'f', 1)
                                       .arg(p.rotationDegrees, 0, 'f', 1)
                                       .arg(p.id == c.selectedPlacementID() ? u" (selected)"_s : QString()));
        }
        return outcome;
    }
    QWidget* takeWidget() override
    {
        // A sheet or menu that is open takes precedence over the editor. The cast gives both
        // branches the same pointer type.
        m_handedOver = m_shown ? m_shown.data() : static_cast<QWidget*>(m_view.data());
        return m_handedOver;
    }

private:
    // "sheet draw" (three strokes of ink on the canvas) or "sheet import FILE [clean]": the create sheet
    // open in that mode, for a shot.
    QString showCreateSheet(FMWSignatureEditorWorkspace& w, const PdfToolAction& action)
    {
        const QString mode = action.words.value(0);
        if (mode != u"draw"_s && mode != u"import"_s)
            return u"sheet takes draw, or import FILE [clean]"_s;
        // Only one extra widget is kept, so the one before it is deleted first; the guarded
        // pointer makes this harmless when there is none.
        delete m_shown.data();
        // The callback keeps the workspace's address, not the reference parameter, because it may
        // run long after this function has returned.
        auto* sheet = new FMWSignatureCreateSheet(
            mode == u"draw"_s ? SignatureCreateMode::draw : SignatureCreateMode::imported, devJobs(),
            [w = &w](const QImage& image) { w->placeCreatedSignature(image); });
        m_shown = sheet;
        // Gives the sheet and its canvas their size before strokes are played on the canvas.
        sheet->adjustSize();
        if (mode == u"draw"_s) {
            drawSignatureStrokes(sheet->canvas());
        } else if (action.words.size() >= 2) {
            // The file is the second word, after the mode. The import is left running, and busy()
            // reports it until it is done. Without a file the sheet simply opens in import mode.
            sheet->importImage(QUrl::fromLocalFile(QFileInfo(action.words.value(1)).absoluteFilePath()));
            if (action.words.contains(u"clean"_s))
                sheet->setRemoveWhiteBackground(true);
        }
        return {};
    }

    // "menu placement|more": the menu's entries in a menu of their own, drawn as it would drop down (an
    // open popup cannot be rendered in a shot).
    QString showMenu(FMWSignatureEditorWorkspace& w, const QString& which)
    {
        QMenu* source = which == u"placement"_s ? w.placementMenuButton()->menu()
            : which == u"more"_s                ? w.moreMenu()
                                                : nullptr;
        if (!source)
            return u"menu takes placement or more"_s;
        // Has to come before the actions are read below, or the copy would show the entries from
        // an earlier opening or none.
        emit source->aboutToShow(); // the placement menu fills itself as it opens
        delete m_shown.data();
        auto* copy = new QMenu;
        // Adding actions to a second menu does not move or own them: they still belong to the
        // source menu, so the copy is only good while the workspace lives.
        copy->addActions(source->actions());
        m_shown = copy;
        return {};
    }

    // Plays a mouse gesture on the selected signature's box: "drag dx,dy", "resize dx,dy" (bottom-right
    // handle), "turn dx,dy" (the rotation handle moved by that much), in screen points.
    QString gesture(FMWSignatureEditorWorkspace& w, const PdfToolAction& action)
    {
        const auto delta = pointWord(action.text);
        const auto p = w.controller().placement(w.controller().selectedPlacementID());
        if (!delta || !p)
            return action.name + u" takes dx,dy in screen points and a selected signature"_s;
        FMWPDFKitView* view = w.pageView();
        // The page is brought into view and the events are run before the box is looked up, so
        // that the overlay and its positions are up to date.
        view->goToPage(p->pageIndex);
        QApplication::processEvents();
        FMWSignatureBoxItem* box = view->overlay(p->pageIndex)->boxes().value(p->id);
        if (!box)
            return u"the signature's box is not shown"_s;
        // The start point depends on the action: the middle of the image for a drag, the middle of
        // the matching handle for resize and turn. All are in the box's own coordinates.
        QPointF at = box->imageRect().center();
        if (action.name == u"resize"_s)
            at = box->handleRect(FMWOverlayHandle::bottomRight).center();
        else if (action.name == u"turn"_s)
            at = box->handleRect(FMWOverlayHandle::rotation).center();
        // Goes from box to scene to viewport coordinates. Going through the box's own mapping
        // keeps the point on the handle when the signature is rotated.
        const QPoint from = view->mapFromScene(box->mapToScene(at));
        const QPoint to = from + delta->toPoint();
        // The events go to the viewport, since that is the widget a graphics view gets its mouse
        // events through. From 300,200 with "drag 40,-20" the mouse passes 320,190 and ends at
        // 340,180.
        stroke(view->viewport(), {from, (from + to) / 2, to});
        return {};
    }

    QString m_folder;
    QPointer<FMWSignatureEditorView> m_view;
    QPointer<QWidget> m_shown; // a create sheet or a menu shown instead of the editor
    // The widget given to a shot, which deletes it (and this session with it): never deleted here.
    QWidget* m_handedOver = nullptr;
    ScriptedFileChooser m_chooser;
    // Empty means that no save-as was played, and the name is then derived from the original.
    QString m_saveAs;
    // The question is answered with yes unless "replace cancel" was played.
    bool m_replaceAnswer = true;
    bool m_asked = false;
};

// Gives each session type the creation function a driver asks for. The unnamed argument is not
// used: an input that cannot be opened shows up later, through the session's outcome.
template <typename Session>
std::unique_ptr<PdfToolSession> make(const PdfToolContext& context, QString&)
{
    return std::make_unique<Session>(context);
}

} // namespace

// The help text is kept by hand and nothing ties it to the code, so an action added to play() has
// to be added here as well.
TOLVANE_PDF_TOOL_DRIVER("pageNumbers",
                        PdfToolDriver{u"corner bottomCenter|bottomRight|topRight; start N; folder D; load F; "
                                      "unlock P; try-again; run-again; copy-report; wait MS"_s,
                                      make<PageNumbersSession>});
TOLVANE_PDF_TOOL_DRIVER(
    "watermark",
    PdfToolDriver{u"text T; image F; kind text|image; mode single|fullPage|tiled; preset NAME; font NAME; size N\n"
                  "colour #RRGGBB; opacity X; rotation X; spacing H V; grid COLUMNS ROWS; zoom Z\n"
                  "scope current|selected|all|custom; range TEXT; click N [shift|ctrl]; copy-placement\n"
                  "place x,y,w,h; drag dx,dy; resize dx,dy; folder D; try-again; run-again; copy-report; wait MS"_s,
                  make<WatermarkSession>});
// Page and signature numbers in these actions count from 1. save-as and replace only prepare the
// main button, and the actions on the last line change what a shot shows.
TOLVANE_PDF_TOOL_DRIVER(
    "signature",
    PdfToolDriver{u"draw; import FILE [clean]; add; select N; deselect; page N; place x,y,w,h\n"
                  "drag dx,dy; resize dx,dy; turn dx,dy; rotate DEG; nudge left|right|up|down [shift]\n"
                  "field X|Y|Width|Height|Rotation TEXT; unlock-ratio; undo; redo; delete; duplicate\n"
                  "centre; bottom-right; reset-size; move-to N; zoom in|out|fit|width|SCALE; inspector off\n"
                  "save-as PATH (the main button saves there, else FOLDER/<name>-signed.pdf); replace yes|cancel\n"
                  "try-again; copy-report; wait MS (draws and lets page images arrive, for shots)\n"
                  "shots: sheet draw|import FILE [clean] (the create sheet); menu placement|more; show-saving"_s,
                  make<SignatureSession>});

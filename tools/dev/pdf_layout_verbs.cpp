// The drivers of the layout tools (Compress, Convert to PDF, Crop Pages, Images to PDF, PDF to Images) for
// `probe pdf-tool` and `shot pdf-tool`. Pages in actions are 1-based, as the user counts them. Each session
// also watches the GUI thread and reports its longest stall.
#include "dev/PdfToolDriver.h"

#include "pdf/conversion/DocumentConversion.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/layout/CompressSheetModel.h"
#include "pdf/ui/layout/ConvertToPDFSheetModel.h"
#include "pdf/ui/layout/CropPagesSheetModel.h"
#include "pdf/ui/layout/FMWCompressSheet.h"
#include "pdf/ui/layout/FMWConvertToPDFSheet.h"
#include "pdf/ui/layout/FMWCropCanvas.h"
#include "pdf/ui/layout/FMWCropPagesSheet.h"
#include "pdf/ui/layout/FMWImagesToPDFSheet.h"
#include "pdf/ui/layout/FMWPDFToImagesSheet.h"
#include "pdf/ui/layout/ImagesToPDFSheetModel.h"
#include "pdf/ui/layout/PdfToImagesSheetModel.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Turns a page number as the user counts it into a zero-based index: "3" gives 2. "0", a negative
// number or a word that is no number gives nothing. There is no upper limit here, so a caller that
// needs the page to exist must compare the index with the page count itself.
std::optional<int> pageWord(const QString& word)
{
    bool ok = false;
    const int page = word.trimmed().toInt(&ok);
    return ok && page >= 1 ? std::optional<int>(page - 1) : std::nullopt;
}

// One bad word rejects the whole list, so a typo cannot quietly select fewer pages. "1,3,3" gives
// {0, 2}, because the set drops the duplicate. An empty text gives an empty set, not a failure,
// and pages past the end of a document are let through.
std::optional<QSet<int>> pageSet(const QString& text)
{
    QSet<int> pages;
    for (const QString& word : text.split(u',', Qt::SkipEmptyParts)) {
        const auto page = pageWord(word);
        if (!page)
            return std::nullopt;
        pages.insert(*page);
    }
    return pages;
}

// "a,b,c,d" → numbers; nothing unless there are exactly `count`.
std::optional<QList<double>> numbers(const QString& text, int count)
{
    QList<double> values;
    // Empty parts are kept here, unlike in pageSet(): "1,,2" has to fail on its empty word instead
    // of moving the later values into the wrong places.
    for (const QString& word : text.split(u',')) {
        bool ok = false;
        values << word.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // With a count of 4, "10,20,300" parses but is refused here, so callers may index up to count
    // - 1 without testing the size again.
    if (values.size() != count)
        return std::nullopt;
    return values;
}

// Measures the longest time the GUI thread went without turning its event loop.
class StallWatch : public QObject {
public:
    // The timer belongs to the thread that builds this object, so a late tick means that thread
    // was busy. Each tick measures the time since the one before: ticks at 0, 1 and 41 ms give a
    // longest gap of 40 ms.
    StallWatch()
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The first tick, and the first one after restart(), has no earlier tick to measure
            // from, so it records nothing and just starts the clock.
            if (m_clock.isValid())
                m_longest = std::max(m_longest, m_clock.elapsed());
            m_clock.restart();
        });
        m_timer.start();
    }
    // Covers the gaps that a tick has already closed; a stall still in progress is not in the
    // number yet.
    qint64 longest() const { return m_longest; }
    // Measures from now on (the run, not the start-up).
    void restart()
    {
        // Both parts need resetting: the old maximum must go, and the invalid clock makes the next
        // tick begin a new gap instead of closing one that opened during start-up.
        m_longest = 0;
        m_clock.invalidate();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// What every layout session shares: the model (alone, or inside the sheet widget for a shot), the phase,
// the outcome lines and the close.
template <typename Model>
class LayoutSession : public PdfToolSession {
public:
    // Builds the sheet around its model for a shot; nothing when the tool has no sheet to show.
    using SheetMaker = std::function<QWidget*(const PdfToolContext& context, Model*& model)>;

    // For a shot the maker builds the sheet and points m_model at the model inside it; otherwise
    // the session owns a bare model. Either way m_model is set when this returns, which the
    // subclass constructors depend on, since they hand it their input straight away.
    LayoutSession(const PdfToolContext& context, const SheetMaker& makeSheet) : m_context(context)
    {
        if (context.forShot && makeSheet) {
            m_sheet = makeSheet(context, m_model);
        } else {
            m_owned = std::make_unique<Model>(*context.history, *context.jobs);
            m_model = m_owned.get();
        }
        // An empty folder leaves the model's own output folder in place. Setting it here means it
        // is known before a subclass constructor passes in any file.
        if (!context.folder.isEmpty())
            m_model->setOutputFolder(context.folder);
    }

    bool busy() const override
    {
        if (!m_model)
            return devJobs().runsInFlight() > 0; // closed: until its work has ended
        // The phase is tested first, so modelBusy() is not called during a run. That matters
        // because the version in LoadedSession does more than answer: it may also start an unlock.
        return std::holds_alternative<VaraVadidEdodPhase::Running>(m_model->phase().value) || modelBusy();
    }
    void cancel() override { cancelWork(); }
    // The order counts. Work is cancelled while the model still exists, then m_model is cleared so
    // that busy() and outcome() see a closed session, and then the owner of the model goes, be it
    // m_owned or the sheet. A second call does no harm: the overrides of cancelWork() test for
    // null, and deleting a null sheet does nothing.
    void close() override
    {
        cancelWork();
        m_model = nullptr;
        m_owned.reset();
        delete m_sheet;
    }
    // Hands the sheet over to the caller, so close() no longer deletes it. m_model still points
    // into that sheet, so the widget has to live for as long as the session is asked about its
    // model.
    QWidget* takeWidget() override
    {
        QWidget* sheet = m_sheet;
        m_sheet = nullptr;
        return sheet;
    }
    // Can be called in any phase. A success fills in the message, the outputs and a size line; a
    // failure fills in the message and the report detail; other phases give just their name and
    // the details of the tool. The stall line is added even after close().
    PdfToolOutcome outcome() const override
    {
        PdfToolOutcome result;
        if (!m_model) {
            result.phase = u"closed"_s;
        } else {
            result.phase = phaseName(m_model->phase());
            if (const auto* success = std::get_if<VaraVadidEdodSuccess>(&m_model->phase().value)) {
                result.message = success->message;
                for (const QUrl& url : success->outputURLs)
                    result.outputs << url.toLocalFile();
                // Both sizes must be known for the comparison, for example "sizes: 2000 → 1500
                // bytes". If either is absent, the line says so, and the reader can tell that from
                // a missing line.
                if (success->originalSizeBytes && success->resultSizeBytes)
                    result.details
                        << u"sizes: %1 → %2 bytes"_s.arg(*success->originalSizeBytes).arg(*success->resultSizeBytes);
                else
                    result.details << u"sizes: not shown"_s;
            } else if (const auto error = m_model->failureError()) {
                result.message = error->message();
                result.details << u"report detail: "_s + error->reportDetail();
            }
            result.details << details();
        }
        result.details << u"longest GUI stall: %1 ms"_s.arg(m_stalls.longest());
        return result;
    }

protected:
    // Hooks for the tools. modelBusy() and details() are reached after a null test of m_model, so
    // overrides may use it directly. cancelWork() has no such guard, since cancel() may come after
    // close(), so an override must test m_model itself.
    virtual bool modelBusy() const { return false; }
    virtual void cancelWork() {}
    virtual QStringList details() const { return {}; }

    PdfToolContext m_context;
    std::unique_ptr<Model> m_owned;
    // A QPointer does not own the widget: close() deletes it unless takeWidget() gave it away. If
    // something else deletes the sheet first, the pointer turns null and close() has nothing left
    // to delete.
    QPointer<QWidget> m_sheet;
    // Borrowed from m_owned or from the sheet; null marks the session as closed.
    Model* m_model = nullptr;
    StallWatch m_stalls;
};

// Sessions over one PDF in a loader.
template <typename Model>
class LoadedSession : public LayoutSession<Model> {
public:
    LoadedSession(const PdfToolContext& context, const typename LayoutSession<Model>::SheetMaker& makeSheet)
        : LayoutSession<Model>(context, makeSheet)
    {
        // Needs the base constructor to have set m_model. The opening may still be going on when
        // the constructor returns, and modelBusy() reports it until the loader has finished.
        this->m_model->loader().load(QUrl::fromLocalFile(context.input));
    }

protected:
    // Besides answering, this moves a locked file on: once the opening has ended and the file
    // proves locked, it passes on the given password and returns true, so the caller asks again
    // and sees the result.
    bool modelBusy() const override
    {
        VaraVadidEdodLoadedPDF& loader = this->m_model->loader();
        if (loader.isOpening())
            return true;
        if (loader.isLocked() && !m_unlockTried && !this->m_context.password.isEmpty()) {
            // Set before the attempt, so a wrong password is tried once. After that the session
            // counts as idle with the file still locked, instead of trying again on each poll.
            m_unlockTried = true;
            loader.setPassword(this->m_context.password);
            loader.unlock();
            return true;
        }
        return false;
    }
    // Mutable because the unlock is started from the const modelBusy().
    mutable bool m_unlockTried = false;
};

class CompressSession : public LoadedSession<CompressSheetModel> {
public:
    using LoadedSession::LoadedSession;
    // An empty string means the action was carried out; any other text is the error to show. The
    // other sessions keep to the same convention in play() and pressMain().
    QString play(const PdfToolAction& action) override
    {
        if (action.name == u"level"_s) {
            for (CompressionLevel level : compressionLevel::allCases())
                if (compressionLevel::toRaw(level) == action.text.trimmed()) {
                    // Only an exact match of the raw name, after trimming, changes the level; if
                    // the loop finds none, the level stays as it was and the usage text is
                    // returned.
                    m_model->setLevel(level);
                    return {};
                }
            return u"level light|balanced|strong"_s;
        }
        return u"unknown action (level)"_s;
    }
    QString pressMain() override
    {
        if (!m_model->canRun())
            return u"Compress is disabled (no open PDF)"_s;
        // The watch restarts just before the run, so the stalls of opening the file do not end up
        // in the result of the run.
        m_stalls.restart();
        m_model->startRun();
        return {};
    }
};

// A bare model has no page grid to mark the pages, so this session does the grid's first marking
// itself and then lets the actions change it.
class PdfToImagesSession : public LoadedSession<PdfToImagesSheetModel> {
public:
    using LoadedSession::LoadedSession;
    QString play(const PdfToolAction& action) override
    {
        // Has to come before every action. If "none" ran first, a later call would find the empty
        // selection and mark all pages again, undoing what was asked.
        selectAllOnce();
        if (action.name == u"format"_s) {
            const auto format = varaVadidEdodImageFormat::fromRaw(action.text.trimmed());
            if (!format)
                return u"format png|jpg"_s;
            m_model->setFormat(*format);
            return {};
        }
        if (action.name == u"pages"_s) {
            const auto pages = pageSet(action.text);
            if (!pages)
                return u"pages N[,N…]"_s;
            // Replaces the selection instead of adding to it: "pages 2,4" leaves exactly the
            // indexes 1 and 3 marked.
            m_model->setSelected(*pages);
            return {};
        }
        if (action.name == u"none"_s) {
            m_model->setSelected({});
            return {};
        }
        return u"unknown action (format, pages, none)"_s;
    }
    QString pressMain() override
    {
        // Covers a run with no actions before it: without this call nothing would be marked and
        // the export would be refused.
        selectAllOnce();
        if (!m_model->canExport())
            return u"Export is disabled (no page marked)"_s;
        m_stalls.restart();
        m_model->startRun();
        return {};
    }

protected:
    QStringList details() const override { return {u"count line: "_s + m_model->countLine()}; }

private:
    // The page grid marks every page when it first shows an empty selection.
    void selectAllOnce()
    {
        // While there is no document the flag stays false, so a later call, after the file has
        // opened or been unlocked, still gets its chance.
        if (m_shown || !m_model->loader().hasDocument())
            return;
        m_shown = true;
        // A selection that is already there is kept. Otherwise a document of three pages gets the
        // set {0, 1, 2}.
        if (m_model->selected().isEmpty()) {
            QSet<int> all;
            for (int i = 0; i < m_model->loader().document()->pageCount(); ++i)
                all.insert(i);
            m_model->setSelected(all);
        }
    }
    bool m_shown = false;
};

// Adds one more thing to wait for, the page image on the canvas, and turns the words of an action
// into calls on the model and its page selection.
class CropSession : public LoadedSession<CropPagesSheetModel> {
public:
    using LoadedSession::LoadedSession;
    bool modelBusy() const override
    {
        // Comes first because the inherited check also performs the single unlock attempt; without
        // it a locked file would stay locked.
        if (LoadedSession::modelBusy())
            return true;
        // A shot waits for the canvas's page image.
        const auto* sheet = qobject_cast<FMWCropPagesSheet*>(m_sheet.data());
        // The sheet is null for a bare model, and also once takeWidget() has handed it over, and
        // then nothing is waited for. A hidden canvas is left out of the wait as well.
        return sheet && !sheet->canvas()->isHidden() && sheet->canvas()->overlay()->isWaitingForImage();
    }
    QString play(const PdfToolAction& action) override
    {
        CropPagesSheetModel& m = *m_model;
        const QString name = action.name;
        if (name == u"page"_s) {
            const auto page = pageWord(action.text);
            // The index is zero-based, so with three pages "page 4" arrives as 3 and is refused.
            // "select" has no such test and passes its indexes on as given.
            if (!page || *page >= m.pageCount())
                return u"page N (within the document)"_s;
            m.selection().click(*page, 0);
            return {};
        }
        if (name == u"select"_s) {
            const auto pages = pageSet(action.text);
            if (!pages)
                return u"select N[,N…]"_s;
            m.selection().setSelected(*pages);
            return {};
        }
        if (name == u"rect"_s) {
            const auto v = numbers(action.text, 4);
            if (!v)
                return u"rect x,y,w,h (PDF points)"_s;
            // The rectangle is set without a check here; pressMain() is where a crop that is too
            // small or outside the page gets its message.
            m.setCurrentCropRect(QRectF((*v)[0], (*v)[1], (*v)[2], (*v)[3]));
            return {};
        }
        if (name == u"trim"_s) {
            m.trimCrop(action.words.isEmpty() ? 5 : action.words.first().toDouble());
            return {};
        }
        if (name == u"centre"_s || name == u"center"_s) {
            m.centreCrop();
            return {};
        }
        if (name == u"reset"_s) {
            m.resetCrop();
            return {};
        }
        if (name == u"scope"_s) {
            const QString scope = action.text.trimmed();
            if (scope == u"current"_s)
                m.chooseCurrentPageOnly();
            else if (scope == u"selected"_s && !m.selection().selected().isEmpty())
                m.chooseSelectedPages();
            else if (scope == u"all"_s)
                m.chooseAllPages();
            else
                return u"scope current|selected|all (selected needs marked pages)"_s;
            return {};
        }
        if (name == u"zoom"_s) {
            m.setZoom(action.text.toDouble());
            return {};
        }
        return u"unknown action (page, select, rect, trim, centre, reset, scope, zoom)"_s;
    }
    QString pressMain() override
    {
        // Two reasons can disable the export, and the validity of the crop decides which one is
        // told. A valid crop gets the general text, because the cause must then lie elsewhere.
        if (!m_model->canRun())
            return m_model->currentCropIsValid()
                ? u"Export Cropped PDF is disabled"_s
                : u"The crop must stay inside the page and be at least 50 × 50 PDF points."_s;
        m_stalls.restart();
        m_model->startRun();
        return {};
    }

protected:
    void cancelWork() override
    {
        // close() clears m_model, so a later cancel() or a second close() arrives here with null.
        if (m_model)
            m_model->cancelWork();
    }
    QStringList details() const override
    {
        QStringList lines{m_model->targetedChipText(), m_model->scopeChipText()};
        const QRectF r = m_model->currentCropRect();
        // The numbers come in the order that the "rect" action reads, x, y, width, height, so a
        // printed crop can be given back as an action.
        lines << u"current crop: %1,%2,%3,%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return lines;
    }
};

// A save dialog that answers --save-as.
class AnswerSaveAs : public FileChooser {
public:
    // Makes itself the shared chooser for its whole lifetime and clears that on destruction. Two
    // of these must not overlap: whichever went first would leave no chooser set for the other.
    explicit AnswerSaveAs(QString path) : m_path(std::move(path)) { FileChooser::setShared(this); }
    ~AnswerSaveAs() override { FileChooser::setShared(nullptr); }
    std::optional<QString> openFile(const ChooserRequest&) override { return std::nullopt; }
    QStringList openFiles(const ChooserRequest&) override { return {}; }
    std::optional<QString> chooseFolder(const ChooserRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const ChooserRequest& request) override
    {
        // Recorded before the path is looked at, so details() can show what the dialog was asked
        // for even when no path was given and the answer is the same as a cancelled dialog.
        m_asked = request;
        if (m_path.isEmpty())
            return std::nullopt;
        return m_path;
    }
    std::optional<ChooserRequest> m_asked;

private:
    QString m_path;
};

class ConvertSession : public LayoutSession<ConvertToPDFSheetModel> {
public:
    // The base is built before m_chooser, and both exist before the body runs, so the file is
    // accepted with the answering chooser already in place. On destruction the chooser goes first,
    // then the base with its model.
    ConvertSession(const PdfToolContext& context, const SheetMaker& makeSheet)
        : LayoutSession(context, makeSheet), m_chooser(saveAsPath(context))
    {
        installDocumentConversion();
        // The input is optional for this tool, as a file can also arrive through the "drop"
        // action.
        if (!context.input.isEmpty())
            m_model->acceptFile(QUrl::fromLocalFile(context.input));
    }
    QString play(const PdfToolAction& action) override
    {
        if (action.name == u"drop"_s) {
            QList<QUrl> urls;
            // Relative paths are resolved against the working directory. The comma separates the
            // files, so a path that contains one cannot be given.
            for (const QString& path : action.text.split(u',', Qt::SkipEmptyParts))
                urls << QUrl::fromLocalFile(QFileInfo(path.trimmed()).absoluteFilePath());
            m_model->dropFiles(urls);
            return {};
        }
        if (action.name == u"clear"_s) {
            m_model->clearFile();
            return {};
        }
        return u"unknown action (drop F[,G…], clear)"_s;
    }
    QString pressMain() override
    {
        // A blocked file has a reason stored with the input, and both dereferences rely on that.
        // In the other cases the model's own note is used, or "no file" when it has none.
        if (!m_model->isReady())
            return m_model->isBlocked()
                ? u"Convert to PDF is disabled: "_s + *m_model->input()->unavailableReason
                : u"Convert to PDF is disabled: "_s + m_model->validationMessage().value_or(u"no file"_s);
        m_stalls.restart();
        m_model->startRun();
        return {};
    }

protected:
    // No null test is needed, because busy() answers for a closed session before it gets here.
    bool modelBusy() const override { return m_model->isCheckingInput(); }
    void cancelWork() override
    {
        if (m_model)
            m_model->cancelWork();
    }
    QStringList details() const override
    {
        QStringList lines{u"status: "_s + m_model->statusText()};
        if (m_model->input())
            lines << u"detected file type: "_s + m_model->input()->kindName();
        if (m_model->validationMessage())
            lines << u"note: "_s + *m_model->validationMessage();
        // Present once the model has asked for a place to save, so a missing line shows that no
        // save dialog was opened.
        if (m_chooser.m_asked)
            lines << u"save dialog: %1 in %2, suffix %3, button \"%4\""_s.arg(
                m_chooser.m_asked->suggestedName, m_chooser.m_asked->startFolder, m_chooser.m_asked->defaultSuffix,
                m_chooser.m_asked->acceptLabel);
        return lines;
    }

private:
    // Static because it runs while m_chooser is still being built. An absent option has to stay an
    // empty path, since AnswerSaveAs takes that as a cancelled dialog.
    static QString saveAsPath(const PdfToolContext& context)
    {
        const QString given = context.args->value(u"save-as"_s);
        return given.isEmpty() ? QString() : QFileInfo(given).absoluteFilePath();
    }
    AnswerSaveAs m_chooser;
};

class ImagesSession : public LayoutSession<ImagesToPDFSheetModel> {
public:
    ImagesSession(const PdfToolContext& context, const SheetMaker& makeSheet) : LayoutSession(context, makeSheet)
    {
        QList<QUrl> urls;
        // Reads the option itself instead of context.input, because it may hold several files:
        // "a.png, b.png" gives two, each trimmed and made absolute.
        for (const QString& path : context.args->value(u"input"_s).split(u',', Qt::SkipEmptyParts))
            urls << QUrl::fromLocalFile(QFileInfo(path.trimmed()).absoluteFilePath());
        // The images go in first, since the preview requests below walk the items that the model
        // made of them.
        m_model->addImages(urls);
        // As the page list would as its cards show (--no-previews: only the writer reads the images).
        if (!context.args->has(u"no-previews"_s))
            for (const FMWImagePDFItem& item : m_model->items())
                m_model->previews().request(item.sourceURL);
    }
    QString play(const PdfToolAction& action) override
    {
        ImagesToPDFSheetModel& m = *m_model;
        if (action.name == u"select"_s) {
            // Handled before the selected item is looked up, because this action sets the
            // selection that the later ones work on.
            const auto page = pageWord(action.text);
            if (!page || *page >= m.items().size())
                return u"select N (an output page)"_s;
            m.selectImage(m.items().at(*page).id);
            return {};
        }
        const std::optional<FMWImagePDFItem> selected = m.selectedItem();
        if (!selected)
            return u"no images"_s;
        // The image is addressed by its id and not by its place in the list, so a move or a
        // removal cannot make the call hit another image.
        const QUuid id = selected->id;
        const QString word = action.words.value(0);
        if (action.name == u"size"_s) {
            if (word == u"image"_s)
                m.setSetting(id, &FMWImagePDFSettings::pageSize, FMWImagePageSize::image());
            else if (word == u"a4"_s)
                m.setSetting(id, &FMWImagePDFSettings::pageSize, FMWImagePageSize::a4());
            else if (word == u"letter"_s)
                m.setSetting(id, &FMWImagePDFSettings::pageSize, FMWImagePageSize::letter());
            else if (const auto v = numbers(QString(word).replace(u'x', u','), 2)) {
                // The page size becomes the custom choice before its sides are set. "210x297" is
                // rewritten as "210,297", which gives a width of 210 and a height of 297.
                m.setSetting(id, &FMWImagePDFSettings::pageSize, m.customChoice(id));
                m.setCustomSide(id, Qt::Horizontal, (*v)[0]);
                m.setCustomSide(id, Qt::Vertical, (*v)[1]);
            } else
                return u"size image|a4|letter|WxH"_s;
            return {};
        }
        if (action.name == u"orientation"_s) {
            // The position in this list is cast to the enum, so the order has to match the
            // enumerators of FMWImageOrientation: "portrait" is index 1.
            const QStringList names{u"automatic"_s, u"portrait"_s, u"landscape"_s};
            if (!names.contains(word))
                return u"orientation automatic|portrait|landscape"_s;
            m.setSetting(id, &FMWImagePDFSettings::orientation, FMWImageOrientation(names.indexOf(word)));
            return {};
        }
        if (action.name == u"fit"_s) {
            // Bound to the order of FMWImageFitMode in the same way; adding or moving a word here
            // means checking the enum too.
            const QStringList names{u"fit"_s, u"fill"_s, u"actual"_s};
            if (!names.contains(word))
                return u"fit fit|fill|actual"_s;
            m.setSetting(id, &FMWImagePDFSettings::fitMode, FMWImageFitMode(names.indexOf(word)));
            return {};
        }
        if (action.name == u"margins"_s) {
            const auto v = numbers(action.text, 4);
            if (!v)
                return u"margins top,bottom,left,right"_s;
            // The order is top, bottom, left, right, not clockwise: "10,20,30,40" gives a bottom
            // margin of 20 and a right margin of 40.
            m.setMargin(id, &FMWImageMargins::top, (*v)[0]);
            m.setMargin(id, &FMWImageMargins::bottom, (*v)[1]);
            m.setMargin(id, &FMWImageMargins::left, (*v)[2]);
            m.setMargin(id, &FMWImageMargins::right, (*v)[3]);
            return {};
        }
        if (action.name == u"rotate"_s) {
            m.rotateImage(id);
            return {};
        }
        if (action.name == u"move"_s) {
            if (word != u"up"_s && word != u"down"_s)
                return u"move up|down"_s;
            m.moveItem(id, word == u"up"_s ? -1 : 1);
            return {};
        }
        if (action.name == u"hover"_s) { // a dragged card over the selected one: its drop mark shows
            // The last image plays the dragged card. The drag is not ended, so the drop mark is
            // still there when the picture is taken.
            m.beginImageDrag(m.items().constLast().id);
            m.cardDropEntered(id);
            return {};
        }
        if (action.name == u"apply-all"_s) {
            m.applySettingsToAll(id);
            return {};
        }
        if (action.name == u"remove"_s) {
            m.removeImage(id);
            return {};
        }
        return u"unknown action (select, size, orientation, fit, margins, rotate, move, apply-all, remove)"_s;
    }
    QString pressMain() override
    {
        if (!m_model->canRun())
            return u"Create PDF is disabled (no images, a failed preview or settings that make no page)"_s;
        m_stalls.restart();
        m_model->startRun();
        return {};
    }

protected:
    bool modelBusy() const override
    {
        // One preview in flight keeps the session busy. With --no-previews the constructor
        // requests none, so a run can begin without waiting for them.
        for (const FMWImagePDFItem& item : m_model->items())
            if (m_model->previews().isInFlight(item.sourceURL))
                return true;
        return false;
    }
    void cancelWork() override
    {
        if (m_model)
            m_model->cancelWork();
    }
    QStringList details() const override
    {
        QStringList lines{u"status: "_s + m_model->statusText()};
        for (int i = 0; i < m_model->items().size(); ++i) {
            const FMWImagePDFItem& item = m_model->items().at(i);
            QString line = u"page %1: %2"_s.arg(i + 1).arg(QFileInfo(item.sourceURL.toLocalFile()).fileName());
            // A failed preview is named as such. Otherwise the layout warning needs the pixel size
            // from the preview record, so an image without a record gets neither note.
            if (m_model->previews().isFailed(item.sourceURL))
                line += u" — preview failed"_s;
            else if (const auto record = m_model->previews().record(item.sourceURL))
                if (const auto warning = ImagesToPDFSheetModel::layoutWarning(item, record->pixelSize.width(),
                                                                              record->pixelSize.height()))
                    line += u" — "_s + *warning;
            lines << line;
        }
        if (m_model->validationMessage())
            lines << u"note: "_s + *m_model->validationMessage();
        return lines;
    }
};

// Packs the help text and a factory into one driver. On a refusal the factory sets the error and
// returns a null session, so a caller has to test the pointer before using it.
template <typename Session, typename Model>
PdfToolDriver driver(const QString& help, bool needsInput, typename LayoutSession<Model>::SheetMaker makeSheet = {})
{
    // Both values are captured by copy, because the factory is called long after this function has
    // returned.
    return PdfToolDriver{help, [needsInput, makeSheet](const PdfToolContext& context, QString& error) {
                             std::unique_ptr<PdfToolSession> session;
                             if (needsInput && context.input.isEmpty()) {
                                 error = u"this tool needs --input"_s;
                                 return session;
                             }
                             // Without a maker LayoutSession would fall back to a bare model and
                             // takeWidget() would return null, so a shot is refused here with a
                             // clear message.
                             if (context.forShot && !makeSheet) {
                                 error = u"no shot of this tool yet"_s;
                                 return session;
                             }
                             session = std::make_unique<Session>(context, makeSheet);
                             return session;
                         }};
}

// The sheets, each built as the router builds it (no dismiss action: the shot owns the widget).
template <typename Sheet>
auto sheetMaker()
{
    // The model parameter is generic, so one lambda fits the SheetMaker type of whichever model
    // the sheet has. Which constructor to call is settled at compile time: sheets that take a
    // thumbnail renderer get the shared one, the others are built without.
    return [](const PdfToolContext& context, auto*& model) -> QWidget* {
        Sheet* sheet = nullptr;
        if constexpr (std::is_constructible_v<Sheet, VaraVadidEdodHistoryStore&, JobService&, FMWThumbnailRenderer&,
                                              std::function<void()>>)
            sheet = new Sheet(*context.history, *context.jobs, devThumbnailRenderer(), {});
        else
            sheet = new Sheet(*context.history, *context.jobs, {});
        // The model is part of the sheet, so this pointer is good for as long as the sheet lives.
        model = &sheet->model();
        return sheet;
    };
}

} // namespace

// The "true" makes the driver refuse to start without --input, which LoadedSession needs, as it
// loads that file in its constructor.
TOLVANE_PDF_TOOL_DRIVER("compress",
                        driver<CompressSession, CompressSheetModel>(u"level light|balanced|strong"_s, true,
                                                                    sheetMaker<FMWCompressSheet>()));
TOLVANE_PDF_TOOL_DRIVER("pdfToImages",
                        driver<PdfToImagesSession, PdfToImagesSheetModel>(u"format png|jpg; pages N,N…; none"_s, true,
                                                                          sheetMaker<FMWPDFToImagesSheet>()));
TOLVANE_PDF_TOOL_DRIVER(
    "cropPages",
    driver<CropSession, CropPagesSheetModel>(u"page N; select N,N…; rect x,y,w,h; trim [MM]; centre; "
                                             "reset; scope current|selected|all; zoom Z"_s,
                                             true, sheetMaker<FMWCropPagesSheet>()));
// No input is demanded: the file may come later with "drop", and pressMain() explains itself when
// there is none.
TOLVANE_PDF_TOOL_DRIVER(
    "convertToPDF",
    driver<ConvertSession, ConvertToPDFSheetModel>(u"drop F[,G…]; clear (--input F, --save-as OUT.pdf)"_s, false,
                                                   sheetMaker<FMWConvertToPDFSheet>()));
// No input is demanded by the driver, since the session reads the list itself; with an empty list
// the run is refused by pressMain().
TOLVANE_PDF_TOOL_DRIVER("imagesToPDF",
                        driver<ImagesSession, ImagesToPDFSheetModel>(
                            u"select N; size image|a4|letter|WxH; orientation automatic|portrait|landscape; fit "
                            "fit|fill|actual; margins t,b,l,r; rotate; move up|down; apply-all; remove (--input F,G,…; "
                            "--no-previews); hover"_s,
                            false, sheetMaker<FMWImagesToPDFSheet>()));

// The drivers of the page tools (Extract, Remove, Password, Reorder, Rotate) for `probe pdf-tool` and
// `shot pdf-tool`. Pages in actions are 1-based, as the user counts them.
#include "dev/PdfToolDriver.h"

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/pages/ExtractPagesSheetModel.h"
#include "pdf/ui/pages/FMWExtractPagesSheet.h"
#include "pdf/ui/pages/FMWPageSelectionGrid.h"
#include "pdf/ui/pages/FMWPasswordSheet.h"
#include "pdf/ui/pages/FMWRemovePagesSheet.h"
#include "pdf/ui/pages/FMWReorderPagesSheet.h"
#include "pdf/ui/pages/FMWReorderVisualGrid.h"
#include "pdf/ui/pages/FMWRotatePagesSheet.h"
#include "pdf/ui/pages/PasswordSheetModel.h"
#include "pdf/ui/pages/RemovePagesSheetModel.h"
#include "pdf/ui/pages/ReorderPagesSheetModel.h"
#include "pdf/ui/pages/RotatePagesSheetModel.h"
#include "platform/JobService.h"

#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// The sheets' shared renderer, stopped with the application: a renderer of its own as a static would be
// stopped after the libraries it uses, while its thread still closes documents.
FMWThumbnailRenderer& driverRenderer() { return devThumbnailRenderer(); }

// "3" → 2; nothing for anything that is not a positive whole number.
std::optional<int> pageWord(const QString& word)
{
    // toInt() clears `ok` for an empty word, for letters and for a number too big for an int,
    // while "0" and "-1" parse and are turned away by the `page >= 1` test. There is no upper
    // limit here, since the page count is not known at this point.
    bool ok = false;
    const int page = word.toInt(&ok);
    return ok && page >= 1 ? std::optional<int>(page - 1) : std::nullopt;
}

// "2,5,7" → {1, 4, 6}.
std::optional<QList<int>> pageList(const QString& text)
{
    // One bad word rejects the whole list, so a caller never acts on half of it. Empty parts are
    // skipped, so "2,,5" gives {1, 4}. The order is kept, and so are duplicates: "2,2" gives {1,
    // 1}.
    QList<int> pages;
    for (const QString& word : text.split(u',', Qt::SkipEmptyParts)) {
        const auto page = pageWord(word.trimmed());
        if (!page)
            return std::nullopt;
        pages.append(*page);
    }
    // Empty text, or only commas, counts as a mistake and not as an empty list, so the caller
    // answers with its usage line.
    if (pages.isEmpty())
        return std::nullopt;
    return pages;
}

// "shift", "ctrl" (or "command") after a page: the grid's modifier bits.
quint64 modifierWords(const QStringList& words)
{
    // The bits are combined, so "shift ctrl" sets both. Words that are neither are passed over
    // without an error.
    quint64 flags = 0;
    for (const QString& word : words) {
        if (word == u"shift"_s)
            flags |= kEditorShiftModifier;
        else if (word == u"ctrl"_s || word == u"command"_s)
            flags |= kEditorCommandModifier;
    }
    return flags;
}

// The way back from pageWord(): 0-based ids become the user's numbers, so {1, 4} prints as "2 5"
// and an empty list as empty text.
QString pagesText(const QList<int>& ids)
{
    QStringList words;
    for (int id : ids)
        words.append(QString::number(id + 1));
    return words.join(u' ');
}

// The answer at the end of the chain of play methods. Each level tries its own action names and
// passes the rest on, and playFrameAction() returns this when nobody took the action.
const QString kUnknownAction = u"unknown action"_s;

// What every page tool session shares: the model, closing, the outcome's common lines and the frame's
// actions ("try-again", "run-again", "copy-report").
class PageToolSession : public PdfToolSession {
public:
    // The job service is asked first because its count does not depend on the model: a run still
    // in flight keeps the session busy even after close(). The m_model test must come before
    // modelBusy(), whose overrides use the model without checking it.
    bool busy() const override
    {
        if (devJobs().runsInFlight() > 0)
            return true;
        return m_model && modelBusy();
    }

    // Deleting the owner also clears the QPointers m_model and m_sheet, and from then on outcome()
    // reports "closed". After takeWidget() has handed the sheet over, m_owner is empty and this
    // does nothing.
    void close() override
    {
        // The sheet (or the model alone) goes, as the close button makes it go.
        m_owner.reset();
    }

    // Says whether pictures are still on their way, which matters only for a sheet. A session on
    // the model alone has a null m_sheet, both casts then give null, and the answer is false.
    bool drawing() const override
    {
        if (auto* visual = qobject_cast<FMWVisualToolSheet*>(m_sheet.data()))
            return visual->isWaitingForPictures();
        // The Remove sheet is asked through its grid. A hidden grid does not count as drawing, so
        // a sheet that shows no pages is not waited for.
        if (auto* remove = qobject_cast<FMWRemovePagesSheet*>(m_sheet.data()))
            return remove->grid()->isVisible() && remove->grid()->isWaitingForThumbnails();
        return false;
    }

    // Ownership passes to the caller only when the owner is a widget. A session on the model alone
    // returns null and keeps its model. m_model and m_sheet go on pointing at the released sheet,
    // so actions and outcome() still work while the caller keeps it alive. A second call returns
    // null.
    QWidget* takeWidget() override
    {
        auto* widget = qobject_cast<QWidget*>(m_owner.get());
        if (widget)
            m_owner.release();
        return widget;
    }

    PdfToolOutcome outcome() const override
    {
        PdfToolOutcome outcome;
        // The model may have gone through close(), or with a sheet that its new owner deleted.
        // Returning here keeps details() from running without a model.
        if (!m_model) {
            outcome.phase = u"closed"_s;
            return outcome;
        }
        const VaraVadidEdodPhase& phase = m_model->phase();
        outcome.phase = phaseName(phase);
        // At most one of the three branches applies. A phase that is neither a success, a failure
        // nor a run leaves the message empty, and only its name and the details are reported.
        if (const auto* success = std::get_if<VaraVadidEdodSuccess>(&phase.value)) {
            outcome.message = success->message;
            for (const QUrl& url : success->outputURLs)
                outcome.outputs.append(url.toLocalFile());
        } else if (const auto error = m_model->failureError()) {
            outcome.message = error->message();
            outcome.details.append(u"detail: "_s + error->reportDetail());
        } else if (const auto* running = std::get_if<VaraVadidEdodPhase::Running>(&phase.value)) {
            outcome.message = running->message;
        }
        // Added last, so a failure's "detail: " line stays ahead of the state lines. The overrides
        // of details() may use model() freely, because the early return above has dealt with a
        // missing one.
        outcome.details.append(details());
        return outcome;
    }

protected:
    // `owner` is the sheet (for shots) or the model itself; `model` lives as long as it.
    PageToolSession(QObject* owner, PageToolSheetModel* model, const PdfToolContext& context)
        : m_owner(owner), m_model(model), m_sheet(qobject_cast<QWidget*>(owner))
    {
        // Without a folder in the context the model keeps the output folder it started with.
        if (!context.folder.isEmpty())
            m_model->setOutputFolder(context.folder);
    }

    // Both hooks are called only while m_model is alive, so an override need not test for null.
    virtual bool modelBusy() const = 0;
    virtual QStringList details() const = 0;

    // The frame's actions; an empty answer when `action` is one of them, kUnknownAction otherwise.
    QString playFrameAction(const PdfToolAction& action)
    {
        // The last stop of the chain: a subclass that handles one of these names itself hides it
        // from here. The folder may be relative, and is made absolute against the working
        // directory.
        if (action.name == u"try-again"_s)
            m_model->tryAgain();
        else if (action.name == u"copy-report"_s)
            m_model->copyReport();
        else if (action.name == u"folder"_s)
            m_model->setOutputFolder(QFileInfo(action.text).absoluteFilePath());
        else
            return kUnknownAction;
        return {};
    }

    // Plays a button as a user would meet it: a disabled one is not pressed, and the reason comes
    // back as the answer. `press` runs before this returns, so the callers' lambdas may capture
    // `this`.
    QString pressIf(bool enabled, const std::function<void()>& press) const
    {
        if (!enabled)
            return u"the main button is disabled"_s;
        press();
        return {};
    }

    // The one owning pointer. For a shot it holds the sheet, and m_model points at the model
    // inside it; for a probe it holds the model itself.
    std::unique_ptr<QObject> m_owner;
    // Becomes null by itself when the model is destroyed, whoever deletes it. This is how busy()
    // and outcome() notice a closed session.
    QPointer<PageToolSheetModel> m_model;
    QPointer<QWidget> m_sheet; // the sheet of a shot, also once handed over
};

// Extract, Remove, Reorder, Rotate: a loader that opens --input and, for a locked file, unlocks it with
// --password.
template <typename Model>
class LoaderSession : public PageToolSession {
public:
    // The password is only stored here, because whether the file is locked is not known until the
    // loader has opened it.
    LoaderSession(QObject* owner, Model* model, const PdfToolContext& context)
        : PageToolSession(owner, model, context), m_password(context.password)
    {
        // `this->` is needed because the constructor's parameter `model` hides the method of the
        // same name.
        VaraVadidEdodLoadedPDF& loader = this->model()->loader();
        // Connected before load() below, so that the signal is not missed however soon it comes.
        // The loader is also the context object, so the connection ends with it.
        QObject::connect(&loader, &VaraVadidEdodLoadedPDF::opened, &loader, [this, &loader] {
            // The password is tried once for each loaded file. The flag is set before unlock(), so
            // if `opened` comes again for a file that is still locked, a wrong password is not
            // tried in a loop.
            if (loader.isLocked() && !m_password.isEmpty() && !m_triedUnlock) {
                m_triedUnlock = true;
                loader.setPassword(m_password);
                loader.unlock();
            }
        });
        // Without --input the session starts empty, and a "load" action can bring the file later.
        if (!context.input.isEmpty())
            loader.load(QUrl::fromLocalFile(context.input));
    }

    // The footer's main button, as every loader tool has it.
    QString pressMain() override
    {
        // canRun() is read at the moment of the press, so it reflects every action played before
        // it.
        return pressIf(model()->canRun(), [this] { model()->startRun(); });
    }
    // The editors' export runs under their operation controller.
    void cancel() override
    {
        // For a model that is not a VisualPageToolModel this branch is not even compiled, so such
        // a model needs no operation(), and cancel() does nothing.
        if constexpr (std::is_base_of_v<VisualPageToolModel, Model>)
            model()->operation().cancel();
    }

protected:
    // The cast holds because the constructor accepts only a Model*. The result is null once the
    // model is gone, so it must not be used after close().
    Model* model() const { return static_cast<Model*>(m_model.data()); }
    // Opening a file counts as well as running, so the session is busy from the load until the
    // loader has finished with the file.
    bool modelBusy() const override { return model()->loader().isOpening() || model()->isRunning(); }

    // Actions every loader tool has: "load FILE", "unlock PASSWORD", "remove-file", "run-again".
    QString playLoaderAction(const PdfToolAction& action)
    {
        // Tried after the tool's own actions and before the frame's. Anything not named here goes
        // on to playFrameAction().
        VaraVadidEdodLoadedPDF& loader = model()->loader();
        if (action.name == u"load"_s) {
            // A new file gets its own single try with --password. The reset comes before load(),
            // because the `opened` handler reads the flag.
            m_triedUnlock = false;
            loader.load(QUrl::fromLocalFile(QFileInfo(action.text).absoluteFilePath()));
        } else if (action.name == u"unlock"_s) {
            // An explicit password goes straight to the loader. It neither reads nor changes the
            // --password kept in m_password.
            loader.setPassword(action.text);
            loader.unlock();
        } else if (action.name == u"remove-file"_s) {
            removeFile();
        } else if (action.name == u"run-again"_s) {
            model()->runAgain();
        } else {
            return playFrameAction(action);
        }
        return {};
    }

    QStringList loaderDetails() const
    {
        const VaraVadidEdodLoadedPDF& loader = model()->loader();
        QStringList lines;
        lines.append(u"file: "_s + (loader.fileURL().isEmpty() ? u"none"_s : loader.filePath()));
        if (loader.isLocked())
            lines.append(u"locked: yes"_s);
        if (!loader.unlockError().isEmpty())
            lines.append(u"file error: "_s + loader.unlockError());
        // document() is used only when hasDocument() says there is one; otherwise the line reads
        // "pages: 0", so it is present in each outcome.
        lines.append(u"pages: "_s + QString::number(loader.hasDocument() ? loader.document()->pageCount() : 0));
        return lines;
    }

    // Left to each session because the models drop a file in different ways: some have a
    // clearFile(), while the Remove session resets the loader.
    virtual void removeFile() = 0;

private:
    QString m_password;
    // True once --password has been tried on the current file; the "load" action clears it.
    bool m_triedUnlock = false;
};

// Extract and Rotate: the selection toolbar, the grid's clicks and the preview's zoom.
template <typename Model>
class SelectionSession : public LoaderSession<Model> {
public:
    using LoaderSession<Model>::LoaderSession;

protected:
    using LoaderSession<Model>::model;

    // The base class depends on the template parameter, so its members are not found by their bare
    // names. That is why model() has a using-declaration above and other base methods are called
    // through `this->`.
    void removeFile() override { model()->clearFile(); }

    QString playSelectionAction(const PdfToolAction& action)
    {
        FMWPageSelectionState& selection = model()->selection();
        if (action.name == u"click"_s || action.name == u"double"_s) {
            // value(0) gives an empty string when no page was typed, which pageWord() rejects, so
            // "click" alone gets the usage answer instead of reading past the list.
            const auto page = pageWord(action.words.value(0));
            if (!page)
                return u"click takes a page number, then shift or ctrl"_s;
            // Played as a plain click followed by the preview, so the page is clicked before it
            // opens. Modifier words after "double" are ignored.
            if (action.name == u"double"_s) {
                selection.click(*page, 0);
                model()->openPreview(*page);
            } else {
                // The first word is the page and the rest are modifiers: "click 5 shift" clicks
                // page id 4 with the shift bit.
                selection.click(*page, modifierWords(action.words.mid(1)));
            }
        } else if (action.name == u"all"_s) {
            selection.reset(selection.pageCount(), true);
        } else if (action.name == u"odd"_s) {
            selection.selectOddPages();
        } else if (action.name == u"even"_s) {
            selection.selectEvenPages();
        } else if (action.name == u"clear"_s) {
            selection.setSelected({});
        } else if (action.name == u"range"_s) {
            model()->setRangeText(action.text);
            // A range that cannot be applied is not an error of the action, which still answers
            // with nothing. The failure is remembered and shown as "range note" in the details
            // until a later range succeeds.
            if (!model()->applyRange())
                m_rangeInvalid = true;
            else
                m_rangeInvalid = false;
        } else if (action.name == u"arrow"_s) {
            static const QMap<QString, FMWPageSelectionState::Direction> directions{
                {u"up"_s, FMWPageSelectionState::Direction::up},
                {u"down"_s, FMWPageSelectionState::Direction::down},
                {u"left"_s, FMWPageSelectionState::Direction::left},
                {u"right"_s, FMWPageSelectionState::Direction::right}};
            // Tested first because value() on a missing key returns a default Direction, and a
            // misspelt word would then move the focus instead of being reported.
            if (!directions.contains(action.text))
                return u"arrow takes up, down, left or right"_s;
            selection.moveFocus(directions.value(action.text));
        } else if (action.name == u"zoom"_s) {
            // Each step starts from the model's current zoom: from 1.0, "in" asks for 1.2 and
            // "out" for 0.8. No limit is applied here.
            const double zoom = model()->previewZoom();
            if (action.text == u"in"_s)
                model()->setPreviewZoom(zoom + 0.2);
            else if (action.text == u"out"_s)
                model()->setPreviewZoom(zoom - 0.2);
            else if (action.text == u"fit"_s)
                model()->setPreviewZoom(1.0);
            else
                return u"zoom takes in, out or fit"_s;
        } else {
            return this->playLoaderAction(action);
        }
        return {};
    }

    QStringList selectionDetails() const
    {
        // The loader's lines come first, then those of the selection, and the tools append their
        // own after these.
        QStringList lines = this->loaderDetails();
        lines.append(u"selected: "_s + model()->selection().selectionSummary());
        lines.append(u"preview page: "_s + QString::number(model()->previewPage() + 1));
        // One decimal hides the rounding error of repeated 0.2 steps, so two steps in from 1.0
        // print "1.4".
        lines.append(u"zoom: "_s + QString::number(model()->previewZoom(), 'f', 1));
        if (m_rangeInvalid)
            lines.append(u"range note: Enter valid page numbers within this document."_s);
        return lines;
    }

private:
    // The result of the last "range" action only; clicks and the other selection actions do not
    // change it.
    bool m_rangeInvalid = false;
};

// Extract has no actions of its own: everything goes to the selection level and on down the chain.
// Only its chip and hint lines are added to the details.
class ExtractSession : public SelectionSession<ExtractPagesSheetModel> {
public:
    using SelectionSession::SelectionSession;

    QString play(const PdfToolAction& action) override { return playSelectionAction(action); }

protected:
    QStringList details() const override
    {
        QStringList lines = selectionDetails();
        lines.append(u"chip: "_s + model()->chipText());
        lines.append((model()->hintIsWarning() ? u"hint (warning): "_s : u"hint: "_s) + model()->hintText());
        return lines;
    }
};

class RotateSession : public SelectionSession<RotatePagesSheetModel> {
public:
    using SelectionSession::SelectionSession;

    QString play(const PdfToolAction& action) override
    {
        // The turns are in degrees, with a left turn negative. The word is checked before the
        // state, so a misspelt turn gets the usage answer even when no page is selected.
        if (action.name == u"turn"_s) {
            static const QMap<QString, int> turns{{u"left"_s, -90}, {u"right"_s, 90}, {u"half"_s, 180}};
            if (!turns.contains(action.text))
                return u"turn takes left, right or half"_s;
            // Stands for the disabled buttons: without this answer the script would not learn that
            // the turn had no selection to work on.
            if (!model()->canRotate())
                return u"the rotation buttons are disabled (no page selected)"_s;
            model()->rotateSelection(turns.value(action.text));
            return {};
        }
        if (action.name == u"reset-rotations"_s) {
            model()->resetRotations();
            return {};
        }
        return playSelectionAction(action);
    }

protected:
    QStringList details() const override
    {
        QStringList lines = selectionDetails();
        // Runs of pages with the same turn, "1-3:90 5:180", so a long document prints one line.
        QStringList turns;
        const QMap<int, int>& rotations = model()->rotations();
        // The loop has no step of its own, because the inner while already leaves `it` on the
        // first page of the next run. With {0:90, 1:90, 2:90, 4:180} it passes keys 1 and 2, stops
        // at 4 since 3 was expected, and writes "1-3:90"; the next round writes "5:180".
        for (auto it = rotations.begin(); it != rotations.end();) {
            const int first = it.key();
            const int angle = it.value();
            int last = first;
            // Relies on QMap giving its keys in ascending order. The end test must come before
            // key() and value(), which may not be read at the end. A different angle ends a run
            // just as a gap in the pages does.
            while (++it != rotations.end() && it.key() == last + 1 && it.value() == angle)
                last = it.key();
            const QString pages = first == last ? QString::number(first + 1) : u"%1-%2"_s.arg(first + 1).arg(last + 1);
            turns.append(u"%1:%2"_s.arg(pages).arg(angle));
        }
        lines.append(u"rotations: "_s + (turns.isEmpty() ? u"none"_s : turns.join(u' ')));
        lines.append(u"chip: "_s + model()->chipText());
        lines.append((model()->hintIsError() ? u"hint (error): "_s : u"hint: "_s) + model()->hintText());
        return lines;
    }
};

// Works on marks instead of a selection state, so it sits directly on the loader level and has no
// range, arrow or zoom actions.
class RemoveSession : public LoaderSession<RemovePagesSheetModel> {
public:
    using LoaderSession::LoaderSession;

    QString play(const PdfToolAction& action) override
    {
        if (action.name == u"mark"_s || action.name == u"click"_s) {
            // "mark" and "click" are the same action. The whole list is parsed before the first
            // toggle, so "2,x" changes nothing.
            const auto pages = pageList(action.words.value(0));
            if (!pages)
                return u"mark takes page numbers, for example 2,5"_s;
            // The list is not stripped of duplicates, so a page named twice is toggled twice.
            for (int page : *pages)
                model()->toggle(page);
            return {};
        }
        return playLoaderAction(action);
    }

protected:
    void removeFile() override { model()->loader().reset(); }
    QStringList details() const override
    {
        QStringList lines = loaderDetails();
        // Kept in a local so that begin() and end() below belong to the same set, even if
        // selected() returns a fresh copy on each call. A QSet has no fixed order, so the list
        // handed to pageRangeSummary() is unsorted.
        const QSet<int> marked = model()->selected();
        lines.append(u"marked: "_s + pageRangeSummary(QList<int>(marked.begin(), marked.end())));
        if (model()->loader().hasDocument())
            lines.append(u"count: "_s + model()->countText());
        return lines;
    }
};

// Page numbers in these actions name the original pages, not their places: after "reverse", "click
// 1" still means the card of original page 1, wherever it now stands.
class ReorderSession : public LoaderSession<ReorderPagesSheetModel> {
public:
    using LoaderSession::LoaderSession;

    QString play(const PdfToolAction& action) override
    {
        ReorderPagesSheetModel& m = *model();
        if (action.name == u"click"_s) {
            const auto page = pageWord(action.words.value(0));
            if (!page)
                return u"click takes an original page number, then shift or ctrl"_s;
            m.pageOrder().click(*page, modifierWords(action.words.mid(1)));
        } else if (action.name == u"all"_s) {
            m.selectAll();
        } else if (action.name == u"clear"_s) {
            m.clearSelection();
        } else if (action.name == u"undo"_s) {
            // Undo, redo, reset and the moves below first ask what their button would ask. A
            // disabled one is reported as the answer, and the model is left alone.
            if (!m.pageOrder().canUndo())
                return u"Undo is disabled"_s;
            m.undo();
        } else if (action.name == u"redo"_s) {
            if (!m.pageOrder().canRedo())
                return u"Redo is disabled"_s;
            m.redo();
        } else if (action.name == u"reset"_s) {
            if (m.isOriginalOrder())
                return u"Reset Order is disabled"_s;
            m.resetOrder();
        } else if (action.name == u"earlier"_s || action.name == u"later"_s) {
            const bool earlier = action.name == u"earlier"_s;
            // Each direction has its own test, so a selection that cannot move one way may still
            // move the other.
            if (!(earlier ? m.canMoveSelectionEarlier() : m.canMoveSelectionLater()))
                return u"the move button is disabled"_s;
            m.moveSelection(earlier ? -1 : 1);
        } else if (action.name == u"arrow"_s) {
            static const QMap<QString, ReorderPagesSheetModel::Arrow> arrows{
                {u"up"_s, ReorderPagesSheetModel::Arrow::up},
                {u"down"_s, ReorderPagesSheetModel::Arrow::down},
                {u"left"_s, ReorderPagesSheetModel::Arrow::left},
                {u"right"_s, ReorderPagesSheetModel::Arrow::right}};
            // As with the selection's arrows, an unknown word must be caught here, because value()
            // would quietly return a default Arrow.
            if (!arrows.contains(action.text))
                return u"arrow takes up, down, left or right"_s;
            m.arrow(arrows.value(action.text));
        } else if (action.name == u"drag"_s) {
            // "drag P to Q", "drag P to end", "drag P nowhere" (the drag ends outside every target).
            const auto page = pageWord(action.words.value(0));
            // The page must be in the current order, so "drag 12 to 3" in a ten-page document is
            // refused before any drag begins.
            if (!page || !m.pageOrder().order().contains(*page))
                return u"drag takes an original page number, then \"to PAGE\", \"to end\" or \"nowhere\""_s;
            // The text that beginDrag() returns is kept for the details. The words after the page,
            // such as "to 3", are then played by finishDrop().
            m_payload = m.beginDrag(*page);
            return finishDrop(m, action.words.mid(1));
        } else if (action.name == u"reverse"_s) { // the whole order turned round, as one step
            // Reversed in a copy and handed over in one commit(), so {0, 1, 2} becomes {2, 1, 0}
            // without any order in between.
            QList<int> reversed = m.pageOrder().order();
            std::reverse(reversed.begin(), reversed.end());
            m.pageOrder().commit(reversed);
        } else if (action.name == u"lift"_s) {
            // A drag in progress (for shots): "lift PAGE", then "hover PAGE" or "hover end".
            const auto page = pageWord(action.words.value(0));
            if (!page || !m.pageOrder().order().contains(*page))
                return u"lift takes an original page number"_s;
            // No commitDrop() or endDrag() follows, so the drag stays open and a shot can show it.
            m_payload = m.beginDrag(*page);
        } else if (action.name == u"hover"_s) {
            // Moves only the place where the drop would land; the order itself changes on a
            // commit.
            if (action.text == u"end"_s) {
                m.enterEnd();
            } else {
                const auto page = pageWord(action.text);
                if (!page)
                    return u"hover takes an original page number or end"_s;
                m.enterCard(*page);
            }
        } else if (action.name == u"drop-text"_s) {
            // Text dragged in from another program: only `draggedPageIDs` moves pages.
            return finishDrop(m, action.words);
        } else {
            return playLoaderAction(action);
        }
        return {};
    }

protected:
    void removeFile() override { model()->clearFile(); }
    QStringList details() const override
    {
        const ReorderPagesSheetModel& m = *model();
        QStringList lines = loaderDetails();
        // Prints the original page numbers in their present order, so {2, 0, 1} reads "3 1 2".
        lines.append(u"order: "_s + pagesText(m.pageOrder().order()));
        lines.append(u"selection: "_s + m.selectionHint());
        lines.append(u"selected count: "_s + m.selectedCountText());
        lines.append(u"output pages: "_s + m.outputPagesText());
        lines.append(u"can undo: %1, can redo: %2, can reset: %3"_s.arg(
            yes(m.pageOrder().canUndo()), yes(m.pageOrder().canRedo()), yes(!m.isOriginalOrder())));
        lines.append(
            u"can move earlier: %1, later: %2"_s.arg(yes(m.canMoveSelectionEarlier()), yes(m.canMoveSelectionLater())));
        // Still shown after the drag has ended, because finishDrop() leaves m_payload as it is.
        if (!m_payload.isEmpty())
            lines.append(u"last drag text: "_s + m_payload);
        lines.append(u"dragged: "_s + (m.draggedPageIDs().isEmpty() ? u"none"_s : pagesText(m.draggedPageIDs())));
        // On screen: where the first cards and the end band are, for real input.
        auto* sheet = qobject_cast<FMWReorderPagesSheet*>(m_sheet.data());
        // The points are real only for a sheet on screen. For a session on the model alone m_sheet
        // is null, the cast gives null and these lines are left out.
        if (sheet && sheet->isVisible() && sheet->grid()->isVisible()) {
            FMWReorderVisualGrid* grid = sheet->grid();
            const QList<int> order = m.pageOrder().order();
            // The grid's rectangles are in content coordinates, so the scroll value is taken off
            // before mapping to the screen: a centre at y 500 with the bar at 300 lies at y 200 in
            // the viewport.
            const int offset = grid->verticalScrollBar()->value();
            // At most six cards, fewer in a short document. `index` is the place in the present
            // order, while the number printed is the original page that stands there.
            for (int index = 0; index < std::min<int>(6, int(order.size())); ++index) {
                const QPoint centre = grid->viewport()->mapToGlobal(grid->cardRect(index).center() - QPoint(0, offset));
                lines.append(u"card %1 at %2,%3"_s.arg(order[index] + 1).arg(centre.x()).arg(centre.y()));
            }
            const QRect band = grid->endBandRect().translated(0, -offset);
            // A band that starts below the viewport's lower edge cannot be reached without
            // scrolling, so it gets no line.
            if (band.top() < grid->viewport()->height()) {
                const QPoint centre = grid->viewport()->mapToGlobal(band.center());
                lines.append(u"end band at %1,%2"_s.arg(centre.x()).arg(centre.y()));
            }
        }
        return lines;
    }

private:
    static QString yes(bool value) { return value ? u"yes"_s : u"no"_s; }

    // The second half of a drag, shared by "drag" and "drop-text". It expects the words after the
    // source: "nowhere", "to end" or "to PAGE".
    QString finishDrop(ReorderPagesSheetModel& m, const QStringList& words)
    {
        if (words.value(0) == u"nowhere"_s) {
            // The drag ends with no commitDrop(), so the order stays as it was.
            m.endDrag();
            return {};
        }
        if (words.value(0) != u"to"_s)
            return u"a drop goes \"to PAGE\", \"to end\" or \"nowhere\""_s;
        if (words.value(1) == u"end"_s) {
            // The target is entered before the drop, as a pointer has to pass over it first. The
            // end has no page id, so nullopt stands for it.
            m.enterEnd();
            m.commitDrop(std::nullopt);
        } else {
            const auto target = pageWord(words.value(1));
            if (!target)
                return u"a drop goes before an original page number or to the end"_s;
            // The target is an original page number, and the drop goes before that page's card.
            m.enterCard(*target);
            m.commitDrop(*target);
        }
        // Comes after commitDrop(), so the drag's state is still there while the drop is carried
        // out.
        m.endDrag();
        return {};
    }

    QString m_payload;
};

// Has no loader: the password model takes the file itself, so this session stands directly on the
// shared base and plays its own file actions.
class PasswordSession : public PageToolSession {
public:
    PasswordSession(QObject* owner, PasswordSheetModel* model, const PdfToolContext& context)
        : PageToolSession(owner, model, context)
    {
        if (!context.input.isEmpty())
            this->model()->acceptFile(QUrl::fromLocalFile(context.input));
        // Only stored for now. Whether the input is locked may not be known until the model has
        // probed it, so pressMain() fills the password in later.
        m_current = context.password;
    }

    QString play(const PdfToolAction& action) override
    {
        PasswordSheetModel& m = *model();
        if (action.name == u"mode"_s) {
            if (action.text == u"add"_s)
                m.setMode(PasswordMode::add);
            else if (action.text == u"remove"_s)
                m.setMode(PasswordMode::remove);
            else
                return u"mode takes add or remove"_s;
        } else if (action.name == u"current"_s) {
            m.setCurrentPassword(action.text);
        } else if (action.name == u"new"_s) {
            m.setNewPassword(action.text);
        } else if (action.name == u"confirm"_s) {
            m.setConfirmPassword(action.text);
        } else if (action.name == u"passwords"_s) { // new and confirm at once
            // Sets both fields to the same text, which spares a script the mismatch that "new"
            // alone can leave behind.
            m.setNewPassword(action.text);
            m.setConfirmPassword(action.text);
        } else if (action.name == u"file"_s || action.name == u"drop"_s) {
            // "file" and "drop" take the same path. Each word is one file, relative ones are made
            // absolute, and all go to the model in a single drop, so a drop of several files can
            // be played too.
            QList<QUrl> urls;
            for (const QString& word : action.words)
                urls.append(QUrl::fromLocalFile(QFileInfo(word).absoluteFilePath()));
            m.dropFiles(urls);
        } else if (action.name == u"remove-file"_s) {
            m.clearFile();
        } else if (action.name == u"run-again"_s) {
            m.runAgain();
        } else {
            return playFrameAction(action);
        }
        return {};
    }
    // The stored password fills only an empty field, so one given by the "current" action wins.
    // This must happen before canRun() is asked below, as its answer may depend on the field.
    QString pressMain() override
    {
        // --password is the current password of a locked input, typed when the probe ran.
        if (!m_current.isEmpty() && model()->isLocked() && model()->currentPassword().isEmpty())
            model()->setCurrentPassword(m_current);
        return pressIf(model()->canRun(), [this] { model()->startRun(); });
    }
    void cancel() override {} // nothing cancels a password run

protected:
    PasswordSheetModel* model() const { return static_cast<PasswordSheetModel*>(m_model.data()); }
    // Probing the file counts as busy too, since the locked state is settled by it.
    bool modelBusy() const override { return model()->isProbing() || model()->isRunning(); }
    QStringList details() const override
    {
        const PasswordSheetModel& m = *model();
        QStringList lines;
        // fileURL() is optional, so it is tested before it is read.
        lines.append(u"file: "_s + (m.fileURL() ? m.fileURL()->toLocalFile() : u"none"_s));
        lines.append(u"locked: "_s + (m.isLocked() ? u"yes"_s : u"no"_s));
        lines.append(u"mode: "_s + m.runTitle());
        lines.append(u"subtitle: "_s + m.headerSubtitle());
        if (m.passwordsMismatch())
            lines.append(u"warning: Passwords do not match."_s);
        // Shown only for a chosen file in remove mode that is not locked, when there is no
        // password to remove.
        if (m.fileURL() && m.mode() == PasswordMode::remove && !m.isLocked())
            lines.append(u"warning: This PDF does not need a password."_s);
        lines.append(u"can run: "_s + (m.canRun() ? u"yes"_s : u"no"_s));
        return lines;
    }

private:
    QString m_current;
};

// A driver whose session plays the model alone for probes and the sheet `Sheet` (when there is one yet)
// for shots.
template <typename Session, typename Model, typename Sheet = void>
PdfToolDriver pageToolDriver(const QString& help, std::function<Model*(const PdfToolContext&)> makeModel,
                             std::function<Sheet*(const PdfToolContext&)> makeSheet = {})
{
    // The lambda copies both factories because it is kept in the driver and called long after this
    // function has returned.
    return PdfToolDriver{
        help, [makeModel, makeSheet](const PdfToolContext& context, QString&) -> std::unique_ptr<PdfToolSession> {
            // With the default `void` there is no sheet type to construct, so this branch must
            // vanish at compile time. With a real type it is still skipped for probes and when no
            // sheet factory was given.
            if constexpr (!std::is_void_v<Sheet>) {
                if (context.forShot && makeSheet) {
                    // The session owns the sheet, and the model is the one inside it, so both go
                    // together.
                    Sheet* sheet = makeSheet(context);
                    return std::make_unique<Session>(sheet, &sheet->model(), context);
                }
            }
            // The model is passed twice, as owner and as model. It comes from a plain `new`, and
            // the session's m_owner takes it over.
            Model* model = makeModel(context);
            return std::make_unique<Session>(model, model, context);
        }};
}

template <typename Model>
std::function<Model*(const PdfToolContext&)> visualModel()
{
    // The renderer is fetched inside the lambda, so it is first asked for when a session is made
    // and not when the drivers are set up. The history and the jobs are passed on by
    // dereferencing, so the context must hold both.
    return [](const PdfToolContext& context) { return new Model(*context.history, *context.jobs, driverRenderer()); };
}

template <typename Sheet>
std::function<Sheet*(const PdfToolContext&)> visualSheet()
{
    // The empty lambda is a callback that does nothing here: closing goes through the session's
    // close().
    return [](const PdfToolContext& context) {
        return new Sheet(*context.history, *context.jobs, driverRenderer(), [] {});
    };
}

const QString kLoaderHelp = u"load FILE; unlock PASSWORD; remove-file; try-again; run-again; copy-report; folder DIR"_s;
// The pieces are adjacent literals, which the compiler joins into one before `_s` applies, so the
// suffix belongs only on the last.
const QString kSelectionHelp =
    u"click PAGE [shift] [ctrl]; double PAGE; all; odd; even; clear; range TEXT; arrow left|right|up|down; "
    "zoom in|out|fit"_s;

} // namespace

// The three types must belong together: the session casts its model to the Model named here, and
// the sheet's model() must return that same type.
TOLVANE_PDF_TOOL_DRIVER("extractPages",
                        pageToolDriver<ExtractSession, ExtractPagesSheetModel, FMWExtractPagesSheet>(
                            kSelectionHelp + u"\n"_s + kLoaderHelp, visualModel<ExtractPagesSheetModel>(),
                            visualSheet<FMWExtractPagesSheet>()));
TOLVANE_PDF_TOOL_DRIVER("rotatePages",
                        pageToolDriver<RotateSession, RotatePagesSheetModel, FMWRotatePagesSheet>(
                            u"turn left|right|half; reset-rotations\n"_s + kSelectionHelp + u"\n"_s + kLoaderHelp,
                            visualModel<RotatePagesSheetModel>(), visualSheet<FMWRotatePagesSheet>()));
// Spelled out instead of using visualModel(), because this model takes no renderer, while its
// sheet does.
TOLVANE_PDF_TOOL_DRIVER("removePages",
                        pageToolDriver<RemoveSession, RemovePagesSheetModel, FMWRemovePagesSheet>(
                            u"mark PAGES (2,5: each toggled, as clicks do)\n"_s + kLoaderHelp,
                            [](const PdfToolContext& context) {
                                return new RemovePagesSheetModel(*context.history, *context.jobs);
                            },
                            [](const PdfToolContext& context) {
                                return new FMWRemovePagesSheet(*context.history, *context.jobs, driverRenderer(),
                                                               [] {});
                            }));
// The help must follow ReorderSession::play() by hand; nothing ties the two together, so a new
// action needs an entry here too.
TOLVANE_PDF_TOOL_DRIVER(
    "reorderPages",
    pageToolDriver<ReorderSession, ReorderPagesSheetModel, FMWReorderPagesSheet>(
        u"click PAGE [shift] [ctrl]; all; clear; undo; redo; reset; earlier; later; reverse; arrow left|right|up|down\n"
        "drag PAGE to PAGE|end; drag PAGE nowhere; drop-text to PAGE|end (text from another program); lift PAGE; "
        "hover PAGE|end (a drag in progress, for shots)\n"_s
            + kLoaderHelp,
        visualModel<ReorderPagesSheetModel>(), visualSheet<FMWReorderPagesSheet>()));
// Neither the model nor the sheet takes a renderer, so both factories are written out here.
// kLoaderHelp is not used either, as this tool has no "load" or "unlock" action.
TOLVANE_PDF_TOOL_DRIVER(
    "password",
    pageToolDriver<PasswordSession, PasswordSheetModel, FMWPasswordSheet>(
        u"mode add|remove; current TEXT; new TEXT; confirm TEXT; passwords TEXT (new and confirm); file FILE; "
        "drop FILE…; remove-file; try-again; run-again; copy-report; folder DIR\n"
        "--password P: the current password of a locked input"_s,
        [](const PdfToolContext& context) { return new PasswordSheetModel(*context.history, *context.jobs); },
        [](const PdfToolContext& context) { return new FMWPasswordSheet(*context.history, *context.jobs, [] {}); }));

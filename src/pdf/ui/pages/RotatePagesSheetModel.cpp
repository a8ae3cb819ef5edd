/*
 * Collects pending turns for pages, keyed by page index, and applies them to a new PDF.
 * rotateSelection changes the entries of the selected pages, and every change to the map goes
 * through setRotations, which announces it. startRun copies the map and the file details into a
 * cancellable job, so edits made during a run do not reach it.
 */
#include "pdf/ui/pages/RotatePagesSheetModel.h"

#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/core/VerifiedOutput.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace tolvane {

RotatePagesSheetModel::RotatePagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                             FMWThumbnailRenderer& renderer, QObject* parent)
    : SelectionPageToolModel(VaraVadidEdodTool::rotatePages, history, jobs, renderer, parent)
{}

void RotatePagesSheetModel::setRotations(const QMap<int, int>& rotations)
{
    if (rotations == m_rotations)
        return;
    m_rotations = rotations;
    emit rotationsChanged();
}

void RotatePagesSheetModel::rotateSelection(int turn)
{
    const QSet<int> selected = selection().selected();
    if (selected.isEmpty())
        return;
    // Works on a copy, so listeners get one signal for the whole selection, and none when the
    // turns leave the map as it was.
    QMap<int, int> rotations = m_rotations;
    for (int page : selected) {
        // C++ % keeps the sign of the left operand, so a negative remainder needs the extra 360:
        // no entry plus -90 gives -90, stored as 270, while 270 plus 180 gives 450, stored as 90.
        int r = (rotations.value(page, 0) + turn) % 360;
        if (r < 0)
            r += 360;
        // Zero turns are dropped so that the size of the map equals the number of changed pages,
        // which chipText shows and canRun tests.
        if (r == 0)
            rotations.remove(page);
        else
            rotations.insert(page, r);
    }
    setRotations(rotations);
}

void RotatePagesSheetModel::resetRotations() { setRotations({}); }

void RotatePagesSheetModel::resetToolState() { setRotations({}); }

bool RotatePagesSheetModel::canRotate() const { return !selection().selected().isEmpty(); }

QString RotatePagesSheetModel::chipText() const { return u"%1 pages changed"_s.arg(m_rotations.size()); }

bool RotatePagesSheetModel::hintIsError() const { return selection().selected().isEmpty(); }

QString RotatePagesSheetModel::hintText() const
{
    if (hintIsError())
        return u"Select at least one page before applying a rotation."_s;
    return u"Applies to pages %1. Use All, Odd, Even, or a custom range above."_s.arg(selection().selectionSummary());
}

// Depends on the pending turns and not on the selection, so pages turned earlier can still be
// exported after they are deselected.
bool RotatePagesSheetModel::canRun() const { return loader().hasDocument() && !m_rotations.isEmpty(); }

void RotatePagesSheetModel::startRun()
{
    if (!hasEditor() || m_rotations.isEmpty())
        return;
    const QString path = loader().filePath();
    const QString password = loader().documentPassword();
    const QMap<int, int> rotations = m_rotations;
    const int count = pageCount();
    const QString base = baseName();
    const QString folder = outputFolder();
    auto work = [path, password, rotations, count, base, folder](const CancelToken& cancel) {
        // Every page turned by its own amount in one pass, on the run's own model.
        PdfDocument document = rotatePages(openPDF(path, password, cancel), rotations, cancel);
        return writeNewPDF(std::move(document), folder, base, u"rotated"_s, count, u"Could not save the rotated PDF."_s,
                           cancel);
    };
    runCancellable(operation(), u"Rotating pages…"_s, std::move(work),
                   u"Rotated %1 pages to match the preview."_s.arg(rotations.size()), base);
}

} // namespace tolvane

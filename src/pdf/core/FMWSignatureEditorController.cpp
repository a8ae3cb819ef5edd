/*
 * Edits the signature stamps on a PDF's pages, with undo and redo, and gathers them for the save.
 * A user edit changes m_placements and then records a SignatureEditorAction; undo and redo carry
 * that action from one stack to the other while applyAction replays it. Rectangles stay in
 * unrotated page space with y up, and the page's rotation comes in only where a size, corner or
 * offset is chosen as the reader sees it. List order is drawing order, and stamps find their
 * images in m_assets by asset id.
 */
#include "pdf/core/FMWSignatureEditorController.h"

#include "pdf/core/PdfDocument.h"

#include <algorithm>

namespace tolvane {

// The rotations may be fewer than the boxes; pageRotation takes a missing one as 0.
FMWSignatureEditorController::FMWSignatureEditorController(const QString& path, const QString& password,
                                                           const QList<QRectF>& mediaBoxes, QObject* parent,
                                                           const QList<int>& rotations)
    : QObject(parent), m_path(path), m_password(password), m_mediaBoxes(mediaBoxes), m_rotations(rotations)
{}

FMWSignatureEditorController::FMWSignatureEditorController(const PdfDocument& document, QObject* parent)
    : QObject(parent), m_path(document.sourcePath()), m_password(document.password())
{
    // Both lists are filled together, so one index means the same page in each.
    for (const PdfPageGeometry& geometry : document.pageGeometries()) {
        m_mediaBoxes.append(geometry.mediaBox);
        m_rotations.append(geometry.rotation);
    }
}

int FMWSignatureEditorController::pageRotation(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_rotations.size())
        return 0;
    // The C++ remainder keeps the sign: −90 stays −90 and becomes 270 after adding 360, while 450
    // becomes 90.
    return ((m_rotations[pageIndex] % 360) + 360) % 360;
}

QSizeF FMWSignatureEditorController::shownDefaultSize(int pageIndex, const QImage& image) const
{
    const QSizeF size = defaultSize(m_mediaBoxes.value(pageIndex), image);
    const int rotation = pageRotation(pageIndex);
    // A quarter turn swaps the sides on screen, so a stamp to be seen as 180 × 90 is stored as 90
    // × 180.
    return rotation == 90 || rotation == 270 ? size.transposed() : size;
}

std::optional<QRectF> FMWSignatureEditorController::mediaBox(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_mediaBoxes.size())
        return std::nullopt;
    return m_mediaBoxes[pageIndex];
}

QSizeF FMWSignatureEditorController::defaultSize(const QRectF& mediaBox, const QImage& image)
{
    // A page 600 points wide and an image of 400 × 200 give 180 × 90.
    const double width = 0.3 * mediaBox.width();
    const double ratio = double(image.width()) / std::max(image.height(), 1);
    // The floor of 0.05 limits the height to 20 times the width and avoids dividing by zero for an
    // image without width.
    return QSizeF(width, width / std::max(ratio, 0.05));
}

// Replaces the list without recording an undo step or touching the selection.
void FMWSignatureEditorController::setPlacements(const QList<SignaturePlacement>& placements)
{
    if (placements == m_placements)
        return;
    m_placements = placements;
    emit placementsChanged();
}

void FMWSignatureEditorController::registerAsset(const SignatureAsset& asset)
{
    // An asset with the same id is replaced, and the signal is sent then too.
    m_assets.insert(asset.id, asset);
    emit assetsChanged();
}

void FMWSignatureEditorController::selectPlacement(const QUuid& id)
{
    if (id == m_selectedPlacementID)
        return;
    // The id is not checked against the list; a null id means no selection.
    m_selectedPlacementID = id;
    emit selectedPlacementIDChanged();
}

void FMWSignatureEditorController::setCurrentPageIndex(int index)
{
    if (index == m_currentPageIndex)
        return;
    m_currentPageIndex = index;
    emit currentPageIndexChanged();
}

void FMWSignatureEditorController::setFitMode(FMWFitMode mode)
{
    if (mode == m_fitMode)
        return;
    m_fitMode = mode;
    emit fitModeChanged();
}

qsizetype FMWSignatureEditorController::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_placements.size(); ++i)
        if (m_placements[i].id == id)
            return i;
    return -1;
}

std::optional<SignaturePlacement> FMWSignatureEditorController::placement(const QUuid& id) const
{
    const qsizetype index = indexOf(id);
    return index < 0 ? std::nullopt : std::optional(m_placements[index]);
}

std::optional<SignaturePlacement> FMWSignatureEditorController::selectedPlacement() const
{
    // Also nothing when the selected id is no longer in the list, for instance after
    // setPlacements.
    return m_selectedPlacementID.isNull() ? std::nullopt : placement(m_selectedPlacementID);
}

// Records no undo step itself, so both deletePlacement and applyAction can use it.
void FMWSignatureEditorController::removeAll(const QUuid& id)
{
    if (m_placements.removeIf([&](const SignaturePlacement& p) { return p.id == id; }) > 0)
        emit placementsChanged();
    if (m_selectedPlacementID == id)
        selectPlacement({});
}

void FMWSignatureEditorController::append(const SignaturePlacement& placement)
{
    m_placements.append(placement);
    emit placementsChanged();
}

void FMWSignatureEditorController::storeAt(qsizetype index, const SignaturePlacement& placement)
{
    // The index must be valid, as one just taken from indexOf is. The stamp keeps its place in the
    // drawing order.
    m_placements[index] = placement;
    emit placementsChanged();
}

// Takes the states read before the stacks changed and signals only a real flip: a second edit in a
// row leaves canUndo true and sends nothing.
void FMWSignatureEditorController::announceStacks(bool couldUndo, bool couldRedo)
{
    if (couldUndo != canUndo())
        emit canUndoChanged();
    if (couldRedo != canRedo())
        emit canRedoChanged();
}

void FMWSignatureEditorController::recordUndo(SignatureEditorAction action)
{
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    m_undoStack.append(std::move(action));
    // The undone steps belong to a list that this edit has just changed, so they can no longer be
    // redone.
    m_redoStack.clear();
    announceStacks(couldUndo, couldRedo);
}

std::optional<SignaturePlacement> FMWSignatureEditorController::addPlacement(const SignatureAsset& asset,
                                                                             std::optional<int> pageIndex)
{
    const int index = pageIndex.value_or(m_currentPageIndex);
    const std::optional<QRectF> box = mediaBox(index);
    // An unknown page ends the call before anything has changed.
    if (!box)
        return std::nullopt;
    const QSizeF size = shownDefaultSize(index, asset.image);
    SignaturePlacement placement;
    placement.id = QUuid::createUuid();
    placement.assetID = asset.id;
    placement.pageIndex = index;
    // Centred in the box: on a 600 × 800 page at the origin, 180 × 90 starts at (210, 355).
    placement.pdfRect = QRectF(box->center().x() - size.width() / 2, box->center().y() - size.height() / 2,
                               size.width(), size.height());
    placement.rotationDegrees = 0;
    // Appended before it is selected, so a listener to the selection change already finds the
    // stamp.
    append(placement);
    selectPlacement(placement.id);
    // The asset goes only into the action here; resolvedStamps finds the image once registerAsset
    // has been given it.
    recordUndo({SignatureEditorAction::Add{placement, asset}});
    return placement;
}

void FMWSignatureEditorController::deletePlacement(const QUuid& id)
{
    // A copy, so it is still there for the undo step after the removal.
    const std::optional<SignaturePlacement> found = placement(id);
    if (!found)
        return;
    removeAll(id);
    recordUndo({SignatureEditorAction::Delete{*found}});
}

// The caller supplies `before`, so undo returns to that state even if the stored stamp has changed
// since. A rectangle or rotation left out keeps its stored value.
void FMWSignatureEditorController::commitTransform(const QUuid& id, const SignaturePlacement& before,
                                                   std::optional<QRectF> rect, std::optional<double> rotationDegrees)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    SignaturePlacement after = m_placements[index];
    if (rect)
        after.pdfRect = *rect;
    if (rotationDegrees)
        after.rotationDegrees = *rotationDegrees;
    // A gesture that ends where it began leaves no undo step and keeps the redo stack.
    if (after == before)
        return;
    storeAt(index, after);
    recordUndo({SignatureEditorAction::Transform{id, before, after}});
}

void FMWSignatureEditorController::nudgeSelectedPlacement(double dx, double dy)
{
    const std::optional<SignaturePlacement> current = selectedPlacement();
    // The offsets are page-space points with y up, whatever the page's rotation.
    if (current)
        commitTransform(current->id, *current, current->pdfRect.translated(dx, dy), std::nullopt);
}

void FMWSignatureEditorController::centerSelectedPlacement()
{
    const std::optional<SignaturePlacement> current = selectedPlacement();
    // Empty without a selection too, so the one test below covers both cases.
    const std::optional<QRectF> box = current ? mediaBox(current->pageIndex) : std::nullopt;
    if (!box)
        return;
    QRectF rect = current->pdfRect;
    rect.moveTo(box->center().x() - rect.width() / 2, box->center().y() - rect.height() / 2);
    commitTransform(current->id, *current, rect, std::nullopt);
}

void FMWSignatureEditorController::moveSelectedPlacementToBottomRight()
{
    const std::optional<SignaturePlacement> current = selectedPlacement();
    const std::optional<QRectF> box = current ? mediaBox(current->pageIndex) : std::nullopt;
    if (!box)
        return;
    // The corner the reader sees at the bottom right, a margin of 4 % of the shown width from both edges. Page space
    // grows upwards (QRectF's top() is the lower edge, minY); a turned page shows another corner of its box there:
    // 90° the page's top right, 180° its top left, 270° its bottom left.
    const int rotation = pageRotation(current->pageIndex);
    // The shown width is the box's height on a quarter-turned page: 600 × 800 gives 32 at 90° and
    // 24 at 0°.
    const double margin = 0.04 * (rotation == 90 || rotation == 270 ? box->height() : box->width());
    QRectF rect = current->pdfRect;
    const double left = box->left() + margin;
    const double right = box->right() - rect.width() - margin;
    const double lower = box->top() + margin;
    const double upper = box->bottom() - rect.height() - margin;
    switch (rotation) {
    case 90:
        rect.moveTo(right, upper);
        break;
    case 180:
        rect.moveTo(left, upper);
        break;
    case 270:
        rect.moveTo(left, lower);
        break;
    default:
        // On an unturned 600 × 800 page at the origin, a 180 × 90 stamp goes to (396, 24).
        rect.moveTo(right, lower);
        break;
    }
    commitTransform(current->id, *current, rect, std::nullopt);
}

void FMWSignatureEditorController::resetSelectedPlacementSize()
{
    const std::optional<SignaturePlacement> current = selectedPlacement();
    const std::optional<QRectF> box = current ? mediaBox(current->pageIndex) : std::nullopt;
    // The default size needs the image's proportions, so an unregistered asset leaves the stamp as
    // it is.
    if (!box || !m_assets.contains(current->assetID))
        return;
    const QSizeF size = shownDefaultSize(current->pageIndex, m_assets.value(current->assetID).image);
    // The centre stays put while the size changes, and so does the stamp's own rotation.
    const QPointF centre = current->pdfRect.center();
    const QRectF rect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    commitTransform(current->id, *current, rect, std::nullopt);
}

void FMWSignatureEditorController::duplicateSelectedPlacement()
{
    const std::optional<SignaturePlacement> original = selectedPlacement();
    if (!original)
        return;
    SignaturePlacement copy = *original;
    // Needed because indexOf returns the first match, so a shared id would make edits to the copy
    // hit the original.
    copy.id = QUuid::createUuid();
    // 16 points right of and below the original as the page is shown (page space grows upwards).
    switch (pageRotation(original->pageIndex)) {
    case 90:
        // At 90° the page's up is shown as right and its right as down.
        copy.pdfRect.translate(16, 16);
        break;
    case 180:
        copy.pdfRect.translate(-16, 16);
        break;
    case 270:
        copy.pdfRect.translate(-16, -16);
        break;
    default:
        copy.pdfRect.translate(16, -16);
        break;
    }
    append(copy);
    selectPlacement(copy.id);
    recordUndo({SignatureEditorAction::Duplicate{*original, copy}});
}

void FMWSignatureEditorController::moveSelectedPlacement(int targetPageIndex)
{
    if (targetPageIndex < 0 || targetPageIndex >= pageCount())
        return;
    const std::optional<SignaturePlacement> current = selectedPlacement();
    const std::optional<QRectF> source = current ? mediaBox(current->pageIndex) : std::nullopt;
    const std::optional<QRectF> target = mediaBox(targetPageIndex);
    if (!source || !target)
        return;
    const QRectF r = current->pdfRect;
    // A source box without width or height has no fractions to carry over; the stamp then starts
    // at the target's lower left edge with 0.3 of its width or 0.15 of its height.
    const bool hasWidth = source->width() > 0;
    const bool hasHeight = source->height() > 0;
    const double fx = hasWidth ? (r.left() - source->left()) / source->width() : 0;
    const double fw = hasWidth ? r.width() / source->width() : 0.3;
    const double fy = hasHeight ? (r.top() - source->top()) / source->height() : 0;
    const double fh = hasHeight ? r.height() / source->height() : 0.15;
    SignaturePlacement moved = *current;
    moved.pageIndex = targetPageIndex;
    // Position and size keep their share of the page: (60, 80) with 180 × 90 on 600 × 800 becomes
    // (30, 40) with 90 × 45 on 300 × 400.
    moved.pdfRect = QRectF(target->left() + fx * target->width(), target->top() + fy * target->height(),
                           fw * target->width(), fh * target->height());
    const qsizetype index = indexOf(current->id);
    if (index < 0)
        return;
    storeAt(index, moved);
    // A Transform holds whole placements, so undo restores the page index along with the
    // rectangle.
    recordUndo({SignatureEditorAction::Transform{current->id, *current, moved}});
    if (m_pdfView)
        goToPage(targetPageIndex);
}

void FMWSignatureEditorController::goToPage(int index)
{
    // Without a view or on an unknown page, the current page index stays unchanged too.
    if (!m_pdfView || !mediaBox(index))
        return;
    m_pdfView->goToPage(index);
    setCurrentPageIndex(index);
}

// On the last page this asks for the same page again; with no pages the index is −1, which
// goToPage refuses.
void FMWSignatureEditorController::goToNextPage() { goToPage(std::min(m_currentPageIndex + 1, pageCount() - 1)); }

void FMWSignatureEditorController::goToPreviousPage() { goToPage(std::max(m_currentPageIndex - 1, 0)); }

// Uses only helpers that record nothing, so a replay never adds a step or clears the redo stack.
void FMWSignatureEditorController::applyAction(const SignatureEditorAction& action, bool redo)
{
    using Action = SignatureEditorAction;
    if (const auto* add = std::get_if<Action::Add>(&action.value)) {
        if (redo) {
            // Registered before the stamp is appended, so the image is there when listeners hear
            // of the stamp.
            registerAsset(add->asset);
            append(add->placement);
            selectPlacement(add->placement.id);
        } else {
            removeAll(add->placement.id);
        }
    } else if (const auto* removed = std::get_if<Action::Delete>(&action.value)) {
        if (redo) {
            removeAll(removed->placement.id);
        } else {
            // The stamp returns at the end of the list, and so last in the drawing order.
            append(removed->placement);
            selectPlacement(removed->placement.id);
        }
    } else if (const auto* transform = std::get_if<Action::Transform>(&action.value)) {
        // Looked up by id, because deletions and additions may have shifted the index.
        const qsizetype index = indexOf(transform->id);
        if (index < 0)
            return;
        storeAt(index, redo ? transform->after : transform->before);
        selectPlacement(transform->id);
    } else if (const auto* duplicate = std::get_if<Action::Duplicate>(&action.value)) {
        if (redo) {
            append(duplicate->copy);
            selectPlacement(duplicate->copy.id);
        } else {
            removeAll(duplicate->copy.id);
            // Comes after the removal, which clears the selection if the copy was selected.
            selectPlacement(duplicate->original.id);
        }
    }
}

// Moves the newest action across: from three undo steps and no redo steps to two and one, which
// signals only the redo change.
void FMWSignatureEditorController::step(QList<SignatureEditorAction>& from, QList<SignatureEditorAction>& to, bool redo)
{
    if (from.isEmpty())
        return;
    // Read before takeLast, or announceStacks would have nothing to compare with.
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    const SignatureEditorAction action = from.takeLast();
    applyAction(action, redo);
    to.append(action);
    announceStacks(couldUndo, couldRedo);
}

void FMWSignatureEditorController::undo() { step(m_undoStack, m_redoStack, false); }

void FMWSignatureEditorController::redo() { step(m_redoStack, m_undoStack, true); }

std::optional<SaveInputs> FMWSignatureEditorController::resolvedStamps() const
{
    SaveInputs inputs{m_path, m_password, {}};
    for (const SignaturePlacement& placement : m_placements) {
        const auto asset = m_assets.constFind(placement.assetID);
        // A stamp without a registered image is skipped; the others keep their drawing order.
        if (asset != m_assets.constEnd())
            inputs.placements.append({placement, asset->image});
    }
    // Nothing, rather than an empty list, tells the caller that there is no stamp to draw.
    if (inputs.placements.isEmpty())
        return std::nullopt;
    return inputs;
}

} // namespace tolvane

/*
 * Lays out the signature editor around one controller: toolbar on top, page view and inspector in
 * the middle, save bar below. Buttons, menus and keys call the controller, whose signals come back
 * to refresh the toolbar and save bar. An image from the create sheet is registered as an asset
 * and then placed; the id of the last one is kept so that it can be placed again. Saving picks a
 * destination, takes the controller's resolved stamps and runs a job, while m_savePhase decides
 * which face the save bar shows. The job's result arrives in a coroutine that can outlive this
 * widget, so it reaches back through a QPointer.
 */
#include "pdf/ui/annotate/FMWSignatureEditorWorkspace.h"

#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfSignatures.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/annotate/AnnotateRuns.h"
#include "pdf/ui/annotate/FMWPDFKitView.h"
#include "pdf/ui/annotate/FMWSignatureCreateSheet.h"
#include "pdf/ui/annotate/FMWSignatureInspector.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "platform/Choosers.h"
#include "platform/Fonts.h"
#include "platform/JobService.h"
#include "platform/Palette.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/SymbolCatalog.h"
#include "platform/Workspace.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <sys/stat.h>

namespace tolvane {

using namespace kit::colors;

namespace {

// InstantPopup opens the menu on a plain press, so the stylesheet drops the arrow indicator.
// QToolButton::setMenu doesn't take ownership: the menu needs an owner of its own, which for both
// callers is the workspace.
QToolButton* menuButton(const QString& title, const QString& symbol, QMenu* menu)
{
    auto* button = new QToolButton;
    button->setText(title);
    button->setIcon(QIcon(SymbolCatalog::pixmap(symbol, QSize(13, 13), ink(), 2.0)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    // A button with a menu: its press opens the menu.
    kit::accessibility::makeButton(
        button, {.press = [button] { button->showMenu(); }, .state = {}, .value = {}, .role = QAccessible::ButtonMenu});
    button->setFont(fonts::ui(12, QFont::Medium));
    button->setStyleSheet(
        palette::styleSheet(QStringLiteral("QToolButton { color: @navy; background: @toolSurface; border: 1px solid "
                                           "@border; border-radius: 10px; padding: 5px 12px; }"
                                           "QToolButton::menu-indicator { image: none; width: 0; }")));
    return button;
}

// The button shows a symbol without text, so the name is what a screen reader and the tooltip have
// to go by.
kit::IconButton* plainSymbol(const QString& symbol, int size, const QColor& tint, std::function<void()> action,
                             const QString& name)
{
    auto* button = new kit::IconButton(symbol, size, tint, std::move(action));
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

} // namespace

FMWSignatureEditorWorkspace::FMWSignatureEditorWorkspace(FMWSignatureEditorController& controller,
                                                         const QList<PdfPageGeometry>& pages,
                                                         FMWThumbnailRenderer& renderer,
                                                         const FMWThumbnailSource& source,
                                                         VaraVadidEdodHistoryStore& history, JobService& jobs,
                                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_history(history), m_jobs(jobs), m_onClose(std::move(onClose))
{
    // Made before the page view, which is handed a reference to it.
    m_thumbnails = new FMWThumbnailStore(renderer, this);
    m_confirmReplace = [](QWidget* parent, const QString&) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Replace your original PDF?"),
                        QStringLiteral("Replace your original PDF?"), QMessageBox::NoButton, parent);
        box.setInformativeText(QStringLiteral("This will overwrite the file you opened. This can't be undone."));
        box.setWindowModality(Qt::WindowModal);
        box.addButton(QMessageBox::Cancel);
        QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
        // Cancel is the default, so a hasty Enter doesn't overwrite the original.
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        // True just for a press on Replace; Escape or closing the box counts as Cancel.
        return box.clickedButton() == static_cast<QAbstractButton*>(replace);
    };
    // open() returns at once and the sheet deletes itself when closed, so the image comes back
    // through onCreate and not as a return value.
    m_presentCreateSheet = [this](SignatureCreateMode mode, std::function<void(const QImage&)> onCreate) {
        auto* sheet = new FMWSignatureCreateSheet(mode, m_jobs, std::move(onCreate), this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    };

    auto* column = kit::column(0, this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new FMWSheetHeader(VaraVadidEdodTool::signature, m_onClose,
                                      QFileInfo(controller.originalPath()).fileName());
    column->addWidget(header);
    column->addWidget(new DividerLine);
    column->addWidget(buildToolbar());
    column->addWidget(new DividerLine);
    auto* area = kit::row(0);
    // The page view takes the stretch and the inspector stays 268 wide: at a width of 980 the
    // pages get 712 less the separator.
    m_pageView = new FMWPDFKitView(controller, pages, *m_thumbnails, source);
    area->addWidget(m_pageView, 1);
    m_inspectorSeparator = new DividerLine(Qt::Vertical);
    area->addWidget(m_inspectorSeparator);
    m_inspector = new FMWSignatureInspector(controller);
    m_inspector->setFixedWidth(268);
    area->addWidget(m_inspector);
    column->addLayout(area, 1);
    column->addWidget(new DividerLine);
    column->addWidget(buildSaveBar());

    // These four signals cover the controller state refreshToolbar reads: selection, page and fit
    // mode, plus the placements. The save bar below depends on the placements alone.
    for (auto signal :
         {&FMWSignatureEditorController::placementsChanged, &FMWSignatureEditorController::selectedPlacementIDChanged,
          &FMWSignatureEditorController::currentPageIndexChanged, &FMWSignatureEditorController::fitModeChanged})
        connect(&controller, signal, this, &FMWSignatureEditorWorkspace::refreshToolbar);
    connect(&controller, &FMWSignatureEditorController::placementsChanged, this,
            &FMWSignatureEditorWorkspace::refreshSaveBar);
    // Installed on the application, the filter sees a key press before the focused widget does, so
    // the shortcuts work wherever the focus is in the window. The two refreshes after it need the
    // widgets made by buildToolbar and buildSaveBar.
    qApp->installEventFilter(this);
    refreshToolbar();
    refreshSaveBar();
}

// Takes the filter off first, so that no application event reaches eventFilter while the members
// are being destroyed.
FMWSignatureEditorWorkspace::~FMWSignatureEditorWorkspace() { qApp->removeEventFilter(this); }

QWidget* FMWSignatureEditorWorkspace::buildToolbar()
{
    auto* bar = new QWidget;
    auto* row = kit::row(10, bar);
    row->setContentsMargins(16, 10, 16, 10);
    // Buttons added here can be found again through button() by their title. refreshToolbar looks
    // up "Add Signature", "Duplicate" and "Delete" that way, so a title changed here must change
    // there too, or the button is no longer enabled and disabled.
    auto add = [&](FMWSecondaryButton* b) {
        m_buttons.append(b);
        row->addWidget(b);
    };
    add(new FMWSecondaryButton(QStringLiteral("Draw Signature"), QStringLiteral("pencil.tip"),
                               [this] { openCreateSheet(SignatureCreateMode::draw); }));
    add(new FMWSecondaryButton(QStringLiteral("Import Signature"), QStringLiteral("photo"),
                               [this] { openCreateSheet(SignatureCreateMode::imported); }));
    add(new FMWSecondaryButton(QStringLiteral("Add Signature"), QStringLiteral("plus.square.on.square"),
                               [this] { placeLastSignature(); }));
    add(new FMWSecondaryButton(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square.fill"),
                               [this] { m_controller.duplicateSelectedPlacement(); }));
    add(new FMWSecondaryButton(QStringLiteral("Delete"), QStringLiteral("trash"), [this] { deleteSelection(); }));

    m_placementMenu = new QMenu(this);
    m_placementMenuButton = menuButton(QStringLiteral("Placement"), QStringLiteral("ellipsis.circle"), m_placementMenu);
    // Filled anew at each opening, with clear() first so that the entries don't pile up.
    connect(m_placementMenu, &QMenu::aboutToShow, this, [this] {
        m_placementMenu->clear();
        m_placementMenu->addAction(QStringLiteral("Centre on Page"), this,
                                   [this] { m_controller.centerSelectedPlacement(); });
        m_placementMenu->addAction(QStringLiteral("Bottom Right"), this,
                                   [this] { m_controller.moveSelectedPlacementToBottomRight(); });
        m_placementMenu->addAction(QStringLiteral("Reset Size"), this,
                                   [this] { m_controller.resetSelectedPlacementSize(); });
        // With a single page there is nowhere to move to, so the submenu is left out.
        if (m_controller.pageCount() >= 2) {
            QMenu* move = m_placementMenu->addMenu(QStringLiteral("Move to Page"));
            // The label counts from 1 and the controller from 0: "Page 3" passes 2. i is captured
            // by value because the action fires long after the loop has ended.
            for (int i = 0; i < m_controller.pageCount(); ++i)
                move->addAction(QStringLiteral("Page %1").arg(i + 1), this,
                                [this, i] { m_controller.moveSelectedPlacement(i); });
        }
    });
    row->addWidget(m_placementMenuButton);

    auto* separator = new QWidget;
    separator->setFixedSize(1, 20);
    // The separator is an empty widget 1 wide and 20 high; its palette colour shows only because
    // the background is filled.
    separator->setAutoFillBackground(true);
    QPalette pal = separator->palette();
    pal.setColor(QPalette::Window, palette::border());
    separator->setPalette(pal);
    row->addWidget(separator);

    m_previous = plainSymbol(
        QStringLiteral("chevron.left"), 11, slate(), [this] { m_controller.goToPreviousPage(); },
        QStringLiteral("Previous Page"));
    m_pageLabel = kit::label(QString(), 12, QFont::Medium, ink(), kit::KitLabel::Lines::single);
    m_next = plainSymbol(
        QStringLiteral("chevron.right"), 11, slate(), [this] { m_controller.goToNextPage(); },
        QStringLiteral("Next Page"));
    row->addWidget(m_previous);
    row->addWidget(m_pageLabel);
    row->addWidget(m_next);
    row->addSpacing(6);
    row->addWidget(plainSymbol(
        QStringLiteral("minus.magnifyingglass"), 12, slate(), [this] { zoomOut(); }, QStringLiteral("Zoom Out")));
    // Kept in a member because refreshToolbar tints it to show whether Fit Page is the current
    // mode.
    m_fitButton = plainSymbol(
        QStringLiteral("arrow.up.left.and.down.right.magnifyingglass"), 12, ink(),
        [this] { applyFitMode(FMWFitMode::fitPage); }, QStringLiteral("Fit Page"));
    row->addWidget(m_fitButton);
    row->addWidget(plainSymbol(
        QStringLiteral("plus.magnifyingglass"), 12, slate(), [this] { zoomIn(); }, QStringLiteral("Zoom In")));

    m_moreMenu = new QMenu(this);
    m_moreMenu->addAction(QStringLiteral("Fit Width"), this, [this] { applyFitMode(FMWFitMode::fitWidth); });
    m_moreMenu->addAction(QStringLiteral("Reset View"), this, [this] { resetView(); });
    m_moreMenu->addSeparator();
    QMenu* rotate = m_moreMenu->addMenu(QStringLiteral("Rotate Selected To"));
    for (int degrees : {0, 90, 180, 270})
        rotate->addAction(QStringLiteral("%1°").arg(degrees), this, [this, degrees] { rotateSelection(degrees); });
    // Disabling the submenu's own action greys out the four angles together when nothing is
    // selected.
    m_rotateMenuAction = rotate->menuAction();
    m_moreMenu->addSeparator();
    m_inspectorToggle = m_moreMenu->addAction(QStringLiteral("Show Inspector"));
    m_inspectorToggle->setCheckable(true);
    // Checked before the toggled connection is made. The toolbar is built before the inspector, so
    // a toggled signal at this point would call setShowInspector with no inspector there yet.
    m_inspectorToggle->setChecked(true);
    connect(m_inspectorToggle, &QAction::toggled, this, [this](bool on) { setShowInspector(on); });
    row->addWidget(menuButton(QStringLiteral("More"), QStringLiteral("ellipsis.circle"), m_moreMenu));
    row->addStretch(1);
    return bar;
}

QWidget* FMWSignatureEditorWorkspace::buildSaveBar()
{
    m_saveBar = new QWidget;
    auto* outer = kit::row(0, m_saveBar);
    outer->setContentsMargins(16, 16, 16, 16);
    m_saveStack = new QStackedWidget;
    outer->addWidget(m_saveStack);

    auto* idle = new QWidget;
    auto* idleRow = kit::row(8, idle);
    idleRow->setContentsMargins(0, 0, 0, 0);
    idleRow->addStretch(1);
    auto* cancel = new FMWSecondaryButton(QStringLiteral("Cancel"), QStringLiteral("xmark"), [this] { m_onClose(); });
    kit::setSheetRole(cancel, kit::SheetRole::cancel);
    idleRow->addWidget(cancel);
    m_saveButton = new FMWPrimaryButton(QStringLiteral("Save Signed PDF"), QStringLiteral("checkmark.seal.fill"), true,
                                        [this] { chooseDestination(); });
    kit::setSheetRole(m_saveButton, kit::SheetRole::primary);
    idleRow->addWidget(m_saveButton);

    auto* saving = new QWidget;
    auto* savingRow = kit::row(8, saving);
    savingRow->setContentsMargins(0, 0, 0, 0);
    savingRow->addWidget(kit::label(QStringLiteral("Saving…"), 12, QFont::Medium, slate()));
    savingRow->addStretch(1);

    auto* success = new QWidget;
    auto* successRow = kit::row(8, success);
    successRow->setContentsMargins(0, 0, 0, 0);
    auto* check = new QLabel;
    check->setPixmap(SymbolCatalog::pixmap(QStringLiteral("checkmark.circle.fill"), QSize(16, 16), ink(), 2.0));
    successRow->addWidget(check);
    m_successName = kit::label(QString(), 12, QFont::Medium, ink(), kit::KitLabel::Lines::elide);
    // Eliding in the middle keeps both ends of a long name readable, the "-signed.pdf" ending
    // included.
    m_successName->setElideMode(Qt::ElideMiddle);
    successRow->addWidget(m_successName, 1);
    // The callbacks read m_savePhase when clicked, not when built, so a face made once serves
    // whichever file the save produced.
    successRow->addWidget(new FMWSecondaryButton(QStringLiteral("Show in Folder"), QStringLiteral("folder"),
                                                 [this] { workspace::revealFile(m_savePhase.url.toLocalFile()); }));
    successRow->addWidget(new FMWSecondaryButton(QStringLiteral("Open File"), QStringLiteral("arrow.up.forward.square"),
                                                 [this] { workspace::openUrl(m_savePhase.url); }));
    auto* done = new FMWPrimaryButton(QStringLiteral("Done"), QStringLiteral("checkmark"), false,
                                      [this] { m_onClose(); });
    // Save and Done both carry the primary role, but they sit on different faces of the stack,
    // which shows one at a time.
    kit::setSheetRole(done, kit::SheetRole::primary);
    successRow->addWidget(done);

    auto* failure = new QWidget;
    auto* failureRow = kit::row(8, failure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    auto* warning = new QLabel;
    warning->setPixmap(
        SymbolCatalog::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(16, 16), gold(), 2.0));
    failureRow->addWidget(warning);
    m_failureMessage = kit::label(QString(), 12, QFont::Medium, ink());
    failureRow->addWidget(m_failureMessage, 1);
    m_failureCopy = new FMWSecondaryButton(QStringLiteral("Copy Error Report"), QStringLiteral("doc.on.doc"),
                                           [this] { copySaveReport(); });
    failureRow->addWidget(m_failureCopy);
    // A default phase is the idle one the workspace starts in. Nothing is saved again by itself:
    // the user is back at the Save button and picks a destination afresh.
    failureRow->addWidget(new FMWSecondaryButton(QStringLiteral("Try Again"), QStringLiteral("arrow.counterclockwise"),
                                                 [this] { setSavePhase({}); }));
    // The order is a contract with refreshSaveBar, which picks faces by number: 0 idle, 1 saving,
    // 2 success, 3 failure.
    for (QWidget* face : {idle, saving, success, failure})
        m_saveStack->addWidget(face);
    return m_saveBar;
}

// Searches the buttons recorded in m_buttons, by visible text or accessible name, and gives null
// when nothing matches. The page and zoom symbols and the two menu buttons aren't recorded there,
// so they can't be found this way.
QAbstractButton* FMWSignatureEditorWorkspace::button(const QString& title) const
{
    for (QAbstractButton* b : m_buttons) {
        if (b->text() == title || b->accessibleName() == title)
            return b;
    }
    return nullptr;
}

void FMWSignatureEditorWorkspace::refreshToolbar()
{
    const bool selected = !m_controller.selectedPlacementID().isNull();
    // Having made a signature isn't enough: its id must still be among the controller's assets,
    // the same test placeLastSignature makes before placing it.
    const bool hasLast = m_lastAssetID && m_controller.assets().contains(*m_lastAssetID);
    auto dim = [](QAbstractButton* b, bool enabled) {
        if (!b)
            return;
        b->setEnabled(enabled);
    };
    dim(button(QStringLiteral("Add Signature")), hasLast);
    dim(button(QStringLiteral("Duplicate")), selected);
    dim(button(QStringLiteral("Delete")), selected);
    // Hidden, not just disabled, without a selection, since its actions work on the selected
    // placement.
    m_placementMenuButton->setVisible(selected);
    m_rotateMenuAction->setEnabled(selected);
    const int page = m_controller.currentPageIndex();
    const int count = m_controller.pageCount();
    m_pageLabel->setText(QStringLiteral("Page %1 of %2").arg(page + 1).arg(count));
    // The index counts from 0. On the last of 3 pages it is 2: the label reads "Page 3 of 3",
    // Previous is on since 2 > 0, and Next is off since 2 < 2 is false.
    m_previous->setEnabled(page > 0);
    m_next->setEnabled(page < count - 1);
    m_fitButton->setTint(m_controller.fitMode() == FMWFitMode::fitPage ? ink() : slate());
}

void FMWSignatureEditorWorkspace::refreshSaveBar()
{
    // The numbers are positions in m_saveStack, in the order buildSaveBar adds the faces; a new
    // face has to be entered in both places.
    m_saveStack->setCurrentIndex([this] {
        switch (m_savePhase.kind) {
        case SignatureSavePhase::Kind::success:
            return 2;
        case SignatureSavePhase::Kind::failure:
            return 3;
        case SignatureSavePhase::Kind::saving:
            return 1;
        case SignatureSavePhase::Kind::idle:
            break;
        }
        return 0;
    }());
    // Without placements there is nothing to stamp. chooseDestination makes the same check, for
    // calls that don't come from the button.
    m_saveButton->setEnabled(!m_controller.placements().isEmpty());
    // Outside success the phase has no URL, so the name comes out empty on a face that isn't
    // showing.
    m_successName->setText(QFileInfo(m_savePhase.url.toLocalFile()).fileName());
    m_failureMessage->setText(m_savePhase.error ? m_savePhase.error->message() : QString());
    kit::accessibility::announceFailure(m_failureMessage, m_failureMessage->text(), m_failureCopy);
}

// ---- Actions ----------------------------------------------------------------------------------------

void FMWSignatureEditorWorkspace::openCreateSheet(SignatureCreateMode mode)
{
    // The sheet calls back at a time of its own, when the workspace may be gone. The QPointer is
    // null by then and the image is dropped.
    QPointer<FMWSignatureEditorWorkspace> self(this);
    m_presentCreateSheet(mode, [self](const QImage& image) {
        if (self)
            self->placeCreatedSignature(image);
    });
}

// Turns an image into an asset and puts it on the page. The asset's id isn't set here; it comes
// with the new SignatureAsset and is remembered so that Add Signature can place the same image
// again.
void FMWSignatureEditorWorkspace::placeCreatedSignature(const QImage& image)
{
    SignatureAsset asset;
    asset.image = trimTransparentEdges(image);
    m_controller.registerAsset(asset);
    m_lastAssetID = asset.id;
    m_controller.addPlacement(asset);
    // m_lastAssetID has no signal of its own, so Add Signature is switched on by this explicit
    // refresh.
    refreshToolbar();
}

void FMWSignatureEditorWorkspace::placeLastSignature()
{
    if (!m_lastAssetID)
        return;
    // A local copy keeps the iterator valid while addPlacement runs, whatever the controller does
    // to its own assets meanwhile.
    const SignatureAssets assets = m_controller.assets();
    const auto it = assets.constFind(*m_lastAssetID);
    if (it != assets.constEnd())
        m_controller.addPlacement(*it);
}

void FMWSignatureEditorWorkspace::deleteSelection()
{
    // The Delete key comes here without checking the selection, so the check for a null id belongs
    // here.
    if (!m_controller.selectedPlacementID().isNull())
        m_controller.deletePlacement(m_controller.selectedPlacementID());
}

void FMWSignatureEditorWorkspace::rotateSelection(double degrees)
{
    // An empty optional means there is no such placement, and the rotation is skipped.
    const std::optional<SignaturePlacement> p = m_controller.placement(m_controller.selectedPlacementID());
    if (p)
        m_controller.commitTransform(p->id, *p, std::nullopt, degrees);
}

void FMWSignatureEditorWorkspace::applyFitMode(FMWFitMode mode)
{
    // The mode is set first because applyFitIfNeeded is told no mode; its argument just forces the
    // fit.
    m_controller.setFitMode(mode);
    m_pageView->applyFitIfNeeded(true); // at once, also at an unchanged size
}

void FMWSignatureEditorWorkspace::zoomIn() { m_pageView->zoomIn(); }
void FMWSignatureEditorWorkspace::zoomOut() { m_pageView->zoomOut(); }

void FMWSignatureEditorWorkspace::resetView()
{
    m_pageView->goToPage(0);
    m_controller.setCurrentPageIndex(0);
    applyFitMode(FMWFitMode::fitPage);
    // Goes to the first page a second time because fitting changes the scale, which can shift what
    // is in view after the first jump.
    m_pageView->goToPage(0);
}

void FMWSignatureEditorWorkspace::setShowInspector(bool show)
{
    m_inspector->setVisible(show);
    m_inspectorSeparator->setVisible(show);
    // Keeps the menu tick in step when the call doesn't come from the menu. setChecked emits
    // toggled, which calls this method once more; by then the tick matches and it ends there.
    if (m_inspectorToggle->isChecked() != show)
        m_inspectorToggle->setChecked(show);
}

// Asks isHidden and not isVisible: the latter is also false while the workspace itself isn't on
// screen, though the inspector is switched on.
bool FMWSignatureEditorWorkspace::showsInspector() const { return !m_inspector->isHidden(); }

// ---- Keys -------------------------------------------------------------------------------------------

bool FMWSignatureEditorWorkspace::isTyping() const
{
    // Tells whether the focus is in an editable field, where keys belong to the text. Read-only
    // fields don't count, so the shortcuts go on working there. With no focus widget the casts
    // give null and the answer is false.
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return !line->isReadOnly();
    // A spin box needs its own test, as it holds the focus itself on behalf of the line edit
    // inside it.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
        return !spin->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    return false;
}

bool FMWSignatureEditorWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    // Sees the events of the whole application, so all but key presses are let through first, and
    // key presses too while the workspace is out of sight.
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QWidget::eventFilter(watched, event);
    // Only while the workspace's own window is the active one and no dialog of its own is up (the create
    // sheet, the replace question): keys never edit placements hidden behind them.
    QWidget* modal = QApplication::activeModalWidget();
    if (!window()->isActiveWindow() || (modal && modal != window()))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Qt also delivers a key press to objects that aren't widgets, such as the native window,
    // before the widget gets it. Those deliveries pass, or one press would act twice.
    if (watched != QApplication::focusWidget() && watched != window() && !qobject_cast<QWidget*>(watched))
        return QWidget::eventFilter(watched, event);
    // Each key press reaches the filter once per receiver on its way up: act on the first one only.
    if (qobject_cast<QWidget*>(watched) && watched != QApplication::focusWidget() && QApplication::focusWidget())
        return QWidget::eventFilter(watched, event);
    // True stops the event here, so the focused widget doesn't get a key the workspace has used.
    return handleKeyPress(key) || QWidget::eventFilter(watched, event);
}

// Returns true when the key was used up and false to let it travel on, which is how text fields
// keep their keys.
bool FMWSignatureEditorWorkspace::handleKeyPress(QKeyEvent* event)
{
    const bool typing = isTyping();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->key() == Qt::Key_Escape) {
        // The first Escape lets go of the selected signature; with none selected it passes on (the sheet
        // closes).
        if (typing || m_controller.selectedPlacementID().isNull())
            return false;
        // A null id stands for no selection.
        m_controller.selectPlacement(QUuid());
        return true;
    }
    if ((mods & Qt::ControlModifier) && event->key() == Qt::Key_Z) {
        // An editable field keeps its own undo, so Ctrl+Z there changes the text and not the
        // placements.
        if (typing)
            return false;
        if (mods & Qt::ShiftModifier)
            m_controller.redo();
        else
            m_controller.undo();
        return true;
    }
    // The keys below are ones a text field needs for itself: Backspace, Delete and the arrows.
    if (typing)
        return false;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        deleteSelection();
        // Used up even with nothing selected, so the key does nothing further in the focused
        // widget.
        return true;
    }
    // One unit a press, or ten with Shift. Up is positive, as in PDF page space: Shift+Up gives
    // (0, 10) and a plain Down (0, -1).
    const double d = (mods & Qt::ShiftModifier) ? 10 : 1;
    QPointF shown;
    switch (event->key()) {
    case Qt::Key_Left:
        shown = {-d, 0};
        break;
    case Qt::Key_Right:
        shown = {d, 0};
        break;
    case Qt::Key_Down:
        shown = {0, -d};
        break;
    case Qt::Key_Up:
        shown = {0, d};
        break;
    default:
        return false;
    }
    // The arrows move along the page as shown: turned into page space for a turned page.
    const std::optional<SignaturePlacement> p = m_controller.placement(m_controller.selectedPlacementID());
    // Guards the lookup in pages() below against a placement whose page index lies past the end of
    // the list.
    if (p && p->pageIndex < m_pageView->pages().size()) {
        const QPointF v = signatureOverlayMapping::displayedVectorToPage(m_pageView->pages()[p->pageIndex], shown);
        m_controller.nudgeSelectedPlacement(v.x(), v.y());
    }
    return true;
}

// ---- Save -------------------------------------------------------------------------------------------

bool FMWSignatureEditorWorkspace::sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath is empty for a file that doesn't exist. Without the isEmpty test, two
    // missing files would count as the same one.
    if (!ca.isEmpty() && ca == cb)
        return true;
    // Two hard links to one file have different canonical paths, but they share device and inode
    // numbers. stat also follows symbolic links to their target.
    struct stat sa {};
    struct stat sb {};
    // If either path can't be read, the two count as different. That is the usual case for a
    // destination that doesn't exist yet.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void FMWSignatureEditorWorkspace::chooseDestination()
{
    // A save can start from idle alone, so a second one can't begin while the first is running or
    // its result is still showing.
    if (m_savePhase.kind != SignatureSavePhase::Kind::idle || m_controller.placements().isEmpty())
        return;
    ChooserRequest request;
    request.title = QStringLiteral("Save");
    request.nameFilters = {QStringLiteral("PDF files (*.pdf)")};
    request.startFolder = pdfChoosers::outputFolderPath();
    // completeBaseName cuts off just the last suffix: "report.v2.pdf" goes on as "report.v2".
    request.suggestedName = pdfOutput::outputBaseName(QFileInfo(m_controller.originalPath()).completeBaseName())
        + QStringLiteral("-signed.pdf");
    request.parent = this;
    const std::optional<QString> chosen = FileChooser::shared().saveFile(request);
    if (!chosen || chosen->isEmpty())
        return;
    QString destination = *chosen;
    // "contract" becomes "contract.pdf" and "contract.txt" becomes "contract.txt.pdf", while
    // "contract.PDF" stays as it is. This is settled before sameFile, so the comparison is made on
    // the path that will be written.
    if (QFileInfo(destination).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        destination += QStringLiteral(".pdf");
    if (sameFile(destination, m_controller.originalPath())) {
        // Declining leaves the phase idle, so the user can press Save again and choose another
        // name.
        if (!m_confirmReplace(this, destination))
            return;
        // The file the user opened is replaced, also when it was reached through a link.
        const QString canonical = QFileInfo(m_controller.originalPath()).canonicalFilePath();
        saveSignedPDF(canonical.isEmpty() ? destination : canonical);
        return;
    }
    saveSignedPDF(destination);
}

void FMWSignatureEditorWorkspace::saveSignedPDF(const QString& destination)
{
    // The stamps are resolved here, before the job starts, so edits made during the save don't
    // reach the file being written. Without stamps no job starts and the bar goes straight to
    // failure.
    const std::optional<SaveInputs> inputs = m_controller.resolvedStamps();
    if (!inputs) {
        setSavePhase({SignatureSavePhase::Kind::failure,
                      {},
                      VaraVadidEdodError::unknown(QStringLiteral("Add at least one signature before saving."))});
        return;
    }
    setSavePhase({SignatureSavePhase::Kind::saving, {}, std::nullopt});
    const QString inputName = QFileInfo(m_controller.originalPath()).fileName();
    const SaveInputs in = *inputs;
    // The save opens its own model of the file: the editor's stays on this thread. Quitting before it writes
    // cancels it.
    auto work = [in, destination](const CancelToken& cancel) {
        // The Outcome holds either the destination or the error, so a failure inside the job comes
        // back as a value that awaitSave can show.
        return annotateRuns::capture([&] {
            throwIfCancelled(cancel);
            const PdfDocument document = openPDF(in.path, in.password, cancel);
            // The last look at the cancel token before writing: opening can take a while, and a
            // save cancelled in that time should leave the destination untouched.
            throwIfCancelled(cancel);
            writeSignedPDF(document, in.placements, destination);
            return destination;
        });
    };
    awaitSave(m_jobs, QPointer(this), &m_history, std::move(work), inputName);
}

// Takes what it needs as parameters instead of using this, because the workspace can be closed
// during co_await. Values and QPointers live on in the coroutine's own frame; the jobs reference
// is used just once, before the wait.
QCoro::Task<> FMWSignatureEditorWorkspace::awaitSave(JobService& jobs, QPointer<FMWSignatureEditorWorkspace> self,
                                                     QPointer<VaraVadidEdodHistoryStore> history,
                                                     std::function<annotateRuns::Outcome(const CancelToken&)> work,
                                                     QString inputName)
{
    QCoro::Task<std::optional<annotateRuns::Outcome>> run = jobs.run(history.data(), std::move(work));
    const std::optional<annotateRuns::Outcome> outcome = co_await annotateRuns::recorded(
        std::move(run), history, VaraVadidEdodTool::signature, QStringList(inputName));
    if (!outcome)
        co_return;
    // Done before the check on self: the file has been written, so its folder is remembered even
    // if the editor was closed meanwhile. *outcome tests for success, **outcome is the path.
    if (*outcome)
        Preferences::shared().setString(prefkeys::pdfOutputFolderPath, QFileInfo(**outcome).absolutePath());
    // The workspace may have been deleted during the wait; with it gone there is no save bar left
    // to update.
    if (!self)
        co_return;
    if (*outcome)
        self->setSavePhase({SignatureSavePhase::Kind::success, QUrl::fromLocalFile(**outcome), std::nullopt});
    else
        self->setSavePhase({SignatureSavePhase::Kind::failure, {}, outcome->error()});
}

void FMWSignatureEditorWorkspace::copySaveReport() const
{
    // Does nothing outside a failure. The report is given the bare file name, not the folder it
    // lies in.
    if (m_savePhase.kind == SignatureSavePhase::Kind::failure && m_savePhase.error)
        copyErrorReport(VaraVadidEdodTool::signature, *m_savePhase.error,
                        {QFileInfo(m_controller.originalPath()).fileName()});
}

void FMWSignatureEditorWorkspace::setSavePhase(const SignatureSavePhase& phase)
{
    // Setting the phase it already has neither redraws the bar nor emits the signal.
    if (phase == m_savePhase)
        return;
    m_savePhase = phase;
    // The bar is refreshed before the signal goes out, so listeners find it already showing the
    // new phase.
    refreshSaveBar();
    emit savePhaseChanged();
}

} // namespace tolvane

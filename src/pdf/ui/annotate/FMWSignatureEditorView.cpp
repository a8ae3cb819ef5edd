/*
 * Stacks two faces in one widget, an intake that takes in a single PDF and the workspace that
 * edits it. Both loader signals lead to openLoadedDocument, which builds the controller and then
 * the workspace on top of it, and turns the stack to the new face. The workspace holds the
 * controller by reference, so the controller has to be made first and destroyed last.
 */
#include "pdf/ui/annotate/FMWSignatureEditorView.h"

#include "kit/Cards.h"
#include "kit/KitAccessible.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/ui/annotate/FMWSignatureEditorWorkspace.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QStackedWidget>

namespace tolvane {

FMWSignatureEditorView::FMWSignatureEditorView(std::function<void()> dismiss, VaraVadidEdodHistoryStore& history,
                                               JobService& jobs, FMWThumbnailRenderer& renderer, QWidget* parent)
    : PreferredExtentWidget(minimumExtent, idealExtent, parent), m_dismiss(std::move(dismiss)), m_history(history),
      m_jobs(jobs), m_renderer(renderer), m_loader(jobs)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The Window colour set on the palette below is painted only with autofill on.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, palette::appBackground());
    setPalette(pal);
    auto* layout = kit::column(0, this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_faces = new QStackedWidget;
    layout->addWidget(m_faces);

    auto* intake = new QWidget;
    auto* column = kit::column(0, intake);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new FMWSheetHeader(
        VaraVadidEdodTool::signature, [this] { m_dismiss(); },
        QStringLiteral("Open a PDF to draw or place a signature anywhere on it.")));
    column->addWidget(new DividerLine);
    column->addStretch(1);
    column->addSpacing(24);
    auto* centre = kit::row(0);
    auto* body = new QWidget;
    body->setMaximumWidth(480);
    body->setMinimumWidth(480);
    auto* bodyColumn = kit::column(14, body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_picker = new FMWSinglePDFPickerSection(m_loader, QStringLiteral("Add a PDF"),
                                             QStringLiteral("Drop a PDF file here, or browse."),
                                             QStringLiteral("signature"));
    bodyColumn->addWidget(m_picker);
    m_errorLabel = kit::label(QString(), 12, QFont::Medium, palette::warning());
    m_errorLabel->hide();
    bodyColumn->addWidget(m_errorLabel);
    centre->addStretch(1);
    centre->addWidget(body);
    centre->addStretch(1);
    column->addLayout(centre);
    column->addSpacing(24);
    column->addStretch(1);
    m_faces->addWidget(intake);

    // A new file also wipes the message about the one before it, so a stale error doesn't stay
    // under the picker.
    connect(&m_loader, &VaraVadidEdodLoadedPDF::fileURLChanged, this, [this] {
        m_loadError.clear();
        m_errorLabel->hide();
        openLoadedDocument();
    });
    // An unlocked PDF gets its document without a new file: it opens then too.
    connect(&m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, &FMWSignatureEditorView::openLoadedDocument);
}

FMWSignatureEditorView::~FMWSignatureEditorView()
{
    // Left to QWidget, this child would be deleted by the base destructor, which runs after
    // m_controller and the other members are already gone.
    delete m_workspace; // before the controller it edits
    m_workspace = nullptr;
}

void FMWSignatureEditorView::openLoadedDocument()
{
    // Both signals can arrive for one file, in either order, so this waits until document and URL
    // are both there. Once m_controller exists, later signals change nothing and the open edits
    // stay.
    if (m_controller || !m_loader.hasDocument() || m_loader.fileURL().isEmpty())
        return;
    const PdfDocument& document = *m_loader.document();
    if (document.pageCount() < 1) {
        m_loadError = QStringLiteral("This PDF appears to be damaged.");
        m_loader.reset();
        m_errorLabel->setText(m_loadError);
        kit::accessibility::announce(m_errorLabel, m_loadError);
        m_errorLabel->show();
        return;
    }
    m_controller = std::make_unique<FMWSignatureEditorController>(document);
    const FMWThumbnailSource source{m_loader.fileURL(), m_loader.documentPassword()};
    m_workspace = new FMWSignatureEditorWorkspace(*m_controller, document.pageGeometries(), m_renderer, source,
                                                  m_history, m_jobs, [this] { m_dismiss(); });
    m_faces->addWidget(m_workspace);
    // A QStackedWidget keeps its first page current when more are added, so without this the
    // intake would go on showing.
    m_faces->setCurrentWidget(m_workspace);
}

} // namespace tolvane

/*
 * Builds the sheet that turns one file into a PDF, with a drop zone before a file is accepted and
 * a source view after it. User actions go to the model, and each stateChanged runs refresh, which
 * picks the view from whether the model has an input and fills in its texts. A file that cannot be
 * converted still opens the source view, with the reason shown and the convert button off. Closing
 * cancels the work first, and so does destroying the sheet.
 */
#include "pdf/ui/layout/FMWConvertToPDFSheet.h"

#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWOrderedFileDropZone.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/layout/FMWLayoutFields.h"
#include "platform/Fonts.h"
#include "platform/SymbolCatalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvane {

FMWDetectedTypeCard::FMWDetectedTypeCard(QWidget* parent) : QWidget(parent) { setMinimumHeight(58); }

// Sets what the card displays and leaves its visibility alone. It shares its name with
// QWidget::show() but not its effect: it stores the values paintEvent draws from and asks for a
// repaint.
void FMWDetectedTypeCard::show(const PDFConversionInput& input)
{
    m_kind = input.kindName();
    m_icon = input.type == PDFConversionType::image ? QStringLiteral("photo.fill") : QStringLiteral("doc.text.fill");
    m_supported = !input.unavailableReason;
    // The card's texts are painted, not held in labels, so assistive technology gets them from
    // this name. It also puts the check mark into words.
    setAccessibleName(tr("Detected file type: %1").arg(m_kind) + (m_supported ? tr(", Supported") : QString()));
    update();
}

void FMWDetectedTypeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half pixel inset puts the 1 wide outline on whole pixels inside the widget: at width 100
    // the path runs from 0.5 to 99.5, and the line covers 0 to 1 and 99 to 100.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, kit::colors::idle());
    painter.setPen(QPen(kit::colors::line(), 1));
    painter.drawPath(card);
    const qreal dpr = devicePixelRatioF();
    painter.drawPixmap(QPointF(14, height() / 2.0 - 11),
                       SymbolCatalog::pixmap(m_icon, {22, 22}, kit::colors::ink(), dpr));
    painter.setPen(kit::colors::muted());
    painter.setFont(fonts::ui(10, QFont::DemiBold));
    // The text starts 12 to the right of the symbol, which spans 14 to 36, and ends 42 before the
    // right edge. The check mark starts 34 before that edge, so the two stay 8 apart.
    painter.drawText(QRectF(48, 10, width() - 90, 16), Qt::AlignLeft | Qt::AlignVCenter, tr("DETECTED FILE TYPE"));
    painter.setPen(kit::colors::ink());
    painter.setFont(fonts::ui(13, QFont::DemiBold));
    painter.drawText(QRectF(48, 27, width() - 90, 20), Qt::AlignLeft | Qt::AlignVCenter, m_kind);
    if (m_supported)
        painter.drawPixmap(
            QPointF(width() - 34, height() / 2.0 - 10),
            SymbolCatalog::pixmap(QStringLiteral("checkmark.circle.fill"), {20, 20}, kit::colors::ink(), dpr));
}

namespace {

// A rounded row of a symbol and a small text.
class FMWPrivacyNote : public QWidget {
public:
    FMWPrivacyNote()
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        auto* icon = new QLabel;
        // Rendered once at a fixed scale of 2, unlike the card, which reads its device's ratio at
        // each paint. The fixed size and scaled contents below bring the pixmap to 16 × 16.
        icon->setPixmap(SymbolCatalog::pixmap(QStringLiteral("lock.shield.fill"), {16, 16}, kit::colors::slate(), 2));
        icon->setFixedSize(16, 16);
        icon->setScaledContents(true);
        row->addWidget(icon);
        row->addWidget(
            new kit::KitLabel(QObject::tr("Conversion happens locally on this computer. Your file is never uploaded."),
                              fonts::ui(11), kit::colors::slate()),
            1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(path, kit::colors::idle());
        painter.setPen(QPen(kit::colors::line(), 1));
        painter.drawPath(path);
    }
};

} // namespace

FMWConvertToPDFSheet::FMWConvertToPDFSheet(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                           std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_model(history, jobs)
{
    // The order of insertion matters: the setup view must be page 0 and the source view page 1,
    // because refresh() and showsSource() use these numbers.
    m_pages = new QStackedWidget;

    auto* setup = new QWidget;
    auto* setupColumn = new QVBoxLayout(setup);
    setupColumn->setContentsMargins(0, 0, 0, 0);
    setupColumn->setSpacing(12);
    // The format names are display text only. Chosen and dropped files both go to the model, which
    // does the checking.
    m_dropZone = new FMWOrderedFileDropZone(
        tr("Add a file"), tr("Choose one supported file. Conversion stays on this computer."),
        QStringLiteral("doc.badge.plus"), tr("Choose File…"),
        {{tr("Word"), tr("DOCX, DOC")},
         {tr("PowerPoint"), tr("PPTX")},
         {tr("Rich text"), tr("ODT, RTF, RTFD")},
         {tr("Text & web"), tr("TXT, Markdown, HTML, SVG")},
         {tr("Images"), tr("JPG, PNG, HEIC, WebP, TIFF")}},
        [this] { m_model.chooseFile(); }, [this](const QList<QUrl>& urls) { m_model.dropFiles(urls); });
    setupColumn->addWidget(m_dropZone, 1);
    m_setupMessage = new FMWValidationMessage(QString(), true);
    setupColumn->addWidget(m_setupMessage);
    m_pages->addWidget(new FMWEditorSetupSurface(setup));

    auto* source = new QWidget;
    auto* sourceColumn = new QVBoxLayout(source);
    sourceColumn->setContentsMargins(28, 28, 28, 28);
    sourceColumn->setSpacing(16);
    auto* panelContent = new QWidget;
    auto* panelColumn = new QVBoxLayout(panelContent);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(10);
    // Starts with an empty URL; refresh() sets the real one as soon as there is an input.
    m_fileRow = new FMWFileListRow(QUrl(), QStringLiteral("doc.fill"), [this] { m_model.clearFile(); });
    panelColumn->addWidget(m_fileRow);
    m_typeCard = new FMWDetectedTypeCard;
    panelColumn->addWidget(m_typeCard);
    m_blocked = new FMWValidationMessage(QString(), true);
    panelColumn->addWidget(m_blocked);
    sourceColumn->addWidget(new FMWEditorPanel(tr("Source file"), panelContent));
    m_sourceMessage = new FMWValidationMessage(QString(), true);
    sourceColumn->addWidget(m_sourceMessage);
    sourceColumn->addWidget(new FMWPrivacyNote);
    sourceColumn->addStretch(1);
    // The column's 28 point margins count towards its width, so 56 is added to keep the content
    // itself at up to 680.
    source->setMaximumWidth(680 + 56);
    // The wrapper fills the stacked page, so that the limited column can sit in the middle of a
    // wide window.
    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addWidget(source, 0, Qt::AlignHCenter);
    m_pages->addWidget(centred);

    m_status = new FMWEditorStatusChip(QString(), QStringLiteral("doc"));
    m_convert = new FMWEditorPrimaryButton(tr("Convert to PDF"), QStringLiteral("doc.fill"), true,
                                           [this] { m_model.startRun(); });
    QWidget* footer = editorFooter(m_status, m_convert);

    auto actions = sheetFrameActions<FMWVisualEditorContainer::Actions>(m_model);
    // Cancels before dismissing, because the callback may take the sheet down and the model with
    // it. The test is needed since calling an empty std::function throws.
    actions.onCancel = [this, dismiss = std::move(dismiss)] {
        m_model.cancelWork();
        if (dismiss)
            dismiss();
    };
    m_container = new FMWVisualEditorContainer(VaraVadidEdodTool::convertToPDF, std::move(actions), m_pages, footer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    connect(&m_model, &LayoutSheetModel::stateChanged, this, &FMWConvertToPDFSheet::refresh);
    connect(&m_model, &LayoutSheetModel::phaseChanged, this, [this] { m_container->setPhase(m_model.phase()); });
    // Applies the first state, as the signals connected above report only later changes. It has to
    // come last, since refresh() touches widgets from both views.
    refresh();
}

// Covers a sheet destroyed without its cancel action. The model is a member and still exists while
// this body runs.
FMWConvertToPDFSheet::~FMWConvertToPDFSheet() { m_model.cancelWork(); }

bool FMWConvertToPDFSheet::showsSource() const { return m_pages->currentIndex() == 1; }

void FMWConvertToPDFSheet::refresh()
{
    const std::optional<PDFConversionInput>& input = m_model.input();
    // The same message goes to both views, but only the one in front shows it: without an input
    // under the drop zone, with one below the source panel.
    const QString message = m_model.validationMessage().value_or(QString());
    m_pages->setCurrentIndex(input ? 1 : 0);
    m_setupMessage->setMessage(message, true);
    m_setupMessage->setVisible(!input && !message.isEmpty());
    m_sourceMessage->setMessage(message, true);
    m_sourceMessage->setVisible(input && !message.isEmpty());
    // Without an input these widgets keep their last contents, which stay out of sight because the
    // setup view is in front.
    if (input) {
        m_fileRow->setUrl(input->sourceURL);
        m_typeCard->show(*input);
        m_blocked->setMessage(input->unavailableReason.value_or(QString()), true);
        // The reason that shows this message also makes isReady() false, so the text and the
        // disabled button below always go together.
        m_blocked->setVisible(input->unavailableReason.has_value());
    }
    m_status->setText(m_model.statusText());
    m_convert->setEnabled(m_model.isReady());
}

} // namespace tolvane

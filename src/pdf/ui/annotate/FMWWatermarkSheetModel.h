#pragma once

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/FMWImagePreviewStore.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/PdfPageGeometryMapping.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWToolSheetModel.h"

#include <QColor>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QUrl>
#include <functional>
#include <optional>

namespace tolvane {

enum class FMWWatermarkEditorContentKind { text, image };
enum class FMWWatermarkApplyScope { currentPage, selectedPages, allPages, customRange };

namespace fmwWatermarkApplyScope {
const QList<FMWWatermarkApplyScope>& allCases();
QString toRaw(FMWWatermarkApplyScope scope);
std::optional<FMWWatermarkApplyScope> fromRaw(const QString& raw);
QString label(FMWWatermarkApplyScope scope); // "Current", "Selected", "All", "Custom"
} // namespace fmwWatermarkApplyScope

QString fmwWatermarkModeLabel(FMWWatermarkMode mode); // "Single", "Full page", "Tiled"

// The state of the Watermark sheet and every rule on it: the content and its style, one placement per
// page (page space, kept inside the page's crop box), the pages it goes to, whether it may be exported,
// and the export, which opens its own copy of the file on a worker and writes "<base>-watermarked.pdf"
// through the verified write. GUI thread only. The sheet's screen draws it and calls its operations.
class FMWWatermarkSheetModel : public FMWToolSheetModel {
    Q_OBJECT
public:
    static inline const QRectF defaultFractions{0.25, 0.43, 0.5, 0.14};
    static constexpr double minimumFontSize = 8;
    static constexpr double maximumFontSize = 400;

    FMWWatermarkSheetModel(FMWThumbnailRenderer& renderer, VaraVadidEdodHistoryStore& history, JobService& jobs,
                           const QString& outputFolder, QObject* parent = nullptr);
    ~FMWWatermarkSheetModel() override;

    VaraVadidEdodLoadedPDF& loader() { return m_loader; }
    FMWThumbnailStore& thumbnails() { return m_thumbnails; }
    FMWImagePreviewStore& imagePreviews() { return m_imagePreviews; }
    FMWPageSelectionState& selection() { return m_selection; }
    FMWEditorOperationController& operation() { return m_operation; }
    // Closes the colour panel (the screen's panel session); called wherever the sheet closes it.
    void setColorPanelCloser(std::function<void()> closer) { m_closeColorPanel = std::move(closer); }

    // ---- Plain state (setters announce stateChanged) ----
    FMWWatermarkEditorContentKind contentKind() const { return m_contentKind; }
    void setContentKind(FMWWatermarkEditorContentKind kind); // image closes the colour panel
    QString text() const { return m_text; }
    void setText(const QString& text);
    std::optional<QUrl> imageURL() const { return m_imageURL; }
    FMWWatermarkMode mode() const { return m_mode; }
    void setMode(FMWWatermarkMode mode); // then applyModeDefaults
    QString fontName() const { return m_fontName; }
    void setFontName(const QString& name);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size); // the binding: clamped into 8…400, a non-finite value ignored
    void setFontSizeUnclamped(double size)
    {
        m_fontSize = size;
        emit stateChanged();
    } // a field's raw value
    void commitFontSize();
    QColor watermarkColor() const { return m_color; }
    void setWatermarkColor(const QColor& color);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    double rotation() const { return m_rotation; }
    void setRotation(double rotation);
    double horizontalSpacing() const { return m_horizontalSpacing; }
    void setHorizontalSpacing(double value);
    double verticalSpacing() const { return m_verticalSpacing; }
    void setVerticalSpacing(double value);
    int horizontalRepetitions() const { return m_horizontalRepetitions; }
    void setHorizontalRepetitions(int value); // 1…12
    int verticalRepetitions() const { return m_verticalRepetitions; }
    void setVerticalRepetitions(int value); // 1…16
    FMWWatermarkApplyScope applyScope() const { return m_applyScope; }
    void setApplyScope(FMWWatermarkApplyScope scope);
    QString rangeText() const { return m_rangeText; }
    void setRangeText(const QString& text);
    bool customRangeIsInvalid() const { return m_customRangeIsInvalid; }
    const QMap<int, QRectF>& placements() const { return m_placements; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder);
    // The editor shows once the loader has a document and a file.
    bool showsEditor() const;

    // ---- Derived values and operations ----
    int currentPageIndex() const;
    // The page's geometry, when the document has that page.
    std::optional<PdfPageGeometry> page(int index) const;
    QRectF placementRect(int index, const PdfPageGeometry& page) const;
    std::optional<QRectF> currentPlacement() const; // the binding's read; nothing without a current page
    void setCurrentPlacement(const QRectF& rect); // clamped into the current page's crop box
    std::optional<QSet<int>> targetPageIndices() const;
    QString exportSummary() const;
    bool canExport() const;
    void prepareLoadedDocument();
    void applyModeDefaults(FMWWatermarkMode mode);
    void applyPlacementPreset(const QString& preset); // "Top left", "Centre", "Bottom right", "Diagonal"
    void applyPlacementToSelectedPages();
    void applyCustomRange();
    // The pages column's toolbar applied a valid range of its own.
    void customRangeAppliedFromToolbar();
    void chooseWatermarkImage(); // through the image chooser
    void setWatermarkImage(const QUrl& url); // the chooser's answer: an unaccepted extension is ignored
    void resetForNewRun();
    void closeSheet(const std::function<void()>& dismiss);
    void tearDownSheet();
    QStringList reportFileNames() const override;
    // The configuration the export writes (no checks), for the current state and its page set.
    std::optional<FMWWatermarkConfiguration> exportConfiguration() const;
    void startExport();

    static const QStringList& presetNames();
    static FMWRGBAColor watermarkRGBAColor(const QColor& color);

signals:
    void stateChanged();

private:
    void phaseDidChange() override { emit stateChanged(); }
    void storeFractions(int index, const PdfPageGeometry& page, const QRectF& fractions);
    void closeColorPanel();
    void resetDefaults();

    VaraVadidEdodLoadedPDF m_loader;
    FMWThumbnailStore m_thumbnails;
    FMWImagePreviewStore m_imagePreviews;
    FMWPageSelectionState m_selection;
    FMWEditorOperationController m_operation;
    std::function<void()> m_closeColorPanel;

    FMWWatermarkEditorContentKind m_contentKind = FMWWatermarkEditorContentKind::text;
    QString m_text;
    std::optional<QUrl> m_imageURL;
    FMWWatermarkMode m_mode = FMWWatermarkMode::single;
    QString m_fontName;
    double m_fontSize = 48;
    QColor m_color = Qt::black;
    double m_opacity = 0.14;
    double m_rotation = 45;
    double m_horizontalSpacing = 24;
    double m_verticalSpacing = 24;
    int m_horizontalRepetitions = 3;
    int m_verticalRepetitions = 4;
    FMWWatermarkApplyScope m_applyScope = FMWWatermarkApplyScope::allPages;
    QString m_rangeText;
    QMap<int, QRectF> m_placements;
    double m_zoom = 1.0;
    QString m_outputFolder;
    bool m_customRangeIsInvalid = false;
};

} // namespace tolvane

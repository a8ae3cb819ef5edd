#pragma once

#include "pdf/core/VaraVadidEdodModels.h"
#include "platform/Expected.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QCheckBox;
class QStackedWidget;

namespace tolvane {

class FMWDropZone;
class FMWPrimaryButton;
class JobService;

namespace kit {
class KitLabel;
}

enum class SignatureCreateMode { draw, imported };

// The freehand surface: each press-drag-release is one stroke of black ink 3.5 points wide, smoothed
// through the midpoints of its points; a click is a dot. Exports the strokes on a transparent ground at the
// window's pixel ratio (2 without a window).
class FMWSignatureCanvasView : public QWidget {
    Q_OBJECT
public:
    static constexpr double inkWidth = 3.5;

    explicit FMWSignatureCanvasView(QWidget* parent = nullptr);

    bool hasInk() const { return !m_strokes.isEmpty(); }
    const QList<QPainterPath>& strokes() const { return m_strokes; }
    void undoLastStroke();
    void clearInk();
    // Null without a completed stroke.
    QImage exportImage() const;
    // The path a stroke through these points draws (midpoint quadratic smoothing).
    static QPainterPath strokePath(const QList<QPointF>& points);

signals:
    void inkChanged(bool hasInk);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QPainterPath> m_strokes;
    QList<QPointF> m_points;
    bool m_drawing = false;
};

// "New Signature": draw a signature or import an image, then hand one image to `onCreate` (drawn ones and
// cleaned imports trimmed to their ink). An imported file is decoded as a job of `jobs` (loads lane), the
// newest import winning; white removal runs once per image or checkbox change, as a job too. The sheet
// never places anything itself.
class FMWSignatureCreateSheet : public QDialog {
    Q_OBJECT
public:
    FMWSignatureCreateSheet(SignatureCreateMode mode, JobService& jobs, std::function<void(const QImage&)> onCreate,
                            QWidget* parent = nullptr);
    ~FMWSignatureCreateSheet() override;

    SignatureCreateMode mode() const { return m_mode; }
    void setMode(SignatureCreateMode mode);
    bool canCreate() const;
    void createSignature();
    void chooseImage();
    void handleDroppedImages(const QList<QUrl>& urls);
    // Starts decoding the file; the sheet shows it (or the failure) when the decode comes back.
    void importImage(const QUrl& url);
    void setRemoveWhiteBackground(bool on);
    bool removesWhiteBackground() const { return m_removeWhite; }
    // The image the preview shows and an import hands over (the cleaned one once it is ready).
    QImage processedImportedImage() const;
    bool isProcessing() const { return m_processing; }
    // An imported file is being decoded (Add waits for it).
    bool isImporting() const { return m_importing; }

    FMWSignatureCanvasView* canvas() const { return m_canvas; }
    QString importError() const { return m_importError; }
    FMWPrimaryButton* addButton() const { return m_add; }
    QCheckBox* whiteBackgroundToggle() const { return m_whiteToggle; }
    QAbstractButton* modeButton(SignatureCreateMode mode) const;

signals:
    void processedImageChanged();

private:
    using Decoded = Expected<QImage, VaraVadidEdodError>;

    void refresh();
    void reprocess();
    void showImported(const QUrl& url, const std::optional<Decoded>& decoded);
    static QCoro::Task<> awaitImport(QPointer<FMWSignatureCreateSheet> self,
                                     QCoro::Task<std::optional<Decoded>> decoding, QUrl url, quint64 generation);
    static QCoro::Task<> awaitCleaning(QPointer<FMWSignatureCreateSheet> self,
                                       QCoro::Task<std::optional<QImage>> cleaning, quint64 generation);
    QWidget* buildDrawBlock();
    QWidget* buildImportBlock();

    SignatureCreateMode m_mode;
    JobService& m_jobs;
    std::function<void(const QImage&)> m_onCreate;
    QImage m_importedRaw;
    QUrl m_importedURL;
    QImage m_cleaned; // the raw image with its white ground removed (null until ready or when it failed)
    bool m_removeWhite = false;
    bool m_processing = false;
    quint64 m_generation = 0;
    bool m_importing = false;
    quint64 m_importGeneration = 0; // the newest import; an older decode coming back is dropped
    QString m_importError;

    QAbstractButton* m_drawButton;
    QAbstractButton* m_importButton;
    QStackedWidget* m_blocks;
    QWidget* m_drawBlock = nullptr;
    FMWSignatureCanvasView* m_canvas = nullptr;
    QStackedWidget* m_importArea;
    FMWDropZone* m_dropZone;
    QWidget* m_preview;
    QCheckBox* m_whiteToggle;
    kit::KitLabel* m_errorLabel;
    FMWPrimaryButton* m_add;
};

} // namespace tolvane

#pragma once

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/PdfDocument.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;

namespace tolvane {

class FMWAsyncThumbnail;
class FMWValidationMessage;

namespace kit {
class Button;
class KitLabel;
} // namespace kit

// The count capsule of the selection toolbar: "3 selected" (accessible name "3 pages selected"), never cut.
class FMWSelectionBadge : public QWidget {
    Q_OBJECT
public:
    explicit FMWSelectionBadge(int count, QWidget* parent = nullptr);
    int count() const { return m_count; }
    void setCount(int count);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
};

// The selection block above a page grid: "Pages" with the count, the quick selections "All", "Clear",
// "Odd" and "Even", a range field with "Apply Range" (Return applies too), and under them the range error
// (which stays until a range applies) or "Pages <summary>". It works on the sheet's selection directly.
class FMWPageSelectionToolbar : public QWidget {
    Q_OBJECT
public:
    FMWPageSelectionToolbar(FMWPageSelectionState& selection, std::function<void()> onRangeApplied = {},
                            QWidget* parent = nullptr);

    QString rangeText() const;
    void setRangeText(const QString& text);
    bool rangeIsInvalid() const { return m_invalid; }
    // What "Apply Range" and Return do.
    void applyRange();

    FMWSelectionBadge* badge() const { return m_badge; }
    QLineEdit* rangeField() const { return m_field; }
    kit::Button* button(const QString& title) const;
    FMWValidationMessage* errorLine() const { return m_error; }
    kit::KitLabel* summaryLine() const { return m_summary; }

    static inline const char* const rangeError = "Enter valid page numbers within this document.";

signals:
    void rangeTextChanged(const QString& text);

private:
    void refresh();

    QPointer<FMWPageSelectionState> m_selection;
    std::function<void()> m_onRangeApplied;
    bool m_invalid = false;
    FMWSelectionBadge* m_badge;
    QLineEdit* m_field;
    QList<kit::Button*> m_buttons;
    FMWValidationMessage* m_error;
    kit::KitLabel* m_summary;
};

// One page shown large: fitted to the area, times the zoom, turned by `rotationDelta`, on a white card
// with a shadow in a scroll area that scrolls both ways; "This page could not be previewed." for a page
// the document does not have. The page's measures come from the document model the sheet holds (its page
// boxes and /Rotate), the image from the sheet's thumbnail store (1600 × 2000, one per page and box).
class FMWLargePagePreview : public QWidget {
    Q_OBJECT
public:
    struct Sizes {
        QSizeF shown; // the card's content (the turned image's bounding box)
        QSizeF unturned; // the image as laid out before it is turned
    };
    // The Part's sizing: `area` less 36 (at least 180 × 220), the page's box size turned by its own
    // rotation and by `rotationDelta`, fitted, then times `zoom`.
    static Sizes sizesFor(QSizeF area, QSizeF pageSize, int pageRotation, int rotationDelta, double zoom);
    static constexpr QSizeF targetSize{1600, 2000};

    FMWLargePagePreview(FMWThumbnailStore& store, QWidget* parent = nullptr);

    // The document shown: its source and each page's geometry (index = page).
    void setDocument(const FMWThumbnailSource& source, const QList<PdfPageGeometry>& pages);
    void setPageIndex(int pageIndex);
    void setZoom(double zoom);
    void setRotationDelta(int degrees);
    void setDisplayBox(FMWThumbnailDisplayBox box);

    int pageIndex() const { return m_pageIndex; }
    double zoom() const { return m_zoom; }
    bool showsPage() const;
    Sizes currentSizes() const;
    FMWAsyncThumbnail* thumbnail() const { return m_thumbnail; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* pageCard() const { return m_card; }
    static inline const char* const failureMessage = "This page could not be previewed.";

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    FMWThumbnailSource m_source;
    QList<PdfPageGeometry> m_pages;
    int m_pageIndex = 0;
    double m_zoom = 1.0;
    int m_rotation = 0;
    FMWThumbnailDisplayBox m_box = FMWThumbnailDisplayBox::cropBox;
    QScrollArea* m_scroll;
    QWidget* m_card;
    FMWAsyncThumbnail* m_thumbnail;
    FMWValidationMessage* m_failure;
};

// Zoom out, "Fit", zoom in and the percentage. Steps of 0.2 within [minimum, maximum]; "Fit" is 1.0.
class FMWZoomToolbar : public QWidget {
    Q_OBJECT
public:
    FMWZoomToolbar(double zoom, double minimum, double maximum, QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }
    // Shows the owner's value; no signal.
    void setZoom(double zoom);
    QString percentText() const;
    static QString percentText(double zoom);
    static double zoomedIn(double zoom, double maximum);
    static double zoomedOut(double zoom, double minimum);

    kit::Button* zoomOutButton() const { return m_out; }
    kit::Button* fitButton() const { return m_fit; }
    kit::Button* zoomInButton() const { return m_in; }

signals:
    void zoomChanged(double zoom);

private:
    void change(double zoom);

    double m_zoom;
    double m_minimum;
    double m_maximum;
    kit::Button* m_out;
    kit::Button* m_fit;
    kit::Button* m_in;
    kit::KitLabel* m_percent;
};

} // namespace tolvane

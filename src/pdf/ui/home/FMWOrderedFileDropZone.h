#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QMimeData;

namespace tolvane {

class FMWSecondaryButton;

// One line of a drop zone's detail grid ("Word" — "DOCX, DOC"). Labels of one zone differ.
struct FMWDropZoneDetailRow {
    QString label;
    QString values;
    bool operator==(const FMWDropZoneDetailRow&) const = default;
};

// The local files of a drop, in the order the items were dropped; items that are not local files are
// left out (an empty list when none is).
QList<QUrl> orderedDroppedFiles(const QList<QUrl>& items);

// The large drop area of the visual editors: a symbol, the title, the subtitle (wrapping, at most 600
// wide), an optional grid of detail rows and a "folder" browse button, on white with a dashed hairline
// frame (radius 16) that fills the space given. A drag that carries URLs turns it navy-tinted with a navy
// dashed frame; anything else is refused. A drop reports its local files once, in item order, even when
// that list is empty.
class FMWOrderedFileDropZone : public QWidget {
    Q_OBJECT
public:
    FMWOrderedFileDropZone(const QString& title, const QString& subtitle, const QString& icon,
                           const QString& browseTitle, const QList<FMWDropZoneDetailRow>& detailRows,
                           std::function<void()> onBrowse, std::function<void(const QList<QUrl>&)> onDropURLs,
                           QWidget* parent = nullptr);

    bool isTargeted() const { return m_targeted; }
    // Shows the hover look without a drag (galleries and tests).
    void setTargeted(bool targeted);
    FMWSecondaryButton* browseButton() const { return m_browse; }
    QWidget* detailGrid() const { return m_grid; }

    // What a drop of `data` does: false (refused, nothing reported) without URLs; otherwise reports the
    // ordered local files and answers true.
    bool takeDrop(const QMimeData* data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::function<void(const QList<QUrl>&)> m_onDropURLs;
    FMWSecondaryButton* m_browse;
    QWidget* m_grid = nullptr;
    bool m_targeted = false;
};

} // namespace tolvane

#pragma once

#include "kit/DropArea.h"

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
class FMWOrderedFileDropZone : public DropArea {
    Q_OBJECT
public:
    FMWOrderedFileDropZone(const QString& title, const QString& subtitle, const QString& icon,
                           const QString& browseTitle, const QList<FMWDropZoneDetailRow>& detailRows,
                           std::function<void()> onBrowse, std::function<void(const QList<QUrl>&)> onDropURLs,
                           QWidget* parent = nullptr);

    FMWSecondaryButton* browseButton() const { return m_browse; }
    QWidget* detailGrid() const { return m_grid; }

    // What a drop of `data` does: false (refused, nothing reported) without URLs; otherwise answers true
    // and then, from the event loop, reports the local files in item order (left-out items dropped).
    bool takeDrop(const QMimeData* data) override;

private:
    std::function<void(const QList<QUrl>&)> m_onDropURLs;
    FMWSecondaryButton* m_browse;
    QWidget* m_grid = nullptr;
};

} // namespace tolvane

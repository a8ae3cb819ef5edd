/*
 * Lays out the large drop area and turns a drop into one later callback with the local files. The
 * two ways in stay apart: the browse button runs its own callback, while a drop goes through
 * takeDrop, which checks the data, filters the addresses and queues the report. The drop callback
 * is the only state the two steps of a drop share, and the file list travels inside the queued
 * call.
 */
#include "pdf/ui/home/FMWOrderedFileDropZone.h"

#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWKit.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QMimeData>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace colors = kit::colors;

// DropArea decides what counts as a local file; no second rule is kept here.
QList<QUrl> orderedDroppedFiles(const QList<QUrl>& items) { return DropArea::localFiles(items); }

FMWOrderedFileDropZone::FMWOrderedFileDropZone(const QString& title, const QString& subtitle, const QString& icon,
                                               const QString& browseTitle,
                                               const QList<FMWDropZoneDetailRow>& detailRows,
                                               std::function<void()> onBrowse,
                                               std::function<void(const QList<QUrl>&)> onDropURLs, QWidget* parent)
    : DropArea(card(), parent), m_onDropURLs(std::move(onDropURLs))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The area itself carries the title and subtitle as its spoken name and description, besides
    // the labels that show them.
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    auto* outer = kit::column(0, this);
    outer->setContentsMargins(28, 28, 28, 28);
    auto* stack = kit::column(11);
    stack->addWidget(kit::symbol(icon, 32, colors::ink()), 0, Qt::AlignHCenter);
    stack->addWidget(kit::label(title, 15, QFont::DemiBold, colors::ink(), kit::KitLabel::Lines::single), 0,
                     Qt::AlignHCenter);
    auto* subtitleLabel = kit::label(subtitle, 12, QFont::Normal, colors::slate());
    subtitleLabel->setLineSpacing(2);
    subtitleLabel->setMaximumWidth(600);
    stack->addWidget(subtitleLabel, 0, Qt::AlignHCenter);
    // Without detail rows no grid is made and detailGrid() stays null, so callers have to check
    // it.
    if (!detailRows.isEmpty()) {
        m_grid = new QWidget;
        auto* grid = new QGridLayout(m_grid);
        grid->setContentsMargins(0, 3, 0, 0);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(5);
        // Collects the rows as one spoken text for the grid: "Word" with "DOCX, DOC" and "Text"
        // with "TXT" give "Word DOCX, DOC, Text TXT".
        QStringList spoken;
        for (int row = 0; row < detailRows.size(); ++row) {
            const FMWDropZoneDetailRow& detail = detailRows.at(row);
            grid->addWidget(kit::label(detail.label, 11, QFont::DemiBold, colors::ink(), kit::KitLabel::Lines::single),
                            row, 0, Qt::AlignRight | Qt::AlignTop);
            // Both columns align to the top, so a label stays beside the first line of values that
            // take several.
            grid->addWidget(kit::label(detail.values, 11, QFont::Normal, colors::slate()), row, 1,
                            Qt::AlignLeft | Qt::AlignTop);
            spoken << detail.label + u' ' + detail.values;
        }
        m_grid->setAccessibleName(spoken.join(u", "_s));
        stack->addWidget(m_grid, 0, Qt::AlignHCenter);
    }
    m_browse = new FMWSecondaryButton(browseTitle, u"folder"_s, std::move(onBrowse));
    stack->addWidget(m_browse, 0, Qt::AlignHCenter);
    // Equal stretches above and below keep the content centred vertically when the area grows.
    outer->addStretch(1);
    outer->addLayout(stack);
    outer->addStretch(1);
}

bool FMWOrderedFileDropZone::takeDrop(const QMimeData* data)
{
    // The list is checked as well as the format, since data can announce URLs and still yield
    // none.
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return false;
    // Answered first; the sheet hears of the files once the drag has finished, with its local files in
    // the order of the dropped items (an empty list when none is local).
    const QList<QUrl> files = orderedDroppedFiles(data->urls());
    // The lambda carries its own copy of the list, because the drag's data may be gone when it
    // runs. With `this` as context, the call is dropped if the zone is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            // An empty std::function throws when called, so a zone without a callback takes the
            // drop quietly.
            if (m_onDropURLs)
                m_onDropURLs(files);
        },
        Qt::QueuedConnection);
    // The answer does not depend on the filter: a drop holding only a web address is accepted too,
    // and then reports an empty list.
    return true;
}

} // namespace tolvane

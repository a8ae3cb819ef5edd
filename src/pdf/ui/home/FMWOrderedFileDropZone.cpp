#include "pdf/ui/home/FMWOrderedFileDropZone.h"

#include "kit/Icons.h"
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

namespace colors = fmwEditorColors;

QList<QUrl> orderedDroppedFiles(const QList<QUrl>& items)
{
    QList<QUrl> files;
    for (const QUrl& item : items)
        if (item.isLocalFile() && !item.toLocalFile().isEmpty())
            files << item;
    return files;
}

FMWOrderedFileDropZone::FMWOrderedFileDropZone(const QString& title, const QString& subtitle, const QString& icon,
                                               const QString& browseTitle,
                                               const QList<FMWDropZoneDetailRow>& detailRows,
                                               std::function<void()> onBrowse,
                                               std::function<void(const QList<QUrl>&)> onDropURLs, QWidget* parent)
    : QWidget(parent), m_onDropURLs(std::move(onDropURLs))
{
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    auto* outer = kit::column(0, this);
    outer->setContentsMargins(28, 28, 28, 28);
    auto* stack = kit::column(11);
    stack->addWidget(kit::symbol(icon, 32, colors::accent()), 0, Qt::AlignHCenter);
    stack->addWidget(kit::label(title, 15, QFont::DemiBold, colors::primaryText(), kit::KitLabel::Lines::single), 0,
                     Qt::AlignHCenter);
    auto* subtitleLabel = kit::label(subtitle, 12, QFont::Normal, colors::secondaryText());
    subtitleLabel->setLineSpacing(2);
    subtitleLabel->setMaximumWidth(600);
    stack->addWidget(subtitleLabel, 0, Qt::AlignHCenter);
    if (!detailRows.isEmpty()) {
        m_grid = new QWidget;
        auto* grid = new QGridLayout(m_grid);
        grid->setContentsMargins(0, 3, 0, 0);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(5);
        QStringList spoken;
        for (int row = 0; row < detailRows.size(); ++row) {
            const FMWDropZoneDetailRow& detail = detailRows.at(row);
            grid->addWidget(
                kit::label(detail.label, 11, QFont::DemiBold, colors::primaryText(), kit::KitLabel::Lines::single), row,
                0, Qt::AlignRight | Qt::AlignTop);
            grid->addWidget(kit::label(detail.values, 11, QFont::Normal, colors::secondaryText()), row, 1,
                            Qt::AlignLeft | Qt::AlignTop);
            spoken << detail.label + u' ' + detail.values;
        }
        m_grid->setAccessibleName(spoken.join(u", "_s));
        stack->addWidget(m_grid, 0, Qt::AlignHCenter);
    }
    m_browse = new FMWSecondaryButton(browseTitle, u"folder"_s, std::move(onBrowse));
    stack->addWidget(m_browse, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    outer->addLayout(stack);
    outer->addStretch(1);
}

void FMWOrderedFileDropZone::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

bool FMWOrderedFileDropZone::takeDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return false;
    const QList<QUrl> files = orderedDroppedFiles(data->urls());
    if (m_onDropURLs)
        m_onDropURLs(files);
    return true;
}

void FMWOrderedFileDropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRect(bounds, 16);
    painter.setClipPath(shape);
    painter.fillRect(bounds, m_targeted ? kit::withOpacity(colors::accent(), 0.08) : colors::cardBackground());
    QPen pen(m_targeted ? colors::accent() : colors::hairline(), 1.5);
    pen.setDashPattern({7 / 1.5, 5 / 1.5}); // dash lengths count in line widths
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(kit::continuousRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), 15.25));
}

void FMWOrderedFileDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    setTargeted(true);
    event->acceptProposedAction();
}

void FMWOrderedFileDropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FMWOrderedFileDropZone::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void FMWOrderedFileDropZone::dropEvent(QDropEvent* event)
{
    setTargeted(false);
    if (takeDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace tolvane

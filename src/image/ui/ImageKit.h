#pragma once

// The image tool's own view pieces, used only by its page and its history card: three buttons, a choice
// row, a switch row, a tool card, a note, a status badge, the drop zone and the row of one image. They
// show what they are given and call the closures they are handed; none of them talks to the controller.

#include "image/DazurAdazoModels.h"
#include "kit/AdaptiveCardGrid.h"
#include "kit/Buttons.h"
#include "kit/ChoiceRow.h"
#include "kit/DropArea.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/Rows.h"
#include "kit/StatusBadge.h"
#include "platform/Palette.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QMimeData;

namespace tolvane {

class ActivitySpinner;
class MacToggle;

namespace imgkit {
// The kit's (kit/KitPaint.h).
using kit::relayoutFrom;
} // namespace imgkit

// The primary and secondary buttons of the tool: the kit's button in the page's faces. An unavailable one
// (setUnavailable) stays enabled for Qt: it takes no click (mouse, key or program) and no keyboard focus, the
// primary shows its grey fill, the secondary is drawn at half opacity.
class IMGPrimaryButton : public kit::Button {
    Q_OBJECT
public:
    IMGPrimaryButton(const QString& title, const QString& icon, bool isDisabled, std::function<void()> action,
                     QWidget* parent = nullptr);
};

class IMGSecondaryButton : public kit::Button {
    Q_OBJECT
public:
    IMGSecondaryButton(const QString& title, const QString& icon, bool isDisabled, std::function<void()> action,
                       QWidget* parent = nullptr);
};

// The kit's round icon button: a 26-point circle in `tint` at 10 % holding the symbol at 14 points in `tint`.
class IMGOutlineIconButton : public kit::IconButton {
    Q_OBJECT
public:
    IMGOutlineIconButton(const QString& icon, const QColor& tint, std::function<void()> action,
                         QWidget* parent = nullptr);
};

// The shared choice row (kit/ChoiceRow.h) under the image tool's names.
using IMGChip = ChoiceChip;
using IMGChoiceRowBase = ChoiceRowBase;
template <typename Option>
using IMGChoiceRow = ChoiceRow<Option>;

// The kit's plain toggle row (kit/Rows.h) over a setting: it shows `get()` and writes a change the user makes
// through `set`; sync() moves the switch to `get()` again without writing.
class IMGToggleRow : public ToggleRow {
    Q_OBJECT
public:
    IMGToggleRow(const QString& title, std::optional<QString> subtitle, std::function<bool()> get,
                 std::function<void(bool)> set, QWidget* parent = nullptr);
    void sync();

private:
    std::function<bool()> m_get;
    bool m_syncing = false;
};

// A shortcut card: icon tile, title and wrapping subtitle on the idle face, at least 118 high; a click anywhere
// calls `action`.
class IMGToolCard : public QAbstractButton {
    Q_OBJECT
public:
    IMGToolCard(const QString& icon, const QString& title, const QString& subtitle, std::function<void()> action,
                QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The tool cards' grid: as many columns of at least 160 as fit with 14 between (each at most 220 wide),
// centred, rows 14 apart, cards as tall as their row, a short last row centred too.
class IMGToolCardGrid : public AdaptiveCardGrid {
    Q_OBJECT
public:
    explicit IMGToolCardGrid(QWidget* parent = nullptr);
    void addCard(IMGToolCard* card);
    const QList<IMGToolCard*>& cards() const { return m_toolCards; }

    static const Metrics& metrics();
    static int columnCount(int width) { return AdaptiveCardGrid::columnCount(metrics(), width); }
    static int columnWidth(int width) { return AdaptiveCardGrid::columnWidth(metrics(), width); }

private:
    QList<IMGToolCard*> m_toolCards;
};

// A note: `icon` before `message`, both in `tint`, 12 medium, lines 2 apart, on the idle face in a line outline.
class IMGInfoNote : public QWidget {
    Q_OBJECT
public:
    IMGInfoNote(const QString& message, const QString& icon, const QColor& tint, QWidget* parent = nullptr);
    QString message() const { return m_message->text(); }
    void setMessage(const QString& message) { m_message->setText(message); }
    QColor tint() const { return m_tint; }
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QColor m_tint;
    kit::KitLabel* m_message;
};

// The kit's tinted status badge (kit/StatusBadge.h).
using IMGStatusBadge = StatusBadge;

// Where images come in: drops of local files and of rows dragged back, and two buttons. Drops with URLs
// or text are accepted; local files go to `onDropFiles` (once, all of them), then every line of the text
// that is an item id goes to `onRequeueItem`. Anything else is ignored.
class IMGDropZone : public DropArea {
    Q_OBJECT
public:
    IMGDropZone(std::function<void()> onPickFiles, std::function<void()> onPasteImage,
                std::function<void(const QStringList&)> onDropFiles, std::function<void(const QUuid&)> onRequeueItem,
                QWidget* parent = nullptr);

    // What a drop of `mime` does (the drop handler and tests).
    void drop(const QMimeData& mime);
    static bool accepts(const QMimeData& mime);
    IMGSecondaryButton* pasteButton() const { return m_paste; }
    IMGPrimaryButton* chooseButton() const { return m_choose; }

    bool wantsDrag(const QMimeData& data) const override { return accepts(data); }
    // The drop always counts as taken, whatever it turns out to hold.
    bool takeDrop(const QMimeData* data) override;

private:
    std::function<void(const QStringList&)> m_onDropFiles;
    std::function<void(const QUuid&)> m_onRequeueItem;
    IMGSecondaryButton* m_paste;
    IMGPrimaryButton* m_choose;
};

// One image of the batch: thumbnail, name, sizes, the output format's badge and the status area; below it
// the error line of a failed item and the note of a completed one. It follows `setItem` in place and can
// be dragged (its id as text) back onto the drop zone.
class IMGFileRow : public QWidget {
    Q_OBJECT
public:
    IMGFileRow(const DazurAdazoItem& item, DazurAdazoOutputFormat outputFormat, std::function<void()> onRemove,
               std::function<void(const QUrl&)> onReveal, std::function<void()> onCopyReport,
               QWidget* parent = nullptr);

    const DazurAdazoItem& item() const { return m_item; }
    void setItem(const DazurAdazoItem& item);
    void setOutputFormat(DazurAdazoOutputFormat format);

    // The thumbnail of `data` as a `side` square (cropped to fill, rounded by `radius`), else the placeholder.
    static QPixmap thumbnail(const std::optional<QByteArray>& data, int side, qreal radius, qreal devicePixelRatio);
    // The drag's picture: the 28-point thumbnail and the name on a white chip.
    static QPixmap dragChip(const DazurAdazoItem& item, qreal devicePixelRatio);
    // What a drag of the row carries: the id as upper-case text.
    static QMimeData* dragData(const DazurAdazoItem& item);
    // The size line's result text for a status.
    static QString resultText(const DazurAdazoItemStatus& status);

    // What the status area shows now (tests).
    IMGStatusBadge* statusBadge() const { return m_statusBadge; }
    IMGStatusBadge* formatBadge() const { return m_formatBadge; }
    IMGOutlineIconButton* removeButton() const { return m_remove; }
    IMGSecondaryButton* revealButton() const { return m_reveal; }
    IMGSecondaryButton* copyReportButton() const { return m_copyReport; }
    ActivitySpinner* spinner() const { return m_spinner; }
    kit::KitLabel* processingLabel() const { return m_processing; }
    kit::KitLabel* nameLabel() const { return m_name; }
    kit::KitLabel* sizeLabel() const { return m_original; }
    kit::KitLabel* resultLabel() const { return m_result; }
    kit::KitLabel* errorLabel() const { return m_error; }
    kit::KitLabel* noteLabel() const { return m_note; }
    QWidget* errorLine() const { return m_errorLine; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    DazurAdazoItem m_item;
    DazurAdazoOutputFormat m_format;
    std::function<void()> m_onRemove;
    std::function<void(const QUrl&)> m_onReveal;
    QWidget* m_thumbnail;
    kit::KitLabel* m_name;
    kit::KitLabel* m_original;
    kit::KitLabel* m_result;
    IMGStatusBadge* m_formatBadge;
    IMGStatusBadge* m_statusBadge;
    ActivitySpinner* m_spinner;
    kit::KitLabel* m_processing;
    IMGSecondaryButton* m_reveal;
    IMGOutlineIconButton* m_remove;
    QWidget* m_errorLine;
    kit::KitLabel* m_error;
    IMGSecondaryButton* m_copyReport;
    kit::KitLabel* m_note;
    QPoint m_pressAt;
    bool m_pressed = false;
};

} // namespace tolvane

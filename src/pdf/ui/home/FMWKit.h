#pragma once

#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QAbstractButton>
#include <QUrl>
#include <functional>
#include <optional>

namespace tolvane {

namespace kit {
class KitLabel;
}

// The rounded card behind the PDF tools' cards: the kit's card chrome on the given fill and border.
class FMWCardSurface : public BentoCard {
    Q_OBJECT
public:
    FMWCardSurface(const QColor& background, const QColor& border, QWidget* parent = nullptr);
};

// The PDF tools' filled action button; disabled it turns #D8D0C1 and takes no click.
class FMWPrimaryButton : public kit::Button {
    Q_OBJECT
public:
    FMWPrimaryButton(const QString& title, const std::optional<QString>& icon, bool isDisabled,
                     std::function<void()> action, QWidget* parent = nullptr);
};

// Makes the primary buttons of a sheet's footer (the footer itself, or those it holds) the buttons the
// Return key presses in the sheet (kit/SheetKeys.h).
void markPrimaryButtons(QWidget* footer);

// The PDF tools' outlined action button.
class FMWSecondaryButton : public kit::Button {
    Q_OBJECT
public:
    FMWSecondaryButton(const QString& title, const std::optional<QString>& icon, std::function<void()> action,
                       QWidget* parent = nullptr);
};

// One selectable option in a list of choices; the row never changes its own selection.
class FMWChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    FMWChoiceRow(const QString& title, const std::optional<QString>& subtitle, bool isSelected,
                 std::function<void()> action, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
    QWidget* m_markHolder;
    QWidget* m_mark = nullptr;
};

// The top of a tool sheet: the tool's tile, title and subtitle (or the override) and the close button.
class FMWSheetHeader : public QWidget {
    Q_OBJECT
public:
    FMWSheetHeader(VaraVadidEdodTool tool, std::function<void()> onClose,
                   const std::optional<QString>& subtitleOverride = std::nullopt, QWidget* parent = nullptr);
    QAbstractButton* closeButton() const { return m_close; }
    QString subtitle() const;
    void setSubtitle(const QString& text);

private:
    QAbstractButton* m_close;
    kit::KitLabel* m_subtitle;
};

// A running operation: its message over a painted bar (never animated). The bar shows at least 4 %.
class FMWProgressView : public QWidget {
    Q_OBJECT
public:
    FMWProgressView(double progress, const QString& message, QWidget* parent = nullptr);
    // The fraction of the track the fill covers.
    static double shownFraction(double progress);
    double fraction() const { return shownFraction(m_progress); }

private:
    double m_progress;
};

// One labelled file size.
class FMWSizeStat : public QWidget {
    Q_OBJECT
public:
    FMWSizeStat(const QString& label, qint64 bytes, QWidget* parent = nullptr);
};

// A finished run: its message, the sizes before and after (when both are known), a row per output with
// "Show in Folder", and "Run Again". A run of many outputs (a split into hundreds of parts) gets its first
// rows at once and the rest a batch per turn of the event loop, so the window never waits for them all.
class FMWSuccessCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int firstRows = 24;

    FMWSuccessCard(const VaraVadidEdodSuccess& success, std::function<void(const QUrl&)> onReveal,
                   std::function<void()> onRunAgain, QWidget* parent = nullptr);

    // The output rows made so far; all of them once `rowsComplete`.
    int outputRowCount() const { return m_made; }
    bool rowsComplete() const { return m_made == m_outputs.size(); }

private:
    void addRows(int count);
    void addNextBatch();

    QList<QUrl> m_outputs;
    std::function<void(const QUrl&)> m_onReveal;
    class QVBoxLayout* m_rows = nullptr;
    int m_made = 0;
};

// A failed run: the error's fixed sentence, "Copy Error Report" and "Try Again".
class FMWErrorCard : public QWidget {
    Q_OBJECT
public:
    FMWErrorCard(const VaraVadidEdodError& error, std::function<void()> onCopyReport, std::function<void()> onTryAgain,
                 QWidget* parent = nullptr);
};

// The PDF tools' five-line error report, and the copy of it to the clipboard (cleared first).
QString errorReport(VaraVadidEdodTool tool, const VaraVadidEdodError& error, const QStringList& fileNames);
void copyErrorReport(VaraVadidEdodTool tool, const VaraVadidEdodError& error, const QStringList& fileNames);

} // namespace tolvane

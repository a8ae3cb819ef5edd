#pragma once

#include "pdf/core/VaraVadidEdodModels.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace tolvane {

class FMWSheetHeader;

// The frame of the simple PDF tool sheets, 560 wide and 640 high (lower, down to 420, when the screen has no
// room for that): the header (tool, subtitle, close button), a scrolling phase area (the sheet's form while
// configuring, else the progress, success or failure card) and, only while configuring, a footer bar with
// the sheet's action at its trailing edge. The sheet owns the phase and every action; the frame lays out
// and forwards. For the keys, the header's close button is the sheet's close button and a primary button
// in the footer its primary button (kit/SheetKeys.h).
class FMWSheetContainer : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onClose;
        std::function<void(const QUrl&)> onSuccessReveal;
        std::function<void()> onRunAgain;
        std::function<void()> onCopyReport;
        std::function<void()> onTryAgain;
    };
    // `content` and `footer` (either may be null) are the sheet's form and action controls; the frame
    // takes them and shows them while the phase is `configuring`. Without a footer there is no footer bar.
    FMWSheetContainer(VaraVadidEdodTool tool, Actions actions, QWidget* content, QWidget* footer,
                      const std::optional<QString>& subtitleOverride = std::nullopt, QWidget* parent = nullptr);

    void setPhase(const VaraVadidEdodPhase& phase);
    const VaraVadidEdodPhase& phase() const { return m_phase; }

    FMWSheetHeader* header() const { return m_header; }
    // What the phase area shows now, and whether the footer bar is there.
    QWidget* phaseView() const { return m_phaseView; }
    bool showsFooter() const;

    static constexpr int width = 560;
    static constexpr int height = 640;
    static constexpr int minimumHeight = 420;

    QSize sizeHint() const override { return {width, height}; }
    QSize minimumSizeHint() const override { return {width, minimumHeight}; }
    // Its height is chosen, not worked out from its width: shown on its own it opens at its designed size.
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The content asks to grow (a page grid), taking the room the form leaves.
    bool contentGrows() const;
    VaraVadidEdodTool m_tool;
    Actions m_actions;
    VaraVadidEdodPhase m_phase;
    FMWSheetHeader* m_header;
    QScrollArea* m_scroll;
    QWidget* m_phaseArea;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_outcome;
    QWidget* m_phaseView = nullptr;
    QWidget* m_footerBar;
    bool m_hasFooter;
};

} // namespace tolvane

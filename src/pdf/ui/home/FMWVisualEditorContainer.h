#pragma once

#include "pdf/core/VaraVadidEdodModels.h"
#include "pdf/ui/home/FMWEditorKit.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QScrollArea;
class QStackedLayout;

namespace tolvane {

// The large frame of the PDF tool sheets that show pages: a 68-high header (the tool's tile, title and
// subtitle, the note "Changes are applied only when you export" and a close button), a hairline, the phase
// area (the sheet's editor while configuring, else the progress view, the scrolling success card or the
// failure card) and, only while configuring, a footer bar with "Cancel" and the sheet's footer controls at
// its trailing edge. At least 960 × 520 and never less than what it shows needs, 1100 × 760 preferred, it
// grows with its window (without a maximum), and it and all it holds are drawn in the light palette whatever
// the desktop's scheme. The sheet owns the phase and every action; the frame lays out and forwards. For the keys
// (kit/SheetKeys.h), "Cancel" is the sheet's cancel button, the header's its close button and a primary button in the
// footer its primary button.
class FMWVisualEditorContainer : public PreferredExtentWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onCancel; // the header's close button and the footer's Cancel button
        std::function<void(const QUrl&)> onSuccessReveal;
        std::function<void()> onRunAgain;
        std::function<void()> onCopyReport;
        std::function<void()> onTryAgain;
    };

    // `content` and `footer` (either may be null) are the sheet's editor and footer controls; the frame
    // takes them and shows them while the phase is `configuring`.
    FMWVisualEditorContainer(VaraVadidEdodTool tool, Actions actions, QWidget* content, QWidget* footer,
                             QWidget* parent = nullptr);

    // The nine tools whose sheets sit in this frame (the others use the fixed sheet frame).
    static bool holds(VaraVadidEdodTool tool);

    void setPhase(const VaraVadidEdodPhase& phase);
    const VaraVadidEdodPhase& phase() const { return m_phase; }
    VaraVadidEdodTool tool() const { return m_tool; }

    // Replaces the editor or the footer controls (the old one is deleted); null leaves the place empty.
    void setContent(QWidget* content);
    void setFooter(QWidget* footer);
    QWidget* content() const { return m_content; }
    QWidget* footer() const { return m_footer; }

    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QWidget* header() const { return m_header; }
    // What the phase area shows now, and whether the footer bar (and its divider) is there.
    QWidget* phaseView() const { return m_phaseView; }
    bool showsFooter() const;

    static constexpr QSize minimumExtent{960, 520};
    static constexpr QSize idealExtent{1100, 760};
    static constexpr int headerHeight = 68;
    static inline const char* const note = "Changes are applied only when you export";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VaraVadidEdodTool m_tool;
    Actions m_actions;
    VaraVadidEdodPhase m_phase;
    QWidget* m_header;
    QAbstractButton* m_close;
    QAbstractButton* m_cancel;
    QWidget* m_contentArea;
    QWidget* m_outcomeArea;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_footer;
    QPointer<QWidget> m_outcome;
    QWidget* m_phaseView = nullptr;
    QWidget* m_footerBar;
    QWidget* m_footerSlot;
};

} // namespace tolvane

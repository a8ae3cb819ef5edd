#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace tolvane {

// A plain text link: its title in `color`, underlined while the pointer is over it, focusable from the keyboard.
class TextLink : public QAbstractButton {
    Q_OBJECT
public:
    TextLink(const QString& title, const QFont& font, const QColor& color, std::function<void()> action,
             QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_color;
    bool m_hovered = false;
};

// "Having trouble?": a plain link that opens the "Accessibility troubleshooting" alert, whose lines say what
// the desktop needs for keyboard access (an X11 session with XTest); its "Check Again" runs `onOpenSettings`.
class AccessibilityHelpLink : public QWidget {
    Q_OBJECT
public:
    explicit AccessibilityHelpLink(std::function<void()> onOpenSettings, QWidget* parent = nullptr);
    static QString helpText();
    void showHelp();
    bool showingHelp() const { return m_showingHelp; }
    QAbstractButton* link() const { return m_link; }

private:
    std::function<void()> m_onOpenSettings;
    QAbstractButton* m_link;
    bool m_showingHelp = false;
};

} // namespace tolvane

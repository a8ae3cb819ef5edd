/*
 * Draws a clickable text link and builds on it a help link that opens a troubleshooting alert.
 * TextLink paints itself from its hover, focus and pressed states, while QAbstractButton supplies
 * the clicks. A click on the help link runs showHelp, which opens a window-modal box and returns
 * at once, so the outcome arrives later through the box's signals.
 */
#include "kit/AccessibilityHelpLink.h"

#include "kit/KitColors.h"
#include "platform/Fonts.h"

#include "kit/KitPaint.h"

#include <QBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace tolvane {

TextLink::TextLink(const QString& title, const QFont& font, const QColor& color, std::function<void()> action,
                   QWidget* parent)
    : QAbstractButton(parent), m_color(color)
{
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    // An empty std::function throws when called, so a link without an action gets no connection at
    // all.
    if (action)
        connect(this, &QAbstractButton::clicked, this, std::move(action));
}

QSize TextLink::sizeHint() const
{
    // The extra 8 and 4 leave 4 at each side and 2 above and below, since the text is painted
    // centred.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 4};
}

void TextLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont face = font();
    // Focus underlines too, which is the only mark a keyboard user gets here.
    face.setUnderline(m_hovered || hasFocus());
    painter.setFont(face);
    painter.setPen(isDown() ? kit::withOpacity(m_color, 0.6) : m_color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void TextLink::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TextLink::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

AccessibilityHelpLink::AccessibilityHelpLink(std::function<void()> onOpenSettings, QWidget* parent)
    : QWidget(parent), m_onOpenSettings(std::move(onOpenSettings))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* link = new TextLink(u"Having trouble?"_s, fonts::ui(12, QFont::Medium), kit::colors::ink(),
                              [this] { showHelp(); });
    m_link = link;
    layout->addWidget(link);
}

QString AccessibilityHelpLink::helpText()
{
    return u"Keyboard lock and the cleaning controls need an X11 session with the XTest extension. On Wayland, "
           "log out and choose an X11 (Xorg) session on the login screen, then open Tolvane again. Remote and "
           "headless sessions cannot grant keyboard access."_s;
}

void AccessibilityHelpLink::showHelp()
{
    auto* box = new QMessageBox(QMessageBox::Information, u"Accessibility troubleshooting"_s, helpText(),
                                QMessageBox::NoButton, this);
    // open() does not block, so the box must outlive this call; it deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* check = box->addButton(u"Check Again"_s, QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Close);
    box->setDefaultButton(check);
    connect(check, &QPushButton::clicked, this, [this] {
        if (m_onOpenSettings)
            m_onOpenSettings();
    });
    // finished comes however the box is closed, so the flag is cleared for both buttons and for
    // Escape.
    connect(box, &QMessageBox::finished, this, [this] { m_showingHelp = false; });
    m_showingHelp = true;
    box->open();
}

} // namespace tolvane

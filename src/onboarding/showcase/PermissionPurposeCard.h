#pragma once

#include <QWidget>

#include <optional>

namespace tolvane {

// What one permission is for: a symbol on a soft gold tile (muted: grey on the tile colour), an optional badge,
// the title and the wrapped description. One accessibility element reading title, description and badge.
class PermissionPurposeCard : public QWidget {
    Q_OBJECT
public:
    PermissionPurposeCard(const QString& icon, const QString& title, const QString& description, bool isMuted,
                          std::optional<QString> statusText = std::nullopt, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    bool isMuted() const { return m_muted; }
    std::optional<QString> statusText() const { return m_status; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_title;
    bool m_muted;
    std::optional<QString> m_status;
};

} // namespace tolvane

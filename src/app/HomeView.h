#pragma once

#include "app/NavItem.h"
#include "kit/Cards.h"

#include <QColor>
#include <functional>
#include <optional>

namespace tolvane {

class CardGrid;
class StatusPill;

// The dark feature card at the top of Home: title and subtitle, an optional status pill, a large icon and
// the open button (with an optional secondary button before it). 258 high.
class HomeFeatureHeroCard : public ClickableCard {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString subtitle;
        QString icon;
        QString iconAssetName;
        std::optional<QString> statusText;
        bool statusIsOn = false;
        std::optional<QString> secondaryButtonTitle;
        std::function<void()> onSecondary;
        QString primaryButtonTitle;
        std::function<void()> onOpen;
    };
    explicit HomeFeatureHeroCard(Content content, QWidget* parent = nullptr);
    static constexpr int cardHeight = 258;
};

// A feature card of the Home grid: icon tile, optional status pill, title, subtitle and a button. 174 high.
class HomeCompactCard : public ClickableCard {
    Q_OBJECT
public:
    struct Content {
        QString icon;
        QString iconAssetName;
        QString title;
        QString subtitle;
        QString buttonTitle;
        QColor accent;
        QColor background;
        std::optional<QString> statusText;
        bool statusIsOn = false;
        std::function<void()> action;
    };
    explicit HomeCompactCard(Content content, QWidget* parent = nullptr);
    StatusPill* statusPill() const { return m_status; }
    QString title() const { return m_title; }
    static constexpr int cardHeight = 174;
    // The height at `width`: 174, or more when a long subtitle wraps onto lines that would not fit.
    int heightAt(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StatusPill* m_status = nullptr;
    QString m_title;
    QWidget* m_body = nullptr;
    QList<QWidget*> m_stacked;
};

// The Home page: the Mac Controls card above a grid of five feature cards; two columns from
// `twoColumnMinWidth` of page width, one below it. Reads no service: it is given the two on/off states.
class HomeView : public QWidget {
    Q_OBJECT
public:
    HomeView(bool slapEnabled, bool batteryEnabled, std::function<void(NavItem)> onNavigate,
             int twoColumnMinWidth = 640, const QString& dockName = QStringLiteral("Dock"), QWidget* parent = nullptr);

    int columnCount() const;
    HomeFeatureHeroCard* heroCard() const { return m_hero; }
    const QList<HomeCompactCard*>& cards() const { return m_cards; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrangeGrid(int columns);

    int m_twoColumnMinWidth;
    HomeFeatureHeroCard* m_hero;
    QList<HomeCompactCard*> m_cards;
    CardGrid* m_grid;
};

} // namespace tolvane

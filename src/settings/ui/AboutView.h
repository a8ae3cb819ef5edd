#pragma once

#include <QAbstractButton>
#include <QVariantMap>
#include <QWidget>

namespace tolvane {

// One link tile of the About page: its title and an arrow, or "Coming soon" and a clock when it has no address.
class AboutLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    AboutLinkButton(const QString& title, const QString& urlString, QWidget* parent = nullptr);
    QString urlString() const { return m_url; }
    void openLink();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_url;
};

// The maker's picture in an 88-point circle: the "DeveloperProfile" artwork enlarged by `zoom` and moved up by
// `-verticalShift`, or a person symbol on cream when the artwork is missing.
class FounderImage : public QWidget {
    Q_OBJECT
public:
    FounderImage(qreal zoom, qreal verticalShift, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {88, 88}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_zoom;
    qreal m_shift;
};

// The About page: what Tolvane is and does, its privacy promises, its maker, links and version numbers.
class AboutView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString website; // no path; empty: the tiles say "Coming soon"
        QString makerProfile;
        QVariantMap info; // the application's information (version and build)
        QString dockName = QStringLiteral("Dock"); // what the desktop calls its dock ("Dock", "Panel")
        static Options standard();
    };
    explicit AboutView(Options options = Options::standard(), QWidget* parent = nullptr);
};

} // namespace tolvane

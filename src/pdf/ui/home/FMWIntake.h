#pragma once

#include "kit/DropArea.h"

#include <QList>
#include <QUrl>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QMimeData;
class QFontMetricsF;

namespace tolvane {

class FMWSecondaryButton;

namespace kit {
class IconButton;
class KitLabel;
} // namespace kit

// A dashed drop area with a browse button. It takes drags that carry URLs and hands the local files among
// them, in the order they were dropped, to `onDropFiles` once (after the drop has been answered); a drop
// without a local file calls nothing. Only the button opens a chooser.
class FMWDropZone : public DropArea {
    Q_OBJECT
public:
    FMWDropZone(const QString& title, const QString& subtitle, const QString& systemIcon, const QString& browseTitle,
                std::function<void()> onPickFiles, std::function<void(const QList<QUrl>&)> onDropFiles,
                bool isTargeted = false, QWidget* parent = nullptr);

    FMWSecondaryButton* browseButton() const { return m_browse; }

    // The local files among the URLs a drag carries, in their order.
    static QList<QUrl> droppedFiles(const QMimeData* data);
    // Refuses a drag without URLs; answers the others and hands on their local files when there are any.
    bool takeDrop(const QMimeData* data) override;

private:
    std::function<void(const QList<QUrl>&)> m_onDropFiles;
    FMWSecondaryButton* m_browse;
};

// One chosen file: its icon, its name (shortened in the middle) and a remove button.
class FMWFileListRow : public QWidget {
    Q_OBJECT
public:
    FMWFileListRow(const QUrl& url, const QString& systemIcon, std::function<void()> onRemove,
                   QWidget* parent = nullptr);

    void setUrl(const QUrl& url);
    QUrl url() const { return m_url; }
    kit::KitLabel* nameLabel() const { return m_name; }
    kit::IconButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl m_url;
    kit::KitLabel* m_name;
    kit::IconButton* m_remove;
};

// Where a sheet saves: "Save to" over the folder's full path, and "Change", which asks for a folder, stores
// it as the PDF tools' output folder and reports it through `onFolderChanged`. A cancelled chooser changes
// nothing.
// A path shortened to `width`: its start and its last part (the folder's own name) stay and the folders between
// give way ("/home/som…/Documents"); a last part too long on its own is shortened in its middle.
QString elidedPath(const QString& path, const QFontMetricsF& metrics, qreal width);

class FMWOutputFolderRow : public QWidget {
    Q_OBJECT
public:
    FMWOutputFolderRow(const QString& folderPath, std::function<void(const QString&)> onFolderChanged,
                       QWidget* parent = nullptr);

    QString folderPath() const { return m_folderPath; }
    void setFolderPath(const QString& path);
    kit::KitLabel* pathLabel() const { return m_path; }
    FMWSecondaryButton* changeButton() const { return m_change; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Below this width the folder symbol gives its room to the path.
    static constexpr int narrowBelow = 280;
    // Shows the path shortened to the label's width (elidedPath); the tooltip keeps it whole.
    void fitPath();

    QString m_folderPath;
    std::function<void(const QString&)> m_onFolderChanged;
    QWidget* m_icon;
    kit::KitLabel* m_path;
    FMWSecondaryButton* m_change;
    bool m_laidOut = false;
};

// A titled password entry: masked, or in clear text while revealed, with an optional eye button that
// switches between the two. Typing reports every change through `onPasswordChanged`.
class FMWPasswordPromptField : public QWidget {
    Q_OBJECT
public:
    FMWPasswordPromptField(const QString& title, const QString& password,
                           std::function<void(const QString&)> onPasswordChanged, bool showToggle,
                           bool isRevealed = false, QWidget* parent = nullptr);

    QString password() const;
    // Shows the password held elsewhere (the caller's value changed); reports nothing back.
    void setPassword(const QString& password);
    bool isRevealed() const { return m_revealed; }
    void setRevealed(bool revealed);
    QLineEdit* entry() const { return m_entry; }
    // Null when the field has no reveal button.
    QAbstractButton* revealButton() const { return m_reveal; }

private:
    QLineEdit* m_entry;
    QAbstractButton* m_reveal = nullptr;
    bool m_revealed;
};

} // namespace tolvane

#pragma once

#include "pdf/core/PdfDocument.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <optional>

namespace tolvane {

// The one PDF a tool sheet works on: the chosen file, the opened document and the inline unlock.
// Lives on the main thread. Operations on other threads open their own copy from fileURL and password.
class VaraVadidEdodLoadedPDF : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl fileURL READ fileURL NOTIFY fileURLChanged)
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY documentChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString unlockError READ unlockError NOTIFY unlockErrorChanged)
public:
    explicit VaraVadidEdodLoadedPDF(QObject* parent = nullptr);

    QUrl fileURL() const { return m_fileURL; }
    QString filePath() const { return m_fileURL.toLocalFile(); }
    const std::optional<PdfDocument>& document() const { return m_document; }
    bool hasDocument() const { return m_document.has_value(); }
    bool isLocked() const { return m_isLocked; }
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    // Empty when there is nothing to show.
    QString unlockError() const { return m_unlockError; }
    // The password that opened the document (empty for a file that never was locked).
    QString documentPassword() const { return m_document ? m_document->password() : QString(); }

    void load(const QUrl& fileURL);
    // Loads the first URL whose extension is "pdf" in any case; without one nothing changes.
    void loadFirstPDF(const QList<QUrl>& urls);
    void unlock();
    void reset();

signals:
    void fileURLChanged();
    void documentChanged();
    void isLockedChanged();
    void passwordChanged();
    void unlockErrorChanged();

private:
    void setFileURL(const QUrl& url);
    void setDocument(std::optional<PdfDocument> document);
    void setLocked(bool locked);
    void setUnlockError(const QString& error);

    QUrl m_fileURL;
    std::optional<PdfDocument> m_document;
    bool m_isLocked = false;
    QString m_password;
    QString m_unlockError;
};

} // namespace tolvane

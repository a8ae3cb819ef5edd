#pragma once

#include "pdf/core/PdfDocument.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tolvane {

class JobService;

// The one PDF a tool sheet works on: the chosen file, the opened document and the inline unlock.
// Lives on the main thread. Opening runs as a load of the job service and is published back here; while it
// runs `isOpening` is true. The newest load, unlock or reset wins: a result that arrives after a newer one
// started (or after the model is gone) is dropped. The document keeps only its page summary (see
// PdfDocument::keepPageSummaryOnly): operations on other threads open their own copy from fileURL and password,
// and a long document is never held twice while one runs.
class VaraVadidEdodLoadedPDF : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl fileURL READ fileURL NOTIFY fileURLChanged)
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY documentChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString unlockError READ unlockError NOTIFY unlockErrorChanged)
    Q_PROPERTY(bool isOpening READ isOpening NOTIFY isOpeningChanged)
public:
    // Opens a file with a password (empty for none); called on a worker thread.
    using Opener = std::function<Expected<PdfDocument, PdfOpenFailure>(const QString& path, const QString& password)>;

    // The job service must outlive the model.
    explicit VaraVadidEdodLoadedPDF(JobService& jobs, QObject* parent = nullptr);
    // With another opener (tests hold an open back to see what a late result does).
    VaraVadidEdodLoadedPDF(JobService& jobs, Opener opener, QObject* parent = nullptr);
    ~VaraVadidEdodLoadedPDF() override;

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
    // A load or unlock is running on the worker.
    bool isOpening() const { return m_isOpening; }

    void load(const QUrl& fileURL);
    // Loads the first URL whose extension is "pdf" in any case; without one nothing changes.
    void loadFirstPDF(const QList<QUrl>& urls);
    void unlock();
    void reset();

    // The opener used by default: qpdf, without refusing files that have no pages.
    static Expected<PdfDocument, PdfOpenFailure> openFile(const QString& path, const QString& password);

signals:
    void fileURLChanged();
    void documentChanged();
    void isLockedChanged();
    void passwordChanged();
    void unlockErrorChanged();
    void isOpeningChanged();
    // A load or unlock has published its result (not sent for a dropped one).
    void opened();

private:
    enum class Purpose { load, unlock };
    // What a worker hands back: the document, or why it did not open (nothing when it was superseded).
    struct Outcome {
        std::optional<PdfDocument> document;
        std::optional<PdfOpenFailure> failure;
    };

    void setFileURL(const QUrl& url);
    void setDocument(std::optional<PdfDocument> document);
    void setLocked(bool locked);
    void setUnlockError(const QString& error);
    void setOpening(bool opening);
    // Starts opening the current file with `password` on the worker; the newest start wins.
    void startOpening(Purpose purpose, const QString& password);
    static QCoro::Task<> awaitOpening(JobService& jobs, QPointer<VaraVadidEdodLoadedPDF> self, Purpose purpose,
                                      quint64 generation, std::function<Outcome()> open);
    void publish(Purpose purpose, Outcome outcome);

    JobService& m_jobs;
    Opener m_opener;
    // Bumped by every load, unlock and reset; shared with the workers so a superseded one skips its work.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    QUrl m_fileURL;
    std::optional<PdfDocument> m_document;
    bool m_isLocked = false;
    QString m_password;
    QString m_unlockError;
    bool m_isOpening = false;
};

} // namespace tolvane

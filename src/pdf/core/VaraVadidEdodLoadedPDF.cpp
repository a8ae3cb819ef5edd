#include "pdf/core/VaraVadidEdodLoadedPDF.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <malloc.h>

namespace tolvane {

Expected<PdfDocument, PdfOpenFailure> VaraVadidEdodLoadedPDF::openFile(const QString& path, const QString& password)
{
    // Opens without refusing zero-page files (the operations refuse them later).
    auto qpdf = openPdfModel(path, password);
    if (!qpdf)
        return Unexpected(qpdf.error());
    return PdfDocument::wrap(*qpdf, path, password);
}

VaraVadidEdodLoadedPDF::VaraVadidEdodLoadedPDF(QObject* parent) : VaraVadidEdodLoadedPDF(&openFile, parent) {}

VaraVadidEdodLoadedPDF::VaraVadidEdodLoadedPDF(Opener opener, QObject* parent)
    : QObject(parent), m_opener(std::move(opener)), m_generation(std::make_shared<std::atomic<quint64>>(0))
{}

// A worker still running finds its generation superseded and skips or drops its result; its watcher,
// a child of this object, goes with it, so nothing is published into a gone model.
VaraVadidEdodLoadedPDF::~VaraVadidEdodLoadedPDF() { ++*m_generation; }

void VaraVadidEdodLoadedPDF::setFileURL(const QUrl& url)
{
    m_fileURL = url;
    emit fileURLChanged();
}

void VaraVadidEdodLoadedPDF::setDocument(std::optional<PdfDocument> document)
{
    m_document = std::move(document);
    emit documentChanged();
}

void VaraVadidEdodLoadedPDF::setLocked(bool locked)
{
    m_isLocked = locked;
    emit isLockedChanged();
}

void VaraVadidEdodLoadedPDF::setPassword(const QString& password)
{
    m_password = password;
    emit passwordChanged();
}

void VaraVadidEdodLoadedPDF::setUnlockError(const QString& error)
{
    m_unlockError = error;
    emit unlockErrorChanged();
}

void VaraVadidEdodLoadedPDF::setOpening(bool opening)
{
    if (m_isOpening == opening)
        return;
    m_isOpening = opening;
    emit isOpeningChanged();
}

void VaraVadidEdodLoadedPDF::startOpening(Purpose purpose, const QString& password)
{
    const quint64 generation = ++*m_generation;
    auto work = [opener = m_opener, path = filePath(), password, latest = m_generation, generation]() -> Outcome {
        if (*latest != generation)
            return {}; // superseded before it started
        auto opened = opener(path, password);
        if (!opened)
            return {std::nullopt, opened.error()};
        PdfDocument document = std::move(opened).value();
        document.keepPageSummaryOnly();
        ::malloc_trim(0); // the model's memory goes back to the system, not kept in this worker's heap
        return {std::move(document), std::nullopt};
    };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, purpose, generation] {
        watcher->deleteLater();
        if (*m_generation != generation)
            return; // a newer load, unlock or reset owns the model now
        Outcome outcome = watcher->result();
        setOpening(false);
        publish(purpose, std::move(outcome));
        emit opened();
    });
    setOpening(true);
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(work)));
}

void VaraVadidEdodLoadedPDF::publish(Purpose purpose, Outcome outcome)
{
    if (outcome.document) {
        if (purpose == Purpose::unlock)
            setUnlockError(QString());
        setLocked(false);
        setDocument(std::move(outcome.document));
        return;
    }
    const PdfOpenFailure failure = outcome.failure.value_or(PdfOpenFailure::damaged);
    if (purpose == Purpose::load) {
        setLocked(failure == PdfOpenFailure::locked);
        if (failure == PdfOpenFailure::damaged)
            setUnlockError(VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF).message());
        return;
    }
    // A file that no longer opens leaves everything as it is.
    if (failure == PdfOpenFailure::locked)
        setUnlockError(VaraVadidEdodError(VaraVadidEdodError::Kind::wrongPassword).message());
}

void VaraVadidEdodLoadedPDF::load(const QUrl& fileURL)
{
    setFileURL(fileURL);
    setPassword(QString());
    setUnlockError(QString());
    setDocument(std::nullopt);
    startOpening(Purpose::load, QString());
}

void VaraVadidEdodLoadedPDF::loadFirstPDF(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (QFileInfo(url.path()).suffix().toLower() == QLatin1String("pdf")) {
            load(url);
            return;
        }
    }
}

void VaraVadidEdodLoadedPDF::unlock()
{
    if (m_fileURL.isEmpty())
        return;
    startOpening(Purpose::unlock, m_password);
}

void VaraVadidEdodLoadedPDF::reset()
{
    ++*m_generation;
    setOpening(false);
    setFileURL(QUrl());
    setDocument(std::nullopt);
    setLocked(false);
    setPassword(QString());
    setUnlockError(QString());
}

} // namespace tolvane

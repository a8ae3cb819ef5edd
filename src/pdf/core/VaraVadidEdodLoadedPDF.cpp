#include "pdf/core/VaraVadidEdodLoadedPDF.h"

#include "pdf/core/VaraVadidEdodModels.h"
#include "platform/JobService.h"

#include <QFileInfo>

namespace tolvane {

Expected<PdfDocument, PdfOpenFailure> VaraVadidEdodLoadedPDF::openFile(const QString& path, const QString& password)
{
    // Opens without refusing zero-page files (the operations refuse them later).
    auto qpdf = openPdfModel(path, password);
    if (!qpdf)
        return Unexpected(qpdf.error());
    return PdfDocument::wrap(*qpdf, path, password);
}

VaraVadidEdodLoadedPDF::VaraVadidEdodLoadedPDF(JobService& jobs, QObject* parent)
    : VaraVadidEdodLoadedPDF(jobs, &openFile, parent)
{}

VaraVadidEdodLoadedPDF::VaraVadidEdodLoadedPDF(JobService& jobs, Opener opener, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_opener(std::move(opener)),
      m_generation(std::make_shared<std::atomic<quint64>>(0))
{}

// A job still running finds its generation superseded and skips its work; the service hands a gone model
// nothing, so nothing is published into it.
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
    // The service hands the model's memory back to the system when the job ends (not kept in its worker's heap).
    auto work = [opener = m_opener, path = filePath(), password, latest = m_generation, generation]() -> Outcome {
        if (*latest != generation)
            return {}; // superseded before it started
        auto opened = opener(path, password);
        if (!opened)
            return {std::nullopt, opened.error()};
        PdfDocument document = std::move(opened).value();
        document.keepPageSummaryOnly();
        return {std::move(document), std::nullopt};
    };
    setOpening(true);
    awaitOpening(m_jobs, this, purpose, generation, std::move(work));
}

QCoro::Task<> VaraVadidEdodLoadedPDF::awaitOpening(JobService& jobs, QPointer<VaraVadidEdodLoadedPDF> self,
                                                   Purpose purpose, quint64 generation, std::function<Outcome()> open)
{
    auto work = [open = std::move(open)](const CancelToken&) { return open(); };
    auto job = jobs.run(self.data(), std::move(work), CancelToken::make(), JobService::Lane::loads);
    std::optional<Outcome> outcome = co_await job;
    if (!self || *self->m_generation != generation)
        co_return; // the model is gone, or a newer load, unlock or reset owns it now
    if (!outcome && jobs.isShutDown())
        co_return; // the application quits
    self->setOpening(false);
    // An opener that threw reads as a file that did not open.
    self->publish(purpose, outcome ? std::move(*outcome) : Outcome{});
    emit self->opened();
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

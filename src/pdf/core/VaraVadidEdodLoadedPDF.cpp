#include "pdf/core/VaraVadidEdodLoadedPDF.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QFileInfo>

namespace tolvane {

namespace {

// Opens without refusing zero-page files (the operations refuse them later).
PdfOpenOutcome openForModel(const QString& path, const QString& password, std::optional<PdfDocument>* out) {
    std::shared_ptr<QPDF> qpdf;
    const PdfOpenOutcome outcome = openPdfModel(path, password, &qpdf);
    if (outcome == PdfOpenOutcome::opened)
        *out = PdfDocument::wrap(qpdf, path, password);
    return outcome;
}

} // namespace

VaraVadidEdodLoadedPDF::VaraVadidEdodLoadedPDF(QObject* parent) : QObject(parent) {}

void VaraVadidEdodLoadedPDF::setFileURL(const QUrl& url) {
    m_fileURL = url;
    emit fileURLChanged();
}

void VaraVadidEdodLoadedPDF::setDocument(std::optional<PdfDocument> document) {
    m_document = std::move(document);
    emit documentChanged();
}

void VaraVadidEdodLoadedPDF::setLocked(bool locked) {
    m_isLocked = locked;
    emit isLockedChanged();
}

void VaraVadidEdodLoadedPDF::setPassword(const QString& password) {
    m_password = password;
    emit passwordChanged();
}

void VaraVadidEdodLoadedPDF::setUnlockError(const QString& error) {
    m_unlockError = error;
    emit unlockErrorChanged();
}

void VaraVadidEdodLoadedPDF::load(const QUrl& fileURL) {
    setFileURL(fileURL);
    setPassword(QString());
    setUnlockError(QString());
    setDocument(std::nullopt);
    std::optional<PdfDocument> document;
    switch (openForModel(fileURL.toLocalFile(), {}, &document)) {
    case PdfOpenOutcome::damaged:
        setLocked(false);
        setUnlockError(VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF).message());
        return;
    case PdfOpenOutcome::locked:
        setLocked(true);
        return;
    case PdfOpenOutcome::opened:
        setLocked(false);
        setDocument(std::move(document));
        return;
    }
}

void VaraVadidEdodLoadedPDF::loadFirstPDF(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (QFileInfo(url.path()).suffix().toLower() == QLatin1String("pdf")) {
            load(url);
            return;
        }
    }
}

void VaraVadidEdodLoadedPDF::unlock() {
    if (m_fileURL.isEmpty())
        return;
    std::optional<PdfDocument> document;
    switch (openForModel(m_fileURL.toLocalFile(), m_password, &document)) {
    case PdfOpenOutcome::damaged:
        return; // the file can no longer be opened: everything stays as it is
    case PdfOpenOutcome::locked:
        setUnlockError(VaraVadidEdodError(VaraVadidEdodError::Kind::wrongPassword).message());
        return;
    case PdfOpenOutcome::opened:
        setUnlockError(QString());
        setLocked(false);
        setDocument(std::move(document));
        return;
    }
}

void VaraVadidEdodLoadedPDF::reset() {
    setFileURL(QUrl());
    setDocument(std::nullopt);
    setLocked(false);
    setPassword(QString());
    setUnlockError(QString());
}

} // namespace tolvane

#include "pdf/core/VaraVadidEdodLoadedPDF.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QFileInfo>

namespace tolvane {

namespace {

// Opens without refusing zero-page files (the operations refuse them later).
Expected<PdfDocument, PdfOpenFailure> openForModel(const QString& path, const QString& password)
{
    auto qpdf = openPdfModel(path, password);
    if (!qpdf)
        return Unexpected(qpdf.error());
    return PdfDocument::wrap(*qpdf, path, password);
}

} // namespace

VaraVadidEdodLoadedPDF::VaraVadidEdodLoadedPDF(QObject* parent) : QObject(parent) {}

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

void VaraVadidEdodLoadedPDF::load(const QUrl& fileURL)
{
    setFileURL(fileURL);
    setPassword(QString());
    setUnlockError(QString());
    setDocument(std::nullopt);
    auto document = openForModel(fileURL.toLocalFile(), {});
    if (document) {
        setLocked(false);
        setDocument(std::move(document).value());
        return;
    }
    switch (document.error()) {
    case PdfOpenFailure::damaged:
        setLocked(false);
        setUnlockError(VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF).message());
        return;
    case PdfOpenFailure::locked:
        setLocked(true);
        return;
    }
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
    auto document = openForModel(m_fileURL.toLocalFile(), m_password);
    if (document) {
        setUnlockError(QString());
        setLocked(false);
        setDocument(std::move(document).value());
        return;
    }
    switch (document.error()) {
    case PdfOpenFailure::damaged:
        return; // the file can no longer be opened: everything stays as it is
    case PdfOpenFailure::locked:
        setUnlockError(VaraVadidEdodError(VaraVadidEdodError::Kind::wrongPassword).message());
        return;
    }
}

void VaraVadidEdodLoadedPDF::reset()
{
    setFileURL(QUrl());
    setDocument(std::nullopt);
    setLocked(false);
    setPassword(QString());
    setUnlockError(QString());
}

} // namespace tolvane

#include "pdf/core/VaraVadidEdodLoadedPDF.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QFile>
#include <QFileInfo>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

namespace tolvane {

namespace {

enum class Opened { ready, locked, failed };

// Opens without refusing zero-page files (the operations refuse them later).
Opened openForModel(const QString& path, const QString& password, std::optional<PdfDocument>* out) {
    auto qpdf = QPDF::create();
    qpdf->setSuppressWarnings(true);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray secret = password.toUtf8();
    try {
        qpdf->processFile(name.constData(), password.isEmpty() ? nullptr : secret.constData());
        (void)qpdf->getAllPages();
    } catch (const QPDFExc& error) {
        return error.getErrorCode() == qpdf_e_password ? Opened::locked : Opened::failed;
    } catch (const std::exception&) {
        return Opened::failed;
    }
    *out = PdfDocument::wrap(qpdf, path, password);
    return Opened::ready;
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
    case Opened::failed:
        setLocked(false);
        setUnlockError(VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF).message());
        return;
    case Opened::locked:
        setLocked(true);
        return;
    case Opened::ready:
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
    case Opened::failed:
        return; // the file can no longer be opened: everything stays as it is
    case Opened::locked:
        setUnlockError(VaraVadidEdodError(VaraVadidEdodError::Kind::wrongPassword).message());
        return;
    case Opened::ready:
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

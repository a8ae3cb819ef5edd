/*
 * Builds every control once and then only shows or hides it according to the loader's state. What
 * the user does (drop, browse, remove, type a password, unlock) goes to the loader and changes no
 * control's visibility directly. The loader's signals lead back to refresh(), which takes one look
 * from lookFor() and sets the texts and visibility from it. The wish to refocus the password field
 * is kept between an unlock and the refresh that follows its outcome.
 */
#include "pdf/ui/home/FMWSinglePDFPicker.h"

#include "kit/KitAccessible.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace tolvane {

FMWSinglePDFPickerSection::FMWSinglePDFPickerSection(VaraVadidEdodLoadedPDF& loader, const QString& title,
                                                     const QString& subtitle, const QString& systemIcon,
                                                     QWidget* parent)
    : QWidget(parent), m_loader(&loader)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = kit::column(10, this);
    m_dropZone = new FMWDropZone(
        title, subtitle, systemIcon, u"Browse PDF…"_s,
        [this] {
            const QStringList chosen = pdfChoosers::choosePDFFiles(false);
            // The loader is checked after the chooser has returned, as it may have gone by then; a
            // dismissed chooser gives an empty list and keeps the current file.
            if (!chosen.isEmpty() && m_loader)
                m_loader->load(QUrl::fromLocalFile(chosen.first()));
        },
        [this](const QList<QUrl>& files) {
            if (m_loader)
                m_loader->loadFirstPDF(files);
        });
    stack->addWidget(m_dropZone);
    m_fileRow = new FMWFileListRow(QUrl(), u"doc.fill"_s, [this] {
        if (m_loader)
            m_loader->reset();
    });
    stack->addWidget(m_fileRow);
    m_password = new FMWPasswordPromptField(
        u"This PDF needs a password."_s, loader.password(),
        [this](const QString& typed) {
            if (m_loader)
                m_loader->setPassword(typed);
        },
        false);
    stack->addWidget(m_password);
    m_error = kit::label(QString(), 11, QFont::Normal, palette::warning());
    stack->addWidget(m_error);
    m_unlock = new FMWSecondaryButton(u"Unlock"_s, u"lock.open.fill"_s, [this] {
        if (!m_loader)
            return;
        // Set before unlock(), so that a refresh() set off from inside that call already finds it.
        m_refocusPassword = true;
        m_loader->unlock();
    });
    stack->addWidget(m_unlock, 0, Qt::AlignLeft);

    connect(&loader, &VaraVadidEdodLoadedPDF::passwordChanged, this,
            [this] { m_password->setPassword(m_loader->password()); });
    // The loop's list needs one common type, so these four signals must share a signature; one
    // with other parameters needs its own connect.
    for (auto change : {&VaraVadidEdodLoadedPDF::fileURLChanged, &VaraVadidEdodLoadedPDF::isLockedChanged,
                        &VaraVadidEdodLoadedPDF::unlockErrorChanged, &VaraVadidEdodLoadedPDF::isOpeningChanged})
        connect(&loader, change, this, &FMWSinglePDFPickerSection::refresh);
    // The loader may already hold a file, for which no signal would come.
    refresh();
}

// The order of the checks matters: opening is asked before lock and error, so neither shows while
// a file is being opened. A file that is not opening, is locked and has an error gives
// lockedWithError, and refresh() then shows the row, the password field, the error and the unlock
// button.
FMWSinglePDFPickerSection::Look FMWSinglePDFPickerSection::lookFor(const VaraVadidEdodLoadedPDF& loader)
{
    if (loader.fileURL().isEmpty())
        return Look::dropZone;
    if (loader.isOpening())
        return Look::fileOnly;
    const bool hasError = !loader.unlockError().isEmpty();
    if (loader.isLocked())
        return hasError ? Look::lockedWithError : Look::locked;
    return hasError ? Look::fileWithError : Look::fileOnly;
}

void FMWSinglePDFPickerSection::refresh()
{
    if (!m_loader)
        return;
    m_look = lookFor(*m_loader);
    const bool chosen = m_look != Look::dropZone;
    const bool locked = m_look == Look::locked || m_look == Look::lockedWithError;
    const bool error = m_look == Look::lockedWithError || m_look == Look::fileWithError;
    m_fileRow->setUrl(m_loader->fileURL());
    m_password->setPassword(m_loader->password());
    m_error->setText(error ? m_loader->unlockError() : QString());
    kit::accessibility::announce(m_error, m_error->text());
    // The drop zone's own targeting look ends with it.
    m_dropZone->setTargeted(false);
    m_dropZone->setVisible(!chosen);
    m_fileRow->setVisible(chosen);
    m_password->setVisible(locked);
    m_error->setVisible(error);
    m_unlock->setVisible(locked);
    updateGeometry();
    // While the file is being opened the look is fileOnly, so neither branch runs and the wish
    // waits for the outcome.
    if (locked && m_refocusPassword) {
        // A refused password: the field, hidden while it was tried, takes the typing again.
        m_refocusPassword = false;
        m_password->entry()->setFocus();
    } else if (!m_loader->isOpening()) {
        // Dropped once nothing is being opened, so that a file locked later does not take the
        // focus unasked.
        m_refocusPassword = false;
    }
}

} // namespace tolvane

/*
 * Builds the sheet that adds a password to a PDF or removes one, and keeps its widgets in step
 * with a PasswordSheetModel. Widget callbacks write into the model's setters; the model's change
 * signals then lead to refresh(), which reads the model again and sets visibility, text and
 * enabled states. The phase and the output folder have connections of their own and bypass
 * refresh(). The constructor has to create all widgets before its closing refresh() call, because
 * refresh() uses them without null checks.
 */
#include "pdf/ui/pages/FMWPasswordSheet.h"

#include "kit/ChoiceRow.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/pages/PasswordSheetModel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace tolvane {

// The model is made in the initializer list because the body already reads it: the output folder,
// the run title and the subtitle are initial values of the widgets built below.
FMWPasswordSheet::FMWPasswordSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, std::function<void()> dismiss,
                                   QWidget* parent)
    : QWidget(parent), m_model(new PasswordSheetModel(history, jobs, this))
{
    auto* content = new QWidget;
    auto* stack = kit::column(12, content);
    stack->setContentsMargins(0, 0, 0, 0);
    m_dropZone = new FMWDropZone(
        u"Add a PDF"_s, u"Protect or unlock a PDF file."_s, u"lock.fill"_s, u"Browse PDF…"_s,
        [this] { m_model->chooseFile(); }, [this](const QList<QUrl>& urls) { m_model->dropFiles(urls); });
    stack->addWidget(m_dropZone);
    m_fileRow = new FMWFileListRow(QUrl(), u"doc.fill"_s, [this] { m_model->clearFile(); });
    stack->addWidget(m_fileRow);

    // The row gets a getter and a setter for the mode instead of a value, so refresh() has to call
    // sync() on it after a change in the model.
    m_mode = new ChoiceRow<PasswordMode>(
        {PasswordMode::add, PasswordMode::remove},
        [](PasswordMode mode) { return mode == PasswordMode::add ? u"Add Password"_s : u"Remove Password"_s; },
        [this] { return m_model->mode(); }, [this](PasswordMode mode) { m_model->setMode(mode); });
    m_mode->setAccessibleName(u"Mode"_s);
    stack->addWidget(m_mode);

    auto field = [](const QString& title, std::function<void(const QString&)> changed) {
        return new FMWPasswordPromptField(title, QString(), std::move(changed), true);
    };
    m_current = field(u"Current PDF password"_s, [this](const QString& text) { m_model->setCurrentPassword(text); });
    stack->addWidget(m_current);
    m_note = kit::label(u"This only removes a password you already know. Tolvane does not crack, guess, bypass, or "
                        "brute-force PDF passwords."_s,
                        11, QFont::Normal, kit::colors::slate());
    stack->addWidget(m_note);
    m_notLocked = kit::label(u"This PDF does not need a password."_s, 11, QFont::Medium, kit::colors::gold());
    stack->addWidget(m_notLocked);
    m_new = field(u"New password"_s, [this](const QString& text) { m_model->setNewPassword(text); });
    stack->addWidget(m_new);
    m_confirm = field(u"Confirm password"_s, [this](const QString& text) { m_model->setConfirmPassword(text); });
    stack->addWidget(m_confirm);
    // Tab goes from password to password; the show/hide buttons come after the last field.
    const QList<QWidget*> order{m_current->entry(),
                                m_new->entry(),
                                m_confirm->entry(),
                                static_cast<QWidget*>(m_current->revealButton()),
                                static_cast<QWidget*>(m_new->revealButton()),
                                static_cast<QWidget*>(m_confirm->revealButton())};
    // Each step links a pair, so the count starts at 1: six widgets give five links. This has to
    // run after the fields were added to the stack, since setTabOrder() needs both widgets in the
    // same window.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    kit::keepTabChain(content);
    m_mismatch = kit::label(u"Passwords do not match."_s, 11, QFont::Medium, kit::colors::gold());
    stack->addWidget(m_mismatch);
    m_folder = new FMWOutputFolderRow(m_model->outputFolder(),
                                      [this](const QString& folder) { m_model->setOutputFolder(folder); });
    stack->addWidget(m_folder);
    stack->addStretch(1);

    m_run = new FMWPrimaryButton(m_model->runTitle(), u"wand.and.stars"_s, true, [this] { m_model->startRun(); });

    // The frame's actions come from the model, except onClose, which is the caller's own callback
    // and must be set before the struct is moved into the container.
    auto actions = sheetFrameActions<FMWSheetContainer::Actions>(*m_model);
    actions.onClose = std::move(dismiss);
    m_frame = new FMWSheetContainer(VaraVadidEdodTool::password, std::move(actions), content, m_run,
                                    m_model->headerSubtitle());
    auto* outer = kit::column(0, this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    connect(m_model, &PageToolSheetModel::phaseChanged, this, [this] { m_frame->setPhase(m_model->phase()); });
    connect(m_model, &PageToolSheetModel::outputFolderChanged, this,
            [this] { m_folder->setFolderPath(m_model->outputFolder()); });
    // One list can hold these signals because their pointers have the same type; a signal with
    // other parameters would need its own connect().
    for (auto change : {&PasswordSheetModel::fileChanged, &PasswordSheetModel::modeChanged,
                        &PasswordSheetModel::passwordsChanged, &PasswordSheetModel::lockStateChanged})
        connect(m_model, change, this, &FMWPasswordSheet::refresh);
    refresh();
}

// Derives the layout from three facts: whether a file is chosen, the mode, and whether the file is
// locked. A locked file in remove mode shows the current password and the note; an unlocked file
// in add mode shows the new and confirm fields instead.
void FMWPasswordSheet::refresh()
{
    const bool hasFile = m_model->fileURL().has_value();
    const bool adding = m_model->mode() == PasswordMode::add;
    const bool locked = m_model->isLocked();
    m_dropZone->setVisible(!hasFile);
    m_fileRow->setVisible(hasFile);
    // fileURL() is an optional and may only be dereferenced when set; without a file the hidden
    // row keeps the URL it had.
    if (hasFile)
        m_fileRow->setUrl(*m_model->fileURL());
    m_mode->setVisible(hasFile);
    m_mode->sync();
    // Fields show the model's text without reporting it back; the user's typing is never trimmed.
    m_current->setPassword(m_model->currentPassword());
    m_new->setPassword(m_model->newPassword());
    m_confirm->setPassword(m_model->confirmPassword());
    // Does not depend on the mode: adding a password to a locked file shows all three fields.
    m_current->setVisible(hasFile && locked);
    m_note->setVisible(hasFile && !adding);
    // Waits for the probe to end, so that a lock state still being worked out is not announced as
    // "not locked".
    m_notLocked->setVisible(hasFile && !adding && !locked && !m_model->isProbing());
    m_new->setVisible(hasFile && adding);
    m_confirm->setVisible(hasFile && adding);
    m_mismatch->setVisible(hasFile && m_model->passwordsMismatch());
    m_run->setText(m_model->runTitle());
    m_run->setEnabled(m_model->canRun());
    m_frame->header()->setSubtitle(m_model->headerSubtitle());
}

} // namespace tolvane

/*
 * Drives the password sheet's model through whole runs that add or remove a PDF password, then
 * checks what reaches the disk, the history and the clipboard. A test builds a model over the
 * fixture's history and job service, hands it a file, and waits for the probe that decides whether
 * the file is locked. Only then does it fill in passwords and start a run, because the lock state
 * decides which fields are needed. A run can go on after its model is destroyed, so a test waits
 * for the job service to have nothing in flight before it reads files or records.
 */
#include "PageToolTestSupport.h"

#include "pdf/ui/pages/PasswordSheetModel.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

class PasswordSheet : public PageToolTest {
protected:
    // Each model writes to the fixture's `out` folder, which is the one outputs() lists. It starts
    // without a file, so a test has to call accept() or dropFiles() before a run.
    std::unique_ptr<PasswordSheetModel> make()
    {
        auto model = std::make_unique<PasswordSheetModel>(*history, *jobs);
        model->setOutputFolder(out);
        return model;
    }
    // True means the probe has ended, whatever it found: a damaged file passes too, so callers
    // check isLocked() themselves. False means the probe was still going when the wait ran out.
    static bool accept(PasswordSheetModel& model, const QString& path)
    {
        model.acceptFile(QUrl::fromLocalFile(path));
        return waitFor([&] { return !model.isProbing(); }, 20000);
    }
};

} // namespace

TEST_F(PasswordSheet, CanRunAndMismatchFollowTheFields)
{
    auto model = make();
    ASSERT_TRUE(accept(*model, input(u"encrypted.pdf"_s)));
    EXPECT_TRUE(model->isLocked());
    struct Case {
        PasswordMode mode;
        QString current, fresh, confirm;
        bool canRun, mismatch;
    };
    // In add mode both new fields have to match and be non-empty, and a locked file also needs its
    // current password. The mismatch warning needs text in both fields: "a" against "b" warns, "a"
    // against nothing only blocks the run. Remove mode looks at the current password alone.
    const QList<Case> cases{
        {PasswordMode::add, u""_s, u"a"_s, u"a"_s, false, false}, // locked needs the current one
        {PasswordMode::add, u"x"_s, u"a"_s, u"a"_s, true, false},
        {PasswordMode::add, u"x"_s, u"a"_s, u"b"_s, false, true},
        {PasswordMode::add, u"x"_s, u"a"_s, u""_s, false, false}, // empty confirmation: no warning
        {PasswordMode::add, u"x"_s, u" "_s, u" "_s, true, false}, // a space is a password
        {PasswordMode::remove, u"x"_s, u"a"_s, u"b"_s, true, false}, // new fields ignored
        {PasswordMode::remove, u""_s, u""_s, u""_s, false, false},
    };
    for (const Case& c : cases) {
        // All four inputs are set every round, because the model keeps what the case before left
        // in it.
        model->setMode(c.mode);
        model->setCurrentPassword(c.current);
        model->setNewPassword(c.fresh);
        model->setConfirmPassword(c.confirm);
        EXPECT_EQ(model->canRun(), c.canRun) << c.current.toStdString() << "/" << c.fresh.toStdString();
        EXPECT_EQ(model->passwordsMismatch(), c.mismatch);
    }

    // An unlocked PDF cannot be unlocked; switching the mode keeps the typed passwords.
    ASSERT_TRUE(accept(*model, numbered(2, u"plain.pdf"_s)));
    EXPECT_FALSE(model->isLocked());
    EXPECT_TRUE(model->newPassword().isEmpty()); // a new file empties them
    model->setNewPassword(u"n"_s);
    model->setConfirmPassword(u"n"_s);
    model->setMode(PasswordMode::remove);
    EXPECT_FALSE(model->canRun());
    EXPECT_EQ(model->headerSubtitle(), u"Unlock this PDF by entering its current password."_s);
    model->setMode(PasswordMode::add);
    EXPECT_EQ(model->headerSubtitle(), u"Protect this PDF with a new password."_s);
    EXPECT_EQ(model->newPassword(), u"n"_s);
    // The current password is empty here, yet adding can run: the file is not locked, unlike in
    // the first row of the table.
    EXPECT_TRUE(model->canRun());

    // A damaged file counts as not locked.
    ASSERT_TRUE(accept(*model, input(u"damaged.pdf"_s)));
    EXPECT_FALSE(model->isLocked());
}

// Only the first URL of a drop counts. With a text file in front, the PDF behind it is ignored
// instead of being searched for, and an empty drop changes nothing.
TEST_F(PasswordSheet, IntakeTakesOnlyAPdfAndOnlyTheFirstDroppedFile)
{
    auto model = make();
    // The suffix is in upper case, so this file is taken only if the extension is compared without
    // regard to case. It is a copy of the encrypted sample, which lets isLocked() show below that
    // the probe really read it.
    const QString upper = input(u"Report.PDF"_s);
    QFile::copy(input(u"encrypted.pdf"_s), upper);
    QFile(input(u"notes.txt"_s)).open(QIODevice::WriteOnly);

    model->dropFiles({QUrl::fromLocalFile(input(u"notes.txt"_s)), QUrl::fromLocalFile(upper)});
    EXPECT_FALSE(model->fileURL());
    model->dropFiles({});
    EXPECT_FALSE(model->fileURL());
    model->dropFiles({QUrl::fromLocalFile(upper), QUrl::fromLocalFile(input(u"notes.txt"_s))});
    ASSERT_TRUE(waitFor([&] { return !model->isProbing(); }));
    EXPECT_EQ(model->fileURL(), QUrl::fromLocalFile(upper));
    EXPECT_TRUE(model->isLocked());

    model->setCurrentPassword(u"x"_s);
    // Removing the file drops the typed password and the lock state with it, so neither can carry
    // over to the next file.
    model->clearFile();
    EXPECT_FALSE(model->fileURL());
    EXPECT_TRUE(model->currentPassword().isEmpty());
    EXPECT_FALSE(model->isLocked());
}

TEST_F(PasswordSheet, ProtectsWithAes256AndUnlocksWithTheTypedPassword)
{
    auto model = make();
    ASSERT_TRUE(accept(*model, numbered(3, u"Q3 report.pdf"_s)));
    model->setNewPassword(u"new pass"_s);
    model->setConfirmPassword(u"new pass"_s);
    model->startRun();
    // Holds straight after startRun(), before any events are processed: the model enters its
    // running state within the call.
    EXPECT_TRUE(model->isRunning());
    ASSERT_TRUE(settle(*model));
    // value(0) gives an empty URL when the run wrote nothing, so the path check fails in the
    // normal way instead of indexing past the end.
    const QString protectedPath = model->outputURLs().value(0).toLocalFile();
    ASSERT_EQ(protectedPath, out + u"/Q3 report-password-protected.pdf"_s);
    EXPECT_EQ(std::get<VaraVadidEdodSuccess>(model->phase().value).message, u"Password protection added."_s);
    // Without the password no page count comes back, with it there are 3: the pair shows that the
    // file is really encrypted and still whole.
    EXPECT_FALSE(countPdfPages(protectedPath).has_value());
    EXPECT_EQ(countPdfPages(protectedPath, u"new pass"_s), 3);
    if (haveProgram(u"qpdf"_s)) {
        QByteArray shown;
        runCommand(u"qpdf"_s, {u"--show-encryption"_s, u"--password=new pass"_s, protectedPath}, &shown);
        // Revision 6 of the PDF standard security handler together with AESv3 means AES with a
        // 256-bit key. AESv2 would be the 128-bit kind. The check is left out where qpdf is not
        // installed.
        EXPECT_TRUE(shown.contains("R = 6")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("AESv3")) << shown.toStdString();
    }
    ASSERT_EQ(history->records().size(), 1);
    // The history keeps the name without folder or extension: "Q3 report.pdf" becomes "Q3 report".
    EXPECT_EQ(history->records().first().inputNames, QStringList{u"Q3 report"_s});

    // Unlock it again: the current password is asked for, the output opens without one.
    model->runAgain();
    EXPECT_EQ(model->mode(), PasswordMode::add);
    ASSERT_TRUE(accept(*model, protectedPath));
    ASSERT_TRUE(model->isLocked());
    model->setMode(PasswordMode::remove);
    model->setCurrentPassword(u"wrong"_s);
    // A wrong password does not stop the run from starting. It shows up as a failed run, and
    // tryAgain() then leads back to the filled-in form.
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    EXPECT_EQ(model->failureError()->message(), u"That password did not unlock the PDF."_s);
    model->tryAgain();
    EXPECT_EQ(model->currentPassword(), u"wrong"_s); // kept for correcting
    model->setCurrentPassword(u"new pass"_s);
    model->startRun();
    ASSERT_TRUE(settle(*model));
    const QString unlocked = model->outputURLs().value(0).toLocalFile();
    // The suffix goes after the input's whole base name, so "-unlocked" follows the
    // "-password-protected" of the first run.
    EXPECT_EQ(unlocked, out + u"/Q3 report-password-protected-unlocked.pdf"_s);
    // Counting succeeds with no password given, which proves that the encryption is gone.
    EXPECT_EQ(countPdfPages(unlocked), 3);
    EXPECT_EQ(std::get<VaraVadidEdodSuccess>(model->phase().value).message, u"Password removed."_s);

    // Passwords never reach the history.
    for (const VaraVadidEdodHistoryRecord& record : history->records()) {
        EXPECT_FALSE(record.inputNames.join(u' ').contains(u"new pass"_s));
        EXPECT_FALSE(record.outputURL.toString().contains(u"new pass"_s));
    }
}

TEST_F(PasswordSheet, NamesCountPastTakenOnesAndTheRunOutlivesTheSheet)
{
    auto model = make();
    ASSERT_TRUE(accept(*model, input(u"encrypted.pdf"_s)));
    // Two empty files take the plain name and the " 2" name, so the run has to go on to " 3" and
    // must not overwrite either.
    QFile(out + u"/encrypted-unlocked.pdf"_s).open(QIODevice::WriteOnly);
    QFile(out + u"/encrypted-unlocked 2.pdf"_s).open(QIODevice::WriteOnly);
    model->setMode(PasswordMode::remove);
    model->setCurrentPassword(kFixturePassword);
    model->startRun();
    model.reset(); // closed during the run
    // settle() needs a live model, so this waits on the job service directly. From here on only
    // the disk and the history can tell how the run ended.
    ASSERT_TRUE(waitFor([this] { return jobs->runsInFlight() == 0; }, 30000));
    EXPECT_EQ(countPdfPages(out + u"/encrypted-unlocked 3.pdf"_s), 3);
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().toolRawValue, u"password"_s);
}

TEST_F(PasswordSheet, ReportListsTheFileAndNoPassword)
{
    auto model = make();
    ASSERT_TRUE(accept(*model, input(u"encrypted.pdf"_s)));
    // A wrong current password makes the run fail, which gives the report an error to describe. It
    // differs from the new password so that each can be searched for separately.
    model->setCurrentPassword(u"wrong secret"_s);
    model->setNewPassword(u"brand new"_s);
    model->setConfirmPassword(u"brand new"_s);
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    model->copyReport();
    const QString report = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(report.contains(u"Tool: Password"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"Files: encrypted.pdf"_s)) << report.toStdString();
    EXPECT_FALSE(report.contains(u"wrong secret"_s));
    EXPECT_FALSE(report.contains(u"brand new"_s));
    // outputs() lists hidden files as well, so a leftover working file with a dot name would also
    // be caught.
    EXPECT_TRUE(outputs().isEmpty());
}

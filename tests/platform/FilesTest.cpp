/*
 * Tests the file helpers on real temporary folders: moves that never overwrite, free names, strict
 * ISO dates, atomic and background writes, and partial files that get their final name only on
 * commit. Many tests compare the complete folder listing, hidden entries included, so a file left
 * behind shows up as a failure. The log sink, the umask and the descriptor limit belong to the
 * whole process, so a test that changes one puts it back. What happens as a program ends, and
 * under a lowered hard limit, is tried in a child process.
 */
#include "platform/Files.h"
#include "platform/Log.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tolvane;

namespace {
// A failed ASSERT returns from this helper only; the calling test goes on with the failure
// recorded. An existing file is emptied first.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden entries and dangling links are listed too, so leftovers cannot go unseen. The result is
// sorted by name, and tests compare it with lists in that order.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that is missing or cannot be opened reads as empty, so a comparison with actual text also
// proves that the file is there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the last change `hours` back (without following a link).
void ageBy(const QString& path, double hours)
{
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    // Hours may be fractions: 0.5 gives 1,800 seconds. The cast drops any part of a second.
    const struct timespec then {
        now.tv_sec - static_cast<time_t>(hours * 3600), 0
    };
    // The first entry is the last access, the second the last change; both get the same time.
    const struct timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}
} // namespace

TEST(MoveNoReplace, MovesWhenTheDestinationIsFree)
{
    const QString dir = test::makeTempFolder(QStringLiteral("move"));
    writeFile(dir + "/a.txt", "alpha");
    const auto result = files::moveNoReplace(dir + "/a.txt", dir + "/b.txt");
    EXPECT_TRUE(result);
    EXPECT_FALSE(QFile::exists(dir + "/a.txt"));
    EXPECT_EQ(readFile(dir + "/b.txt"), "alpha");
}

TEST(MoveNoReplace, NeverReplacesAnExistingFile)
{
    const QString dir = test::makeTempFolder(QStringLiteral("move"));
    writeFile(dir + "/a.txt", "new");
    writeFile(dir + "/b.txt", "old");
    const auto result = files::moveNoReplace(dir + "/a.txt", dir + "/b.txt");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, files::MoveError::destinationExists);
    EXPECT_EQ(readFile(dir + "/b.txt"), "old");
    EXPECT_EQ(readFile(dir + "/a.txt"), "new");

    // A dangling symlink at the destination counts as taken too.
    QFile::link(dir + "/nowhere", dir + "/link.txt");
    // QFile::exists follows links and reports a dangling one as missing, so a check built on it
    // alone would not see that this name is taken.
    EXPECT_EQ(files::moveNoReplace(dir + "/a.txt", dir + "/link.txt").error, files::MoveError::destinationExists);
}

TEST(MoveNoReplace, ReportsAMissingSource)
{
    const QString dir = test::makeTempFolder(QStringLiteral("move"));
    EXPECT_EQ(files::moveNoReplace(dir + "/missing", dir + "/b").error, files::MoveError::sourceMissing);
}

TEST(AvailablePath, AddsNumbersBeforeTheExtension)
{
    // The test's own check stands in for the disk, so names can be marked as taken without making
    // files. Numbering starts at 2, since the plain name counts as the first.
    QSet<QString> taken;
    auto exists = [&](const QString& p) { return taken.contains(p); };
    EXPECT_EQ(files::availablePath("/out", "Report", "pdf", exists), "/out/Report.pdf");
    taken.insert("/out/Report.pdf");
    EXPECT_EQ(files::availablePath("/out", "Report", "pdf", exists), "/out/Report 2.pdf");
    taken.insert("/out/Report 2.pdf");
    // The slash at the end of the folder must not be doubled in the result.
    EXPECT_EQ(files::availablePath("/out/", "Report", "pdf", exists), "/out/Report 3.pdf");
    // An empty extension adds no dot either.
    EXPECT_EQ(files::availablePath("/out", "Notes", "", exists), "/out/Notes");
    taken.insert("/out/Notes");
    EXPECT_EQ(files::availablePath("/out", "Notes", "", exists), "/out/Notes 2");
    // A dotted base name keeps its dots; only the given extension is added.
    EXPECT_EQ(files::availablePath("/out", "v1.2 notes", "txt", exists), "/out/v1.2 notes.txt");
}

TEST(AvailablePath, SeesRealFiles)
{
    const QString dir = test::makeTempFolder(QStringLiteral("names"));
    writeFile(dir + "/clip.mp4", "x");
    EXPECT_EQ(files::availablePath(dir, "clip", "mp4"), dir + "/clip 2.mp4");
}

TEST(IsoDates, WritesAndReadsOnlyTheStrictForm)
{
    // The 999 milliseconds are cut off, not rounded; rounding would give 03:35:31.
    const QDateTime when(QDate(2026, 12, 16), QTime(3, 35, 30, 999), Qt::UTC);
    EXPECT_EQ(files::isoDate(when), "2026-12-16T03:35:30Z");
    const auto parsed = files::parseIsoDate("2026-12-16T03:35:30Z");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, QDateTime(QDate(2026, 12, 16), QTime(3, 35, 30), Qt::UTC));

    // Refused in turn: a fraction, an offset in place of Z, a blank in place of T, a month 13, a
    // 30 February, an empty text and a missing zone.
    for (const char* bad : {"2026-12-16T03:35:30.123Z", "2026-12-16T03:35:30+00:00", "2026-12-16 03:35:30Z",
                            "2026-13-16T03:35:30Z", "2026-02-30T03:35:30Z", "", "2026-12-16T03:35:30"})
        EXPECT_FALSE(files::parseIsoDate(QString::fromLatin1(bad))) << bad;

    // The reader that also takes offsets gives the same moment in UTC.
    const QDateTime utc(QDate(2026, 12, 16), QTime(3, 35, 30), Qt::UTC);
    // 04:35:30 less one hour is 03:35:30, and 22:05:30 on the 15th plus five and a half hours is
    // 03:35:30 on the 16th, so the date must be carried over too.
    for (const char* same : {"2026-12-16T03:35:30Z", "2026-12-16T04:35:30+01:00", "2026-12-16T04:35:30+0100",
                             "2026-12-15T22:05:30-05:30", "2026-12-16T03:35:30+00:00"})
        EXPECT_EQ(files::parseIsoDateWithOffset(QString::fromLatin1(same)), utc) << same;
    // The offset needs two digits for the hour, an hour below 24 and minutes below 60. A fraction,
    // a missing zone and an impossible date are refused here too.
    for (const char* bad : {"2026-12-16T04:35:30.5+01:00", "2026-12-16T04:35:30+1:00", "2026-12-16T04:35:30+24:00",
                            "2026-12-16T04:35:30+01:60", "2026-12-16T04:35:30", "2026-02-30T03:35:30+01:00"})
        EXPECT_FALSE(files::parseIsoDateWithOffset(QString::fromLatin1(bad))) << bad;
}

TEST(AtomicWrite, ReplacesWholeFilesAndCreatesFolders)
{
    const QString dir = test::makeTempFolder(QStringLiteral("atomic"));
    const QString path = dir + "/deep/er/file.json";
    ASSERT_TRUE(files::writeAtomically(path, "one"));
    ASSERT_TRUE(files::writeAtomically(path, "two"));
    EXPECT_EQ(readFile(path), "two");
    // Hidden files are counted, so a temporary file left by either write would make this 2.
    EXPECT_EQ(QDir(dir + "/deep/er").entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Into a folder that cannot be created: a readable reason, nothing written.
    writeFile(dir + "/plain", "file");
    // The parent of this path is a plain file, so no folder can be made there.
    const auto failed = files::writeAtomically(dir + "/plain/child.json", "x");
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.error().isEmpty());
}

TEST(PrivateTempFolder, IsNamedAndPrivate)
{
    const QString path = files::makePrivateTempFolder("Conversion");
    ASSERT_FALSE(path.isEmpty());
    const QFileInfo info(path);
    EXPECT_TRUE(info.isDir());
    EXPECT_TRUE(info.fileName().startsWith("TolvaneConversion-"));
    EXPECT_EQ(info.fileName().size(), QString("TolvaneConversion-").size() + 36);
    // Only these three permission bits are looked at; what the owner may do is not checked here.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    QDir(path).removeRecursively();
}

TEST(StalePartials, RemovesOnlyOldPartialFilesOfTheirExactForm)
{
    const QString dir = test::makeTempFolder(QStringLiteral("partials"));
    const QString uuid = QStringLiteral("0F3A5C7E-1B2D-4E6F-8A9B-C0D1E2F3A4B5");
    const QString stale = ".report.pdf." + uuid + ".partial";
    // This name carries the running process as its writer, while the stale one carries none and is
    // judged by age alone.
    const QString fresh = files::partialPathFor(dir + "/report.pdf");
    EXPECT_TRUE(files::isPartialFileName(QFileInfo(fresh).fileName()));
    writeFile(fresh, "being written");
    writeFile(dir + "/" + stale, "left by a killed run");
    writeFile(dir + "/outside.pdf", "target of a link");
    // Old files that only look alike, a folder and a link of the exact form: all kept.
    const QStringList lookalikes{"report.pdf." + uuid + ".partial",
                                 ".report.pdf.partial",
                                 ".report.pdf." + uuid.toLower() + ".partial",
                                 ".report.pdf." + uuid + ".partial.bak",
                                 "." + uuid + ".partial",
                                 ".report.pdf." + uuid + ".partial\n",
                                 "notes.txt"};
    // Each name misses the form in one respect, such as the leading dot, the UUID, its capital
    // letters or the ending. The one that ends in a line break matters because $ in a regular
    // expression also matches just before a final line break.
    for (const QString& name : lookalikes)
        writeFile(dir + "/" + name, "keep");
    // Swapping the last digit of the UUID keeps the exact form but makes a different name, so only
    // being a folder, or below a link, can save the entry.
    const QString folderName = ".album." + uuid.left(35) + "0.partial";
    const QString linkName = ".link.pdf." + uuid.left(35) + "1.partial";
    ASSERT_TRUE(QDir(dir).mkdir(folderName));
    ASSERT_TRUE(QFile::link(dir + "/outside.pdf", dir + "/" + linkName));
    // Everything but the fresh partial becomes two hours old, past the one-hour limit, so the
    // lookalikes cannot be kept merely for being young.
    for (const QString& name :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(dir + "/" + name).absoluteFilePath() != QFileInfo(fresh).absoluteFilePath())
            ageBy(dir + "/" + name, 2);
    ageBy(dir + "/outside.pdf", 2);
    ageBy(fresh, 0.5);

    QStringList lines;
    const auto previous = log::setSink([&](bool, const QString& line) { lines << line; });
    EXPECT_EQ(files::removeStalePartials(dir), 1);
    // The sink refers to the local `lines`, so it has to be taken out before the test returns.
    log::setSink(previous);

    EXPECT_FALSE(QFile::exists(dir + "/" + stale));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(stale)) << lines.first().toStdString();
    EXPECT_TRUE(QFile::exists(fresh));
    for (const QString& name : lookalikes)
        EXPECT_TRUE(QFile::exists(dir + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(dir + "/" + folderName).isDir());
    EXPECT_TRUE(QFileInfo(dir + "/" + linkName).isSymLink());
    EXPECT_EQ(readFile(dir + "/outside.pdf"), "target of a link");
    // A missing folder is nothing to clean.
    EXPECT_EQ(files::removeStalePartials(dir + "/missing"), 0);
}

TEST(StalePartials, APartialWhoseWriterIsGoneGoesAtOnce)
{
    const QString dir = test::makeTempFolder(QStringLiteral("partials"));
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // Read while the process object still counts as running, since QProcess gives 0 once the
    // program has finished.
    const qint64 gone = ended.processId();
    // Waiting also collects the ended child, so its number no longer belongs to a process, not
    // even to a zombie.
    ASSERT_TRUE(ended.waitForFinished());
    const QString uuid = QStringLiteral("0F3A5C7E-1B2D-4E6F-8A9B-C0D1E2F3A4B5");
    // The writer's process number stands between the file name and the UUID. The converted names
    // below have none, so they give no writer.
    const QString orphan = ".report.pdf." + QString::number(gone) + "-" + uuid + ".partial";
    const QString mine = QFileInfo(files::partialPathFor(dir + "/report.pdf")).fileName();
    const QString oldConverted = ".report." + uuid + ".partial.pdf";
    const QString newConverted = ".report." + uuid.left(35) + "0.partial.pdf";
    EXPECT_EQ(files::partialWriterOf(orphan), gone);
    EXPECT_EQ(files::partialWriterOf(mine), qint64(::getpid()));
    EXPECT_EQ(files::partialWriterOf(oldConverted), std::nullopt);
    for (const QString& name : {orphan, mine, oldConverted, newConverted})
        writeFile(dir + "/" + name, "partial");
    ageBy(dir + "/" + oldConverted, 2); // the older Convert to PDF name goes by age like any other

    // The orphan goes although it is new, because its writer has ended, and the old converted file
    // goes by age. The new converted file is too young, and the last one's writer is this running
    // test.
    EXPECT_EQ(files::removeStalePartials(dir), 2);
    // Both names begin with ".report."; the digit that follows in the converted one sorts before
    // the "p" of "pdf".
    EXPECT_EQ(entriesOf(dir), (QStringList{newConverted, mine}));
    ageBy(dir + "/" + mine, 2); // a running writer's partial still goes once it is an hour old
    EXPECT_EQ(files::removeStalePartials(dir), 1);
}

TEST(PartialFile, AppearsOnlyWhenCommittedAndNeverReplaces)
{
    for (const files::PartialNaming naming :
         {files::PartialNaming::unnamedWherePossible, files::PartialNaming::hidden}) {
        SCOPED_TRACE(naming == files::PartialNaming::hidden ? "hidden" : "unnamed");
        const QString dir = test::makeTempFolder(QStringLiteral("partial-file"));
        const QString destination = dir + "/out.pdf";
        {
            files::PartialFile partial(destination, naming);
            ASSERT_TRUE(partial.isOpen());
            if (naming == files::PartialNaming::hidden) {
                // Only the hidden naming promises a definite kind. The other may still give a
                // named file, so the checks below ask isUnnamed() instead of assuming it.
                EXPECT_FALSE(partial.isUnnamed());
            }
            EXPECT_EQ(files::isUnnamedPartialPath(partial.path()), partial.isUnnamed());
            writeFile(partial.path(), "first");
            const QStringList during = entriesOf(dir);
            if (partial.isUnnamed()) {
                EXPECT_TRUE(during.isEmpty()) << during.join(' ').toStdString();
            } else {
                ASSERT_EQ(during.size(), 1);
                EXPECT_TRUE(files::isPartialFileName(during.first()));
                // Group and others cannot read the file while it is being written; the wider
                // permissions come with the commit, as checked below.
                EXPECT_EQ(QFileInfo(partial.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                          QFile::Permissions());
            }
            ASSERT_TRUE(partial.commit());
        }
        EXPECT_EQ(entriesOf(dir), QStringList{"out.pdf"});
        EXPECT_EQ(readFile(destination), "first");
        // The umask can only be read by setting it, so it is 0 for a moment and then put back at
        // once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
        // A committed file gets the permissions of any newly made one: with a umask of 022 that is
        // 0644.
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

        {
            // A taken destination is kept; the partial goes when dropped.
            files::PartialFile second(destination, naming);
            writeFile(second.path(), "second");
            // The partial is dropped at the end of this block, and the listing after it shows that
            // nothing remains of it.
            EXPECT_EQ(second.commit().error, files::MoveError::destinationExists);
        }
        EXPECT_EQ(readFile(destination), "first");
        EXPECT_EQ(entriesOf(dir), QStringList{"out.pdf"});

        {
            // Replacing takes the replaced file's permissions.
            ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0640), 0);
            // 0640 differs from the 0644 that a common umask gives, so the check below can tell
            // kept permissions from fresh ones.
            files::PartialFile third(destination, naming);
            writeFile(third.path(), "third");
            ASSERT_TRUE(third.commitReplacing());
        }
        EXPECT_EQ(readFile(destination), "third");
        ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_EQ(entriesOf(dir), QStringList{"out.pdf"});
    }
}

TEST(WriteAtomically, BackgroundWritesKeepTheirOrderAndWriteTheSameFile)
{
    const QString dir = test::makeTempFolder(QStringLiteral("background"));
    // Many writes to one file end with the last one's bytes; each is the file writeAtomically makes.
    for (int i = 0; i < 40; ++i)
        files::writeAtomicallyInBackground(dir + "/history.json", QByteArray::number(i), files::FileAccess::ownerOnly,
                                           QStringLiteral("test: "));
    // Written directly with the same access, this file is the pattern for the permissions of the
    // one written in the background.
    ASSERT_TRUE(files::writeAtomically(dir + "/direct.json", "39", files::FileAccess::ownerOnly));
    // The writes happen later, so reading before this wait could find an earlier number or no
    // file.
    files::waitForBackgroundWrites();
    EXPECT_EQ(readFile(dir + "/history.json"), "39");
    EXPECT_EQ(QFileInfo(dir + "/history.json").permissions(), QFileInfo(dir + "/direct.json").permissions());
    EXPECT_EQ(entriesOf(dir), (QStringList{"direct.json", "history.json"}));

    // A write that cannot happen is logged with the caller's line.
    QStringList lines;
    const auto previous = log::setSink([&](bool, const QString& line) { lines << line; });
    // A folder already has the name of the file, so the write cannot put its result there.
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("taken.json")));
    files::writeAtomicallyInBackground(dir + "/taken.json", "[]", files::FileAccess::shared,
                                       QStringLiteral("test: could not save: "));
    // The wait comes before the old sink is put back; otherwise the failure could be logged after
    // `lines` stopped listening.
    files::waitForBackgroundWrites();
    log::setSink(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("test: could not save: ")));
}

// Writes still queued when a program ends land before its application object goes, so before whatever its
// owner removes after it (a test program's home): one landing later made its folder again.
const char* const exitWritesChild = "TOLVANE_FILES_EXIT_WRITES_CHILD";

TEST(WriteAtomically, WritesQueuedAtTheEndLandBeforeTheApplicationGoes)
{
    // The child inherits the variable, so this keeps it from starting a child of its own.
    if (qEnvironmentVariableIsSet(exitWritesChild))
        GTEST_SKIP() << "the child runs only its own test";
    const test::ChildTestRun child = test::runChildTests(QStringLiteral("WriteAtomicallyChild.*"), exitWritesChild);
    ASSERT_TRUE(child.finished) << "the child did not finish";
    const QString& output = child.output;
    ASSERT_EQ(child.exitCode, 0) << output.toStdString();
    const qsizetype at = output.indexOf(QStringLiteral("home: "));
    ASSERT_GE(at, 0) << output.toStdString();
    // "home: " is six characters long; the path runs from there to the end of the line.
    const QString home = output.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed();
    ASSERT_FALSE(home.isEmpty());
    // The child removes its home as it ends. A write landing after that would make the folder
    // again, and it would still be here.
    EXPECT_FALSE(QFileInfo::exists(home)) << home.toStdString() << " is left";
    // Clears up only when the check above has failed; otherwise the folder is already gone.
    QDir(home).removeRecursively();
}

TEST(WriteAtomicallyChild, QueuesWritesAndEnds)
{
    if (!qEnvironmentVariableIsSet(exitWritesChild))
        GTEST_SKIP() << "runs as the child of WriteAtomically.WritesQueuedAtTheEndLandBeforeTheApplicationGoes";
    const QString folder = test::makeTempFolder(QStringLiteral("history"));
    const QByteArray bytes(256 * 1024, 'x');
    // 300 files of 256 KiB come to 75 MiB, so many writes should still be queued when the test
    // returns. It does not wait for them on purpose: a call to waitForBackgroundWrites() here
    // would leave the parent nothing to check.
    for (int i = 0; i < 300; ++i)
        files::writeAtomicallyInBackground(folder + QStringLiteral("/history-%1.json").arg(i), bytes,
                                           files::FileAccess::ownerOnly, QStringLiteral("test: "));
    // The parent finds the home folder by this line, so its "home: " must stay the same in both
    // tests.
    std::printf("home: %s\n", qPrintable(test::testHome()));
}

TEST(WriteAtomically, OwnerOnlyFilesAreNotReadableByOthers)
{
    const QString dir = test::makeTempFolder(QStringLiteral("private"));
    ASSERT_TRUE(files::writeAtomically(dir + "/history.json", "[]", files::FileAccess::ownerOnly));
    ASSERT_TRUE(files::writeAtomically(dir + "/shared.json", "[]"));
    EXPECT_EQ(QFileInfo(dir + "/history.json").permissions()
                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // Rewriting an existing file narrows it too.
    ASSERT_EQ(::chmod(QFile::encodeName(dir + "/shared.json").constData(), 0644), 0);
    // Unlike commitReplacing, which keeps the replaced file's permissions, an owner-only write
    // must not carry over the 0644 set above.
    ASSERT_TRUE(files::writeAtomically(dir + "/shared.json", "[1]", files::FileAccess::ownerOnly));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir + "/shared.json").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PartialFile, ManyPartsEachOpenedByItsWriterFitWithinALowSoftLimit)
{
    // A split holds one partial file a part until every part is checked, and each part's writer opens its
    // path again: more parts than the soft descriptor limit (often 1,024 on desktops) must still work.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A process may raise its soft limit only as far as the hard one, so 300 parts need a hard
    // limit well above that number.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 1024)
        GTEST_SKIP() << "the hard descriptor limit is too low here";
    struct rlimit low = saved;
    // Far fewer than the 300 parts, so the test does not depend on the soft limit that the machine
    // happens to have.
    low.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // A guard is used because a failed ASSERT returns early; the low limit would then stay in
    // force for the tests that follow.
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });

    const QString dir = test::makeTempFolder(QStringLiteral("many-parts"));
    std::vector<std::unique_ptr<files::PartialFile>> parts;
    for (int i = 0; i < 300; ++i) {
        parts.push_back(std::make_unique<files::PartialFile>(dir + QStringLiteral("/part-%1.pdf").arg(i)));
        ASSERT_TRUE(parts.back()->isOpen()) << i;
        // The writer closes at the end of each turn, so only one such descriptor is open at a
        // time, while the parts stay alive in the vector until all are committed.
        QFile writer(parts.back()->path());
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Truncate)) << i;
        ASSERT_EQ(writer.write("%PDF-1.7\n"), 9);
    }
    for (auto& part : parts)
        ASSERT_TRUE(part->commit());
    // Hidden files are not counted here, so only parts that got their final names make up the 300.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 300);
}

// More parts than the system allows descriptors at all: past the last descriptors the partial files are
// hidden ones that hold none, so every part is still written and committed, and none is left hidden.
// (The hard limit cannot be raised again, so a child process lowers it.)
TEST(PartialFile, MorePartsThanTheHardDescriptorLimitAreWrittenByHiddenNames)
{
    const QString dir = test::makeTempFolder(QStringLiteral("beyond-the-limit"));
    // The child checks by exit code, not with ASSERT, which would return into the copied test run.
    // It leaves through _exit so that exit handlers and buffered output inherited from the parent
    // do not run or appear twice.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit low {};
        // The hard limit goes down together with the soft one, so there is no room left to raise
        // the soft limit again.
        low.rlim_cur = low.rlim_max = 128;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            ::_exit(2);
        std::vector<std::unique_ptr<files::PartialFile>> parts;
        for (int i = 0; i < 300; ++i) {
            parts.push_back(std::make_unique<files::PartialFile>(dir + QStringLiteral("/part-%1.pdf").arg(i)));
            QFile writer(parts.back()->path());
            // The writer needs a descriptor of its own even after many parts exist, so the partial
            // files must not use up the last one.
            if (!parts.back()->isOpen() || !writer.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || writer.write("%PDF-1.7\n") != 9)
                ::_exit(3);
        }
        for (auto& part : parts)
            if (!part->commit())
                ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The code tells where the child stopped: 2 for setting the limit, 3 for making or writing a
    // part, 4 for a commit.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 300);
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".partial")).isEmpty());
}

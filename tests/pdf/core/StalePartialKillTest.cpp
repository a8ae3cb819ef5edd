// Convert to PDF, split and merge killed midway (SIGKILL, by PID) leave nothing in the output folder: the
// file being written has no name until it is complete. A hidden partial file whose writer is gone (left
// where a file system cannot keep a file unnamed) is removed by the next run into that folder.

#include "fixtures/PdfSampleBuilder.h"
#include "platform/Files.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvane;

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList partialsIn(const QString& folder)
{
    QStringList found;
    for (const QString& name : entriesOf(folder))
        if (files::isPartialFileName(name))
            found << name;
    return found;
}

// Whether process `pid` holds a file of `folder` open: an unnamed partial shows in /proc as
// "<folder>/#<inode> (deleted)", a hidden one under its name.
bool writesInto(qint64 pid, const QString& folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), target,
                                          sizeof target - 1);
        if (length > 0 && QFile::decodeName(QByteArray(target, int(length))).startsWith(prefix))
            return true;
    }
    return false;
}

struct KilledRun {
    bool killedWhileWriting = false; // else the run ended before its write was seen
    qint64 pid = 0;
    QByteArray output;
};

// Runs `tolvane-dev ARGUMENTS` and kills it by PID as soon as it writes into `folder`.
KilledRun killWhileWriting(const QStringList& arguments, const QString& folder)
{
    test::ManagedProcess run;
    KilledRun result;
    if (!run.start(test::binaryPath(QStringLiteral("tools/tolvane-dev")), arguments))
        return result;
    result.pid = run.pid();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000 && !run.process()->waitForFinished(0)) {
        if (writesInto(result.pid, folder) || !partialsIn(folder).isEmpty()) {
            result.killedWhileWriting = ::kill(static_cast<pid_t>(result.pid), SIGKILL) == 0;
            run.process()->waitForFinished(10000);
            break;
        }
        ::usleep(200);
    }
    result.output = run.process()->readAll();
    return result;
}

class KilledWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        inputs = test::makeTempFolder(QStringLiteral("killed-in"));
        outputs = test::makeTempFolder(QStringLiteral("killed-out"));
    }

    // After the kill: nothing at all in the output folder. A run that finished before the kill could land
    // must have left its complete outputs and no partial file.
    void expectNothingLeft(const KilledRun& run, const QString& completeOutputs)
    {
        if (run.killedWhileWriting) {
            EXPECT_EQ(entriesOf(outputs), QStringList());
        } else {
            EXPECT_EQ(partialsIn(outputs), QStringList()) << run.output.constData();
            EXPECT_FALSE(QDir(outputs).entryList({completeOutputs}, QDir::Files).isEmpty()) << run.output.constData();
            std::cerr << "note: the run ended before its write was seen; only its outcome was checked\n";
        }
    }

    QString inputs, outputs;
};

} // namespace

TEST_F(KilledWrites, AMergeKilledMidwayLeavesNothing)
{
    // Scanned pages make a file of some megabytes; merged many times over, the write takes a while.
    const QString big = inputs + QStringLiteral("/scans.pdf");
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::scannedDocument(12, 300), big));
    QStringList arguments{QStringLiteral("probe"), QStringLiteral("pdf"), QStringLiteral("merge")};
    for (int i = 0; i < 40; ++i)
        arguments << big;
    arguments << outputs;
    expectNothingLeft(killWhileWriting(arguments, outputs), QStringLiteral("scans-merged*.pdf"));
}

TEST_F(KilledWrites, ASplitKilledMidwayLeavesNoPartNorPartialSet)
{
    const QString big = inputs + QStringLiteral("/scans.pdf");
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::scannedDocument(60, 200), big));
    expectNothingLeft(
        killWhileWriting({QStringLiteral("probe"), QStringLiteral("pdf"), QStringLiteral("split"), big, outputs},
                         outputs),
        QStringLiteral("scans-part-*.pdf"));
}

TEST_F(KilledWrites, AConversionKilledMidwayLeavesNothing)
{
    // Some thousand pages of text: the layout and the writing take a while.
    const QString text = inputs + QStringLiteral("/notes.txt");
    QByteArray lines;
    for (int i = 0; i < 120000; ++i)
        lines += "Line " + QByteArray::number(i) + " of the notes that become a long PDF document.\n";
    ASSERT_TRUE(pdfSamples::writeBytes(text, lines));
    const KilledRun run = killWhileWriting(
        {QStringLiteral("probe"), QStringLiteral("convert"), text, outputs + QStringLiteral("/notes.pdf")}, outputs);
    expectNothingLeft(run, QStringLiteral("notes.pdf"));
}

TEST(StalePartials, TheNextRunRemovesAHiddenPartialWhoseWriterIsGone)
{
    const QString inputs = test::makeTempFolder(QStringLiteral("merge-in"));
    const QString outputs = test::makeTempFolder(QStringLiteral("merge-out"));
    const QString small = inputs + QStringLiteral("/small.pdf");
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(2), small));
    const QString devTool = test::binaryPath(QStringLiteral("tools/tolvane-dev"));

    // A writer killed by PID while its hidden partial file was being written…
    QByteArray output;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    test::ManagedProcess writer;
    ASSERT_TRUE(writer.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}));
    const QString orphan = QStringLiteral(".report.pdf.%1-%2.partial").arg(writer.pid()).arg(uuid);
    ASSERT_TRUE(pdfSamples::writeBytes(outputs + QLatin1Char('/') + orphan, "half a PDF"));
    // …and one of this process, still running, written just now.
    const QString live = QFileInfo(files::partialPathFor(outputs + QStringLiteral("/other.pdf"))).fileName();
    ASSERT_TRUE(pdfSamples::writeBytes(outputs + QLatin1Char('/') + live, "in progress"));

    // While the writer runs, its partial stays.
    ASSERT_EQ(test::runCommand(devTool, {"probe", "pdf", "merge", small, small, outputs}, &output), 0) << output.data();
    EXPECT_EQ(partialsIn(outputs), (QStringList{live, orphan})); // by name

    ASSERT_EQ(::kill(static_cast<pid_t>(writer.pid()), SIGKILL), 0);
    writer.process()->waitForFinished(10000);
    output.clear();
    ASSERT_EQ(test::runCommand(devTool, {"probe", "pdf", "merge", small, outputs}, &output), 0) << output.data();
    EXPECT_EQ(partialsIn(outputs), QStringList{live});
    EXPECT_TRUE(output.contains("removed a partial file a stopped run left behind")) << output.data();
    EXPECT_TRUE(output.contains(orphan.toUtf8())) << output.data();
    EXPECT_EQ(QDir(outputs).entryList({QStringLiteral("small-merged*.pdf")}, QDir::Files).size(), 2);
}

// A merge killed midway leaves its hidden partial file; the next run into that folder removes it once it is
// old enough to be nobody's work in progress.

#include "fixtures/PdfSampleBuilder.h"
#include "platform/Files.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using namespace tolvane;

namespace {

QStringList partialsIn(const QString& folder)
{
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (files::isPartialFileName(name))
            found << name;
    return found;
}

void ageTwoHours(const QString& path)
{
    const struct timespec then {
        ::time(nullptr) - 2 * 3600, 0
    };
    const struct timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

TEST(StalePartials, AKilledMergeLeavesAPartialThatTheNextRunRemoves)
{
    const QString inputs = test::makeTempFolder(QStringLiteral("merge-in"));
    const QString outputs = test::makeTempFolder(QStringLiteral("merge-out"));
    // Scanned pages make a file of some megabytes; merged many times over, the write takes a while.
    const QString big = inputs + QStringLiteral("/scans.pdf");
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::scannedDocument(12, 300), big));
    const QString small = inputs + QStringLiteral("/small.pdf");
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(2), small));

    const QString devTool = test::binaryPath(QStringLiteral("tools/tolvane-dev"));
    QStringList arguments{QStringLiteral("probe"), QStringLiteral("pdf"), QStringLiteral("merge")};
    for (int i = 0; i < 40; ++i)
        arguments << big;
    arguments << outputs;
    test::ManagedProcess merge;
    ASSERT_TRUE(merge.start(devTool, arguments));

    // Killed as soon as its partial file has bytes in it.
    QStringList partials;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000 && merge.process()->state() != QProcess::NotRunning) {
        partials = partialsIn(outputs);
        if (!partials.isEmpty() && QFileInfo(outputs + QLatin1Char('/') + partials.first()).size() > 0)
            break;
        QThread::usleep(500);
    }
    ASSERT_FALSE(partials.isEmpty()) << "the merge ended before its partial file was seen";
    ASSERT_EQ(::kill(static_cast<pid_t>(merge.pid()), SIGKILL), 0);
    merge.process()->waitForFinished(10000);
    ASSERT_EQ(partialsIn(outputs), partials);
    EXPECT_TRUE(QDir(outputs).entryList({QStringLiteral("scans-merged*")}, QDir::Files).isEmpty());

    // A run right after leaves a fresh partial alone (it could be another run's work in progress)…
    QByteArray output;
    ASSERT_EQ(test::runCommand(devTool, {"probe", "pdf", "merge", small, small, outputs}, &output), 0) << output.data();
    EXPECT_EQ(partialsIn(outputs), partials);
    // …and removes it once it is older than an hour, saying so.
    ageTwoHours(outputs + QLatin1Char('/') + partials.first());
    output.clear();
    ASSERT_EQ(test::runCommand(devTool, {"probe", "pdf", "merge", small, outputs}, &output), 0) << output.data();
    EXPECT_TRUE(partialsIn(outputs).isEmpty());
    EXPECT_TRUE(output.contains("removed a partial file a stopped run left behind")) << output.data();
    EXPECT_EQ(QDir(outputs).entryList({QStringLiteral("small-merged*.pdf")}, QDir::Files).size(), 2);
}

// tolvane-dev as a developer runs it: every PDF tool sheet's shot ends cleanly, and the verbs read their
// options as options.
#include "TestSupport.h"
#include "fixtures/PdfSampleBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

// The defaults describe a run that did not start or was cut off, so such a run fails checks on
// both exit code and status.
struct DevRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

DevRun runDev(const QStringList& args, const QString& workingFolder = {})
{
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(binaryPath(u"tools/tolvane-dev-full"_s), args);
    DevRun run;
    if (!process.waitForStarted())
        return run;
    // After two minutes the child is killed and waited for, so QProcess is not destroyed while it
    // runs. Its output is dropped.
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(DevTool, EveryPdfToolShotEndsCleanly)
{
    // The tool names, as the verb lists them when none is given.
    const DevRun listing = runDev({u"probe"_s, u"pdf-tool"_s});
    QStringList tools;
    // A name is a line with exactly two spaces before it: "  signature" counts, a line with three
    // or more does not.
    for (const QString& line : listing.err.split(u'\n')) {
        if (line.startsWith(u"  "_s) && !line.startsWith(u"   "_s))
            tools.append(line.trimmed());
    }
    // A changed listing could leave the loop below with nothing to do and the test would pass,
    // hence the minimum and the known names.
    ASSERT_GE(tools.size(), 10) << listing.err.toStdString();
    ASSERT_TRUE(tools.contains(u"signature"_s) && tools.contains(u"watermark"_s) && tools.contains(u"pageNumbers"_s));

    const QString folder = makeTempFolder(u"dev-shots"_s);
    const QString input = folder + u"/three.pdf"_s;
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(3), input));
    for (const QString& tool : tools) {
        SCOPED_TRACE(tool.toStdString());
        const QString png = folder + u'/' + tool + u".png"_s;
        const DevRun shot = runDev(
            {u"shot"_s, u"pdf-tool"_s, u"--tool"_s, tool, u"--input"_s, input, u"--folder"_s, folder, u"--out"_s, png});
        // A crash on the way out can come after the picture is written, so the status is checked
        // as well as the file.
        EXPECT_EQ(shot.status, QProcess::NormalExit) << shot.err.toStdString();
        EXPECT_EQ(shot.exitCode, 0) << shot.err.toStdString();
        // size() is 0 for a missing file too.
        EXPECT_GT(QFileInfo(png).size(), 0);
    }
}

TEST(DevTool, FixturesHelpPrintsTheUsage)
{
    const QString folder = makeTempFolder(u"dev-fixtures"_s);
    // Runs in an empty folder of its own, so anything written by mistake shows.
    const DevRun help = runDev({u"fixtures"_s, u"--help"_s}, folder);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(u"usage:"_s)) << help.out.toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "no folder named after the option";
    // Exit code 2 is a refused command line, and nothing may be left in the folder by the refused
    // run.
    const DevRun option = runDev({u"fixtures"_s, u"--only"_s, u"x"_s}, folder);
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace

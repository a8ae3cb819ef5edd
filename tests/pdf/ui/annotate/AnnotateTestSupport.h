/*
 * Gives the annotate tests a common fixture: a temporary folder with an `out` subfolder, a history
 * store and a job service, all made anew for each test. A test writes a sample PDF into the
 * folder, loads it through a sheet's own loader, lets the sheet write its result, and then
 * inspects that file with the command line tools pdftotext and qpdf.
 */
#pragma once

#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "platform/JobService.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRectF>
#include <QString>
#include <gtest/gtest.h>

namespace tolvane::annotateTest {

inline void expectRectNear(const QRectF& a, const QRectF& b, double tolerance = 1e-6)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.width(), b.width(), tolerance);
    EXPECT_NEAR(a.height(), b.height(), tolerance);
}

// A temporary folder with a private history store, and helpers to write and load fixture PDFs.
class SheetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::makeTempFolder(QStringLiteral("AnnotateSheets"));
        outputs = folder + QStringLiteral("/out");
        QDir().mkpath(outputs);
        history = std::make_unique<VaraVadidEdodHistoryStore>([this] { return folder + QStringLiteral("/support"); });
        jobs = std::make_unique<JobService>();
    }

    QString writePdf(const QString& name, const QList<pdfSamples::PageSpec>& pages, const QString& password = {})
    {
        const QString path = folder + u'/' + name;
        // EXPECT does not stop the test, so the path is returned even when writing failed.
        EXPECT_TRUE(pdfSamples::writeDocument(pdfSamples::buildDocument(pages), path, password));
        return path;
    }
    QString writePdf(const QString& name, int pageCount)
    {
        return writePdf(name, QList<pdfSamples::PageSpec>(pageCount, pdfSamples::PageSpec{}));
    }
    static bool load(VaraVadidEdodLoadedPDF& loader, const QString& path)
    {
        loader.load(QUrl::fromLocalFile(path));
        // Waits for whichever comes first: a document, an unlock error or the locked state. Only
        // the document counts as success, so a locked file gives false at once instead of using up
        // the time limit.
        return test::waitFor(
                   [&] { return loader.hasDocument() || !loader.unlockError().isEmpty() || loader.isLocked(); }, 10000)
            && loader.hasDocument();
    }
    // The text of a PDF, by pdftotext.
    static QString pdfText(const QString& path, const QStringList& extra = {})
    {
        QByteArray out;
        test::runCommand(QStringLiteral("pdftotext"), extra + QStringList{path, QStringLiteral("-")}, &out);
        return QString::fromUtf8(out);
    }
    static bool qpdfCheck(const QString& path)
    {
        return test::runCommand(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}) == 0;
    }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot is
    // counted as well.
    QStringList outputFiles() const { return QDir(outputs).entryList(QDir::Files | QDir::Hidden); }

    QString folder;
    QString outputs;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    std::unique_ptr<JobService> jobs;
};

} // namespace tolvane::annotateTest

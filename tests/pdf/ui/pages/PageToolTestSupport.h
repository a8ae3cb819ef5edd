#pragma once

// Shared by the page tool sheet tests: the developer PDF fixtures, a private history, and readers of the
// written files.

#include "TestSupport.h"
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/pages/PageToolSheetModel.h"
#include "platform/JobService.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace tolvane::test {

inline const QString kFixturePassword = QStringLiteral("s3cret pass");

class PageToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makeTempFolder(QStringLiteral("page-tools-in"));
        out = makeTempFolder(QStringLiteral("page-tools-out"));
        const QString historyFolder = makeTempFolder(QStringLiteral("page-tools-history"));
        history = std::make_unique<VaraVadidEdodHistoryStore>([historyFolder] { return historyFolder; });
        jobs = std::make_unique<JobService>();
        ASSERT_TRUE(pdfSamples::writeFixtureSet(dir, kFixturePassword));
    }
    void TearDown() override
    {
        // Runs of sheets a test closed still come back: let them, so none outlives the test.
        waitFor([this] { return jobs->runsInFlight() == 0; }, 20000);
    }

    QString input(const QString& name) const { return dir + QLatin1Char('/') + name; }
    QString numbered(int pages, const QString& name) const
    {
        const QString path = input(name);
        EXPECT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(pages), path));
        return path;
    }
    // Loads a file into a loader and waits until it has opened (or failed to); unlocks with `password`.
    static bool load(VaraVadidEdodLoadedPDF& loader, const QString& path, const QString& password = {})
    {
        loader.load(QUrl::fromLocalFile(path));
        if (!waitFor([&] { return !loader.isOpening(); }, 20000))
            return false;
        if (!password.isEmpty() && loader.isLocked()) {
            loader.setPassword(password);
            loader.unlock();
            return waitFor([&] { return !loader.isOpening(); }, 20000) && loader.hasDocument();
        }
        return true;
    }
    static bool settle(const PageToolSheetModel& model)
    {
        return waitFor([&] { return !model.isRunning() && model.jobs().runsInFlight() == 0; }, 30000);
    }
    QStringList outputs() const
    {
        return QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The "Page N" texts of a written file, one per page (empty without pdftotext).
    static QStringList texts(const QString& path, const QString& password = {})
    {
        if (!haveProgram(QStringLiteral("pdftotext")))
            return {};
        QStringList args;
        if (!password.isEmpty())
            args << QStringLiteral("-upw") << password;
        args << path << QStringLiteral("-");
        QByteArray output;
        runCommand(QStringLiteral("pdftotext"), args, &output);
        QStringList pages;
        for (const QString& page : QString::fromUtf8(output).split(QLatin1Char('\f'), Qt::SkipEmptyParts))
            if (!page.trimmed().isEmpty())
                pages.append(page.trimmed());
        return pages;
    }
    // Each page's /Rotate in a written file.
    static QList<int> rotations(const QString& path)
    {
        QList<int> result;
        auto model = openPdfModel(path, QString());
        if (!model)
            return result;
        const PdfDocument document = PdfDocument::wrap(*model, path, QString());
        for (int page = 0; page < document.pageCount(); ++page)
            result.append(document.pageGeometry(page).rotation);
        return result;
    }

    QString dir;
    QString out;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    std::unique_ptr<JobService> jobs;
    FMWThumbnailRenderer renderer{1};
};

} // namespace tolvane::test

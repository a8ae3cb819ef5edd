#pragma once

#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/layout/LayoutSheetModel.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <gtest/gtest.h>

namespace tolvane::test {

// Waits until every run has ended and handed back what it had.
inline void drainRuns(const JobService& jobs)
{
    waitFor([&jobs] { return jobs.runsInFlight() == 0; }, 60000);
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A temporary folder for inputs, another for outputs, a history of their own and a scripted chooser.
class LayoutSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTempFolder(QStringLiteral("LayoutSheet"));
        output = folder + QStringLiteral("/out");
        QDir().mkpath(output);
        history = std::make_unique<VaraVadidEdodHistoryStore>([this] { return folder + QStringLiteral("/support"); });
        jobs = std::make_unique<JobService>();
        FileChooser::setShared(&chooser);
        Preferences::shared().remove(prefkeys::pdfOutputFolderPath);
    }
    void TearDown() override
    {
        FileChooser::setShared(nullptr);
        drainRuns(*jobs); // runs of this test end before its folders go
    }

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    QStringList outputs() const
    {
        return QDir(output).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Writes a generated PDF under `name`.
    QString writePdf(const QString& name, const PdfDocument& document, const QString& password = {})
    {
        EXPECT_TRUE(pdfSamples::writeDocument(document, path(name), password));
        return path(name);
    }
    // Loads the file and waits until its document (or its lock) is there.
    static bool load(VaraVadidEdodLoadedPDF& loader, const QString& file)
    {
        loader.load(QUrl::fromLocalFile(file));
        return waitFor([&] { return !loader.isOpening() && (loader.hasDocument() || loader.isLocked()); }, 15000);
    }
    // Waits for the model to leave `running`.
    static bool settle(const LayoutSheetModel& model, int timeoutMs = 60000)
    {
        return waitFor([&] { return !std::holds_alternative<VaraVadidEdodPhase::Running>(model.phase().value); },
                       timeoutMs);
    }
    static const VaraVadidEdodSuccess* success(const LayoutSheetModel& model)
    {
        return std::get_if<VaraVadidEdodSuccess>(&model.phase().value);
    }

    QString folder;
    QString output;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    FMWThumbnailRenderer renderer{1};
    std::unique_ptr<JobService> jobs;
    ScriptedFileChooser chooser;
};

} // namespace tolvane::test

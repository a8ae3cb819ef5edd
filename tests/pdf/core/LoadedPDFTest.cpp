#include "pdf/core/VaraVadidEdodLoadedPDF.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

using namespace tolvane;

namespace {
const QString kDamaged = QStringLiteral("This PDF appears to be damaged.");
const QString kWrong = QStringLiteral("That password did not unlock the PDF.");
} // namespace

TEST(LoadedPDF, FollowsTheStateTable)
{
    const QString dir = test::makeTempFolder(QStringLiteral("loaded"));
    ASSERT_TRUE(pdfSamples::writeFixtureSet(dir, QStringLiteral("pw")));
    auto url = [&](const QString& name) { return QUrl::fromLocalFile(dir + "/" + name); };

    VaraVadidEdodLoadedPDF model;
    EXPECT_FALSE(model.hasDocument());
    EXPECT_FALSE(model.isLocked());
    model.unlock(); // nothing loaded: nothing happens
    EXPECT_TRUE(model.fileURL().isEmpty());

    model.load(url(QStringLiteral("damaged.pdf")));
    EXPECT_EQ(model.unlockError(), kDamaged);
    EXPECT_FALSE(model.hasDocument());
    EXPECT_FALSE(model.isLocked());

    QStringList order;
    QObject::connect(&model, &VaraVadidEdodLoadedPDF::unlockErrorChanged,
                     [&] { order << "error:" + model.unlockError(); });
    QObject::connect(&model, &VaraVadidEdodLoadedPDF::documentChanged, [&] { order << QStringLiteral("document"); });
    model.load(url(QStringLiteral("sizes.pdf")));
    EXPECT_EQ(order.first(), QStringLiteral("error:")); // the damaged message goes before opening
    EXPECT_TRUE(model.hasDocument());
    EXPECT_EQ(model.document()->pageCount(), 3);

    model.load(url(QStringLiteral("encrypted.pdf")));
    EXPECT_TRUE(model.isLocked());
    EXPECT_FALSE(model.hasDocument());
    model.setPassword(QStringLiteral("wrong"));
    model.unlock();
    EXPECT_EQ(model.unlockError(), kWrong);
    EXPECT_TRUE(model.isLocked());
    model.setPassword(QStringLiteral("pw"));
    model.unlock();
    EXPECT_TRUE(model.unlockError().isEmpty());
    EXPECT_FALSE(model.isLocked());
    ASSERT_TRUE(model.hasDocument());
    EXPECT_EQ(model.documentPassword(), QStringLiteral("pw"));
    EXPECT_EQ(model.password(), QStringLiteral("pw"));

    // Loading again empties the password field.
    model.load(url(QStringLiteral("encrypted.pdf")));
    EXPECT_TRUE(model.password().isEmpty());

    model.load(url(QStringLiteral("zero-pages.pdf")));
    EXPECT_TRUE(model.hasDocument());
    EXPECT_EQ(model.document()->pageCount(), 0);

    QFile::copy(dir + "/sizes.pdf", dir + "/upper.PDF");
    model.loadFirstPDF({url(QStringLiteral("notes.txt")), url(QStringLiteral("upper.PDF"))});
    EXPECT_EQ(model.fileURL(), url(QStringLiteral("upper.PDF")));
    model.loadFirstPDF({url(QStringLiteral("notes.txt"))});
    EXPECT_EQ(model.fileURL(), url(QStringLiteral("upper.PDF")));

    model.reset();
    EXPECT_TRUE(model.fileURL().isEmpty());
    EXPECT_FALSE(model.hasDocument());
    EXPECT_FALSE(model.isLocked());
    EXPECT_TRUE(model.unlockError().isEmpty());
}

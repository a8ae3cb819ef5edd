/*
 * Writes small ZIP archives, some of them deliberately broken, and checks how they are judged
 * before a conversion. Two questions are asked: whether an entry with a given prefix exists, which
 * is answered with yes when the archive can't be read, and what state the package is in, which
 * tells the reasons apart. The last test follows both answers up to the reason a user is shown for
 * an Office file that can't be converted.
 */
#include "pdf/conversion/ZipInspection.h"
#include "fixtures/DocumentFixtures.h"
#include "pdf/conversion/DocumentConversion.h"
#include "pdf/core/PDFConversionModels.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
namespace dr = tolvane::pdfConversionDocumentRenderer;
namespace fx = tolvane::documentFixtures;

namespace {

// Each test gets a fresh fixture and so its own folder, which lets file names repeat between
// tests.
class ZipInspection : public ::testing::Test {
protected:
    QString folder = makeTempFolder(QStringLiteral("Zip"));
    // Returns the path of the archive written. `total` replaces the entry count in the end record,
    // so that it can disagree with the entries really present; writing the same name again
    // replaces the earlier archive.
    QString zip(const QString& name, const QList<fx::ZipEntry>& entries, std::optional<quint16> total = {})
    {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(fx::writeZip(path, entries, total));
        return path;
    }
};

TEST_F(ZipInspection, PrefixAnswersAndFailsClosed)
{
    const QString media = zip(QStringLiteral("media.docx"),
                              {{"word/document.xml", "<x/>"}, {"word/media/image1.png", "png"}});
    // "word/mediafile.xml" begins with "word/media" but not with "word/media/", so the slash at
    // the end of the prefix is what tells the two archives apart.
    const QString lookalike = zip(QStringLiteral("look.docx"),
                                  {{"word/document.xml", "<x/>"}, {"word/mediafile.xml", "<x/>"}});
    EXPECT_TRUE(dr::zipArchiveContainsEntry("word/media/", media));
    EXPECT_FALSE(dr::zipArchiveContainsEntry("word/media/", lookalike));
    EXPECT_TRUE(dr::zipArchiveContainsEntry("", lookalike)) << "an empty prefix matches any name";

    // Only an end record (22 bytes): below the minimum size.
    const QString empty = zip(QStringLiteral("empty.zip"), {});
    // Nothing named x is in there, yet the answer is yes: an archive that can't be judged is
    // treated as if it held the entry. The status call reports the real reason.
    EXPECT_TRUE(dr::zipArchiveContainsEntry("x", empty));
    EXPECT_EQ(dr::inspectZipPackage(empty, "x"), ZipPackageStatus::unreadable);

    // Truncated before its end record; a count of 10 over 9 entries.
    QFile whole(lookalike);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString truncated = folder + QStringLiteral("/truncated.docx");
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Cuts off the 22 bytes of the end record and 8 more before it, so the reader has no end
    // record to start from.
    cut.write(whole.readAll().chopped(30));
    cut.close();
    EXPECT_TRUE(dr::zipArchiveContainsEntry("word/media/", truncated));
    QList<fx::ZipEntry> nine;
    for (int i = 0; i < 9; ++i)
        nine.append(fx::ZipEntry{"part" + QByteArray::number(i) + ".xml", "<x/>"});
    const QString miscounted = zip(QStringLiteral("count.zip"), nine, 10);
    EXPECT_TRUE(dr::zipArchiveContainsEntry("word/media/", miscounted));
    // part0.xml is really there, but a directory that contradicts its own count is not believed
    // for any entry.
    EXPECT_EQ(dr::inspectZipPackage(miscounted, "part0.xml"), ZipPackageStatus::unreadable);
    EXPECT_TRUE(dr::zipArchiveContainsEntry("x", folder + QStringLiteral("/missing.zip")));
}

TEST_F(ZipInspection, PackageStatuses)
{
    const QString good = zip(QStringLiteral("good.pptx"), {{"ppt/presentation.xml", "<p/>"}});
    EXPECT_EQ(dr::inspectZipPackage(good, "ppt/presentation.xml"), ZipPackageStatus::valid);
    // Entry names are compared with case, so "PPT/" does not satisfy a request for "ppt/".
    EXPECT_EQ(dr::inspectZipPackage(zip(QStringLiteral("case.pptx"), {{"PPT/presentation.xml", "<p/>"}}),
                                    "ppt/presentation.xml"),
              ZipPackageStatus::missingRequiredEntry);

    // Covers climbing out with "..", a drive letter, a backslash, an absolute path, a control
    // character and a byte that is not valid UTF-8. The required entry is present in every
    // archive, so the bad name alone decides the status.
    for (const QByteArray& name : {QByteArray("../x.xml"), QByteArray("C:evil.xml"), QByteArray("a\\b.xml"),
                                   QByteArray("/abs.xml"), QByteArray("tab\there.xml"), QByteArray("bad\xFF.xml")}) {
        const QString path = zip(QStringLiteral("unsafe.pptx"), {{"ppt/presentation.xml", "<p/>"}, {name, "x"}});
        EXPECT_EQ(dr::inspectZipPackage(path, "ppt/presentation.xml"), ZipPackageStatus::unsafeEntryName)
            << name.toStdString();
    }
    // Two dots inside a longer name are allowed; it is ".." as a whole path part that leads
    // upwards.
    EXPECT_TRUE(dr::isSafeArchiveEntryName("a..b/c.xml"));

    // 210 MiB claimed: refused in a 1 MiB file (ratio 210), not ratio-checked in a 60,000-byte one.
    const auto claiming = [](qsizetype fileBytes) {
        QByteArray noise(fileBytes, Qt::Uninitialized);
        // A fixed seed gives the same noise on each run. The shift keeps the top eight bits of the
        // 32-bit state as the next byte.
        quint32 seed = 7;
        for (char& c : noise)
            c = char((seed = seed * 1103515245u + 12345u) >> 24);
        return QList<fx::ZipEntry>{{"ppt/presentation.xml", "<p/>"},
                                   {"ppt/media/noise.bin", noise, false, 210u * 1024 * 1024}};
    };
    EXPECT_EQ(dr::inspectZipPackage(zip(QStringLiteral("big.pptx"), claiming(1024 * 1024)), "ppt/presentation.xml"),
              ZipPackageStatus::exceedsLimits);
    // The 400 bytes taken off leave room for the headers and the other entry. The claimed size is
    // the same as above, so the file's own size makes the difference.
    EXPECT_EQ(dr::inspectZipPackage(zip(QStringLiteral("small.pptx"), claiming(60'000 - 400)), "ppt/presentation.xml"),
              ZipPackageStatus::valid);

    QList<fx::ZipEntry> many{{"ppt/presentation.xml", "<p/>"}};
    // With the first entry this makes 100,002, more than the 65,535 that the end record's 16-bit
    // count can state. The status has to be the one for limits, not the one for unreadable
    // archives.
    for (int i = 0; i < 100'001; ++i)
        many.append(fx::ZipEntry{"e" + QByteArray::number(i), {}, false});
    const QString crowded = zip(QStringLiteral("many.pptx"), many);
    EXPECT_EQ(dr::inspectZipPackage(crowded, "ppt/presentation.xml"), ZipPackageStatus::exceedsLimits);
    // No entry begins with this prefix; the yes again comes from not being able to judge the
    // archive.
    EXPECT_TRUE(dr::zipArchiveContainsEntry("nothing/", crowded));
}

TEST_F(ZipInspection, ConversionInputRefusesEmbeddedImagesOnceInstalled)
{
    installDocumentConversion();
    fx::OfficeOptions media;
    media.withMedia = true;
    const QString docx = zip(QStringLiteral("pictures.docx"), fx::docxEntries(media));
    const QString odt = zip(QStringLiteral("pictures.odt"), fx::odtEntries(media));
    const QString plain = zip(QStringLiteral("plain.docx"), fx::docxEntries());
    // A reason that is set means the input is refused, and an empty one means it can be converted.
    // The two formats keep their pictures under different paths, so both are checked.
    EXPECT_TRUE(PDFConversionInput::make(QUrl::fromLocalFile(docx))->unavailableReason);
    EXPECT_TRUE(PDFConversionInput::make(QUrl::fromLocalFile(odt))->unavailableReason);
    EXPECT_FALSE(PDFConversionInput::make(QUrl::fromLocalFile(plain))->unavailableReason);

    // An archive refused for its size names the limits, not pictures it may not hold.
    const auto crowd = [](QList<fx::ZipEntry> entries) {
        // Adds 100,001 empty entries to a real document. The prefix question alone would answer
        // yes here and blame pictures, so the reason must come from the package status.
        for (int i = 0; i < 100'001; ++i)
            entries.append(fx::ZipEntry{"extra/e" + QByteArray::number(i), {}, false});
        return entries;
    };
    const QString crowded = zip(QStringLiteral("crowded.docx"), crowd(fx::docxEntries()));
    EXPECT_EQ(PDFConversionInput::make(QUrl::fromLocalFile(crowded))->unavailableReason,
              QStringLiteral("This Word document exceeds safe local conversion limits."));
    const QString crowdedOdt = zip(QStringLiteral("crowded.odt"), crowd(fx::odtEntries()));
    EXPECT_EQ(PDFConversionInput::make(QUrl::fromLocalFile(crowdedOdt))->unavailableReason,
              QStringLiteral("This OpenDocument text exceeds safe local conversion limits."));
}

} // namespace

/*
 * Checks how output files are named and how they reach the disk without replacing anything. The
 * name comes from the item and the run options, and a number is added when that name is taken.
 * Writing then goes through a partial file that is moved to the chosen name. The optional callback
 * runs just before a move and receives the target path, which lets the tests create a rival file
 * at that moment or look at the folder. A rival file makes the writer go on to the next number.
 */
#include "image/DazurAdazoOutputWriter.h"
#include "TestSupport.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace tolvane {
namespace {

using Writer = DazurAdazoOutputWriter;

TEST(DazurAdazoOutputWriter, OutputNames)
{
    // Builds an item and default options, applies the tweak and returns the bare file name. The
    // folder does not exist, so no name is taken and no number is added. An empty std::function
    // throws when called, hence the check before the tweak.
    auto name = [](const QString& display, bool hasSource, DazurAdazoOutputFormat format,
                   std::function<void(DazurAdazoRunOptions&)> tweak = {}) {
        DazurAdazoItem item;
        item.displayName = display;
        if (hasSource)
            item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/p/") + display);
        DazurAdazoRunOptions options;
        options.outputFormat = format;
        if (tweak)
            tweak(options);
        return QFileInfo(Writer::outputFilePath(item, options, QStringLiteral("/nonexistent-folder"))).fileName();
    };
    using F = DazurAdazoOutputFormat;
    // A change of format puts the new format in the suffix: HEIC to jpg gives "-jpg".
    EXPECT_EQ(name(QStringLiteral("Holiday.HEIC"), true, F::jpg), QStringLiteral("Holiday-jpg.jpg"));
    // The extension is compared without regard to case, so JPG to jpg is no change of format and
    // the suffix tells of the compression instead.
    EXPECT_EQ(name(QStringLiteral("photo.JPG"), true, F::jpg), QStringLiteral("photo-compressed.jpg"));
    EXPECT_EQ(name(QStringLiteral("photo.JPG"), true, F::jpg,
                   [](auto& o) { o.compressionLevel = DazurAdazoCompressionLevel::light; }),
              QStringLiteral("photo-clean.jpg"));
    // Resizing takes precedence over light compression, which alone would give "-clean".
    EXPECT_EQ(name(QStringLiteral("photo.JPG"), true, F::jpg,
                   [](auto& o) {
                       o.compressionLevel = DazurAdazoCompressionLevel::light;
                       o.resizeMode = DazurAdazoResizeMode::percentage;
                   }),
              QStringLiteral("photo-resized.jpg"));
    // The extension is compared as text, so "jpeg" differs from "jpg" and counts as a conversion.
    EXPECT_EQ(name(QStringLiteral("a.jpeg"), true, F::jpg), QStringLiteral("a-jpg.jpg"));
    // A base name of nothing but spaces is replaced by "image".
    EXPECT_EQ(name(QStringLiteral("   .png"), true, F::png), QStringLiteral("image-compressed.png"));
    EXPECT_EQ(name(QStringLiteral("Pasted Image.png"), false, F::png), QStringLiteral("Pasted Image-compressed.png"));
    // Without a source file the format change is not put in the name: a pasted PNG saved as jpg is
    // still "-compressed".
    EXPECT_EQ(name(QStringLiteral("Pasted Image.png"), false, F::jpg), QStringLiteral("Pasted Image-compressed.jpg"));
}

TEST(DazurAdazoOutputWriter, WritingNeverReplacesAFile)
{
    const QString folder = test::makeTempFolder(QStringLiteral("outputs"));
    // Takes the first two names the writer would pick, so its first free one ends in 3.
    for (const char* taken : {"photo-clean.jpg", "photo-clean 2.jpg"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    DazurAdazoItem item;
    item.displayName = QStringLiteral("photo.jpg");
    item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/p/photo.jpg"));
    DazurAdazoRunOptions options;
    options.compressionLevel = DazurAdazoCompressionLevel::light;
    auto written = Writer::writeOutput(item, options, folder, QByteArray("new bytes"));
    ASSERT_TRUE(written) << written.error().toStdString();
    EXPECT_EQ(QFileInfo(*written).fileName(), QStringLiteral("photo-clean 3.jpg"));
    QFile first(folder + QStringLiteral("/photo-clean.jpg"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("keep me"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // A file that appears under the chosen name just before the move is kept; the output takes the next number.
    bool raced = false;
    // The callback runs again for the retry. The flag lets it take "photo-clean 4.jpg" once and
    // leaves the next name free, so the output ends up as number 5.
    auto second = Writer::writeOutput(item, options, folder, QByteArray("second"), [&](const QString& path) {
        if (raced)
            return;
        raced = true;
        QFile intruder(path);
        ASSERT_TRUE(intruder.open(QIODevice::WriteOnly));
        intruder.write("appeared meanwhile");
    });
    ASSERT_TRUE(second);
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("photo-clean 5.jpg"));
    QFile intruder(folder + QStringLiteral("/photo-clean 4.jpg"));
    ASSERT_TRUE(intruder.open(QIODevice::ReadOnly));
    EXPECT_EQ(intruder.readAll(), QByteArray("appeared meanwhile"));

    // Nothing can be created below /proc, even by root, so this comes back as an error result.
    auto refused = Writer::writeOutput(item, options, QStringLiteral("/proc/not-writable"), QByteArray("x"));
    EXPECT_FALSE(refused);
}

TEST(DazurAdazoOutputWriter, WritesThroughAPartialFileAndRemovesOldOnesFirst)
{
    const QString folder = test::makeTempFolder(QStringLiteral("outputs"));
    // Both names have the form of the writer's leftovers and differ in the first digit of the
    // identifier, so age is what sets them apart.
    const QString stale = folder + QStringLiteral("/.photo-clean.jpg.0F3A5C7E-1B2D-4E6F-8A9B-C0D1E2F3A4B5.partial");
    const QString fresh = folder + QStringLiteral("/.photo-clean.jpg.1F3A5C7E-1B2D-4E6F-8A9B-C0D1E2F3A4B5.partial");
    for (const QString& path : {stale, fresh}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left by a killed run");
    }
    // Two hours, 7200 seconds, in the past. The other file keeps the time of its creation just
    // now; a recent partial may belong to a write still going on, so it must not be removed.
    const struct timespec then {
        ::time(nullptr) - 2 * 3600, 0
    };
    const struct timespec times[2] = {then, then};
    // Sets the access and modification times of the stale file, in that order. The path is encoded
    // to the file system's bytes for the system call.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(stale).constData(), times, 0), 0);

    DazurAdazoItem item;
    item.displayName = QStringLiteral("photo.jpg");
    item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/p/photo.jpg"));
    DazurAdazoRunOptions options;
    options.compressionLevel = DazurAdazoCompressionLevel::light;
    QStringList partialsBeforeMove;
    // Looks at the folder in the middle of a write, after the old leftovers were dealt with and
    // before the output has its name.
    const auto written = Writer::writeOutput(item, options, folder, QByteArray("bytes"), [&](const QString&) {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (files::isPartialFileName(name))
                partialsBeforeMove << name;
    });
    ASSERT_TRUE(written);
    // The old leftover went before the write; the writer's own partial has no name at all (a killed run
    // leaves nothing); the fresh one stays.
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(partialsBeforeMove, QStringList{QFileInfo(fresh).fileName()});
    // The fresh leftover and the finished output.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // The output must be readable and writable by its owner. The other permission bits are masked
    // out, so the umask does not decide the result.
    EXPECT_EQ(QFileInfo(*written).permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(DazurAdazoOutputWriter, AFailedWriteLeavesNothing)
{
    const QString folder = test::makeTempFolder(QStringLiteral("outputs"));
    DazurAdazoItem item;
    item.displayName = QStringLiteral("photo.jpg");
    DazurAdazoRunOptions options;
    // Every name is taken just before its move: the writer gives up, and its partial goes with it.
    int taken = 0;
    // Unlike the single race above, this creates a file under every name the writer offers, so no
    // move can succeed.
    const auto refused = Writer::writeOutput(item, options, folder, QByteArray("bytes"), [&](const QString& path) {
        QFile intruder(path);
        ASSERT_TRUE(intruder.open(QIODevice::WriteOnly));
        ++taken;
    });
    EXPECT_FALSE(refused);
    // The writer stops after 1000 names, which keeps a folder full of rivals from holding it in an
    // endless loop.
    EXPECT_EQ(taken, 1000);
    // The folder still holds the rival files, so partial names are what is looked for, hidden
    // files included.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(files::isPartialFileName(name)) << name.toStdString();
}

} // namespace
} // namespace tolvane

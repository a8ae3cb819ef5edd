#include "download/engine/DriverProtocol.h"
#include "download/engine/DownloadFolders.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;

TEST(DriverProtocol, ParsesEventsWithDefaults)
{
    auto event = driver::parseLine(R"({"type":"progress","downloaded_bytes":1048576.9,"eta":12})");
    ASSERT_TRUE(event && event->as<DriverEvent::Progress>());
    EXPECT_EQ(event->as<DriverEvent::Progress>()->snapshot.downloadedBytes, 1048576);
    EXPECT_EQ(event->as<DriverEvent::Progress>()->snapshot.etaSeconds, std::nullopt);
    EXPECT_FALSE(event->isTerminal());

    event = driver::parseLine(R"({"type":"info"})");
    ASSERT_TRUE(event && event->as<DriverEvent::Info>());
    EXPECT_EQ(event->as<DriverEvent::Info>()->info, FetchedVideoInfo{});
    EXPECT_EQ(event->as<DriverEvent::Info>()->info.title, u"Untitled"_s);

    event = driver::parseLine(
        R"({"type":"info","playlist_count":2.5,"thumbnail":"not a url","is_playlist":1,"duration":"9"})");
    const auto& info = event->as<DriverEvent::Info>()->info;
    EXPECT_EQ(info.playlistCount, std::nullopt);
    EXPECT_EQ(info.thumbnailURL, std::nullopt);
    EXPECT_TRUE(info.isPlaylist);
    EXPECT_EQ(info.duration, std::nullopt);

    event = driver::parseLine(
        R"({"type":"info","playlist_count":2,"thumbnail":"https://i.test/t.jpg","uploader":"U"})");
    EXPECT_EQ(event->as<DriverEvent::Info>()->info.playlistCount, 2);
    EXPECT_EQ(event->as<DriverEvent::Info>()->info.thumbnailURL, QUrl(u"https://i.test/t.jpg"_s));

    event = driver::parseLine(R"({"type":"error","code":"rate_limited","message":"slow down"})");
    ASSERT_TRUE(event && event->isTerminal());
    EXPECT_EQ(*event, (DriverEvent{DriverEvent::Error{K::rateLimited, u"slow down"_s}}));

    event = driver::parseLine(R"({"type":"error"})");
    EXPECT_EQ(*event, (DriverEvent{DriverEvent::Error{DownloaderError::unknown({}), {}}}));

    event = driver::parseLine(R"({"type":"engine_status","source":null})");
    EXPECT_EQ(*event, (DriverEvent{DriverEvent::EngineStatus{u"unknown"_s, u"bundled"_s, {}, u"unknown"_s}}));

    event = driver::parseLine(R"({"type":"done","filepath":"/x.mp4"})"
                              "\r");
    EXPECT_EQ(*event, (DriverEvent{DriverEvent::Done{u"/x.mp4"_s, std::nullopt, std::nullopt}}));

    event = driver::parseLine(R"({"type":"postprocessing","postprocessor":5})");
    EXPECT_EQ(*event, (DriverEvent{DriverEvent::PostProcessing{}}));
}

TEST(DriverProtocol, RefusesPathsWithANul)
{
    // A finished file whose path holds a NUL is a protocol error: the invalid-output failure, still terminal.
    auto event = driver::parseLine(R"({"type":"done","filepath":"/tmp/clip.mp4\u0000.sh","title":"T"})");
    ASSERT_TRUE(event && event->isTerminal());
    const auto* error = event->as<DriverEvent::Error>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error.kind(), K::invalidOutput);
    EXPECT_EQ(error->error.userMessage(),
              u"Tolvane could not create a playable video from this download. Try again or choose another quality."_s);
    // A partial file with one is no partial file.
    event = driver::parseLine(R"({"type":"progress","downloaded_bytes":5,"tmpfilename":"/tmp/a\u0000b.part"})");
    ASSERT_TRUE(event && event->as<DriverEvent::Progress>());
    EXPECT_EQ(event->as<DriverEvent::Progress>()->snapshot.tmpFilePath, std::nullopt);
    EXPECT_EQ(event->as<DriverEvent::Progress>()->snapshot.downloadedBytes, 5);
}

TEST(DriverProtocol, DropsGarbage)
{
    for (const char* line : {"", "   ", "not json", "[1,2]", "{}", R"({"type":7})", R"({"type":"Progress"})",
                             R"({"kind":"info"})", R"({"type":"info")"})
        EXPECT_FALSE(driver::parseLine(line)) << line;
}

TEST(DriverProtocol, BuildsRequests)
{
    driver::DownloadOptions options;
    options.sourceURL = u"https://v.test/x"_s;
    options.outputDir = u"/out"_s;
    options.mode = DownloadMode::audio;
    options.audioFormat = AudioOutputFormat::m4a;
    QJsonObject request = driver::downloadRequest(options, {u"chrome"_s, std::nullopt});
    EXPECT_EQ(request.value("audio_format"_L1).toString(), u"m4a"_s);
    EXPECT_FALSE(request.contains("video_quality"_L1));
    EXPECT_FALSE(request.contains("video_format"_L1));
    EXPECT_EQ(request.value("cookies_from_browser"_L1).toString(), u"chrome"_s);
    EXPECT_FALSE(request.contains("cookies_file"_L1));
    EXPECT_EQ(request.value("allow_playlist"_L1), QJsonValue(false));

    options.mode = DownloadMode::video;
    options.videoQuality = VideoQuality::q1080;
    options.videoFormat = VideoOutputFormat::original;
    options.allowPlaylist = true;
    request = driver::downloadRequest(options, {std::nullopt, u"/c.txt"_s});
    EXPECT_EQ(request.value("video_quality"_L1).toString(), u"1080p"_s);
    EXPECT_EQ(request.value("video_format"_L1).toString(), u"original"_s);
    EXPECT_FALSE(request.contains("audio_format"_L1));
    EXPECT_EQ(request.value("cookies_file"_L1).toString(), u"/c.txt"_s);
    EXPECT_EQ(request.value("allow_playlist"_L1), QJsonValue(true));

    request = driver::fetchInfoRequest(u" \n https://v.test/y\t\n"_s, u"/tmp"_s, {});
    EXPECT_EQ(
        request,
        (QJsonObject{{"action"_L1, u"fetch_info"_s}, {"url"_L1, u"https://v.test/y"_s}, {"output_dir"_L1, u"/tmp"_s}}));
    EXPECT_EQ(driver::checkEngineRequest(), (QJsonObject{{"action"_L1, u"check_engine"_s}}));
}

TEST(DownloadFolders, CookieArgumentsFollowThePreferences)
{
    Preferences prefs(test::makeTempFolder(u"prefs"_s) + u"/preferences.json"_s);
    const QString cookieFile = test::makeTempFolder(u"cookies"_s) + u"/cookies.txt"_s;
    QFile file(cookieFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    prefs.setString(prefkeys::downloadCookieSource, u"Safari"_s);
    EXPECT_EQ(downloads::loadCookieSource(prefs), DownloadCookieSource::off);
    EXPECT_EQ(downloads::cookieArguments(prefs), downloads::CookieArguments{});

    prefs.setString(prefkeys::downloadCookieCustomFilePath, cookieFile);
    downloads::saveCookieSource(prefs, DownloadCookieSource::chrome);
    EXPECT_EQ(downloads::cookieArguments(prefs), (downloads::CookieArguments{u"chrome"_s, std::nullopt}));

    downloads::saveCookieSource(prefs, DownloadCookieSource::customFile);
    EXPECT_EQ(downloads::cookieArguments(prefs), (downloads::CookieArguments{std::nullopt, cookieFile}));
    QFile::remove(cookieFile);
    EXPECT_EQ(downloads::cookieArguments(prefs), downloads::CookieArguments{});
    EXPECT_EQ(downloads::loadCookieSource(prefs), DownloadCookieSource::customFile);

    // A chosen file is stored with the source.
    downloads::saveCookieSource(prefs, DownloadCookieSource::firefox);
    downloads::useCustomCookieFile(prefs, u"/elsewhere/cookies.txt"_s);
    EXPECT_EQ(downloads::loadCookieSource(prefs), DownloadCookieSource::customFile);
    EXPECT_EQ(prefs.stringValue(prefkeys::downloadCookieCustomFilePath), u"/elsewhere/cookies.txt"_s);
}

TEST(DownloadFolders, FoldersAndSaveFolderFallback)
{
    const auto root = downloads::downloaderRootFolder();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->endsWith(u"/Tolvane/DidoduzeViriruro"_s));
    EXPECT_TRUE(QDir(*root).exists());
    // Request files live in the runtime folder, else under the root; only the user may enter either.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
        | QFile::WriteUser | QFile::ExeUser;
    const auto requestsFolder = [] {
        const auto folder = downloads::requestsFolder();
        return folder ? *folder : QString();
    };
    EXPECT_EQ(requestsFolder(), runtime + u"/tolvane"_s);
    EXPECT_EQ(QFileInfo(runtime + u"/tolvane"_s).permissions(), ownerOnly);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(requestsFolder(), *root + u"/requests"_s);
    EXPECT_EQ(QFileInfo(*root + u"/requests"_s).permissions(), ownerOnly);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    const QString overridePath = QDir(*root).filePath(u"EngineOverride"_s);
    QDir(overridePath).removeRecursively();
    EXPECT_FALSE(downloads::engineOverrideExists());
    QFile plain(overridePath);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_TRUE(downloads::engineOverrideExists());
    QFile::remove(overridePath);

    Preferences prefs(test::makeTempFolder(u"prefs"_s) + u"/preferences.json"_s);
    const QString chosen = test::makeTempFolder(u"save"_s);
    downloads::storeSaveFolder(prefs, chosen);
    EXPECT_EQ(downloads::loadSaveFolder(prefs), chosen);
    QDir(chosen).removeRecursively();
    EXPECT_EQ(downloads::loadSaveFolder(prefs), downloads::defaultSaveFolder());
    EXPECT_EQ(prefs.stringValue(prefkeys::downloadSaveFolderPath), chosen);
}

TEST(DownloadFolders, LeftoverRequestFilesGoAndALaterRunsStays)
{
    const auto current = downloads::requestsFolder();
    ASSERT_TRUE(current);
    const QString legacy = *downloads::downloaderRootFolder() + u"/requests"_s;
    QDir().mkpath(legacy);
    const auto write = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"action":"download","url":"https://ann:pw@video.example/"})");
    };
    write(*current + u"/0A1B.json"_s);
    write(legacy + u"/0C1D.json"_s);
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(1);
    QThread::msleep(50); // beyond the file system's coarse clock
    write(*current + u"/0E1F.json"_s); // a run started after the application did

    EXPECT_EQ(downloads::removeLeftoverRequestFiles(before), 2);
    EXPECT_EQ(QDir(*current).entryList(QDir::Files | QDir::Hidden), QStringList{u"0E1F.json"_s});
    EXPECT_EQ(QDir(legacy).entryList(QDir::Files | QDir::Hidden), QStringList());
}

/*
 * Pins down the downloader's plain value types: the raw strings behind the enums, the equality of
 * statuses and snapshots, and the texts and recovery actions tied to error kinds. The tests build
 * values directly, so no driver, queue or clock takes part. An error kind, or a code from the
 * driver, becomes an error value; that value can sit inside a failed status or go to the notice
 * resolver together with the runtime's health and the engine status. Equality has to include
 * payloads, because the later comparisons of errors and notices rely on it.
 */
#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderError.h"
#include "download/engine/DownloaderNotice.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;

TEST(DownloadModels, RawValuesAreExact)
{
    // The raw text is not the enumerator's name: "720p" gives q720, while "q720" matches nothing
    // and gives nullopt rather than a default.
    EXPECT_EQ(fromRaw<VideoQuality>(u"720p"_s), VideoQuality::q720);
    EXPECT_EQ(fromRaw<VideoQuality>(u"4k"_s), VideoQuality::q4k);
    EXPECT_EQ(fromRaw<VideoQuality>(u"q720"_s), std::nullopt);
    EXPECT_EQ(fromRaw<DownloadCookieSource>(u"customFile"_s), DownloadCookieSource::customFile);
    EXPECT_EQ(fromRaw<DownloadCookieSource>(u"Safari"_s), std::nullopt);
    // The round trip through toRaw and fromRaw catches a listed value that is spelled differently
    // in the two directions.
    for (auto value : allVideoOutputFormats)
        EXPECT_EQ(fromRaw<VideoOutputFormat>(toRaw(value)), value);
    for (auto value : allCookieSources)
        EXPECT_EQ(fromRaw<DownloadCookieSource>(toRaw(value)), value);
    EXPECT_EQ(toRaw(AudioOutputFormat::m4a), u"m4a"_s);
    EXPECT_EQ(toRaw(DownloadMode::audio), u"audio"_s);
}

TEST(DownloadModels, EqualityComparesPayloads)
{
    EXPECT_NE(DownloaderEngineStatus::ready(u"x"_s, true), DownloaderEngineStatus::ready(u"x"_s, false));
    EXPECT_EQ(DownloaderEngineStatus::ready(u"x"_s, true), DownloaderEngineStatus::ready(u"x"_s, true));
    EXPECT_NE(DownloaderEngineStatus::updateFailed(u"a"_s), DownloaderEngineStatus::updateFailed(u"b"_s));
    EXPECT_NE(DownloadStatus::failed(DownloaderError::unknown(u"a"_s)),
              DownloadStatus::failed(DownloaderError::unknown(u"b"_s)));
    // A bare kind converts to an error here, and two errors of one kind without further detail are
    // equal.
    EXPECT_EQ(DownloadStatus::failed(K::network), DownloadStatus::failed(K::network));

    DownloadProgressSnapshot a;
    a.tmpFilePath = u"/a.part"_s;
    DownloadProgressSnapshot b;
    b.tmpFilePath = u"/b.part"_s;
    EXPECT_NE(a, b);
    // An unset speed means that no figure is known, which must stay distinct from a measured speed
    // of 0.0.
    DownloadProgressSnapshot noSpeed;
    DownloadProgressSnapshot zeroSpeed;
    zeroSpeed.speedBytesPerSecond = 0.0;
    EXPECT_NE(noSpeed, zeroSpeed);
}

TEST(DownloadModels, StatusLabels)
{
    using SK = DownloadStatus::Kind;
    EXPECT_EQ(DownloadStatus::failed(K::network).label(), u"Failed"_s);
    EXPECT_EQ(DownloadStatus::of(SK::fetchingInfo).label(), u"Fetching info"_s);
    EXPECT_EQ(DownloadStatus::of(SK::postProcessing).label(), u"Processing"_s);
    EXPECT_EQ(DownloadStatus::of(SK::cancelled).label(), u"Cancelled"_s);
}

TEST(DownloaderErrors, DriverCodesMatchExactly)
{
    struct Case {
        const char* code;
        K kind;
        const char* category;
    };
    // Matching is case-sensitive, so "Private" falls back to unknown. So does
    // "local_or_private_network": it is a category that an error can report, but not a code
    // accepted from the driver.
    const Case cases[] = {
        {"private", K::privateOrLoginRequired, "private"},
        {"rate_limited", K::rateLimited, "rate_limited"},
        {"no_formats", K::noFormatsFound, "no_formats"},
        {"engine", K::engineNeedsUpdate, "engine"},
        {"cancelled", K::cancelled, "cancelled"},
        {"invalid_output", K::invalidOutput, "invalid_output"},
        {"Private", K::unknown, "unknown"},
        {"local_or_private_network", K::unknown, "unknown"},
        {"unknown", K::unknown, "unknown"},
    };
    for (const Case& c : cases) {
        const auto error = DownloaderError::fromDriverCode(QString::fromLatin1(c.code), u"x"_s);
        EXPECT_EQ(error.kind(), c.kind) << c.code;
        EXPECT_EQ(error.category(), QString::fromLatin1(c.category)) << c.code;
    }
    const auto unknown = DownloaderError::fromDriverCode(u"unknown"_s, u"x"_s);
    // The driver's text survives as the payload of the unknown error, while the user message stays
    // general and does not show it.
    EXPECT_EQ(unknown, DownloaderError::unknown(u"x"_s));
    EXPECT_EQ(unknown.userMessage(), u"Download failed. Copy error report."_s);
    EXPECT_EQ(DownloaderError(K::localOrPrivateNetwork).category(), u"local_or_private_network"_s);
    EXPECT_EQ(DownloaderError(K::downloaderOverrideDamaged).category(), u"override_damaged"_s);
    EXPECT_EQ(DownloaderError(K::ffmpegMissing).userMessage(),
              u"Audio/video conversion needs FFmpeg, and it's missing or damaged. Reinstall the app to restore it."_s);
    EXPECT_EQ(DownloaderError(K::bundledRuntimeMissingOrDamaged).description(), u"bundledRuntimeMissingOrDamaged"_s);
}

TEST(DownloaderErrors, StartupRecoveryActions)
{
    using A = DownloaderError::StartupRecoveryAction;
    // Vectors compare in order, so the sequence of the actions is checked as well as their
    // presence.
    EXPECT_EQ(DownloaderError(K::downloaderOverrideDamaged).startupRecoveryActions(),
              (std::vector<A>{A::resetOverride, A::tryAgain}));
    EXPECT_EQ(DownloaderError(K::bundledRuntimeMissingOrDamaged).startupRecoveryActions(),
              (std::vector<A>{A::downloadTolvane}));
    EXPECT_TRUE(DownloaderError(K::network).startupRecoveryActions().empty());
}

TEST(DownloaderNotices, FirstRuleWins)
{
    using NK = DownloaderNotice::Kind;
    const auto ready = DownloaderEngineStatus::ready(u"1"_s, false);
    const auto updating = DownloaderEngineStatus::updating();

    // The site block outranks the required engine update, although both conditions hold. The empty
    // first argument means the runtime's health is not known yet.
    auto notice = DownloaderNotice::resolve(std::nullopt, DownloaderError(K::rateLimited),
                                            DownloaderEngineStatus::updateRequired());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, NK::blockedSite);

    // An ordinary network error ranks below an engine update in progress; the next case shows the
    // same error winning once the engine is ready.
    notice = DownloaderNotice::resolve(std::nullopt, DownloaderError(K::network), updating);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, NK::engineUpdate);
    EXPECT_EQ(notice->engine, updating);

    notice = DownloaderNotice::resolve(true, DownloaderError(K::network), ready);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, NK::failure);
    EXPECT_EQ(notice->error, DownloaderError(K::network));

    // A failed health check comes before the rate limit, and the notice carries the
    // damaged-runtime error instead of the one passed in.
    notice = DownloaderNotice::resolve(false, DownloaderError(K::rateLimited), ready);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, NK::startupFailure);
    EXPECT_EQ(notice->error, DownloaderError(K::bundledRuntimeMissingOrDamaged));

    // The error kind alone is enough for a startup failure: health is still unknown, and the
    // running update does not hide it.
    notice = DownloaderNotice::resolve(std::nullopt, DownloaderError(K::downloaderOverrideDamaged), updating);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, NK::startupFailure);

    EXPECT_FALSE(DownloaderNotice::resolve(std::nullopt, std::nullopt, DownloaderEngineStatus::unknown()));
    EXPECT_FALSE(DownloaderNotice::resolve(true, std::nullopt, ready));
}

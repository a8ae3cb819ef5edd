/*
 * Follows a feedback report from its fields to the server's answer: the subject and multipart body
 * are compared byte for byte, status codes are sorted into error kinds, and whole reports are sent
 * to a recording HTTP server on the local machine. A successful send stores its date in the
 * preferences, and that date drives the pause tested afterwards. The image tests cover the step
 * before sending, where a screenshot is scaled and encoded until it fits a size target. Time,
 * application details and endpoint are supplied by the tests, so the expected bytes can be written
 * out in full.
 */
#include "SettingsTestSupport.h"

#include "image/codec/ImageCodec.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/FeedbackImages.h"
#include "settings/FeedbackModels.h"
#include "settings/FeedbackSender.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;
using namespace tolvane::test;

namespace {

// Given in UTC, so the timestamp field reads 2026-03-14T09:26:53Z in whatever time zone the tests
// run.
const QDateTime fixedNow = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);

FeedbackAppDetails sampleDetails() { return {u"1.0.0"_s, u"Debian GNU/Linux 12 (bookworm)"_s, u"ThinkPad X1"_s}; }

// The data needn't be a real JPEG: the body builder passes the bytes through, so short markers
// such as "JPEG1" are enough to find them again.
FeedbackImageAttachment attachment(const QString& name, const QByteArray& data)
{
    FeedbackImageAttachment a;
    a.filename = name;
    a.mimeType = u"image/jpeg"_s;
    a.data = data;
    return a;
}

// Spells out one text field as multipart/form-data wants it: a delimiter line, the header, an
// empty line, the value and a closing CRLF. It is written independently of the code under test, so
// a missing line break there shows up as a difference.
QByteArray textPart(const QByteArray& boundary, const QByteArray& name, const QByteArray& value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

} // namespace

TEST(FeedbackModels, VocabularyAndSubjects)
{
    EXPECT_EQ(allFeedbackSections().size(), 27);
    // The four groups add up to the total: 7 + 5 + 11 + 4 = 27. A new section changes one group
    // count and the total together.
    EXPECT_EQ(sectionsOf(FeedbackSectionGroup::coreApp).size(), 7);
    EXPECT_EQ(sectionsOf(FeedbackSectionGroup::funReactions).size(), 5);
    EXPECT_EQ(sectionsOf(FeedbackSectionGroup::utilities).size(), 11);
    EXPECT_EQ(sectionsOf(FeedbackSectionGroup::other).size(), 4);
    // Each raw text has to lead back to its own section, so two sections sharing a text would fail
    // here.
    for (const FeedbackSection section : allFeedbackSections())
        EXPECT_EQ(feedbackSectionFromRaw(toRaw(section)), section);
    EXPECT_FALSE(feedbackSeverityFromRaw(u"high"_s)); // exact case only
    EXPECT_EQ(feedbackProblemTypeFromRaw(u"Wrong output/result"_s), FeedbackProblemType::wrongOutput);

    FeedbackReport report;
    report.section = FeedbackSection::varaVadidEdod;
    report.severity = FeedbackSeverity::high;
    // The subject is built from the group, the section's title and the severity, in that order.
    EXPECT_EQ(feedbackSubject(report), u"[Tolvane Feedback] Utilities / RID Adazi: High"_s);
    report.section = FeedbackSection::crash;
    report.severity = FeedbackSeverity::appUnusable;
    EXPECT_EQ(feedbackSubject(report), u"[Tolvane Feedback] Other / Crash: App unusable"_s);
    // The extension is compared without regard to case, and the path alone decides; the test
    // creates none of these files.
    EXPECT_TRUE(isFeedbackImageFile(u"/x/Screen 1.PNG"_s));
    EXPECT_TRUE(isFeedbackImageFile(u"/x/a.heif"_s));
    EXPECT_FALSE(isFeedbackImageFile(u"/x/a.gif"_s));
}

// Section, problem type and severity are left untouched, so the expected text also pins the
// defaults: General App, "Something is not working" and Medium.
TEST(FeedbackBody, BytesWithoutDetailsOrImages)
{
    FeedbackReport report;
    // An empty address still produces an email part with an empty value, so the number of parts
    // doesn't depend on it.
    report.email = QString();
    // The dash and the umlaut take several bytes in UTF-8, which is the encoding the message part
    // must use.
    report.message = u"Zuzeda wrote nothing — über"_s;
    report.includeBasicAppDetails = false;
    const QByteArray b = "TolvaneFeedback-B";
    // Nine text parts and then the final delimiter, which has two extra hyphens at its end. With
    // details switched off, the sample details passed below must not appear at all.
    const QByteArray expected = textPart(b, "email", "") + textPart(b, "app_section", "General App")
        + textPart(b, "category", "Core App") + textPart(b, "problem_type", "Something is not working")
        + textPart(b, "severity", "Medium") + textPart(b, "message", report.message.toUtf8())
        + textPart(b, "include_basic_app_details", "false") + textPart(b, "timestamp", "2026-03-14T09:26:53Z")
        + textPart(b, "_subject", "[Tolvane Feedback] Core App / General App: Medium") + "--" + b + "--\r\n";
    EXPECT_EQ(feedbackBody(report, QString::fromLatin1(b), fixedNow, sampleDetails()), expected);
}

TEST(FeedbackBody, DetailsAndFilePartsInOrder)
{
    FeedbackReport report;
    report.email = u"a@b.co"_s;
    report.message = u"x"_s;
    // Names that could break the quoted header value: line breaks would end the header, and a
    // quote would end the name.
    report.images = {attachment(u"one\r\n\"q\"\\b.jpg"_s, "JPEG1"), attachment(u"\n\n"_s, "JPEG2")};
    const QByteArray b = "B";
    const QByteArray body = feedbackBody(report, u"B"_s, fixedNow, sampleDetails());
    const QByteArray details = textPart(b, "app_version", "1.0.0")
        + textPart(b, "macos_version", "Debian GNU/Linux 12 (bookworm)") + textPart(b, "device_model", "ThinkPad X1");
    // Line breaks are dropped, and quotes and backslashes get a backslash in front. A name made of
    // line breaks alone becomes empty, but its part is still sent.
    const QByteArray files = "--B\r\nContent-Disposition: form-data; name=\"screenshots\"; "
                             "filename=\"one\\\"q\\\"\\\\b.jpg\"\r\nContent-Type: image/jpeg\r\n\r\nJPEG1\r\n"
                             "--B\r\nContent-Disposition: form-data; name=\"screenshots\"; filename=\"\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\nJPEG2\r\n--B--\r\n";
    EXPECT_TRUE(body.endsWith(details + files)) << body.constData();
    // Nine text fields, three details and two files.
    EXPECT_EQ(body.count("Content-Disposition"), 14);
    // A UUID in upper case without braces has 36 characters, 32 digits and 4 hyphens.
    EXPECT_TRUE(newFeedbackBoundary().contains(QRegularExpression(u"^TolvaneFeedback-[0-9A-F-]{36}$"_s)));
}

TEST(FeedbackAnswer, Classification)
{
    using K = FeedbackSubmissionError::Kind;
    // An empty kind means the answer counts as success.
    struct Case {
        int status;
        QByteArray body;
        std::optional<K> kind;
        QString message;
    };
    const QString fallback = FeedbackSubmissionError::fallbackText;
    // Codes 200 and 204 succeed whatever the body; 300 and 401 fall to the general server error.
    // For 422 the first entry's message is shown, and the fallback text steps in when the body
    // isn't JSON, has no errors list, has an empty one, or has an entry without a message.
    const QList<Case> cases{
        {200, "", std::nullopt, {}},
        {204, "", std::nullopt, {}},
        {300, "", K::server, FeedbackSubmissionError::serverText},
        {401, "{}", K::server, FeedbackSubmissionError::serverText},
        {429, "", K::rateLimited, u"You can send another report in 20 minutes."_s},
        {422, R"({"errors":[{"field":"email","message":"Email is invalid","code":"x"},{"message":"second"}]})",
         K::validation, u"Email is invalid"_s},
        {422, R"({"errors":[]})", K::validation, fallback},
        {422, R"({"other":1})", K::validation, fallback},
        {422, "not json", K::validation, fallback},
        {422, R"({"errors":[{"field":"email"}]})", K::validation, fallback},
    };
    for (const Case& c : cases) {
        const auto error = classifyFeedbackAnswer(c.status, c.body);
        // Asserted, so the optional kind is never read below when it is empty.
        ASSERT_EQ(error.has_value(), c.kind.has_value()) << c.status;
        if (error) {
            EXPECT_EQ(error->kind, *c.kind) << c.status << " " << c.body.constData();
            EXPECT_EQ(error->message(), c.message) << c.status << " " << c.body.constData();
        }
    }
}

// The base address and the form name are joined with "/f/" without doubling a trailing slash.
// Plain HTTP is accepted only for a loopback address, and then only if the last field allows it; a
// form name that would climb out of the path, or an empty base, gives no URL.
TEST(FeedbackEndpoint, OnlyHttpsOrAdmittedLoopback)
{
    FeedbackEndpoint endpoint{u"https://forms.example/"_s, u"qolvenub"_s, false};
    ASSERT_TRUE(endpoint.url());
    EXPECT_EQ(endpoint.url()->toString(), u"https://forms.example/f/qolvenub"_s);
    EXPECT_FALSE((FeedbackEndpoint{u"http://forms.example"_s, u"qolvenub"_s, true}.url()));
    EXPECT_FALSE((FeedbackEndpoint{u"http://127.0.0.1:9"_s, u"qolvenub"_s, false}.url()));
    EXPECT_TRUE((FeedbackEndpoint{u"http://127.0.0.1:9"_s, u"qolvenub"_s, true}.url()));
    EXPECT_FALSE((FeedbackEndpoint{u"https://forms.example"_s, u"../admin"_s, false}.url()));
    EXPECT_FALSE((FeedbackEndpoint{QString(), u"qolvenub"_s, false}.url()));
}

namespace {

// The sender gets its endpoint through a callback that reads the member at the time it is asked.
// Tests can therefore assign the endpoint after construction, and change it between two sends.
// Since the callback captures this, the fixture must stay where it was built.
struct SenderFixture {
    Preferences preferences{makeTempFolder(u"feedback-prefs"_s) + u"/prefs.json"_s};
    FeedbackEndpoint endpoint;
    FeedbackSender sender{preferences, options()};
    int idleTimeoutMs = 60000;

    FeedbackSender::Options options()
    {
        FeedbackSender::Options o;
        o.endpoint = [this] { return endpoint; };
        // Fixes the clock as well, so the stored date and the timestamp field are known values.
        o.now = [] { return fixedNow; };
        o.details = sampleDetails;
        return o;
    }
};

FeedbackReport sampleReport()
{
    FeedbackReport report;
    report.email = u"someone@example.org"_s;
    report.section = FeedbackSection::dazurAdazo;
    report.message = u"The export button does nothing at all."_s;
    // At 300000 bytes the picture makes up nearly the whole body, so the upload is far larger than
    // a single network packet.
    report.images = {attachment(u"Screen 1.jpg"_s, QByteArray(300000, 'j'))};
    return report;
}

} // namespace

TEST(FeedbackSender, EveryOutcomeOverLoopback)
{
    using K = FeedbackSubmissionError::Kind;
    struct Case {
        QJsonObject route;
        std::optional<K> kind;
        QString message;
    };
    const QList<Case> cases{
        {{{u"status"_s, 200}}, std::nullopt, {}},
        {{{u"status"_s, 204}}, std::nullopt, {}},
        {{{u"status"_s, 401}}, K::server, FeedbackSubmissionError::serverText},
        {{{u"status"_s, 429}}, K::rateLimited, FeedbackSubmissionError::rateLimitedText},
        {{{u"status"_s, 500}}, K::server, FeedbackSubmissionError::serverText},
        {{{u"status"_s, 422}, {u"body"_s, R"({"errors":[{"message":"Message is too short"}]})"}},
         K::validation,
         u"Message is too short"_s},
        {{{u"status"_s, 422}, {u"body"_s, "<html>"}}, K::validation, FeedbackSubmissionError::fallbackText},
        {{{u"status"_s, 200}, {u"delay"_s, 3}},
         K::timeout,
         u"Upload took too long. Try fewer or smaller screenshots."_s},
    };
    for (const Case& c : cases) {
        // A new server for each case, so the request under test is number 1 in its records.
        RecordingHttpServer server({{u"/f/qolvenub"_s, c.route}});
        ASSERT_TRUE(server.isRunning());
        SenderFixture f;
        f.endpoint = {server.url({}), u"qolvenub"_s, true};
        FeedbackSender::Options options = f.options();
        options.idleTimeoutMs = 700;
        // A second sender beside the fixture's own, because the shorter timeout has to be in the
        // options when the sender is built.
        FeedbackSender sender(f.preferences, options);
        const auto result = waitForResult(sender.send(sampleReport()));
        const QString label = QString::fromUtf8(QJsonDocument(c.route).toJson(QJsonDocument::Compact));
        // The result and the expected kind must agree on failure before either error is read.
        ASSERT_EQ(!result, c.kind.has_value()) << label.toStdString();
        if (!result) {
            EXPECT_EQ(result.error().kind, *c.kind) << label.toStdString();
            EXPECT_EQ(result.error().message(), c.message) << label.toStdString();
            EXPECT_FALSE(lastFeedbackSentAt(f.preferences)) << "a failed report starts no pause";
        } else {
            EXPECT_TRUE(lastFeedbackSentAt(f.preferences)) << "the sender stores the date itself";
        }
        // The request carried the report.
        const QByteArray headers = server.savedHeaders(1);
        EXPECT_TRUE(headers.startsWith("POST /f/qolvenub ")) << headers.constData();
        EXPECT_TRUE(headers.contains("multipart/form-data; boundary=TolvaneFeedback-")) << headers.constData();
        // Header names are case-insensitive in HTTP, so the comparison is made in lower case.
        EXPECT_TRUE(headers.toLower().contains("accept: application/json"));
    }
}

TEST(FeedbackSender, ClosedPortIsNetworkAndBadEndpointSendsNothing)
{
    // Listening on port 0 makes the system hand out a free port. Once the probe is closed nothing
    // answers there, so the connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    SenderFixture f;
    f.endpoint = {u"http://127.0.0.1:%1"_s.arg(port), u"qolvenub"_s, true};
    auto result = waitForResult(f.sender.send(sampleReport()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, FeedbackSubmissionError::Kind::network);

    // The same address, no longer admitted as loopback. The kind changes from network to
    // invalidResponse, which shows that the report stopped at the endpoint check and no connection
    // was tried.
    f.endpoint = {u"http://127.0.0.1:%1"_s.arg(port), u"qolvenub"_s, false};
    result = waitForResult(f.sender.send(sampleReport()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, FeedbackSubmissionError::Kind::invalidResponse);
    EXPECT_EQ(result.error().message(), u"Feedback failed. Copy error report."_s);
}

TEST(FeedbackSender, BodyParsesWithPythonEmail)
{
    RecordingHttpServer server({{u"/f/qolvenub"_s, QJsonObject{{u"status"_s, 200}}}});
    ASSERT_TRUE(server.isRunning());
    SenderFixture f;
    f.endpoint = {server.url({}), u"qolvenub"_s, true};
    FeedbackReport report = sampleReport();
    // Null bytes would cut the data short if it were handled as a C string. The tail looks like
    // the start of a delimiter but lacks the random part, so a correct parser must not split
    // there.
    report.images.append(attachment(u"two\".jpg"_s, QByteArray(1000, '\0') + "\r\n--TolvaneFeedback"));
    ASSERT_TRUE(waitForResult(f.sender.send(report)));
    QByteArray out;
    // An independent parser reads the recorded request and prints its parts as JSON, so an error
    // shared by the body builder and the hand-written expectations above would still be noticed.
    ASSERT_EQ(runCommand(u"/usr/bin/python3"_s,
                         {QStringLiteral(TOLVANE_SOURCE_DIR "/tests/settings/parse_multipart.py"),
                          server.bodiesDir() + u"/1.headers"_s, server.bodiesDir() + u"/1.body"_s},
                         &out),
              0)
        << out.constData();
    const QJsonArray parts = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(parts.size(), 14) << out.constData();
    EXPECT_EQ(parts[0][u"name"_s].toString(), u"email"_s);
    EXPECT_EQ(parts[0][u"text"_s].toString(), report.email);
    // Part 2 is the category, derived from the report's section and not set in the report itself.
    EXPECT_EQ(parts[2][u"text"_s].toString(), u"Utilities"_s);
    // Parts 0 to 8 are the text fields, 9 to 11 the details, and 12 and 13 the files.
    EXPECT_EQ(parts[11][u"name"_s].toString(), u"device_model"_s);
    EXPECT_EQ(parts[12][u"filename"_s].toString(), u"Screen 1.jpg"_s);
    EXPECT_EQ(parts[12][u"size"_s].toInt(), 300000);
    EXPECT_EQ(parts[13][u"name"_s].toString(), u"screenshots"_s);
    // 1000 null bytes plus 19 for the tail: two for CRLF, two hyphens and the 15 letters of the
    // word.
    EXPECT_EQ(parts[13][u"size"_s].toInt(), 1000 + 19);
}

TEST(FeedbackSender, OutlivesItsCallerAndStoresTheDate)
{
    // The delay of 0.3 seconds keeps the report in flight while the page is deleted.
    RecordingHttpServer server({{u"/f/qolvenub"_s, QJsonObject{{u"status"_s, 200}, {u"delay"_s, 0.3}}}});
    ASSERT_TRUE(server.isRunning());
    SenderFixture f;
    f.endpoint = {server.url({}), u"qolvenub"_s, true};
    bool finished = false;
    {
        // The page that asked is gone at once; the sender carries on.
        auto* page = new QObject;
        // The page is the context object of this connection, so Qt removes the connection when the
        // page is deleted.
        QObject::connect(&f.sender, &FeedbackSender::finished, page, [] {});
        f.sender.send(sampleReport());
        EXPECT_TRUE(f.sender.isSending());
        delete page;
    }
    // A connection without a context object, made after the page is gone, to see that the signal
    // is still sent.
    QObject::connect(&f.sender, &FeedbackSender::finished, [&finished] { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }, 10000));
    EXPECT_FALSE(f.sender.isSending());
    EXPECT_TRUE(lastFeedbackSentAt(f.preferences));
}

TEST(FeedbackCooldown, Boundaries)
{
    Preferences preferences(makeTempFolder(u"cooldown"_s) + u"/prefs.json"_s);
    const QDateTime now = fixedNow;
    // No stored date means no pause, as before the first report.
    EXPECT_FALSE(isFeedbackCoolingDown(preferences, now));
    EXPECT_EQ(feedbackCooldownMinutesRemaining(preferences, now), 0);
    struct Case {
        qint64 agoSeconds;
        bool cooling;
        int minutes;
    };
    // The pause lasts 1200 seconds and minutes are rounded up. Sent 1139 seconds ago leaves 61,
    // shown as 2 minutes; 1140 leaves exactly 60, shown as 1; at 1200 it is over. A date 60
    // seconds in the future, as after a clock change, leaves 1260 seconds and so 21 minutes.
    for (const Case& c : {Case{1, true, 20}, Case{1199, true, 1}, Case{1200, false, 0}, Case{5000, false, 0},
                          Case{1139, true, 2}, Case{1140, true, 1}, Case{-60, true, 21}}) {
        preferences.setDate(prefkeys::feedbackLastSentAt, now.addSecs(-c.agoSeconds));
        EXPECT_EQ(isFeedbackCoolingDown(preferences, now), c.cooling) << c.agoSeconds;
        EXPECT_EQ(feedbackCooldownMinutesRemaining(preferences, now), c.minutes) << c.agoSeconds;
    }
    // A stored value that isn't a date counts as none, so it can't block sending.
    preferences.setString(prefkeys::feedbackLastSentAt, u"yesterday"_s);
    EXPECT_FALSE(isFeedbackCoolingDown(preferences, now));
}

TEST(FeedbackImages, PassesAndBoundaries)
{
    // Has to run before the first decode.
    image::initializeCodec();
    const auto picture = image::decode([] {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        return png;
    }());
    ASSERT_TRUE(picture);
    struct Encoding {
        int width;
        int quality;
    };
    // Runs the compression with a fake encoder that records each attempt and returns as many bytes
    // as the given function says. Scaling stays real, so the recorded widths are those of the
    // actual pictures.
    auto run = [&](std::function<qint64(int width, int quality)> size, QList<Encoding>* log) {
        FeedbackImageSteps steps;
        steps.encode = [&](const image::Picture& p, int quality) -> std::optional<QByteArray> {
            log->append({p.width(), quality});
            return QByteArray(size(p.width(), quality), 'x');
        };
        steps.scale = [](const image::Picture& p, double factor) { return scaledFeedbackImage(p, factor); };
        return compressFeedbackImage(picture->image, steps);
    };
    QList<Encoding> log;
    // Exactly the target size counts as fitting; one byte more, in the next run, doesn't.
    auto result = run([](int, int) { return feedbackImageTargetBytes; }, &log);
    ASSERT_TRUE(result);
    EXPECT_EQ(log.size(), 1) << "fits at once: one encoding at full size";
    EXPECT_EQ(log[0].width, 64);
    EXPECT_EQ(log[0].quality, 80);

    log.clear();
    result = run([](int, int) { return feedbackImageTargetBytes + 1; }, &log);
    ASSERT_TRUE(result);
    EXPECT_EQ(log.size(), 24) << "never fits: four passes of six qualities";
    // The width halves between passes: 64, 32, 16, 8. Within a pass the quality falls from 80 to
    // 30.
    EXPECT_EQ(log.last().width, 8);
    EXPECT_EQ(log.last().quality, 30);
    // When nothing fits, the last attempt is still returned, so the caller gets an oversized
    // picture and not a failure.
    EXPECT_EQ(result->size(), feedbackImageTargetBytes + 1);

    log.clear();
    result = run([](int width, int quality) { return width == 32 && quality == 50 ? 1000 : 2'000'000; }, &log);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 1000);
    // Six failed attempts at width 64, then four at width 32, where quality 50 is the fourth to be
    // tried. The search stops there.
    EXPECT_EQ(log.size(), 10);

    // Half of one pixel would round down to nothing, so each side is kept at 1 or more.
    EXPECT_EQ(scaledFeedbackSize({1, 1}, 0.5), QSize(1, 1));
}

TEST(FeedbackImages, RealScreenshotBecomesAttachment)
{
    const QString folder = makeTempFolder(u"shots"_s);
    const QString path = folder + u"/Screen 1.PNG"_s;
    // Noise does not compress: the first encodings are above the target.
    ASSERT_EQ(runCommand(u"vips"_s, {u"gaussnoise"_s, folder + u"/noise.v"_s, u"2400"_s, u"1600"_s}), 0);
    ASSERT_EQ(runCommand(u"vips"_s, {u"cast"_s, folder + u"/noise.v"_s, path, u"uchar"_s}), 0);
    const auto made = makeFeedbackAttachment(path);
    ASSERT_TRUE(made);
    // The data is now a JPEG, so the extension is replaced while the rest of the name stays.
    EXPECT_EQ(made->filename, u"Screen 1.jpg"_s);
    EXPECT_EQ(made->mimeType, u"image/jpeg"_s);
    EXPECT_LE(made->data.size(), feedbackImageTargetBytes);
    // These two bytes open every JPEG file, so the content is checked and not just the declared
    // type.
    EXPECT_TRUE(made->data.startsWith("\xFF\xD8"));
    EXPECT_EQ(made->thumbnail.width(), 96);

    // The extension alone would pass as an image; the attachment must be refused because the
    // content can't be decoded.
    QFile text(folder + u"/notes.png"_s);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    EXPECT_FALSE(makeFeedbackAttachment(text.fileName()));
    EXPECT_FALSE(makeFeedbackAttachment(folder));
}

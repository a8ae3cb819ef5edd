/*
 * Builds a feedback report as a multipart form, posts it and turns the answer into success or a
 * FeedbackSubmissionError. send() wraps submit(): submit() asks for the endpoint, builds the body,
 * waits for the reply and classifies it, while send() counts reports in flight, stores the date of
 * a success and emits the signals. Both are coroutines, so objects can disappear while they wait,
 * and guarded pointers are checked afterwards.
 */
#include "settings/FeedbackSender.h"

#include "platform/Files.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

#ifndef TOLVANE_FEEDBACK_BASE_URL
// Used only when the build does not define the address itself; a stored preference still takes
// precedence over either.
#define TOLVANE_FEEDBACK_BASE_URL ""
#endif

FeedbackAppDetails FeedbackAppDetails::current()
{
    // The values are matched by position, so their order must follow the fields of
    // FeedbackAppDetails.
    return {appShortVersionString(), QSysInfo::prettyProductName(), hardwareModelIdentifier()};
}

// A fresh UUID for each report makes it practically impossible for the boundary to occur inside a
// message or an image, where it would cut the part short.
QString newFeedbackBoundary()
{
    return u"TolvaneFeedback-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString cleanedFeedbackFilename(const QString& name)
{
    QString cleaned = name;
    // A line break would end the header line in the middle of the name.
    cleaned.remove(u'\n');
    cleaned.remove(u'\r');
    // Backslashes must be doubled before quotes are escaped, or the backslash added for a quote
    // would be doubled too. The name a"b\c becomes a\"b\\c.
    cleaned.replace(u"\\"_s, u"\\\\"_s);
    cleaned.replace(u"\""_s, u"\\\""_s);
    return cleaned;
}

QString feedbackSubject(const FeedbackReport& report)
{
    return u"[Tolvane Feedback] "_s + toRaw(groupOf(report.section)) + u" / "_s + toRaw(report.section) + u": "_s
        + toRaw(report.severity);
}

QByteArray feedbackBody(const FeedbackReport& report, const QString& boundary, const QDateTime& now,
                        const FeedbackAppDetails& details)
{
    const QByteArray crlf("\r\n");
    const QByteArray opening = "--" + boundary.toUtf8() + crlf;
    QByteArray body;
    // The empty line ends the part's headers. The line break after the value belongs to the next
    // boundary, not to the value. `name` is written unescaped, so it must stay a plain literal.
    auto textPart = [&](const char* name, const QString& value) {
        body += opening;
        body += "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"" + crlf;
        body += crlf;
        body += value.toUtf8();
        body += crlf;
    };
    textPart("email", report.email);
    textPart("app_section", toRaw(report.section));
    textPart("category", toRaw(groupOf(report.section)));
    textPart("problem_type", toRaw(report.problemType));
    textPart("severity", toRaw(report.severity));
    textPart("message", report.message);
    textPart("include_basic_app_details", report.includeBasicAppDetails ? u"true"_s : u"false"_s);
    textPart("timestamp", files::isoDate(now));
    textPart("_subject", feedbackSubject(report));
    // The flag itself is sent either way; the three detail parts exist only when it is true.
    if (report.includeBasicAppDetails) {
        textPart("app_version", details.appVersion);
        textPart("macos_version", details.osVersion);
        textPart("device_model", details.deviceModel);
    }
    // Every screenshot repeats the same field name. The bytes go in raw, without base64, and the
    // attachment's `id` and `thumbnail` are left out.
    for (const FeedbackImageAttachment& image : report.images) {
        body += opening;
        body += "Content-Disposition: form-data; name=\"screenshots\"; filename=\""
            + cleanedFeedbackFilename(image.filename).toUtf8() + "\"" + crlf;
        body += "Content-Type: " + image.mimeType.toUtf8() + crlf;
        body += crlf;
        body += image.data;
        body += crlf;
    }
    // The two extra dashes mark the end of the whole form.
    body += "--" + boundary.toUtf8() + "--" + crlf;
    return body;
}

std::optional<FeedbackSubmissionError> classifyFeedbackAnswer(int status, const QByteArray& body)
{
    using Kind = FeedbackSubmissionError::Kind;
    if (status >= 200 && status <= 299)
        return std::nullopt;
    if (status == 422) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const QJsonValue errors = document.object().value(u"errors"_s);
        // A missing "errors" passes this test, becomes an empty list and ends in the general
        // validation text further down.
        if (!document.isObject() || (!errors.isUndefined() && !errors.isArray()))
            return FeedbackSubmissionError::of(Kind::validation);
        // Every element must carry a text "message" for the body to count as the service's error list.
        const QJsonArray list = errors.toArray();
        for (const QJsonValue& element : list) {
            const QJsonObject object = element.toObject();
            if (!element.isObject() || !object.value(u"message"_s).isString())
                return FeedbackSubmissionError::of(Kind::validation);
            // Both may be absent or null, but a number, as in "code": 17, rejects the whole list,
            // even when the messages are good.
            for (const char* optional : {"field", "code"}) {
                const QJsonValue value = object.value(QLatin1StringView(optional));
                if (!value.isUndefined() && !value.isNull() && !value.isString())
                    return FeedbackSubmissionError::of(Kind::validation);
            }
        }
        // Must come before first(), which needs a non-empty list.
        if (list.isEmpty())
            return FeedbackSubmissionError::of(Kind::validation);
        return FeedbackSubmissionError::validation(list.first().toObject().value(u"message"_s).toString());
    }
    if (status == 429)
        return FeedbackSubmissionError::of(Kind::rateLimited);
    // Everything else ends here, for example 404, 500 or a redirect that was not followed.
    return FeedbackSubmissionError::of(Kind::server);
}

std::optional<QUrl> FeedbackEndpoint::url() const
{
    // Keeps characters such as "/" and "?" out of the identifier, which is put into the path as it
    // stands.
    static const QRegularExpression formPattern(u"^[A-Za-z0-9_-]+$"_s);
    QString base = baseURL.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty() || !formPattern.match(formId).hasMatch())
        return std::nullopt;
    const QUrl url(base + u"/f/"_s + formId, QUrl::StrictMode);
    // A query or fragment in the base address would swallow the "/f/" path appended to it, so such
    // addresses are refused, as are those with a user name or password.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (url.scheme() == u"https"_s)
        return url;
    // The host must be a numeric loopback address; a name such as localhost does not parse as one.
    if (admitLoopbackHttp && url.scheme() == u"http"_s && QHostAddress(url.host()).isLoopback())
        return url;
    return std::nullopt;
}

QString FeedbackEndpoint::builtInBaseURL() { return QStringLiteral(TOLVANE_FEEDBACK_BASE_URL); }

// A stored form identifier replaces the struct's default. `admitLoopbackHttp` stays false here, so
// plain http needs an endpoint function supplied through Options.
FeedbackEndpoint FeedbackEndpoint::configured(const Preferences& preferences)
{
    FeedbackEndpoint endpoint;
    endpoint.baseURL = preferences.stringValue(prefkeys::feedbackServiceBaseURL).value_or(builtInBaseURL());
    if (const std::optional<QString> form = preferences.stringValue(prefkeys::feedbackFormId))
        endpoint.formId = *form;
    return endpoint;
}

FeedbackSender::FeedbackSender(Preferences& preferences, Options options, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_options(std::move(options)),
      m_network(new QNetworkAccessManager(this))
{
    // Reads the preferences at each call, so a changed setting applies to the next report. The
    // reference is kept, so `preferences` must outlive the sender.
    if (!m_options.endpoint)
        m_options.endpoint = [&preferences] { return FeedbackEndpoint::configured(preferences); };
}

FeedbackSender::~FeedbackSender() = default;

// The report is taken by value because the coroutine goes on after the caller's own copy may be
// gone.
QCoro::Task<FeedbackSender::Result> FeedbackSender::send(FeedbackReport report)
{
    QPointer<FeedbackSender> self(this);
    // A counter, not a flag: with two overlapping reports the signal fires at 0 to 1 and again
    // only at 1 to 0.
    if (++m_sending == 1)
        emit isSendingChanged(true);
    Result result = co_await submit(std::move(report));
    // The sender was destroyed during the wait, so no member may be touched any more.
    if (!self)
        co_return result;
    // Stored before the signals, so their receivers already see the pause running. A failed report
    // starts no pause.
    if (result)
        m_preferences.setDate(prefkeys::feedbackLastSentAt, QDateTime::currentDateTimeUtc());
    if (--m_sending == 0)
        emit isSendingChanged(false);
    emit finished(result);
    co_return result;
}

bool FeedbackSender::isConfigured() const { return m_options.endpoint && m_options.endpoint().url().has_value(); }

QCoro::Task<FeedbackSender::Result> FeedbackSender::submit(FeedbackReport report)
{
    using Kind = FeedbackSubmissionError::Kind;
    const std::optional<QUrl> url = m_options.endpoint().url();
    if (!url)
        co_return Unexpected(FeedbackSubmissionError::of(Kind::invalidResponse));

    const QString boundary = newFeedbackBoundary();
    const QByteArray body = feedbackBody(report, boundary, m_options.now(), m_options.details());
    QNetworkRequest request(*url);
    // Must name the same boundary that feedbackBody() wrote, or the receiver cannot split the
    // parts.
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"multipart/form-data; boundary="_s + boundary);
    request.setRawHeader("Accept", "application/json");
    // Redirects are followed only within the same scheme, host and port, so the report is not
    // passed on to another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QPointer<QNetworkReply> reply = m_network->post(request, body);
    // The time-out counts idle time: any bytes moving either way start it again.
    auto timedOut = std::make_shared<bool>(false);
    // A child of the reply, so it is deleted along with it.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(m_options.idleTimeoutMs);
    // The flag is set before abort(), because abort() can emit finished() at once and resume the
    // code below, which reads it.
    QObject::connect(idle, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    auto restart = [idle] { idle->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restart);
    idle->start();
    // finished() is not emitted twice, so waiting on a reply that has already ended would never
    // return.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (!reply)
        co_return Unexpected(FeedbackSubmissionError::of(Kind::network));
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP status decides even when Qt reports an error, as it does for 422. After a time-out
    // it is ignored, since the answer may be cut short.
    if (status.isValid() && !*timedOut) {
        const std::optional<FeedbackSubmissionError> error = classifyFeedbackAnswer(status.toInt(), reply->readAll());
        if (error)
            co_return Unexpected(*error);
        co_return Ok{};
    }
    // An aborted reply otherwise looks like any failed connection; only the flag tells the two
    // apart.
    if (*timedOut)
        co_return Unexpected(FeedbackSubmissionError::of(Kind::timeout));
    co_return Unexpected(FeedbackSubmissionError::of(Kind::network));
}

} // namespace tolvane

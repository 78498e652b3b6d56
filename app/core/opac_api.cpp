#include "opac_api.h"

#include "opac_diagnostics.h"
#include "opac_paths.h"
#include "opac_platform.h"
#include "opac_public_cache.h"
#include "opac_push_notifications.h"
#include "opac_run_away.h"

#include "plugins.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace opac {

namespace {

const QString kTokenKey = QStringLiteral("opac_token");
const QString kMemberKey = QStringLiteral("opac_member");
const QString kTenantKey = QStringLiteral("opac_tenant");
const QString kLibraryKey = QStringLiteral("opac_library");
const QString kFallbackMessage = QStringLiteral("Unable to complete this request.");

struct Reply {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

OpacReplyLimits activeLimits = OpacApi::kRequestLimits;

QString apiBase() {
    return OpacPlatform::config().apiBaseUrl;
}
QString opacBase() {
    return apiBase() + QStringLiteral("/v1/opac");
}

bool isPublicPath(const QString& path) {
    return path.startsWith(QLatin1String("/home")) || path.startsWith(QLatin1String("/library")) ||
           path.startsWith(QLatin1String("/catalog/"));
}

std::optional<QString> storedPreference(const QString& key) {
    const QVariant value = opacPreferences().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

QCoro::Task<std::optional<QString>> storedToken() {
    co_return co_await OpacPlatform::secureStorage().read(kTokenKey);
}

bool hasControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Control characters in a header would split the request; such a header is refused.
void checkHeader(const QString& name, const QString& value) {
    const auto bad = hasControlCharacter;
    if (name.isEmpty() || bad(name) || name.contains(QLatin1Char(':')) || bad(value))
        throw std::invalid_argument("header " + name.toStdString() + " contains a control character");
}

// The body in the charset of its Content-Type; without one JSON is UTF-8 and anything else Latin-1.
QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        if (part.toLower().startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    const bool json = mediaType == "application/json" || mediaType.endsWith("+json");
    return json ? QString::fromUtf8(body) : QString::fromLatin1(body);
}

Json parseObject(const Reply& reply) {
    const std::string text = decodeBody(reply.body, reply.contentType).toStdString();
    Json parsed;
    try {
        parsed = opacParseJson(text);
    } catch (const Json::exception& e) {
        throw OpacFormatException(QString::fromUtf8(e.what()), OpacFormatException::Kind::UnreadableJson);
    } catch (const OpacJsonTooDeep& e) {
        throw OpacFormatException(QString::fromUtf8(e.what()), OpacFormatException::Kind::UnreadableJson);
    }
    if (!parsed.is_object())
        throw OpacFormatException(QStringLiteral("The reply is not a JSON object."),
                                  OpacFormatException::Kind::NotAnObject);
    return parsed;
}

// Replies from this size on are read on a pool thread: 100,000 entries take the UI thread far longer
// than a frame to read, and the window must keep answering meanwhile. The value read is handed back
// whole; nothing else of the program runs there.
constexpr qsizetype kReadAwayFrom = 256 * 1024;

// A reply read, and for the offline copy of a public path its value written out as text (made beside
// the reading, so that a big reply is not written out on the UI thread).
struct ReadReply {
    Json value;
    QString text;
};

ReadReply readReply(const Reply& reply, bool withText) {
    ReadReply read{parseObject(reply), QString()};
    if (withText)
        read.text = QString::fromStdString(read.value.dump());
    return read;
}

QCoro::Task<ReadReply> readReplyAway(Reply reply, bool withText) {
    if (reply.body.size() < kReadAwayFrom)
        co_return readReply(reply, withText);
    auto read = std::make_shared<ReadReply>();
    std::function<void()> work = [read, withText, reply = std::move(reply)] {
        *read = readReply(reply, withText);
    };
    co_await opacRunAway(std::move(work));
    co_return std::move(*read);
}

QCoro::Task<Json> parseObjectAway(Reply reply) {
    ReadReply read = co_await readReplyAway(std::move(reply), false);
    co_return std::move(read.value);
}

// A connection that broke after the status line (closed early, timed out, cancelled) leaves a
// partial body: that reply is a transport failure, not a reply. A redirect that was not followed
// is a complete 3xx reply and is mapped like any other status.
bool brokenTransport(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::NoError || error == QNetworkReply::InsecureRedirectError ||
        error == QNetworkReply::TooManyRedirectsError)
        return false;
    return error < QNetworkReply::ContentAccessDenied; // connection and proxy errors
}

void checkHeaders(const OpacStringPairs& headers) {
    for (const auto& [name, value] : headers)
        checkHeader(name, value);
}

QByteArray headerBytes(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // A null value would remove the header; an empty one must still be sent (X-OPAC-Tenant).
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

QCoro::Task<Reply> send(QByteArray method, QString url, OpacStringPairs headers,
                        std::optional<QByteArray> body) {
    checkHeaders(headers);
    const QUrl target(url);
    if (!target.isValid())
        throw std::invalid_argument("invalid request URL");
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name.toUtf8(), headerBytes(value));

    QNetworkAccessManager& network = opacApiNetwork();
    QNetworkReply* raw = nullptr;
    if (method == "GET")
        raw = network.get(request);
    else if (method == "POST")
        raw = network.post(request, body.value_or(QByteArray()));
    else if (method == "PUT")
        raw = network.put(request, body.value_or(QByteArray()));
    else if (body)
        raw = network.sendCustomRequest(request, method, *body);
    else
        raw = network.deleteResource(request);
    const OpacReplyPtr reply(raw);
    const OpacReplyWatch watch(raw, activeLimits);
    co_await qCoro(reply.get()).waitForFinished();
    if (const QString failure = watch.failure(); !failure.isEmpty())
        throw OpacTransportException(failure);

    // A 4xx/5xx reply also sets error(), but it has a status and a body: both are read.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || brokenTransport(reply->error()))
        throw OpacTransportException(reply->errorString());
    Reply result;
    result.status = status.toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (result.contentType.isEmpty())
        result.contentType = reply->rawHeader("Content-Type");
    result.body = reply->readAll();
    co_return result;
}

// Sign-out and the end of a session remove these; the offline cache stays.
void removeSessionPreferences() {
    QSettings& settings = opacPreferences();
    settings.remove(kMemberKey);
    settings.remove(kTenantKey);
    settings.remove(kLibraryKey);
}

OpacSessionPurge& sessionPurge() {
    static OpacSessionPurge purge;
    return purge;
}

QCoro::Task<void> purgeForNewSession() {
    if (sessionPurge())
        co_await sessionPurge()();
}

// Before the session keys go at sign-out and at the end of a session. A purge that fails is
// logged and does not stop the caller: a rejected or signed-out token must never stay stored.
QCoro::Task<void> purgeDigitalCacheForSessionEnd() {
    std::exception_ptr purgeFailure;
    try {
        co_await purgeForNewSession();
    } catch (...) {
        purgeFailure = std::current_exception();
    }
    if (purgeFailure)
        co_await OpacDiagnostics::error(QStringLiteral("Digital cache purge"), purgeFailure);
}

// Ends the session after a rejected token: only the session that the request was sent with. A
// reply from before a sign-out and a new sign-in leaves the new session alone. A rejection always
// ends that session: a secure store that fails here is logged, and then the token that was sent
// counts as the stored one, so that the root still returns to the sign-in screen.
QCoro::Task<void> endRejectedSession(int status, std::optional<QString> sentToken) {
    std::optional<QString> stored = sentToken;
    std::exception_ptr storeFailure;
    try {
        stored = co_await storedToken();
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (!storeFailure && stored != sentToken) {
        co_await OpacDiagnostics::log(
            QStringLiteral("Rejection of an earlier session ignored status=%1").arg(status));
        co_return;
    }
    const bool hadToken = storeFailure ? sentToken.has_value() : stored.has_value();
    co_await purgeDigitalCacheForSessionEnd();
    try {
        co_await OpacPlatform::secureStorage().remove(kTokenKey);
    } catch (...) {
        if (!storeFailure)
            storeFailure = std::current_exception();
    }
    removeSessionPreferences();
    if (storeFailure)
        co_await OpacDiagnostics::error(QStringLiteral("Secure storage"), storeFailure);
    if (hadToken) {
        co_await OpacDiagnostics::log(QStringLiteral("Authenticated session expired status=%1").arg(status));
        OpacSession::instance().raiseSessionExpired();
    }
}

// `sentToken`: the bearer token that the request carried, if any.
QCoro::Task<void> ensureSuccess(const Reply& reply, std::optional<QString> sentToken) {
    if (reply.status >= 200 && reply.status <= 299)
        co_return;
    QString message = kFallbackMessage;
    const Json body = parseJsonObject(decodeBody(reply.body, reply.contentType).toStdString());
    // A message that gives no text (an object, a list, an empty or blank text) leaves the fallback.
    if (const QString given = jsonText(jsonMember(body, "message")); !given.trimmed().isEmpty())
        message = given;
    if (reply.status == 401 || reply.status == 419)
        co_await endRejectedSession(reply.status, std::move(sentToken));
    throw OpacException(message, reply.status);
}

QCoro::Task<QString> tenantForRequest(std::optional<QString> token) {
    const QString fixed = OpacPlatform::config().fixedTenant.trimmed();
    if (!fixed.isEmpty())
        co_return fixed;
    const QString stored = storedPreference(kTenantKey).value_or(QString()).trimmed();
    if (!stored.isEmpty())
        co_return stored;
    if (!token)
        co_return QString();
    // The account look-up carries only these two headers and writes no log lines.
    // (Arguments are built before co_await: GCC 12 miscompiles literals inside the expression.)
    const OpacStringPairs headers{{QStringLiteral("Accept"), QStringLiteral("application/json")},
                                  {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token}};
    const QByteArray method("GET");
    const Reply reply =
        co_await send(method, apiBase() + QStringLiteral("/v1/auth/me"), headers, std::nullopt);
    co_await ensureSuccess(reply, token);
    const std::optional<QString> tenant = opacTenantFromUser(parseObject(reply));
    // A tenant that cannot be sent counts as none: nothing is stored.
    if (!tenant || !opacSendableHeaderValue(*tenant))
        co_return QString();
    opacPreferences().setValue(kTenantKey, *tenant);
    co_return *tenant;
}

QCoro::Task<OpacStringPairs> standardHeaders() {
    const std::optional<QString> token = co_await storedToken();
    const QString member = storedPreference(kMemberKey).value_or(QString());
    const QString library = storedPreference(kLibraryKey).value_or(QString());
    const QString tenant = co_await tenantForRequest(token);
    OpacStringPairs headers{
        {QStringLiteral("Accept"), QStringLiteral("application/json")},
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("X-OPAC-Tenant"), tenant},
        {QStringLiteral("X-OPAC-Client"), QStringLiteral("app")},
    };
    if (token)
        headers.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token});
    if (!member.isEmpty())
        headers.append({QStringLiteral("X-OPAC-Member"), member});
    if (!library.isEmpty())
        headers.append({QStringLiteral("X-OPAC-Library"), library});
    co_return headers;
}

// The bearer token that a request carries.
std::optional<QString> sentBearer(const OpacStringPairs& headers) {
    const QString prefix = QStringLiteral("Bearer ");
    for (const auto& [name, value] : headers) {
        if (name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 &&
            value.startsWith(prefix))
            return value.mid(prefix.size());
    }
    return std::nullopt;
}

void mergeHeaders(OpacStringPairs& headers, const OpacStringPairs& extra) {
    for (const auto& [name, value] : extra) {
        auto it = std::find_if(headers.begin(), headers.end(), [&name](const auto& header) {
            return header.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it != headers.end())
            it->second = value;
        else
            headers.append({name, value});
    }
}

QCoro::Task<QString> scopedCachePath(QString path) {
    QString tenant = OpacPlatform::config().fixedTenant.trimmed();
    if (tenant.isEmpty())
        tenant = storedPreference(kTenantKey).value_or(QString()).trimmed();
    const QString library = storedPreference(kLibraryKey).value_or(QString()).trimmed();
    co_return path + QStringLiteral("|tenant=") + tenant + QStringLiteral("|library=") + library;
}

bool isSessionRejection(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OpacException& e) {
        return e.statusCode() == 401 || e.statusCode() == 419;
    } catch (...) {
        return false;
    }
}

QCoro::Task<Json> getRequest(QString path, OpacStringPairs extraHeaders) {
    const bool isPublic = isPublicPath(path);
    QString scoped;
    if (isPublic)
        scoped = co_await scopedCachePath(path);
    // Log lines are concatenated, not arg()-formatted: a path may hold "%2F".
    co_await OpacDiagnostics::log(QStringLiteral("API GET ") + path + QStringLiteral(" started"));
    std::exception_ptr failure;
    try {
        checkHeaders(extraHeaders); // refused before anything is sent, the account look-up included
        OpacStringPairs headers = co_await standardHeaders();
        mergeHeaders(headers, extraHeaders);
        const QByteArray method("GET");
        Reply reply = co_await send(method, opacBase() + path, headers, std::nullopt);
        co_await ensureSuccess(reply, sentBearer(headers));
        co_await OpacDiagnostics::log(QStringLiteral("API GET ") + path +
                                      QStringLiteral(" completed status=") + QString::number(reply.status));
        // Moved: a body kept here would be freed on this thread once the reading is done.
        ReadReply read = co_await readReplyAway(std::move(reply), isPublic);
        if (isPublic)
            co_await OpacPublicCache::putText(scoped, std::move(read.text));
        co_return std::move(read.value);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await OpacDiagnostics::log(QStringLiteral("API GET ") + path + QStringLiteral(" failed: ") +
                                  opacErrorLogText(failure));
    if (!isPublic || isSessionRejection(failure))
        std::rethrow_exception(failure);
    std::optional<Json> copy = co_await OpacPublicCache::get(scoped);
    if (!copy)
        std::rethrow_exception(failure);
    (*copy)["_offlineCached"] = true;
    co_return std::move(*copy);
}

QCoro::Task<Json> mutation(QByteArray method, QString path, std::optional<Json> body,
                           bool emptyBodyWhenNone) {
    const QString name = QString::fromLatin1(method);
    co_await OpacDiagnostics::log(QStringLiteral("API ") + name + QLatin1Char(' ') + path +
                                  QStringLiteral(" started"));
    std::exception_ptr failure;
    try {
        const OpacStringPairs headers = co_await standardHeaders();
        std::optional<QByteArray> payload;
        if (body)
            payload = QByteArray::fromStdString(body->dump());
        else if (!emptyBodyWhenNone)
            payload = QByteArrayLiteral("{}");
        Reply reply = co_await send(method, opacBase() + path, headers, payload);
        co_await ensureSuccess(reply, sentBearer(headers));
        co_await OpacDiagnostics::log(QStringLiteral("API ") + name + QLatin1Char(' ') + path +
                                      QStringLiteral(" completed status=") + QString::number(reply.status));
        OpacSession::instance().raiseNotificationRefreshRequested();
        if (reply.body.trimmed().isEmpty())
            co_return Json::object();
        co_return co_await parseObjectAway(std::move(reply));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await OpacDiagnostics::log(QStringLiteral("API ") + name + QLatin1Char(' ') + path +
                                  QStringLiteral(" failed: ") + opacErrorLogText(failure));
    std::rethrow_exception(failure);
}

bool isWholeNumber(const Json& value) {
    return value.is_number_integer();
}

bool passesShelfPaging(const Json& reply, int page) {
    const Json& items = jsonMember(reply, "items");
    if (!items.is_array() || items.size() > 20)
        return false;
    const Json& paging = jsonMember(reply, "pagination");
    if (!paging.is_object())
        return false;
    const Json& pageValue = jsonMember(paging, "page");
    const Json& perPage = jsonMember(paging, "perPage");
    const Json& total = jsonMember(paging, "total");
    const Json& lastPage = jsonMember(paging, "lastPage");
    // page and perPage only have to equal the request (3.0 equals 3); total and lastPage must be
    // integers.
    if (!pageValue.is_number() || pageValue.get<double>() != double(page))
        return false;
    if (!perPage.is_number() || perPage.get<double>() != 20.0)
        return false;
    if (!isWholeNumber(total) || jsonInt(total, -1) < std::int64_t(items.size()))
        return false;
    const std::int64_t totalCount = jsonInt(total, -1);
    // Rounded up without adding first: a total near the largest integer must not overflow.
    const std::int64_t expectedLast = std::max<std::int64_t>(1, totalCount / 20 + (totalCount % 20 != 0));
    return isWholeNumber(lastPage) && jsonInt(lastPage, -1) == expectedLast;
}

} // namespace

OpacException::OpacException(QString message, int statusCode)
    : _message(std::move(message)), _statusCode(statusCode), _what(_message.toStdString()) {}

OpacFormatException::OpacFormatException(QString message, Kind kind)
    : _message(std::move(message)), _kind(kind), _what(_message.toStdString()) {}

OpacTransportException::OpacTransportException(QString message)
    : _message(std::move(message)), _what(_message.toStdString()) {}

OpacSession& OpacSession::instance() {
    static OpacSession* session = new OpacSession();
    return *session;
}

void OpacSession::raiseSessionExpired() {
    Q_EMIT sessionExpiredChanged(++_sessionExpired);
}

void OpacSession::raiseNotificationRefreshRequested() {
    Q_EMIT notificationRefreshRequestedChanged(++_notificationRefreshRequested);
}

OpacApi::OpacApi(QObject* parent) : QObject(parent) {}

OpacApi::~OpacApi() = default;

// The verbs hand their work to free coroutines: the client has no state, so a caller may drop it
// while a request is under way.
QCoro::Task<Json> OpacApi::get(QString path, OpacStringPairs headers) {
    return getRequest(std::move(path), std::move(headers));
}

QCoro::Task<Json> OpacApi::post(QString path, std::optional<Json> body) {
    return mutation("POST", std::move(path), std::move(body), false);
}

QCoro::Task<Json> OpacApi::put(QString path, std::optional<Json> body) {
    return mutation("PUT", std::move(path), std::move(body), false);
}

QCoro::Task<Json> OpacApi::deleteRequest(QString path, std::optional<Json> body) {
    return mutation("DELETE", std::move(path), std::move(body), true);
}

void OpacApi::setRequestLimits(const OpacReplyLimits& limits) {
    activeLimits = limits;
}

OpacReplyLimits OpacApi::requestLimits() {
    return activeLimits;
}

QCoro::Task<OpacStringPairs> OpacApi::_headers() {
    return standardHeaders();
}

QCoro::Task<QString> OpacApi::_scopedCachePath(QString path) {
    return scopedCachePath(std::move(path));
}

QCoro::Task<bool> OpacApi::isAuthenticated() {
    co_return (co_await storedToken()).has_value();
}

QCoro::Task<void> OpacApi::selectLibrary(std::optional<QString> id) {
    if (id && !id->isEmpty()) {
        if (!opacSendableHeaderValue(*id))
            throw std::invalid_argument("the library id cannot be sent as a header");
        opacPreferences().setValue(kLibraryKey, *id);
    } else
        opacPreferences().remove(kLibraryKey);
    co_return;
}

QCoro::Task<std::optional<QString>> OpacApi::selectedLibrary() {
    co_return storedPreference(kLibraryKey);
}

QCoro::Task<std::optional<Json>> OpacApi::cached() {
    co_return co_await OpacPublicCache::get(co_await scopedCachePath(QStringLiteral("/home")));
}

QCoro::Task<void> OpacApi::login(QString identifier, QString password) {
    co_await purgeForNewSession();
    const Json body{{"user_id", identifier.trimmed().toLower().toStdString()},
                    {"password", password.toStdString()}};
    const OpacStringPairs headers{{QStringLiteral("Accept"), QStringLiteral("application/json")},
                                  {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    const QByteArray method("POST");
    const Reply reply = co_await send(method, apiBase() + QStringLiteral("/v1/auth/login"), headers,
                                      QByteArray::fromStdString(body.dump()));
    co_await ensureSuccess(reply, std::nullopt);
    const Json data = parseObject(reply);
    const QString token = jsonText(data, "access_token");
    // Without a token there is no session to store.
    if (token.isEmpty())
        throw OpacFormatException(QStringLiteral("The sign-in reply carries no access token."));
    if (!opacSendableHeaderValue(token, kOpacMaxTokenLength))
        throw OpacFormatException(
            QStringLiteral("The sign-in reply carries an access token that cannot be used."));
    // The tenant is read before anything is stored: a user record that cannot be read fails the
    // sign-in without leaving a token behind.
    const Json& user = jsonMember(data, "user");
    const std::optional<QString> tenant = user.is_object() ? opacTenantFromUser(user) : std::nullopt;
    if (tenant && !opacSendableHeaderValue(*tenant))
        throw OpacFormatException(QStringLiteral("The sign-in reply names a tenant that cannot be used."));
    co_await OpacPlatform::secureStorage().write(kTokenKey, token);
    QSettings& settings = opacPreferences();
    settings.remove(kMemberKey);
    settings.remove(kTenantKey);
    if (tenant)
        settings.setValue(kTenantKey, *tenant);
    // A client of its own: this one may be dropped by its owner while sign-in is under way.
    OpacApi api;
    co_await OpacPushNotifications::registerDevice(api);
}

QCoro::Task<void> OpacApi::logout() {
    OpacApi api;
    co_await OpacPushNotifications::revoke(api);
    co_await purgeDigitalCacheForSessionEnd();
    co_await OpacPlatform::secureStorage().remove(kTokenKey);
    removeSessionPreferences();
}

QCoro::Task<Json> OpacApi::search(OpacStringPairs criteria) {
    const QString query = opacFormEncode(criteria);
    return getRequest(query.isEmpty() ? QStringLiteral("/search") : QStringLiteral("/search?") + query, {});
}

QCoro::Task<Json> OpacApi::searchInLibrary(OpacStringPairs criteria, QString libraryId) {
    const QString query = opacFormEncode(scopedOpacLibrarySearchCriteria(criteria));
    return getRequest(query.isEmpty() ? QStringLiteral("/search") : QStringLiteral("/search?") + query,
                      {{QStringLiteral("X-OPAC-Library"), libraryId}});
}

QCoro::Task<Json> OpacApi::catalogShelfChoices(QString catalogId, int page) {
    Json reply = co_await getRequest(opacCatalogShelfChoicesPath(catalogId, page), {});
    if (!passesShelfPaging(reply, page))
        throw OpacFormatException(QStringLiteral("opac_shelf_pagination_unavailable"),
                                  OpacFormatException::Kind::Paging);
    co_return reply;
}

QCoro::Task<Json> OpacApi::digitalShelfLoans(QString status, int page) {
    return getRequest(QStringLiteral("/digital/loans?status=") + status + QStringLiteral("&page=") +
                          QString::number(page) + QStringLiteral("&per_page=8&shelf=1"),
                      {});
}

std::optional<QString> opacTenantFromUser(const Json& user) {
    const Json& members = jsonMember(user, "members");
    if (members.is_null())
        return std::nullopt;
    if (!members.is_array())
        throw OpacFormatException(QStringLiteral("members is not a list"));
    QStringList tenants;
    for (const Json& member : members) {
        if (!member.is_object())
            continue;
        const QString tenant = jsonText(member, "tenant_id").trimmed();
        if (!tenant.isEmpty() && !tenants.contains(tenant))
            tenants << tenant;
    }
    if (tenants.size() != 1)
        return std::nullopt;
    return tenants.first();
}

OpacStringPairs scopedOpacLibrarySearchCriteria(const OpacStringPairs& criteria) {
    OpacStringPairs scoped;
    for (const auto& pair : criteria) {
        if (pair.first != QLatin1String("library_id"))
            scoped.append(pair);
    }
    return scoped;
}

QString opacFormEncode(const OpacStringPairs& pairs) {
    auto encode = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, " ").replace(' ', '+'));
    };
    QStringList parts;
    for (const auto& [name, value] : pairs)
        parts << encode(name) + QLatin1Char('=') + encode(value);
    return parts.join(QLatin1Char('&'));
}

bool opacSendableHeaderValue(const QString& value, qsizetype maxLength) {
    return !value.isEmpty() && value.size() <= maxLength && !hasControlCharacter(value);
}

QString opacPathSegment(const QString& text) {
    // "." and ".." would leave their segment, and QUrl decodes "%2E" back to a dot, so no encoding of
    // them survives: such an id is refused.
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        throw std::invalid_argument("a path segment cannot be \".\" or \"..\"");
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

const Json& opacReplyObjects(const Json& reply, std::string_view key) {
    const Json& value = jsonMember(reply, key);
    if (value.is_null())
        return jsonList(reply, key);
    const auto unreadable = [&] {
        return OpacFormatException(QStringLiteral("The reply's %1 is not a list of records.")
                                       .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))),
                                   OpacFormatException::Kind::Other);
    };
    if (!value.is_array())
        throw unreadable();
    if (!value.empty() &&
        std::none_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); }))
        throw unreadable();
    return value;
}

QString opacErrorText(const std::exception& error, const QString& otherwise) {
    if (auto* e = dynamic_cast<const OpacException*>(&error))
        return e->message().trimmed().isEmpty() ? kFallbackMessage : e->message();
    return otherwise;
}

QString opacErrorText(const std::exception_ptr& failure, const QString& otherwise) {
    if (!failure)
        return otherwise;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return opacErrorText(error, otherwise);
    } catch (...) {
        return otherwise;
    }
}

QString opacErrorLogText(const std::exception& error) {
    if (auto* e = dynamic_cast<const OpacException*>(&error))
        return e->message();
    if (auto* e = dynamic_cast<const OpacFormatException*>(&error))
        return e->message();
    if (auto* e = dynamic_cast<const OpacTransportException*>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

QString opacErrorLogText(const std::exception_ptr& failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return opacErrorLogText(error);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void opacSetSessionPurge(OpacSessionPurge purge) {
    sessionPurge() = std::move(purge);
}

} // namespace opac

#pragma once

#include "opac_json.h"
#include "opac_reply_limits.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// The one client through which the module talks to the backend: paths under the OPAC base URL, the
// session, tenant, client and library headers, error mapping, session end on 401/419, offline copies
// of public GET replies and one log line at the start and end of every call.
namespace opac {

// Ordered text pairs: per-call headers and query criteria (order is kept on the wire).
using OpacStringPairs = QList<std::pair<QString, QString>>;

// Failure of a backend call. Its text form is its message.
class OpacException : public std::exception {
public:
    OpacException(QString message, int statusCode);
    const QString& message() const { return _message; }
    int statusCode() const { return _statusCode; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    int _statusCode = 0;
    std::string _what;
};

// A reply that arrived but cannot be used (not a JSON object, failed paging check ...).
class OpacFormatException : public std::exception {
public:
    // What was wrong with it: a body that is no JSON (or nested too deeply to be read), JSON that is
    // no object, a paging block that does not match the request, or anything else.
    enum class Kind { UnreadableJson, NotAnObject, Paging, Other };
    explicit OpacFormatException(QString message, Kind kind = Kind::Other);
    const QString& message() const { return _message; }
    Kind kind() const { return _kind; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    Kind _kind;
    std::string _what;
};

// The two process-wide counters of the session. They start at 0 and only rise; widgets connect to
// the changed signals.
class OpacSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(int sessionExpired READ sessionExpired NOTIFY sessionExpiredChanged)
    Q_PROPERTY(int notificationRefreshRequested READ notificationRefreshRequested NOTIFY
                   notificationRefreshRequestedChanged)
public:
    static OpacSession& instance();

    int sessionExpired() const { return _sessionExpired; }
    int notificationRefreshRequested() const { return _notificationRefreshRequested; }
    void raiseSessionExpired();
    void raiseNotificationRefreshRequested();

Q_SIGNALS:
    void sessionExpiredChanged(int value);
    void notificationRefreshRequestedChanged(int value);

private:
    using QObject::QObject;
    int _sessionExpired = 0;
    int _notificationRefreshRequested = 0;
};

// Stateless: everything lives in the secure store, the preferences and OpacSession, so any number
// of instances may exist. Every call may throw OpacException (non-2xx reply), OpacFormatException
// (unreadable reply) or OpacTransportException (no connection, broken reply).
class OpacApi : public QObject {
    Q_OBJECT
public:
    explicit OpacApi(QObject* parent = nullptr);
    ~OpacApi() override;

    // Verbs on paths under the OPAC base URL ("/home", "/catalog/12?x=1"). Per-call headers come after
    // the standard ones and replace a standard header of the same name. Header values with control
    // characters are refused (std::invalid_argument) and nothing is sent.
    QCoro::Task<Json> get(QString path, OpacStringPairs headers = {});
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> put(QString path, std::optional<Json> body = std::nullopt);
    // DELETE; sends a body only when one is given.
    QCoro::Task<Json> deleteRequest(QString path, std::optional<Json> body = std::nullopt);

    QCoro::Task<void> login(QString identifier, QString password);
    QCoro::Task<void> logout();
    QCoro::Task<bool> isAuthenticated();
    // Stores the active library; null or empty removes it. An id that cannot be sent as a header is
    // refused (std::invalid_argument) and nothing changes.
    QCoro::Task<void> selectLibrary(std::optional<QString> id);
    QCoro::Task<std::optional<QString>> selectedLibrary();
    // The offline copy of "/home" for the current tenant and library, without a request.
    QCoro::Task<std::optional<Json>> cached();

    QCoro::Task<Json> search(OpacStringPairs criteria);
    QCoro::Task<Json> searchInLibrary(OpacStringPairs criteria, QString libraryId);
    // Fails with OpacFormatException("opac_shelf_pagination_unavailable") when the paging block does
    // not match the request.
    QCoro::Task<Json> catalogShelfChoices(QString catalogId, int page);
    QCoro::Task<Json> digitalShelfLoans(QString status, int page);

    // Every request ends as an OpacTransportException when nothing arrives for `inactivity`, when
    // the whole reply takes longer than `total` or when its body grows past `maxBytes`.
    static constexpr OpacReplyLimits kRequestLimits{std::chrono::seconds(30), std::chrono::seconds(60),
                                                    8 * 1024 * 1024};
    // Tests shorten them; takes effect for the requests sent afterwards.
    static void setRequestLimits(const OpacReplyLimits& limits);
    static OpacReplyLimits requestLimits();

    // The standard headers in their order.
    QCoro::Task<OpacStringPairs> _headers();
    // "<path>|tenant=<tenant>|library=<library>", the offline cache's path of a public GET.
    QCoro::Task<QString> _scopedCachePath(QString path);
};

// Transport failures (connection refused, reset, time-out): the facility's own description.
class OpacTransportException : public std::exception {
public:
    explicit OpacTransportException(QString message);
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

// Longest tenant, member or library id and longest bearer token that the client stores and sends.
inline constexpr qsizetype kOpacMaxIdLength = 256;
inline constexpr qsizetype kOpacMaxTokenLength = 8192;

// Whether a value from the backend can go into a header: not empty, no control characters, at most
// `maxLength` characters. Values that become headers are checked before they are stored.
bool opacSendableHeaderValue(const QString& value, qsizetype maxLength = kOpacMaxIdLength);

// The single tenant of a user record ("members"[].tenant_id), or none when there are none or
// several. Throws OpacFormatException when "members" is neither absent, null nor a list.
std::optional<QString> opacTenantFromUser(const Json& user);

// A copy of the criteria without "library_id".
OpacStringPairs scopedOpacLibrarySearchCriteria(const OpacStringPairs& criteria);

// Form-encodes the pairs in their order (UTF-8 percent-encoding, spaces as "+").
QString opacFormEncode(const OpacStringPairs& pairs);

// Percent-encodes a text as one path segment ("7/1" -> "7%2F1"). Every id put into a path goes
// through it. "." and ".." are refused (std::invalid_argument): they would leave their segment.
QString opacPathSegment(const QString& text);

// What a sign-in, a sign-out and a rejected session clear besides the session keys: the digital
// library's encrypted content cache, which registers it (the client knows nothing above it).
using OpacSessionPurge = std::function<QCoro::Task<void>()>;
void opacSetSessionPurge(OpacSessionPurge purge);

// The list of records under `key` of a reply (missing or null: empty). A reply whose `key` holds
// something else (an object or a text where the list belongs), or a list with entries but not one
// object among them, cannot be read: OpacFormatException, so that the page shows its load error
// rather than its empty state. A stray entry among records is left to the reader, which skips it.
const Json& opacReplyObjects(const Json& reply, std::string_view key);

// What a member reads of a failure: a refusal's message (an OpacException: the backend's own text,
// or the client's fallback when it gave none), else `otherwise`, the page's own text for every
// failure that is not a refusal (no connection, an unreadable or wrong-shaped reply, an id refused
// before sending, a fault of the program). Exception texts, parser positions and network errors
// never reach the screen: they go to the log (opacErrorLogText).
QString opacErrorText(const std::exception& error, const QString& otherwise);
// The same of a failure caught as `catch (...)` (`std::current_exception()`, a settled reply's
// failure); no failure at all, or one that is not a std::exception, reads `otherwise` too.
QString opacErrorText(const std::exception_ptr& failure, const QString& otherwise);
// The form a log line gives a failure: a refusal's message, the client's own description of a
// transport or format failure, else the exception's text. The client's request lines,
// OpacDiagnostics::error and the uncaught-error report write it; never a screen.
QString opacErrorLogText(const std::exception& error);
// The same of a caught failure: "unknown error" for one that is not a std::exception, and for none.
QString opacErrorLogText(const std::exception_ptr& failure);

} // namespace opac

/*
 * Watches a network reply as it arrives and aborts it when it is too slow, takes too long or grows
 * too large. The watch's constructor sets up timers and signal handlers for each limit that is
 * set, and they all report to one `fail` function, which writes the reason into state shared with
 * the watch object. Timers and handlers go with the reply, while the shared state stays readable
 * through `failure` and `tooLarge`. Beside this stand the limits for content downloads and a check
 * of the received length.
 */
#include "opac_reply_limits.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace opac {

namespace {

// Three significant digits: 60000 ms gives "60" and 1500 ms gives "1.5".
QString secondsText(std::chrono::milliseconds time) {
    const double seconds = double(time.count()) / 1000.0;
    return QString::number(seconds, 'g', 3);
}

} // namespace

void OpacReplyDeleter::operator()(QNetworkReply* reply) const {
    if (reply)
        reply->deleteLater();
}

// A larger unit is used only when it divides evenly, so the text is exact: 1572864 reads "1536 KB"
// and 1500 reads "1500 bytes".
QString opacByteSizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

namespace {

OpacReplyLimits contentRule() {
    OpacReplyLimits rule;
    rule.inactivity = std::chrono::seconds(60);
    rule.maxBytes = 512LL * 1024 * 1024;
    rule.floorBytes = 60 * 1024;
    rule.floorWindow = std::chrono::seconds(30);
    return rule;
}

std::optional<OpacReplyLimits>& contentOverride() {
    static std::optional<OpacReplyLimits> limits;
    return limits;
}

} // namespace

OpacReplyLimits opacContentDownloadLimits() {
    return contentOverride().value_or(contentRule());
}

void opacSetContentDownloadLimits(std::optional<OpacReplyLimits> limits) {
    contentOverride() = limits;
}

QString opacBodyLengthFailure(const QNetworkReply* reply, qint64 received) {
    const QVariant header = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!header.isValid())
        return {};
    // When Qt decompresses a body, its size cannot be compared with a Content-Length that counts
    // the compressed bytes.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return {};
    const qint64 announced = header.toLongLong();
    if (received < announced)
        return QStringLiteral("The answer ended after %1 of its %2 bytes.").arg(received).arg(announced);
    if (received > announced)
        return QStringLiteral("The answer is longer than its announced %1 bytes.").arg(announced);
    return {};
}

struct OpacReplyWatch::State {
    QString failure;
    bool wasTooLarge = false;
    QPointer<QNetworkReply> reply;
    qint64 maxBytes = 0;
    QString tooLarge;
};

OpacReplyWatch::OpacReplyWatch(QNetworkReply* reply, const OpacReplyLimits& limits)
    : _state(std::make_shared<State>()) {
    // Captured by value in `fail`, so the handlers can still write the reason after the watch
    // object is gone.
    std::shared_ptr<State> state = _state;
    state->reply = reply;
    // The first reason wins. The abort is queued: aborting inside the reply's own signals makes it
    // report its end twice.
    auto fail = [reply, state](const QString& reason) {
        // A finished reply has nothing left to abort, so a late timer or signal records no reason
        // for it.
        if (!state->failure.isEmpty() || reply->isFinished())
            return;
        state->failure = reason;
        state->wasTooLarge = !state->tooLarge.isEmpty() && reason == state->tooLarge;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    if (limits.total.count() > 0) {
        auto* total = new QTimer(reply);
        total->setSingleShot(true);
        const QString reason = QStringLiteral("The server did not complete its answer within %1 seconds.")
                                   .arg(secondsText(limits.total));
        QObject::connect(total, &QTimer::timeout, reply, [fail, reason] { fail(reason); });
        // Not restarted by arriving data, so it counts from the construction of the watch.
        total->start(limits.total);
    }
    if (limits.inactivity.count() > 0) {
        // Restarted by every sign of life: headers, body bytes, sent bytes.
        auto* idle = new QTimer(reply);
        idle->setSingleShot(true);
        idle->setInterval(limits.inactivity);
        const QString reason =
            QStringLiteral("The server stopped answering (nothing arrived for %1 seconds).")
                .arg(secondsText(limits.inactivity));
        QObject::connect(idle, &QTimer::timeout, reply, [fail, reason] { fail(reason); });
        auto alive = [idle] { idle->start(); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, alive);
        QObject::connect(reply, &QNetworkReply::readyRead, idle, alive);
        QObject::connect(reply, &QNetworkReply::downloadProgress, idle, alive);
        QObject::connect(reply, &QNetworkReply::uploadProgress, idle, alive);
        idle->start();
    }
    if (limits.floorBytes > 0 && limits.floorWindow.count() > 0) {
        // Counted from the headers on: the wait for them is the inactivity limit's.
        auto* floor = new QTimer(reply);
        floor->setInterval(limits.floorWindow);
        auto counted = std::make_shared<qint64>(0);
        const qint64 need = limits.floorBytes;
        const QString reason = QStringLiteral("The server sent too slowly (less than %1 in %2 seconds).")
                                   .arg(opacByteSizeText(need), secondsText(limits.floorWindow));
        QObject::connect(reply, &QNetworkReply::metaDataChanged, floor, [floor] {
            // Headers can be reported more than once; a restart here would push the end of the
            // running window back.
            if (!floor->isActive())
                floor->start();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, floor,
                         [counted](qint64 received, qint64) { *counted = received; });
        auto windowStart = std::make_shared<qint64>(0);
        QObject::connect(floor, &QTimer::timeout, reply, [fail, reason, counted, windowStart, need] {
            // `counted` is the running total, so the difference is what this window brought. With
            // 60 KB needed, totals of 100 KB and then 150 KB pass the first window and fail the
            // second, which brought only 50 KB.
            if (*counted - *windowStart < need)
                fail(reason);
            *windowStart = *counted;
        });
    }
    if (limits.maxBytes > 0) {
        const qint64 max = limits.maxBytes;
        const QString reason =
            QStringLiteral("The reply is larger than %1 and was not accepted.").arg(opacByteSizeText(max));
        state->maxBytes = max;
        state->tooLarge = reason;
        // Before the connections below can fire `fail`.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, fail, max, reason] {
            // Without a Content-Length the value is 0, so an unannounced size is left to the two
            // handlers below.
            if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > max)
                fail(reason);
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [fail, max, reason](qint64 received, qint64 announced) {
                             // `announced` is -1 while the length is unknown and then does not
                             // exceed the limit.
                             if (received > max || announced > max)
                                 fail(reason);
                         });
        // Progress is reported at most every so often; a fast peer can deliver a whole large body
        // between two reports. What is held unread counts at once.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, fail, max, reason] {
            if (reply->bytesAvailable() > max)
                fail(reason);
        });
    }
}

bool OpacReplyWatch::tooLarge() const {
    // The second part covers a reply that finished before `fail` could record anything.
    return _state->wasTooLarge || (_state->failure.isEmpty() && !failure().isEmpty());
}

// With a limit of 1000 bytes and 1500 delivered at once, the reply can be finished before `fail`
// runs, so nothing is recorded; the 1500 unread bytes then give the size reason. Ask before
// reading the body, since reading lowers `bytesAvailable`.
QString OpacReplyWatch::failure() const {
    if (_state->failure.isEmpty() && _state->maxBytes > 0 && _state->reply &&
        _state->reply->bytesAvailable() > _state->maxBytes)
        return _state->tooLarge;
    return _state->failure;
}

} // namespace opac

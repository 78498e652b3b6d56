/*
 * Serves scripted HTTP answers from a local TCP server, driven by the event loop of its thread.
 * The static builders describe an answer, route() stores it, and each request that has arrived
 * whole is logged and matched against the routes as they stand at that moment, so a test may
 * change them between requests. answer() then writes what the description asks for. Delayed and
 * slow answers keep their timers, counters and callbacks on the socket, not in the backend, so
 * they end with the connection. start() has to succeed before baseUrl() names a usable port.
 */
#include "hostile_backend.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace opac::test {

namespace {

// Where an "endless" body ends after all.
constexpr qint64 kEndlessBytes = 8LL * 1024 * 1024;

// Ends only its own line: the caller adds the headers and the blank line. Statuses up to 399 read
// OK, from 400 on Failed.
QByteArray statusLine(int status) {
    return "HTTP/1.1 " + QByteArray::number(status) + (status < 400 ? " OK" : " Failed") + "\r\n";
}

} // namespace

HostileBackend::Answer HostileBackend::json(int status, const QByteArray& body, int delayMs) {
    Answer a;
    a.status = status;
    a.body = body;
    a.delayMs = delayMs;
    return a;
}

HostileBackend::Answer HostileBackend::trickle(const QByteArray& body, int intervalMs) {
    Answer a;
    a.kind = Answer::Kind::Trickle;
    a.body = body;
    a.intervalMs = intervalMs;
    return a;
}

HostileBackend::Answer HostileBackend::silent() {
    Answer a;
    a.kind = Answer::Kind::Silent;
    return a;
}

HostileBackend::Answer HostileBackend::hugeHeader(qint64 bytes) {
    Answer a;
    a.kind = Answer::Kind::HugeHeader;
    a.bytes = bytes;
    return a;
}

HostileBackend::Answer HostileBackend::endless(const QByteArray& contentType) {
    Answer a;
    a.kind = Answer::Kind::Endless;
    a.contentType = contentType;
    return a;
}

HostileBackend::Answer HostileBackend::drop() {
    Answer a;
    a.kind = Answer::Kind::Drop;
    return a;
}

HostileBackend::Answer HostileBackend::misannounced(const QByteArray& contentType, const QByteArray& body,
                                                    qint64 announced) {
    Answer a;
    a.contentType = contentType;
    a.body = body;
    a.announcedLength = announced;
    return a;
}

// Depth 3 under the key k gives {"k":{"a":{"a":{}}}}. The innermost {} is itself a level, so both
// loops run depth - 1 times, and a depth of 0 gives the same text as 1.
QByteArray HostileBackend::nested(const QByteArray& key, int depth) {
    QByteArray text = "{\"" + key + "\":";
    // A level takes six bytes, five to open and one to close, so even a very deep text is built
    // without reallocating.
    text.reserve(text.size() + qsizetype(depth) * 6 + 4);
    for (int i = 1; i < depth; ++i)
        text += "{\"a\":";
    text += "{}";
    for (int i = 1; i < depth; ++i)
        text += '}';
    return text + '}';
}

HostileBackend::HostileBackend(QObject* parent) : QObject(parent), _server(new QTcpServer(this)) {
    connect(_server, &QTcpServer::newConnection, this, &HostileBackend::accept);
}

HostileBackend::~HostileBackend() = default;

bool HostileBackend::start() {
    // With no port given the system picks a free one, so several backends can run side by side.
    // Returns false if listening fails.
    return _server->listen(QHostAddress::LocalHost);
}

QString HostileBackend::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort());
}

// Prefixes are compared as plain text, so /v1/a also takes /v1/ab. Add a general route before its
// exceptions, or it hides them.
void HostileBackend::route(const QByteArray& method, const QByteArray& pathPrefix, Answer answer) {
    _routes.append({method, pathPrefix, std::move(answer)});
}

void HostileBackend::clearRoutes() {
    _routes.clear();
}

int HostileBackend::count(const QByteArray& method, const QByteArray& pathPrefix) const {
    int n = 0;
    // Entries have the form "GET /path?query", so the joined prefix has to match from the method
    // on. An empty path prefix counts every request of that method.
    for (const QByteArray& request : _requests)
        n += request.startsWith(method + ' ' + pathPrefix) ? 1 : 0;
    return n;
}

void HostileBackend::accept() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A request can arrive in several pieces. The handler shares this buffer, which keeps an
        // unfinished one until the next readyRead.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // One request after another on a kept-alive connection.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                // Stays 0 for a request without the header, such as a plain GET. Splitting at the
                // line feed leaves a carriage return on the line, which trimmed() takes off before
                // the number is read.
                qint64 length = 0;
                for (const QByteArray& line : head.split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                // With a head of 100 bytes and a length of 20, 124 bytes must be there: the blank
                // line counts 4. The body is awaited and dropped, never logged.
                if (buffer->size() < end + 4 + length)
                    return;
                // Removed before answering, so that the next request in the buffer starts at index
                // 0.
                buffer->remove(0, end + 4 + length);
                const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
                const QByteArray method = requestLine.value(0);
                const QByteArray target = requestLine.value(1);
                _requests << method + ' ' + target;
                const Answer* chosen = nullptr;
                // No break at a match: running through the whole list is what lets the last
                // matching route win.
                for (const Route& route : _routes) {
                    if (route.method == method && target.startsWith(route.prefix))
                        chosen = &route.answer;
                }
                answer(socket, chosen ? *chosen : json(404, "{\"message\":\"Not found\"}"));
                if (!chosen || chosen->kind != Answer::Kind::Plain)
                    return; // the connection is taken
            }
        });
    }
}

void HostileBackend::answer(QTcpSocket* socket, const Answer& answer) {
    using Kind = Answer::Kind;
    switch (answer.kind) {
    case Kind::Plain: {
        // Any announced length from 0 up replaces the real one. With 4 announced for a body of 10
        // bytes, all 10 are still sent and the connection stays open.
        const qint64 length = answer.announcedLength >= 0 ? answer.announcedLength : answer.body.size();
        const QByteArray bytes = statusLine(answer.status) + "Content-Type: " + answer.contentType +
                                 "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" +
                                 answer.body;
        if (length > answer.body.size()) {
            // The body ends short of what was announced: sent, then the connection goes.
            socket->write(bytes);
            // Closes only after the queued bytes have been written, so the peer gets the whole
            // body before the end.
            socket->disconnectFromHost();
            return;
        }
        // The socket is the timer's context: if the client leaves during the delay, the call is
        // dropped with it.
        if (answer.delayMs > 0)
            QTimer::singleShot(answer.delayMs, socket, [socket, bytes] { socket->write(bytes); });
        else
            socket->write(bytes);
        return;
    }
    case Kind::Drop:
        socket->disconnectFromHost();
        return;
    case Kind::Silent:
        return;
    case Kind::HugeHeader:
        // No line break follows the filler, so the peer never sees the end of the headers. The
        // connection stays open.
        socket->write(statusLine(200) + "X-Filler: " + QByteArray(answer.bytes, 'a'));
        return;
    case Kind::Trickle: {
        // The headers go out at once with the full length; only the body is slow. 20 bytes at 50
        // ms take one second.
        socket->write(statusLine(answer.status) + "Content-Type: " + answer.contentType +
                      "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n");
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = answer.body;
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body] {
            if (*sent >= body.size()) {
                timer->stop();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(answer.intervalMs);
        return;
    }
    case Kind::Endless: {
        socket->write(statusLine(200) + "Content-Type: " + answer.contentType +
                      "\r\nConnection: close\r\n\r\n");
        // More whenever the last chunk has left, for as long as the peer reads, up to far more than
        // any cap of the client. Not for ever: a client that stops caring may still drain the
        // connection in the background, and a fixture writing for ever on the test's own thread
        // then starves every later request of the test.
        const QByteArray chunk(64 * 1024, '\x42');
        auto sent = std::make_shared<qint64>(0);
        // Refills the send queue up to about four chunks (256 KiB), so memory stays bounded and
        // the pace is that of the peer's reading.
        auto more = [socket, chunk, sent] {
            // Bytes still leaving after disconnectFromHost() raise bytesWritten again; this ends
            // those calls.
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            if (*sent >= kEndlessBytes) {
                socket->disconnectFromHost();
                return;
            }
            while (socket->bytesToWrite() < 4 * chunk.size() && *sent < kEndlessBytes) {
                const qint64 written = socket->write(chunk);
                if (written < 0)
                    return;
                *sent += written;
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        // Fills the queue at once; later refills come from bytesWritten.
        more();
        return;
    }
    }
}

} // namespace opac::test

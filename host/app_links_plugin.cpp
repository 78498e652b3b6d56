/*
 * Carries web links from a later start of the program to the running one over a local socket. The
 * later start encodes its links in handOver; the running one, after listen, decodes them in
 * acceptConnections. Those links and the ones given to addLinks pass through deliver into one
 * pending queue, which is emptied by flush, through linkReceived, or by a caller of
 * takePendingLinks. Try handOver before listen, because listen removes a socket name that it
 * cannot bind at first.
 */
#include "app_links_plugin.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

namespace opac::host {

namespace {

constexpr int kConnectionTimeoutMs = 5000;

bool isWebLink(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QUrl parseLink(const QByteArray& bytes) {
    const QUrl url = QUrl::fromEncoded(bytes, QUrl::StrictMode);
    return isWebLink(url) ? url : QUrl();
}

// One length-prefixed link after another: four bytes big-endian length, then the encoded URL.
QByteArray encodeLinks(const QList<QUrl>& links) {
    QByteArray out;
    for (const QUrl& link : links) {
        const QByteArray bytes = link.toEncoded();
        // The receiver aborts the connection at an oversized length, so sending this link would
        // also lose those after it.
        if (bytes.size() > HostAppLinks::kMaxLinkBytes)
            continue;
        char length[4];
        qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), length);
        out.append(length, 4).append(bytes);
    }
    return out;
}

} // namespace

HostAppLinks::HostAppLinks(QString serverName, QObject* parent)
    : engine::AppLinksPlugin(parent), _serverName(std::move(serverName)) {}

HostAppLinks::~HostAppLinks() = default;

QString HostAppLinks::serverNameFor(const QString& baseDir) {
    // The home folder and the installation folder both enter the key, so each pair gets its own
    // name; 16 hex digits keep 64 bits of the hash.
    const QByteArray key = (QDir::homePath() + QLatin1Char('\n') + QDir(baseDir).absolutePath()).toUtf8();
    const QString id =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    const QString name = QStringLiteral("vellora-opac-") + id;
#if defined(Q_OS_WIN)
    return name;
#else
    // In the user's private runtime folder, so no other user can take the name first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
#endif
}

QList<QUrl> HostAppLinks::linksFromArguments(const QList<QByteArray>& arguments) {
    QList<QUrl> links;
    for (const QByteArray& argument : arguments) {
        if (argument.size() > kMaxLinkBytes)
            continue;
        const QUrl url = parseLink(argument);
        if (!url.isEmpty())
            links << url;
    }
    return links;
}

bool HostAppLinks::handOver(const QString& serverName, const QList<QUrl>& links, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // With no links the message is empty, yet the connection alone makes the running program emit
    // secondStart.
    const QByteArray message = encodeLinks(links.mid(0, kMaxLinksPerConnection));
    if (!message.isEmpty()) {
        socket.write(message);
        socket.waitForBytesWritten(timeoutMs);
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    // True means that a server accepted the connection, not that the links were read.
    return true;
}

bool HostAppLinks::listen() {
    if (_server)
        return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(_serverName)) {
        // A socket left by a start that crashed: nobody answered on it (handOver failed), so it goes.
        QLocalServer::removeServer(_serverName);
        if (!server->listen(_serverName)) {
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, &HostAppLinks::acceptConnections);
    // Set only on success, so a failed listen can be tried again.
    _server = server;
    return true;
}

void HostAppLinks::acceptConnections() {
    while (_server && _server->hasPendingConnections()) {
        QLocalSocket* socket = _server->nextPendingConnection();
        // Emitted before any byte is read, so a start without links counts too.
        Q_EMIT secondStart();
        // A message may arrive in pieces, so the buffer and the count are shared by all readyRead
        // calls of this connection.
        auto buffer = std::make_shared<QByteArray>();
        auto count = std::make_shared<int>(0);
        // A peer that says nothing is not kept waiting for.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, count] {
            buffer->append(socket->readAll());
            while (buffer->size() >= 4) {
                const quint32 length = qFromBigEndian<quint32>(buffer->constData());
                // The length is checked from the prefix alone, before waiting for the body.
                if (length > static_cast<quint32>(kMaxLinkBytes) || *count >= kMaxLinksPerConnection) {
                    buffer->clear();
                    socket->abort();
                    return;
                }
                // A 20-byte link needs 24 bytes with its prefix; if only 10 are here, they stay in
                // the buffer until the next readyRead.
                if (buffer->size() < 4 + static_cast<qsizetype>(length))
                    return;
                const QUrl link = parseLink(buffer->mid(4, length));
                buffer->remove(0, 4 + length);
                // Links that parseLink rejects count towards the limit as well.
                ++*count;
                if (!link.isEmpty())
                    deliver(link);
            }
        });
    }
}

void HostAppLinks::addLinks(const QList<QUrl>& links) {
    for (const QUrl& link : links)
        deliver(link);
}

bool HostAppLinks::listened() const {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&engine::AppLinksPlugin::linkReceived);
    return isSignalConnected(signal);
}

void HostAppLinks::deliver(const QUrl& link) {
    // Links wait in one capped queue until someone listens; once someone does, a burst of them
    // (any number of second starts) is delivered together, each link once, so that a flood opens
    // a bounded number of pages instead of holding the window for every link.
    _pending.removeAll(link);
    // A repeated link moves to the end: A, B and then A leaves B, A. In a full queue the oldest
    // link makes room.
    if (_pending.size() >= kMaxPendingLinks)
        _pending.removeFirst();
    _pending << link;
    // Without a listener the link just stays queued; with a flush already scheduled it joins that
    // burst.
    if (_flushScheduled || !listened())
        return;
    _flushScheduled = true;
    QTimer::singleShot(kCoalesceMs, this, &HostAppLinks::flush);
}

void HostAppLinks::flush() {
    _flushScheduled = false;
    // The listener may have disconnected during the delay; the links then stay queued.
    if (!listened())
        return;
    // The queue is emptied before the first signal, so a slot that leads to deliver adds to a new
    // queue, not to the list being walked.
    for (const QUrl& link : takePendingLinks())
        Q_EMIT linkReceived(link);
}

void HostAppLinks::raiseOnSecondStart(HostAppLinks& links, QWidget* window) {
    QPointer<QWidget> guard(window);
    // The window is the connection's context, so the connection ends with it.
    connect(&links, &HostAppLinks::secondStart, window, [guard] {
        if (!guard)
            return;
        guard->setWindowState((guard->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        guard->show();
        guard->raise();
        guard->activateWindow();
    });
}

QList<QUrl> HostAppLinks::takePendingLinks() {
    return std::exchange(_pending, {});
}

} // namespace opac::host

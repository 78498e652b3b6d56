#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace opac::test {

// A backend that misbehaves on purpose, on loopback in the test's own thread: besides plain answers
// (any status, any body) it can trickle a body, never answer, send a header line without end, send
// JSON nested to a given depth or stream an image without end. Routes are matched by method and
// path prefix; the latest matching route wins. Unrouted requests get 404.
class HostileBackend : public QObject {
    Q_OBJECT
public:
    struct Answer {
        enum class Kind { Plain, Trickle, Silent, HugeHeader, Endless, Drop };
        Kind kind = Kind::Plain;
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int intervalMs = 50; // Trickle: one byte of the body per interval
        qint64 bytes = 0;    // HugeHeader: the length of the header line
        int delayMs = 0;     // Plain: answered after this long
        // Plain: the Content-Length sent (-1: the body's own). Longer than the body: the connection
        // closes after the body.
        qint64 announcedLength = -1;
    };
    static Answer json(int status, const QByteArray& body, int delayMs = 0);
    static Answer trickle(const QByteArray& body, int intervalMs);
    static Answer silent();
    static Answer hugeHeader(qint64 bytes);
    static Answer endless(const QByteArray& contentType);
    static Answer drop();
    // A plain answer whose Content-Length is `announced` whatever the body's size.
    static Answer misannounced(const QByteArray& contentType, const QByteArray& body, qint64 announced);
    // `{"<key>": {"a": {"a": ... {} ...}}}` with `depth` objects under the key.
    static QByteArray nested(const QByteArray& key, int depth);

    explicit HostileBackend(QObject* parent = nullptr);
    ~HostileBackend() override;

    bool start();
    QString baseUrl() const;

    void route(const QByteArray& method, const QByteArray& pathPrefix, Answer answer);
    void clearRoutes();

    // "GET /v1/opac/account" for every request read so far, in order (target with its query).
    QList<QByteArray> requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    int count(const QByteArray& method, const QByteArray& pathPrefix) const;

private:
    struct Route {
        QByteArray method;
        QByteArray prefix;
        Answer answer;
    };
    void accept();
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Answer& answer);

    QTcpServer* _server;
    QList<Route> _routes;
    QList<QByteArray> _requests;
};

} // namespace opac::test

Q_DECLARE_METATYPE(opac::test::HostileBackend::Answer)

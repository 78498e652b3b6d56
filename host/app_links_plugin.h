#pragma once

#include "plugins.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QPointer>
#include <QUrl>

class QWidget;

namespace opac::host {

// App links of the desktop: links given on the command line and links handed over by a second start
// of the program, one stream. The first start listens on a user-only local socket; a later start
// hands its links over and ends.
class HostAppLinks : public engine::AppLinksPlugin {
    Q_OBJECT
public:
    // Caps on what one second start may hand over.
    static constexpr int kMaxLinkBytes = 8 * 1024;
    static constexpr int kMaxLinksPerConnection = 16;
    // Links kept until someone listens (at the sign-in screen), and links of one burst while someone
    // does: the newest, each once.
    static constexpr int kMaxPendingLinks = 32;
    // Links that arrive within this time of the first of a burst are delivered together.
    static constexpr int kCoalesceMs = 250;

    explicit HostAppLinks(QString serverName, QObject* parent = nullptr);
    ~HostAppLinks() override;

    // The socket name for this user and installation (`baseDir` is the executable's folder).
    static QString serverNameFor(const QString& baseDir);
    // The web links among the entry arguments (absolute http or https URLs), in order.
    static QList<QUrl> linksFromArguments(const QList<QByteArray>& arguments);
    // Hands `links` to a running first start; true when one was there and took them.
    static bool handOver(const QString& serverName, const QList<QUrl>& links, int timeoutMs = 1000);

    // Becomes the start that receives links; false when the socket cannot be opened.
    bool listen();
    // Links of this start's own command line.
    void addLinks(const QList<QUrl>& links);

    QList<QUrl> takePendingLinks() override;

    // The running window comes to the front when a second start reaches this one.
    static void raiseOnSecondStart(HostAppLinks& links, QWidget* window);

Q_SIGNALS:
    // A second start reached this one (with or without links).
    void secondStart();

private:
    void acceptConnections();
    void deliver(const QUrl& link);
    void flush();
    bool listened() const;

    QString _serverName;
    QPointer<QLocalServer> _server;
    QList<QUrl> _pending;
    bool _flushScheduled = false;
};

} // namespace opac::host

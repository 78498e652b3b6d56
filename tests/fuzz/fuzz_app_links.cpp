// Links handed over by a second start of the program: the frames read from the single-instance
// socket, and the links taken from a start's own arguments (the input split at NUL bytes).
#include "app_links_plugin.h"

#include "fuzz_support.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <csignal>

using namespace opac;
using opac::host::HostAppLinks;

namespace {

HostAppLinks* gLinks = nullptr;
QList<QUrl> gReceived;
int gStarts = 0;
QString gServerName;

void checkLink(const QUrl& link) {
    OPAC_FUZZ_CHECK(link.isValid() && !link.host().isEmpty());
    OPAC_FUZZ_CHECK(link.scheme() == u"http" || link.scheme() == u"https");
}

// Until the first start has taken `starts` connections in all and closed its end of each.
void settle(int starts) {
    const QLocalServer* server = gLinks->findChild<QLocalServer*>();
    OPAC_FUZZ_CHECK(server);
    QElapsedTimer clock;
    clock.start();
    while (gStarts < starts || !server->findChildren<QLocalSocket*>().isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OPAC_FUZZ_CHECK(clock.elapsed() < 10'000);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);
    fuzz::isolate();
    fuzz::application();
    gServerName = HostAppLinks::serverNameFor(QDir::homePath());
    gLinks = new HostAppLinks(gServerName);
    OPAC_FUZZ_CHECK(gLinks->listen());
    QObject::connect(gLinks, &engine::AppLinksPlugin::linkReceived,
                     [](const QUrl& link) { gReceived << link; });
    QObject::connect(gLinks, &HostAppLinks::secondStart, [] { ++gStarts; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);

    for (const QUrl& link : HostAppLinks::linksFromArguments(input.split('\0')))
        checkLink(link);

    gReceived.clear();
    const int starts = gStarts;
    {
        QLocalSocket peer;
        peer.connectToServer(gServerName, QIODevice::WriteOnly);
        OPAC_FUZZ_CHECK(peer.waitForConnected(5000));
        peer.write(input);
        while (peer.bytesToWrite() > 0 && peer.state() == QLocalSocket::ConnectedState)
            peer.waitForBytesWritten(100);
        peer.disconnectFromServer();
        settle(starts + 1);
    }
    // Links of a burst are delivered together a moment after its first one, so what arrives while
    // this input is handled may also hold links of earlier inputs still queued: at most the queue
    // and this connection's own.
    OPAC_FUZZ_CHECK(gReceived.size() <=
                    HostAppLinks::kMaxPendingLinks + HostAppLinks::kMaxLinksPerConnection);
    for (const QUrl& link : gReceived)
        checkLink(link);
    return 0;
}

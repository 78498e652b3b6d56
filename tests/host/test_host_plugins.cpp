// The host's own plugins: app links from the command line and from a second start, the URL
// launcher's scheme rule and its local files, and sharing where the desktop has no share sheet.
#include "app_links_plugin.h"
#include "native_plugins.h"
#include "test_support.h"

#include <QCoroTask>
#include <QLocalSocket>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QtEndian>

using opac::host::HostAppLinks;

namespace {

// Encodes the strings as UTF-8, the byte form in which linksFromArguments takes its arguments.
QList<QByteArray> bytes(const QStringList& list) {
    QList<QByteArray> out;
    for (const QString& s : list)
        out << s.toUtf8();
    return out;
}

// The tests share one temporary folder but no server: each HostAppLinks gets a name of its own.
// Server and client live in the same process, so a test that waits for a delivery must let the
// event loop run, which the QTRY macros do.
class HostPluginsTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    int _serial = 0;
    // Counts up before use, so the names run links-1, links-2 and so on. A repeated name could
    // reach a server left from an earlier test, and the "nobody listens yet" case would no longer
    // hold.
    QString nextServerName() { return _dir.filePath(QStringLiteral("links-%1").arg(++_serial)); }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        QVERIFY(_dir.isValid());
    }

    // Of the six arguments only the https and http ones come back, in their original order and
    // with the query kept whole.
    void commandLineLinksAreTheWebLinksAmongTheArguments() {
        const auto links = HostAppLinks::linksFromArguments(bytes({
            QStringLiteral("--flag"),
            QStringLiteral("https://opac.example/catalog/42"),
            QStringLiteral("ftp://opac.example/x"),
            QStringLiteral("file:///etc/passwd"),
            QStringLiteral("not a link"),
            QStringLiteral("http://opac.example/search?q=moon&library_id=3"),
        }));
        QCOMPARE(links,
                 (QList<QUrl>{QUrl(QStringLiteral("https://opac.example/catalog/42")),
                              QUrl(QStringLiteral("http://opac.example/search?q=moon&library_id=3"))}));
    }

    // The command-line link waits until it is taken; links of later starts follow as one stream.
    void linksOfASecondStartJoinTheStream() {
        const QString name = nextServerName();
        QVERIFY(!HostAppLinks::handOver(name, {})); // nobody listens yet: this is the first start
        HostAppLinks first(name);
        QVERIFY(first.listen());
        first.addLinks({QUrl(QStringLiteral("https://opac.example/catalog/1"))});

        // The spy is connected only after the first link was added, so that link has to be fetched
        // with takePendingLinks. Taking empties the queue, which the second call shows.
        QSignalSpy received(&first, &opac::engine::AppLinksPlugin::linkReceived);
        QCOMPARE(first.takePendingLinks(),
                 QList<QUrl>{QUrl(QStringLiteral("https://opac.example/catalog/1"))});
        QVERIFY(first.takePendingLinks().isEmpty());

        QVERIFY(HostAppLinks::handOver(name, {QUrl(QStringLiteral("https://opac.example/catalog/2")),
                                              QUrl(QStringLiteral("https://opac.example/search?q=x"))}));
        // Exactly two signals, one for each link and in the order sent: the link taken earlier is
        // not delivered a second time.
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://opac.example/catalog/2")));
        QCOMPARE(received.at(1).at(0).toUrl(), QUrl(QStringLiteral("https://opac.example/search?q=x")));
    }

    // A second start, with links or without, brings the running window to the front.
    void secondStartRaisesTheRunningWindow() {
        const QString name = nextServerName();
        HostAppLinks first(name);
        QVERIFY(first.listen());
        QWidget window;
        window.resize(200, 100);
        window.showMinimized();
        // Waits until the window really is minimized. Otherwise the later check that it is not
        // minimized could pass before the second start had any effect.
        QTRY_VERIFY(window.isMinimized());
        HostAppLinks::raiseOnSecondStart(first, &window);
        // The empty list still has to reach the running server, since the contact itself raises
        // the window.
        QVERIFY(HostAppLinks::handOver(name, {}));
        QTRY_VERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
        // Activation is granted by the window system some time after the request, so it is waited
        // for rather than checked at once.
        QTRY_VERIFY(window.isActiveWindow());
    }

    // A peer that announces an oversized link is dropped; what it sent is not delivered.
    void oversizedMessageIsRefused() {
        const QString name = nextServerName();
        HostAppLinks first(name);
        QVERIFY(first.listen());
        QSignalSpy received(&first, &opac::engine::AppLinksPlugin::linkReceived);

        QLocalSocket peer;
        peer.connectToServer(name);
        QVERIFY(peer.waitForConnected(2000));
        char length[4];
        // A message starts with its length as four bytes, big-endian. This one announces a single
        // byte more than the limit, the smallest length that must be refused.
        qToBigEndian<quint32>(HostAppLinks::kMaxLinkBytes + 1, length);
        peer.write(length, 4);
        // Only 64 bytes of the announced body follow, so the server has to refuse on the length
        // alone and not after collecting the whole message.
        peer.write(QByteArray(64, 'x'));
        QVERIFY(peer.waitForBytesWritten(2000));
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);
        // Links that are not web links are dropped too; the server keeps serving.
        QVERIFY(HostAppLinks::handOver(name, {QUrl(QStringLiteral("file:///etc/passwd")),
                                              QUrl(QStringLiteral("https://opac.example/catalog/7"))}));
        // Two links were handed over and one arrives: the file link is filtered out without
        // costing the web link beside it.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://opac.example/catalog/7")));
    }

    // Before anyone listens (the sign-in screen), a flood keeps only the newest links, each once.
    void pendingLinksAreCapped() {
        HostAppLinks links(nextServerName());
        const QUrl same(QStringLiteral("https://opac.example/catalog/1"));
        // The same link a thousand times leaves one entry, so repeats cannot push other links out
        // of the queue.
        for (int i = 0; i < 1000; ++i)
            links.addLinks({same});
        QCOMPARE(links.takePendingLinks(), QList<QUrl>{same});
        // Now all thousand links differ, catalog/0 to catalog/999. The cap drops the oldest, so
        // the last one kept must be catalog/999.
        for (int i = 0; i < 1000; ++i)
            links.addLinks({QUrl(QStringLiteral("https://opac.example/catalog/%1").arg(i))});
        const QList<QUrl> kept = links.takePendingLinks();
        QCOMPARE(kept.size(), HostAppLinks::kMaxPendingLinks);
        QCOMPARE(kept.last(), QUrl(QStringLiteral("https://opac.example/catalog/999")));
    }

    // While someone listens, a burst is delivered together: the newest links, each once, after the
    // burst rather than one page per link while it lasts.
    void burstOfLinksIsCoalesced() {
        HostAppLinks links(nextServerName());
        QSignalSpy received(&links, &opac::engine::AppLinksPlugin::linkReceived);
        // The remainder makes two rounds over 2500 links, so each is added twice. The last index,
        // 4999, gives catalog/2499, which must therefore be the last one delivered.
        for (int i = 0; i < 5000; ++i)
            links.addLinks({QUrl(QStringLiteral("https://opac.example/catalog/%1").arg(i % 2500))});
        // The event loop has not run since the first link was added, so a signal seen here would
        // mean that links are delivered one by one during the burst.
        QCOMPARE(received.size(), 0);
        QTRY_COMPARE(received.size(), HostAppLinks::kMaxPendingLinks);
        QSet<QUrl> distinct;
        for (const QList<QVariant>& signal : std::as_const(received))
            distinct << signal.at(0).toUrl();
        QCOMPARE(distinct.size(), HostAppLinks::kMaxPendingLinks);
        QCOMPARE(received.last().at(0).toUrl(), QUrl(QStringLiteral("https://opac.example/catalog/2499")));
        QVERIFY(links.takePendingLinks().isEmpty());
        // The next burst starts afresh.
        links.addLinks({QUrl(QStringLiteral("https://opac.example/catalog/7"))});
        // The spy still holds the first burst, hence the cap plus one. Any surplus signal from
        // that burst would also spoil this count.
        QTRY_COMPARE(received.size(), HostAppLinks::kMaxPendingLinks + 1);
    }

    void urlLauncherOpensOnlyItsSchemes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << QStringLiteral("http://opac.example/x") << true;
        QTest::newRow("https") << QStringLiteral("https://opac.example/x") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:desk@opac.example") << true;
        QTest::newRow("tel") << QStringLiteral("tel:+8801700000000") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://opac.example/x") << false;
        QTest::newRow("https without host") << QStringLiteral("https:///x") << false;
        QTest::newRow("relative") << QStringLiteral("/catalog/1") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void urlLauncherOpensOnlyItsSchemes() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QList<QUrl> handed;
        opac::host::HostUrlLauncher launcher([&handed](const QUrl& u) {
            handed << u;
            return true;
        });
        QCOMPARE(QCoro::waitFor(launcher.launch(QUrl(url))), opened);
        // Checks that a refused URL never got as far as the opener, which the result alone would
        // not show.
        QCOMPARE(handed.size(), opened ? 1 : 0);
    }

    // A local file goes only through its own operation, and only an existing regular file by an
    // absolute path reaches the system.
    void urlLauncherOpensOnlyExistingLocalFiles() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("opac-m--1.pdf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("%PDF-");
        out.close();
        // The link points to a file that exists, so its refusal below is due to its being a link
        // and not to a missing target.
        QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("link.pdf"))));
        QStringList handed;
        QList<QUrl> urls;
        // The first callback receives URLs and the second local paths. Recording them apart shows
        // which way a request took.
        opac::host::HostUrlLauncher launcher(
            [&urls](const QUrl& u) {
                urls << u;
                return true;
            },
            [&handed](const QString& path) {
                handed << path;
                return true;
            });
        QVERIFY(QCoro::waitFor(launcher.openLocalFile(file)));
        QCOMPARE(handed, QStringList{file});
        // In order: a missing file, a relative name, a folder, a symbolic link and an empty path.
        // The path serves as the failure message, so a failing case can be told from the others.
        for (const QString& refused :
             {dir.filePath(QStringLiteral("missing.pdf")), QStringLiteral("opac-m--1.pdf"), dir.path(),
              dir.filePath(QStringLiteral("link.pdf")), QString()})
            QVERIFY2(!QCoro::waitFor(launcher.openLocalFile(refused)), qPrintable(refused));
        // The very file that openLocalFile accepted is refused as a file URL, so launch cannot be
        // used as a way around the path checks.
        QVERIFY(!QCoro::waitFor(launcher.launch(QUrl::fromLocalFile(file))));
        // Still the one path from the accepted call: neither the refused paths nor the file URL
        // reached an opener.
        QCOMPARE(handed.size(), 1);
        QVERIFY(urls.isEmpty());
    }

    void shareIsUnavailableWithoutAShareSheet() {
        // The missing share sheet is reported as a result the caller can act on, not as an
        // exception.
        opac::host::HostShare share;
        QCOMPARE(QCoro::waitFor(share.share(QStringLiteral("A title"), QStringLiteral("Subject"))),
                 opac::engine::ShareResult::Unavailable);
    }
};

} // namespace

// The window test creates a QWidget, which needs the QApplication made here; a guiless main would
// not provide one.
QTEST_MAIN(HostPluginsTest)
#include "test_host_plugins.moc"

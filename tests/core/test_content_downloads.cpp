// Every download of content under one rule: the offline copy of a loan, the reader's own fetch and
// the installer of an update each refuse an endless body, a body that is longer or shorter than its
// announced length, a trickle, an error page answered with 200 and a file cut short, and leave no file
// under a final name.
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_reply_limits.h"
#include "digital/digital_cache.h"
#include "digital/digital_content_fetch.h"
#include "update/opac_update.h"

#include "fake_plugins.h"
#include "hostile_backend.h"
#include "opac_test_util.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace opac;
using opac::test::await;
using opac::test::HostileBackend;

namespace {

// A small PDF as far as its first and last bytes go.
QByteArray samplePdf() {
    // The body comes to 112918 bytes: 9 for the header line, 3000 filler lines of 35 to 38 bytes
    // each, and 19 for the trailer. It has to stay well under the 1 MiB cap set in initTestCase,
    // even when its announced length is doubled to 225836, or the length cases would fail by the
    // cap instead.
    QByteArray body = "%PDF-1.4\n";
    for (int i = 0; i < 3000; ++i)
        body += "% filler line of the sample body " + QByteArray::number(i) + "\n";
    return body + "trailer\n<<>>\n%%EOF\n";
}

// Hidden and system entries are listed too, so a partial file under a dot name also counts as left
// behind. A folder that does not exist gives an empty list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestContentDownloads : public QObject {
    Q_OBJECT
    std::unique_ptr<test::FakePlatform> _platform;
    HostileBackend _backend;
    const QByteArray _pdf = samplePdf();
    // The platform clock is pinned to this time, and the loans below expire one hour after it, so
    // the date of the run has no effect on them.
    const QDateTime _now = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        _platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&_platform->registrar);
        OpacPlatform::setClock([this] { return _now; });
        QVERIFY(_backend.start());
        // The rule, scaled down so that a test breaks it in well under a second.
        OpacReplyLimits limits = opacContentDownloadLimits();
        // The cap leaves room for the sound body. The floor asks for 4096 bytes in 400 ms, while
        // the trickle brings about 20 in that time. As the trickle is never silent for 5 seconds,
        // the inactivity limit would not end it; the floor has to.
        limits.maxBytes = 1024 * 1024;
        limits.inactivity = std::chrono::seconds(5);
        limits.floorBytes = 4 * 1024;
        limits.floorWindow = std::chrono::milliseconds(400);
        opacSetContentDownloadLimits(limits);
    }
    // Passing no value withdraws the limits set in initTestCase, which are held outside this
    // object.
    void cleanupTestCase() { opacSetContentDownloadLimits(std::nullopt); }

    void everyPathRefusesABrokenBody_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("answer");
        // The update's own failure text for each answer; the other two paths state theirs below.
        QTest::addColumn<QString>("updateFailure");
        const QStringList paths{"offline copy", "reader", "update"};
        // The update tells three failures apart: over the cap, ended early or too slow, and
        // received but not matching the release. A body longer than announced belongs to the last
        // group, because its 112918 bytes stay under the cap.
        const QList<std::pair<const char*, const char*>> answers{
            {"endless", "The reply is larger than 1 MB and was not accepted."},
            {"longer than announced", "The downloaded update failed verification."},
            {"shorter than announced", "The update download was interrupted."},
            {"trickle", "The update download was interrupted."},
            {"html with 200", "The downloaded update failed verification."},
            {"truncated file", "The downloaded update failed verification."},
        };
        // Three paths times six answers give 18 rows, named like "reader: trickle". The update's
        // text is part of each row but is compared on the update path alone.
        for (const QString& path : paths)
            for (const auto& [answer, failure] : answers)
                QTest::addRow("%s: %s", qPrintable(path), answer)
                    << path << QString::fromLatin1(answer) << QString::fromLatin1(failure);
    }
    void everyPathRefusesABrokenBody() {
        QFETCH(QString, path);
        QFETCH(QString, answer);
        QFETCH(QString, updateFailure);
        _backend.clearRoutes();
        const QByteArray route = "/content/" + answer.toLatin1().replace(' ', '-');
        HostileBackend::Answer reply;
        if (answer == "endless")
            reply = HostileBackend::endless("application/pdf");
        else if (answer == "longer than announced")
            reply = HostileBackend::misannounced("application/pdf", _pdf, _pdf.size() / 2);
        else if (answer == "shorter than announced")
            reply = HostileBackend::misannounced("application/pdf", _pdf, _pdf.size() * 2);
        else if (answer == "trickle")
            reply = HostileBackend::trickle(_pdf, 20); // 50 bytes a second
        else if (answer == "html with 200")
            reply = HostileBackend::misannounced("text/html",
                                                 "<!doctype html><html><body>Sign in</body></html>", -1);
        else
            reply = HostileBackend::misannounced("application/pdf", _pdf.left(_pdf.size() - 200), -1);
        // An announced length of -1 marks the answers whose length is not at fault; the sound body
        // is served the same way and passes. Cutting off 200 bytes takes the whole 19-byte trailer
        // with it, so the %%EOF is gone while the first bytes still look like a PDF.
        _backend.route("GET", route, reply);
        const QUrl url(_backend.baseUrl() + QString::fromLatin1(route));

        QElapsedTimer clock;
        clock.start();
        if (path == "offline copy") {
            DigitalCache& cache = DigitalCache::instance();
            // The cache is one shared instance, so copies from an earlier row have to go before
            // its folder can be expected to be empty.
            await(cache.purgeAll());
            try {
                await(cache.cache(url, _now.addSecs(3600), QStringLiteral("pdf"), QStringLiteral("7"),
                                  QStringLiteral("42")));
                QFAIL("the copy was kept");
            } catch (const std::exception& error) {
                QCOMPARE(QString::fromUtf8(error.what()),
                         QStringLiteral("Digital content could not be cached."));
            }
            QCOMPARE(filesIn(cache.cacheFolder()), QStringList());
            // An empty folder is not enough: asking the cache for the same pair of ids must yield
            // nothing as well.
            QVERIFY(!await(cache.materialize(QStringLiteral("7"), QStringLiteral("42"))));
        } else if (path == "reader") {
            // The reader hands back bytes and not a file, so the throw is the whole check and no
            // folder is looked at.
            QVERIFY_THROWS_EXCEPTION(std::exception, await(fetchDigitalContent(url, QStringLiteral("pdf"))));
        } else {
            OpacRelease release;
            release.latestVersion = QStringLiteral("9.9.9");
            // Hash and size describe the sound body, so a broken one that gets as far as
            // verification cannot match them.
            release.sha256 =
                QString::fromLatin1(QCryptographicHash::hash(_pdf, QCryptographicHash::Sha256).toHex());
            release.downloadSize = _pdf.size();
            OpacUpdateService service;
            try {
                await(service._downloadVerifiedUpdate(
                    release, url, QStringLiteral("Vellora-OPAC-Update-9.9.9.exe"), [](double) {}));
                QFAIL("the installer was kept");
            } catch (const std::exception& error) {
                QCOMPARE(QString::fromUtf8(error.what()), updateFailure);
            }
            QCOMPARE(filesIn(OpacUpdateService::updateFolder()), QStringList());
        }
        // A trickle fails by the rate floor, long before its body would have arrived.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // The sound body passes each path, so the table above fails for its own reasons.
    void aSoundBodyPasses() {
        _backend.clearRoutes();
        _backend.route("GET", "/content/book", HostileBackend::misannounced("application/pdf", _pdf, -1));
        const QUrl url(_backend.baseUrl() + QStringLiteral("/content/book"));
        QCOMPARE(await(fetchDigitalContent(url, QStringLiteral("pdf"))), _pdf);
        DigitalCache& cache = DigitalCache::instance();
        await(cache.cache(url, _now.addSecs(3600), QStringLiteral("pdf"), QStringLiteral("7"),
                          QStringLiteral("42")));
        const std::optional<QUrl> copy = await(cache.materialize(QStringLiteral("7"), QStringLiteral("42")));
        QVERIFY(copy);
        await(cache.purgeAll());
        OpacRelease release;
        // Version and size keep their defaults here; the matching hash is enough for the file to
        // be accepted.
        release.sha256 =
            QString::fromLatin1(QCryptographicHash::hash(_pdf, QCryptographicHash::Sha256).toHex());
        OpacUpdateService service;
        const QString file =
            await(service._downloadVerifiedUpdate(release, url, QStringLiteral("ok.exe"), [](double) {}));
        // Removing the file proves that it exists under the returned path, and leaves nothing
        // behind in the update folder.
        QVERIFY(QFile::remove(file));
    }
};

QTEST_GUILESS_MAIN(TestContentDownloads)
#include "test_content_downloads.moc"

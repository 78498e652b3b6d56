#include "core/opac_api.h"
#include "core/opac_platform.h"
#include "core/opac_public_cache.h"

#include "fake_plugins.h"
#include "opac_test_util.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QTimeZone>

using namespace opac;
using opac::test::await;

class TestPublicCache : public QObject {
    Q_OBJECT
    QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123), Qt::UTC);

    static Json reply(int n) { return Json{{"n", n}, {"price", 14.0}}; }
    static QString path(int n) { return QStringLiteral("/catalog/%1|tenant=5|library=").arg(n); }
    // Where the store keeps the entry of a scoped path.
    static QString entryKey(const QString& scoped) {
        return OpacPublicCache::_storageKey(OpacPublicCache::_key(scoped));
    }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        OpacPlatform::setClock([this] { return now; });
        OpacPlatform::setConfig({QStringLiteral("http://127.0.0.1:1"), QString(), QStringLiteral("opac")});
    }
    void init() { opacPreferences().clear(); }

    void keyIsUrlSafeBase64WithPadding() {
        // ":" + path bytes chosen so that the encoding needs "-", "_" and padding.
        const QString scoped = QStringLiteral("/library?x=\u00ff\u00fe>?");
        const QByteArray raw = (QStringLiteral("opac:") + scoped).toUtf8();
        const QString key = OpacPublicCache::_key(scoped);
        QCOMPARE(key, QStringLiteral("opac_public_cache_") +
                          QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding)));
        QVERIFY(key.endsWith(QLatin1Char('=')));
        QVERIFY(!key.contains(QLatin1Char('+')) && !key.contains(QLatin1Char('/')));
    }

    void storedReplyRoundTrips() {
        await(OpacPublicCache::put(path(1), reply(1)));
        const Json entry = Json::parse(opacPreferences().value(entryKey(path(1))).toString().toStdString());
        QCOMPARE(QString::fromStdString(entry.begin().key()), QStringLiteral("cachedAt"));
        OPAC_COMPARE_JSON(entry["cachedAt"], Json("2026-03-05T14:07:09.123Z"));
        const auto copy = await(OpacPublicCache::get(path(1)));
        QVERIFY(copy);
        QCOMPARE(copy->dump(), reply(1).dump()); // 14.0 stays a real
        QCOMPARE(OpacPublicCache::_readIndex(), QStringList{OpacPublicCache::_key(path(1))});
    }

    void indexKeepsTwentyFiveNewestFirst() {
        for (int n = 1; n <= 26; ++n)
            await(OpacPublicCache::put(path(n), reply(n)));
        QStringList index = OpacPublicCache::_readIndex();
        QCOMPARE(index.size(), 25);
        QCOMPARE(index.first(), OpacPublicCache::_key(path(26)));
        QVERIFY(!opacPreferences().contains(entryKey(path(1))));
        QVERIFY(!await(OpacPublicCache::get(path(1))));
        QVERIFY(await(OpacPublicCache::get(path(2))));

        // Storing a listed path again moves it to the front and deletes nothing.
        await(OpacPublicCache::put(path(2), reply(2)));
        index = OpacPublicCache::_readIndex();
        QCOMPARE(index.size(), 25);
        QCOMPARE(index.first(), OpacPublicCache::_key(path(2)));
        for (int n = 2; n <= 26; ++n)
            QVERIFY(opacPreferences().contains(entryKey(path(n))));
    }

    void sevenDayLimit_data() {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("served");
        QTest::newRow("fresh") << qint64(0) << true;
        QTest::newRow("exactly 7 days") << qint64(604800000) << true;
        QTest::newRow("7 days and 1 second") << qint64(604801000) << false;
    }
    void sevenDayLimit() {
        QFETCH(qint64, ageMs);
        QFETCH(bool, served);
        const QDateTime stored = now;
        await(OpacPublicCache::put(path(1), reply(1)));
        now = stored.addMSecs(ageMs);
        const bool found = await(OpacPublicCache::get(path(1))).has_value();
        now = stored;
        QCOMPARE(found, served);
        QCOMPARE(OpacPublicCache::_readIndex(), QStringList{OpacPublicCache::_key(path(1))});
    }

    void unreadableEntriesAreAbsent_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("not JSON") << "{oops";
        QTest::newRow("no cachedAt") << R"({"data":{"n":1}})";
        QTest::newRow("bad date") << R"({"cachedAt":"yesterday","data":{"n":1}})";
        QTest::newRow("data not an object") << R"({"cachedAt":"2026-03-05T14:07:09.123Z","data":[1]})";
    }
    void unreadableEntriesAreAbsent() {
        QFETCH(QString, value);
        opacPreferences().setValue(entryKey(path(1)), value);
        QVERIFY(!await(OpacPublicCache::get(path(1))));
    }

    // Where the store ignores letter case (INI on Windows), two keys that differ only in case
    // would share one entry: the stored keys differ even when compared without case.
    void keysThatDifferInCaseStayApart() {
        const QString lower = QStringLiteral("/catalog/aa|tenant=5|library=");
        const QString mixed = QStringLiteral("/catalog/Ga|tenant=5|library=");
        QCOMPARE(OpacPublicCache::_key(lower).toLower(), OpacPublicCache::_key(mixed).toLower());
        await(OpacPublicCache::put(lower, reply(1)));
        await(OpacPublicCache::put(mixed, reply(2)));
        QStringList stored;
        for (const QString& key : opacPreferences().allKeys()) {
            if (key.startsWith(QLatin1String("opac_public_cache_")) &&
                key != QLatin1String("opac_public_cache_index"))
                stored << key.toLower();
        }
        stored.removeDuplicates();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(await(OpacPublicCache::get(lower))->dump(), reply(1).dump());
        QCOMPARE(await(OpacPublicCache::get(mixed))->dump(), reply(2).dump());
        // The index keeps the keys' own text.
        QCOMPARE(OpacPublicCache::_readIndex(),
                 QStringList({OpacPublicCache::_key(mixed), OpacPublicCache::_key(lower)}));
    }

    // Copies reach the disk in one write a moment after they were stored (and get() has them at
    // once); nothing else set meanwhile waits for them.
    void copiesAreWrittenTogetherAMomentLater() {
        QSettings& prefs = opacPreferences();
        QVERIFY(opacSyncPreferences());
        QCoreApplication::sendPostedEvents(&prefs, QEvent::UpdateRequest);
        const QString file = prefs.fileName();
        auto onDisk = [&file] {
            QFile written(file);
            return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        };
        OpacPublicCache::_setWriteDelay(1000);
        await(OpacPublicCache::put(path(1), reply(1)));
        await(OpacPublicCache::put(path(2), reply(2)));
        QCOMPARE(await(OpacPublicCache::get(path(2)))->dump(), reply(2).dump());
        QVERIFY(!onDisk().contains(entryKey(path(1)).left(30).toLatin1()));
        QTRY_VERIFY_WITH_TIMEOUT(onDisk().contains(entryKey(path(2)).left(30).toLatin1()), 10000);
        QVERIFY(onDisk().contains(entryKey(path(1)).left(30).toLatin1()));
        OpacPublicCache::_setWriteDelay(-1);
    }

    // A refused write fails the stores after it, each of which asks the disk itself, until the store
    // can be written again: then replies are stored (and served fresh) again.
    void failedWriteDoesNotOutliveItsCause() {
        QSettings& prefs = opacPreferences();
        QVERIFY(opacSyncPreferences());
        const QString file = prefs.fileName();
        QVERIFY(QFile::remove(file) || !QFile::exists(file));
        QVERIFY(QDir().mkpath(file)); // a folder where the file must go: every write fails
        await(OpacPublicCache::put(path(1), reply(1)));
        QVERIFY(!OpacPublicCache::flush());
        QVERIFY_THROWS_EXCEPTION(std::exception, await(OpacPublicCache::put(path(2), reply(2))));
        QVERIFY(QDir(file).removeRecursively());
        // The reply whose write failed is written when it comes again, though it is the same.
        await(OpacPublicCache::put(path(1), reply(1)));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains(entryKey(path(1)).left(30).toLatin1()));
        await(OpacPublicCache::put(path(2), reply(2)));
        QCOMPARE(await(OpacPublicCache::get(path(2)))->dump(), reply(2).dump());
    }

    // Each write rewrites the whole store: the same reply stored again within a minute,
    // with its key at the front already, is not written; a changed reply is, and so is the same
    // one once a minute has passed or after another path came in front.
    void unchangedReplyIsWrittenAgainOnlyAfterAMinute() {
        const QDateTime start = now;
        auto cachedAt = [](int n) {
            return Json::parse(
                opacPreferences().value(entryKey(path(n))).toString().toStdString())["cachedAt"];
        };
        await(OpacPublicCache::put(path(1), reply(1)));
        now = start.addSecs(60);
        await(OpacPublicCache::put(path(1), reply(1)));
        QVERIFY(cachedAt(1) == Json("2026-03-05T14:07:09.123Z"));
        await(OpacPublicCache::put(path(1), reply(2)));
        QVERIFY(cachedAt(1) == Json("2026-03-05T14:08:09.123Z"));
        now = start.addSecs(121);
        await(OpacPublicCache::put(path(1), reply(2)));
        QVERIFY(cachedAt(1) == Json("2026-03-05T14:09:10.123Z"));
        await(OpacPublicCache::put(path(2), reply(2)));
        now = start.addSecs(122);
        await(OpacPublicCache::put(path(1), reply(2)));
        QVERIFY(cachedAt(1) == Json("2026-03-05T14:09:11.123Z"));
        QCOMPARE(OpacPublicCache::_readIndex().first(), OpacPublicCache::_key(path(1)));
        now = start;
    }

    void entriesArePerTenantAndLibrary() {
        opac::test::FakePlatform platform;
        OpacPlatform::setRegistrar(&platform.registrar);
        OpacApi api;
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral(" 5 "));
        QCOMPARE(await(api._scopedCachePath(QStringLiteral("/catalog/12"))),
                 QStringLiteral("/catalog/12|tenant=5|library="));
        opacPreferences().setValue(QStringLiteral("opac_library"), QStringLiteral("3"));
        const QString first = await(api._scopedCachePath(QStringLiteral("/catalog/12")));
        await(OpacPublicCache::put(first, reply(3)));
        opacPreferences().setValue(QStringLiteral("opac_library"), QStringLiteral("4"));
        const QString second = await(api._scopedCachePath(QStringLiteral("/catalog/12")));
        QVERIFY(first != second);
        QVERIFY(!await(OpacPublicCache::get(second)));
        opacPreferences().setValue(QStringLiteral("opac_library"), QStringLiteral("3"));
        QVERIFY(!await(api.cached())); // no copy of /home in this scope
        QCOMPARE(
            await(OpacPublicCache::get(await(api._scopedCachePath(QStringLiteral("/catalog/12")))))->dump(),
            reply(3).dump());
        // The fixed tenant of the build wins over the stored one.
        OpacPlatform::setConfig(
            {QStringLiteral("http://127.0.0.1:1"), QStringLiteral("9"), QStringLiteral("opac")});
        QCOMPARE(await(api._scopedCachePath(QStringLiteral("/home"))),
                 QStringLiteral("/home|tenant=9|library=3"));
        OpacPlatform::setConfig({QStringLiteral("http://127.0.0.1:1"), QString(), QStringLiteral("opac")});
        OpacPlatform::setRegistrar(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestPublicCache)
#include "test_public_cache.moc"

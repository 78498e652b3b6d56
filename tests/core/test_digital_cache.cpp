/*
 * Checks the encrypted cache for digital loans end to end: content is fetched from a local test
 * server, encrypted into a .bin file with a .json of metadata beside it, and decrypted again into
 * a private temporary folder. The cache is one shared instance, so init() empties it before a
 * test, along with the fake secure store that holds the key. The server's handler answers with
 * whatever content and contentStatus hold, and the cache's clock reads now, so a test sets these
 * members first and then calls the cache. Results are judged from outside: files and their
 * permissions, the log, the requests received and the exceptions thrown.
 */
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "digital/digital_cache.h"

#include "fake_plugins.h"
#include "full_disk.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTest>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

using namespace opac;
using opac::test::await;

namespace {
// QVERIFY returns from this helper alone: when the file cannot be opened, the failure is recorded
// but the calling test runs on.
void touch(const QString& path, const QByteArray& content = {}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
// An unreadable file gives the marker instead of empty bytes, so a missing file cannot pass for an
// empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}
constexpr auto kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The mask 0x7777 takes in the owner, user, group and other digits. The expected value is 0x6600:
// read and write for the owner, repeated in the user digit because the test process is the owner,
// and nothing for the rest.
bool ownerOnly(const QString& path) {
    return (QFileInfo(path).permissions() & 0x7777) ==
           (kOwnerReadWrite | QFileDevice::ReadUser | QFileDevice::WriteUser);
}
// A PDF as far as its first and last bytes go, spanning several pieces of the stream.
QByteArray sampleContent(int size) {
    QByteArray content(size, Qt::Uninitialized);
    // i * 31 alone repeats every 256 bytes; adding i / 977 shifts the pattern every 977 bytes, so
    // that pieces put together in the wrong order would show.
    for (int i = 0; i < size; ++i)
        content[i] = char((i * 31 + i / 977) & 0xff);
    // Both replacements are as long as what they replace, 9 and 7 bytes, so the size stays as
    // asked. It takes at least 16 bytes to hold both marks without overlap.
    content.replace(0, 9, "%PDF-1.7\n");
    content.replace(size - 7, 7, "\n%%EOF\n");
    return content;
}
} // namespace

// One object serves all the tests. init() resets what they share except now, so a test that moves
// the clock puts it back itself.
class TestDigitalCache : public QObject {
    Q_OBJECT
    DigitalCache& cache = DigitalCache::instance();
    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    // The clock handed to the platform reads this member at each call, so assigning to it moves
    // time for the cache. Expiry dates in the tests are chosen around 09:00 UTC.
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    std::string content;
    int contentStatus = 200;

    QString url(const char* path = "/content/book") const {
        return QString::fromStdString(box->baseUrl()) + QLatin1String(path);
    }
    // Path of an entry without its extension; callers add ".bin" or ".json". The base is the
    // member id, two hyphens and the loan id.
    QString stem(const QString& base) const { return cache.cacheFolder() + QLatin1Char('/') + base; }
    QString logText() const {
        return QString::fromUtf8(readFile(OpacDiagnostics::directory() + QStringLiteral("/opac.log")));
    }
    // A format without a signature: any bytes make an entry.
    void store(const QString& loanId, const QByteArray& bytes,
               const QString& format = QStringLiteral("bin")) {
        // Content must be set before the call, because the server reads it when the request
        // arrives. The entry expires 3600 seconds after now, which the expiry case of
        // damagedEntries() counts on.
        content = bytes.toStdString();
        await(cache.cache(QUrl(url()), now.addSecs(3600), format, loanId, QStringLiteral("42")));
    }
    // The key of 32 zero bytes and nonces of zero bytes.
    void zeroKeyAndNonce() {
        // The key has to be in the store before the first cache call, or the cache would make one
        // of its own. init() clears both the key and the nonce source again.
        platform->secureStorage.values.insert(
            DigitalCache::kKeyName,
            QString::fromLatin1(QByteArray(32, '\0').toBase64(QByteArray::Base64UrlEncoding)));
        cache.setNonceSource([](int size) { return QByteArray(size, '\0'); });
    }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        OpacPlatform::setClock([this] { return now; });
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        // The handler captures this and reads the members per request, so one route serves good
        // content, other content and error replies without being registered again.
        box->route("GET", "/content/book", [this](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
            sandbox::Response response;
            response.status = contentStatus;
            response.body = content;
            response.contentType = "application/octet-stream";
            return response;
        });
    }

    // The key is cleared here by hand because purgeAll() leaves it in the secure store. purgeAll()
    // also removes the cache folder itself, which is why tests that plant files there call
    // mkpath() first.
    void init() {
        platform->secureStorage.values.clear();
        platform->secureStorage.calls.clear();
        platform->secureStorage.failing = false;
        cache.setNonceSource({});
        contentStatus = 200;
        box->clearRequests();
        await(cache.purgeAll());
    }

    void roundTripOverTheSandbox() {
        const QByteArray book = sampleContent(700'000);
        content = book.toStdString();
        // 15:30 at six hours ahead of UTC is 09:30 UTC, half an hour after now. The metadata below
        // must show the UTC form.
        await(cache.cache(QUrl(url()), QDateTime(QDate(2026, 5, 1), QTime(15, 30), QTimeZone(6 * 3600)),
                          QStringLiteral("PDF"), QStringLiteral("7/1"), QStringLiteral("42")));
        // A plain GET: nothing of the backend's session goes with the content.
        const auto request = box->lastRequest("GET", "/content/book");
        QVERIFY(request);
        // rfind(prefix, 0) looks at position 0 only, so it is a test for names that start with the
        // prefix.
        for (const auto& [name, value] : request->headers)
            QVERIFY2(name != "authorization" && name.rfind("x-opac-", 0) != 0 && name != "cookie",
                     name.c_str());

        // The slash of loan "7/1" becomes an underscore in the file name, while the metadata keeps
        // the id as given.
        const QString base = QStringLiteral("42--7_1");
        // The 28 extra bytes are a 12-byte nonce and a 16-byte tag; the ciphertext is as long as
        // the content, which makes 700'028 bytes here.
        QCOMPARE(QFileInfo(stem(base) + ".bin").size(), qint64(28 + book.size()));
        // Compared byte for byte, so the order of the fields, the milliseconds and the closing Z
        // are part of the format, and "PDF" keeps its case.
        QCOMPARE(readFile(stem(base) + ".json"),
                 QByteArray("{\"memberId\":\"42\",\"loanId\":\"7/"
                            "1\",\"expiresAt\":\"2026-05-01T09:30:00.000Z\",\"format\":\"PDF\"}"));
        QVERIFY(ownerOnly(stem(base) + ".bin"));
        QVERIFY(ownerOnly(stem(base) + ".json"));
        const QString key = platform->secureStorage.values.value(DigitalCache::kKeyName);
        // 32 key bytes in base64 with padding: 11 groups of up to three bytes, four characters
        // each, give 44.
        QCOMPARE(key.size(), 44);
        QVERIFY(!readFile(stem(base) + ".bin").contains(book.left(64)));

        const std::optional<QUrl> copy =
            await(cache.materialize(QStringLiteral("7/1"), QStringLiteral("42")));
        QVERIFY(copy && copy->isLocalFile());
        // The copy's extension is the format in lower case: "PDF" was stored and ".pdf" comes out.
        QCOMPARE(copy->toLocalFile(), cache.temporaryFolder() + QStringLiteral("/opac-42--7_1.pdf"));
        QVERIFY(readFile(copy->toLocalFile()) == book);
        QVERIFY(ownerOnly(copy->toLocalFile()));
        QVERIFY(logText().contains(QStringLiteral("Digital content cached securely for loan 7/1")));
        QVERIFY(logText().contains(QStringLiteral("Digital content opened from secure cache for loan 7/1")));
        // Ids that differ only in such characters share the entry.
        QVERIFY(await(cache.materialize(QStringLiteral("7.1"), QStringLiteral("42"))));

        // clearMaterialized() takes the decrypted copy and leaves the entry. A second
        // materialize() then puts a copy back, so that purgeLoan() has both an entry and a copy to
        // remove.
        await(cache.clearMaterialized(QStringLiteral("7/1"), QStringLiteral("42")));
        QVERIFY(!QFileInfo::exists(copy->toLocalFile()));
        QVERIFY(QFileInfo::exists(stem(base) + ".bin"));
        await(cache.materialize(QStringLiteral("7/1"), QStringLiteral("42")));
        await(cache.purgeLoan(QStringLiteral("7/1"), QStringLiteral("42")));
        QVERIFY(!QFileInfo::exists(stem(base) + ".bin") && !QFileInfo::exists(stem(base) + ".json"));
        QVERIFY(!QFileInfo::exists(copy->toLocalFile()));
        QVERIFY(logText().contains(QStringLiteral("Digital cache removed for loan 7/1")));
    }

    void copiesHandedOnAreDeletedLater() {
        store(QStringLiteral("4"), QByteArray("content"));
        const std::optional<QUrl> copy = await(cache.materialize(QStringLiteral("4"), QStringLiteral("42")));
        QVERIFY(copy && QFileInfo::exists(copy->toLocalFile()));
        // The call returns without waiting for the delay, so the next line still finds the copy.
        cache.clearMaterializedLater(QStringLiteral("4"), QStringLiteral("42"),
                                     std::chrono::milliseconds(30));
        QVERIFY(QFileInfo::exists(copy->toLocalFile()));
        // QTRY_VERIFY runs the event loop while it polls, which lets the delayed deletion happen;
        // a plain QVERIFY would look too early.
        QTRY_VERIFY(!QFileInfo::exists(copy->toLocalFile()));
        QVERIFY(QFileInfo::exists(stem(QStringLiteral("42--4")) + ".bin")); // the entry stays
    }

    // Pins the layout on disk. With key and nonce fixed the output is repeatable, and any change
    // to the order or length of the parts would make entries already stored unreadable.
    void layoutWithAKnownKeyAndNonce() {
        zeroKeyAndNonce();
        store(QStringLiteral("9"), QByteArray(16, '\0'));
        // One line of hex for each part: 12 bytes of nonce, 16 of tag, then 16 of ciphertext for
        // the 16 bytes of content. The tag stands before the ciphertext, not after it.
        QCOMPARE(readFile(stem(QStringLiteral("42--9")) + ".bin").toHex(),
                 QByteArray("000000000000000000000000"
                            "d0d1c8a799996bf0265b98b5d48ab919"
                            "cea7403d4d606b6e074ec5d3baf39d18"));
        // A key already in the store is used as it is and not written back.
        QVERIFY(!platform->secureStorage.calls.contains("write:" + DigitalCache::kKeyName));
    }

    void damagedEntries_data() {
        QTest::addColumn<QString>("damage");
        // "integrity" means materialize() throws and the entry is deleted; "purged" means it
        // returns no copy and the entry is deleted; "kept" means it returns no copy but the .bin
        // stays.
        QTest::addColumn<QString>("outcome"); // integrity, purged, kept
        // The number after "flip" is the byte offset to change. 0, 12 and 28 are the first bytes
        // of the nonce, the tag and the ciphertext, so each part is shown to be covered by the
        // check.
        QTest::newRow("flipped nonce byte") << "flip 0"
                                            << "integrity";
        QTest::newRow("flipped tag byte") << "flip 12"
                                          << "integrity";
        QTest::newRow("flipped ciphertext byte") << "flip 28"
                                                 << "integrity";
        QTest::newRow("another key") << "new key"
                                     << "integrity";
        // Empty content leaves a .bin of nonce and tag alone. It counts as no entry, not as a
        // damaged one, so nothing is thrown.
        QTest::newRow("no content: 28 bytes") << "empty"
                                              << "purged";
        QTest::newRow("past its expiry") << "expired"
                                         << "purged";
        QTest::newRow("no metadata") << "no json"
                                     << "kept";
    }
    void damagedEntries() {
        QFETCH(QString, damage);
        QFETCH(QString, outcome);
        const QString base = QStringLiteral("42--5");
        store(QStringLiteral("5"), damage == "empty" ? QByteArray() : sampleContent(1000));
        if (damage.startsWith("flip")) {
            QFile bin(stem(base) + ".bin");
            QVERIFY(bin.open(QIODevice::ReadWrite));
            // mid(5) drops "flip " and leaves the offset: "flip 12" gives 12.
            const qint64 at = damage.mid(5).toLongLong();
            bin.seek(at);
            const char byte = bin.read(1)[0];
            // Reading moved the position one byte on, so it is set back before writing. Flipping
            // the lowest bit guarantees a different byte, and the file is closed at the end of
            // this block, before the cache reads it.
            bin.seek(at);
            bin.write(QByteArray(1, char(byte ^ 0x01)));
        } else if (damage == "new key") {
            // The stored content is untouched, but the key it was encrypted with is gone. This
            // must end like altered bytes, with an integrity error.
            platform->secureStorage.values.remove(DigitalCache::kKeyName);
        } else if (damage == "expired") {
            // One second past the 3600 that store() gives the entry.
            now = now.addSecs(3601);
        } else if (damage == "no json") {
            QVERIFY(QFile::remove(stem(base) + ".json"));
        }
        // Where the decrypted copy would be for format "bin". None may be left there in any of the
        // cases, a failed check included.
        const QString copyPath = cache.temporaryFolder() + QStringLiteral("/opac-42--5.bin");
        if (outcome == "integrity") {
            QVERIFY_THROWS_EXCEPTION(DigitalCacheIntegrityError,
                                     await(cache.materialize(QStringLiteral("5"), QStringLiteral("42"))));
            QVERIFY(logText().contains(QStringLiteral("Digital cache integrity check failed for loan 5")));
        } else {
            QVERIFY(!await(cache.materialize(QStringLiteral("5"), QStringLiteral("42"))));
        }
        // init() does not reset the clock, so the expired case would otherwise carry its later
        // time into the following tests.
        now = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
        QVERIFY(!QFileInfo::exists(copyPath));
        // The .bin survives only in the "kept" case. The .json is gone in every case, since the
        // test itself removed it in that one.
        QCOMPARE(QFileInfo::exists(stem(base) + ".bin"), outcome == "kept");
        QVERIFY(!QFileInfo::exists(stem(base) + ".json"));
        // Nothing else in the private folder: no half-written copy.
        QCOMPARE(QDir(cache.temporaryFolder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    void refusedContentWritesNothing() {
        store(QStringLiteral("6"), QByteArray("first"));
        const QByteArray earlier = readFile(stem(QStringLiteral("42--6")) + ".bin");
        // The reply has a body, but an error status makes it a message, not content, and it must
        // not replace the entry stored above.
        contentStatus = 404;
        content = "{\"message\":\"Not found.\"}";
        // Written out as try and catch because the message is compared too: the caller gets a
        // general sentence, while the loan id goes to the log.
        try {
            await(cache.cache(QUrl(url()), now.addSecs(60), QStringLiteral("epub"), QStringLiteral("6"),
                              QStringLiteral("42")));
            QFAIL("no failure");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Digital content could not be cached."));
        }
        QVERIFY(logText().contains(QStringLiteral("Digital cache failed for loan 6")));
        // The earlier entry is as it was; nothing half written beside it.
        QCOMPARE(readFile(stem(QStringLiteral("42--6")) + ".bin"), earlier);
        // The refused call asked for "epub"; finding "bin" shows that the metadata was not
        // rewritten ahead of the content.
        QVERIFY(readFile(stem(QStringLiteral("42--6")) + ".json").contains("\"format\":\"bin\""));
        // Two files are the .bin and .json of loan 6. Hidden files are listed as well, so a
        // leftover partial file would raise the count.
        QCOMPARE(QDir(cache.cacheFolder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // Only web addresses are fetched.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, await(cache.cache(QUrl(QStringLiteral("file:///etc/passwd")), now.addSecs(60),
                                                  QString(), QStringLiteral("8"), QStringLiteral("42"))));
        QVERIFY(!QFileInfo::exists(stem(QStringLiteral("42--8")) + ".bin"));
    }

    // The disk fills up while the content arrives: nothing is kept, the earlier entry stays as it
    // was, and the failure names the system's reason (the log gets it), never Qt's "Unknown error".
    void fullDiskKeepsNothingAndSaysWhy() {
        store(QStringLiteral("9"), QByteArray("first"));
        const QByteArray earlier = readFile(stem(QStringLiteral("42--9")) + ".bin");
        // 900'000 bytes against a limit of 300 * 1024 = 307'200, so writing fails after a good
        // part of the content has arrived.
        content = sampleContent(900'000).toStdString();
        // Declared outside the block because the checks come after the FullDisk object is gone.
        QString failure;
        {
            test::FullDisk full(300 * 1024);
            QVERIFY(full.active());
            try {
                await(cache.cache(QUrl(url()), now.addSecs(3600), QStringLiteral("bin"), QStringLiteral("9"),
                                  QStringLiteral("42")));
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
        }
        // The limit shows up as EFBIG. strerror() gives the text in the local encoding, so it is
        // converted from that before the comparison.
        QVERIFY2(failure.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(failure));
        QVERIFY(!failure.contains(QStringLiteral("Unknown error")));
        QCOMPARE(readFile(stem(QStringLiteral("42--9")) + ".bin"), earlier);
        QCOMPARE(QDir(cache.cacheFolder()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        // A device with no space at all refuses the first bytes, with its own reason too.
        QFile none(QStringLiteral("/dev/full"));
        // Unbuffered matters: with a buffer, QFile would accept the few bytes and the device's
        // refusal would come only at a later flush.
        QVERIFY(none.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        try {
            // The constructor is inside the try as well, so the test holds whether the first write
            // comes from it or from update().
            DigitalCacheEncryptor cipher(&none, QByteArray(32, '\0'), QByteArray(12, '\0'));
            cipher.update("content", 7);
            QFAIL("no failure");
        } catch (const std::runtime_error& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                     error.what());
        }
    }

    void reconcileKeepsOnlyLiveEntries_data() {
        QTest::addColumn<QByteArray>("metadata"); // empty: a .bin without metadata
        QTest::addColumn<bool>("listedInactive");
        QTest::addColumn<bool>("kept");
        // Expires at 10:00, one hour after now.
        const QByteArray live = "{\"memberId\":\"42\",\"loanId\":\"1\",\"expiresAt\":\"2026-05-01T10:00:00."
                                "000Z\",\"format\":\"pdf\"}";
        QTest::newRow("live, not listed") << live << false << true;
        QTest::newRow("live, listed as not active") << live << true << false;
        // The expiry equals now to the second, so an entry counts as expired at that moment and
        // not just after it.
        QTest::newRow("expired")
            << QByteArray("{\"memberId\":\"42\",\"loanId\":\"1\",\"expiresAt\":\"2026-05-01T09:00:00.000Z\"}")
            << false << false;
        QTest::newRow("expiry unreadable")
            << QByteArray("{\"memberId\":\"42\",\"loanId\":\"1\",\"expiresAt\":\"soon\"}") << false << false;
        QTest::newRow("no loan id") << QByteArray(
                                           "{\"memberId\":\"42\",\"expiresAt\":\"2026-05-01T10:00:00.000Z\"}")
                                    << false << false;
        QTest::newRow("not JSON") << QByteArray("{not json") << false << false;
        QTest::newRow("not an object") << QByteArray("[1,2]") << false << false;
        // Without a .json there is nothing to judge the entry by, and reconcile() leaves the .bin
        // alone.
        QTest::newRow("content without metadata") << QByteArray() << false << true;
    }
    void reconcileKeepsOnlyLiveEntries() {
        QFETCH(QByteArray, metadata);
        QFETCH(bool, listedInactive);
        QFETCH(bool, kept);
        QVERIFY(QDir().mkpath(cache.cacheFolder()));
        const QString base = stem(QStringLiteral("42--1"));
        // These bytes are no real ciphertext, yet the live entry stays: reconcile() decides by the
        // metadata and the list, without decrypting.
        touch(base + ".bin", QByteArray(40, 'x'));
        if (!metadata.isEmpty())
            touch(base + ".json", metadata);
        // Makes this run's temporary folder, which the planted copy needs to exist.
        await(cache.clearTemporary());
        touch(cache.temporaryFolder() + QStringLiteral("/opac-42--1.pdf"));
        // Loans are listed as member id, "::" and loan id. 42::99 has no entry here, so the
        // unlisted cases also run with a list that is not empty.
        QSet<QString> inactive{QStringLiteral("42::99")};
        if (listedInactive)
            inactive << QStringLiteral("42::1");
        await(cache.reconcile(inactive));
        QCOMPARE(QFileInfo::exists(base + ".bin"), kept);
        QCOMPARE(QFileInfo::exists(base + ".json"), kept && !metadata.isEmpty());
    }

    void theKeyInTheSecureStore_data() {
        QTest::addColumn<QString>("store"); // absent, failing, short
        QTest::newRow("absent: made once") << "absent";
        QTest::newRow("store failing: nothing written") << "failing";
        QTest::newRow("stored key too short") << "short";
    }
    void theKeyInTheSecureStore() {
        QFETCH(QString, store);
        if (store == "failing")
            platform->secureStorage.failing = true;
        // Four base64 characters hold three bytes, far short of the 32 a key needs.
        if (store == "short")
            platform->secureStorage.values.insert(DigitalCache::kKeyName, QStringLiteral("AAEC"));
        content = "abc";
        auto run = [this] {
            await(cache.cache(QUrl(url()), now.addSecs(60), QStringLiteral("bin"), QStringLiteral("3"),
                              QStringLiteral("42")));
        };
        if (store == "absent") {
            run();
            const QString key = platform->secureStorage.values.value(DigitalCache::kKeyName);
            QCOMPARE(key.size(), 44);
            QCOMPARE(QByteArray::fromBase64(key.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
            // The second call overwrites the same entry; a single write to the store over both
            // calls shows that the key was read back and not made anew.
            run(); // the stored key serves again
            QCOMPARE(platform->secureStorage.calls.count("write:" + DigitalCache::kKeyName), 1);
            QCOMPARE(platform->secureStorage.values.value(DigitalCache::kKeyName), key);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(std::exception, run());
        // A store that fails or holds an unusable key is not written to. Replacing the key would
        // cut off whatever had been encrypted with the earlier one.
        QVERIFY(!platform->secureStorage.calls.contains("write:" + DigitalCache::kKeyName));
        QVERIFY(!QFileInfo::exists(stem(QStringLiteral("42--3")) + ".bin"));
        // No request was sent, so the key is settled before the download begins.
        QVERIFY(box->requests().empty());
    }

    // The decrypted copies, this run's folder of them and the encrypted cache: nobody else may list them.
    void foldersArePrivate() {
        QVERIFY(QDir().mkpath(cache.cacheFolder()));
        // 0x7755 lets group and others list the folder. It exists with these rights before store()
        // runs, so the cache has to tighten an existing folder, not just create new ones
        // privately.
        QVERIFY(QFile::setPermissions(cache.cacheFolder(), QFileDevice::Permissions(0x7755)));
        store(QStringLiteral("1"), QByteArray("x"));
        await(cache.clearTemporary());
        // The folders nest: the private folder lies directly in the system's temporary folder, and
        // this run's folder directly in the private one.
        QCOMPARE(QFileInfo(cache.privateFolder()).absolutePath(),
                 QFileInfo(QDir::tempPath()).absoluteFilePath());
        QCOMPARE(QFileInfo(cache.temporaryFolder()).absolutePath(), cache.privateFolder());
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        for (const QString& path : {cache.privateFolder(), cache.temporaryFolder(), cache.cacheFolder()}) {
            const QFileInfo folder(path);
            QVERIFY2(folder.isDir(), qPrintable(path));
            QCOMPARE(folder.permissions() & owner, owner);
            // 0x00ff covers the group and other digits.
            QCOMPARE(int(folder.permissions() & 0x00ff), 0); // nothing for group or others
        }
    }

    // Two copies of the program: neither empties the other's folder; a folder whose run has ended is
    // swept.
    void otherRunsKeepTheirCopies() {
        await(cache.clearTemporary());
        const QString root = cache.privateFolder();
        // Plants what another run would leave: a folder of its own with one decrypted copy in it.
        auto plant = [&root](const QString& run) {
            QVERIFY(QDir(root).mkdir(run));
            touch(root + QLatin1Char('/') + run + QStringLiteral("/opac-42--1.pdf"));
        };
        plant(QStringLiteral("run-1-live"));
        // A run is marked as alive by a lock file beside its folder, with the folder's name plus
        // ".lock". This lock is held by the test process itself.
        QLockFile live(root + QStringLiteral("/run-1-live.lock"));
        // With 0 a lock does not go stale by age, so only the end of its process can make it so.
        live.setStaleLockTime(0);
        QVERIFY(live.tryLock(0));
        // A lock whose process is gone.
        plant(QStringLiteral("run-2-ended"));
        {
            QFile lock(root + QStringLiteral("/run-2-ended.lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            // The three lines QLockFile writes: process id, application name and host name. The id
            // is far above those Linux hands out, so no such process runs, and the host must be
            // this one because QLockFile checks the process only for locks of the same machine.
            lock.write("2147480000\nvellora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        plant(QStringLiteral("run-3-unlocked"));
        await(cache.clearTemporary());
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/run-1-live/opac-42--1.pdf")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/run-2-ended")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/run-3-unlocked")));
        // Once unlocked, the first run looks like one that has ended, and the next sweep takes its
        // folder too.
        live.unlock();
        await(cache.clearTemporary());
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/run-1-live")));
        QVERIFY(QFileInfo(cache.temporaryFolder()).isDir()); // ours stays
    }

    void clearTemporaryDeletesOnlyOurCopies() {
        await(cache.clearTemporary());
        const QString mine = cache.temporaryFolder();
        // Only the first file is both named "opac-" and a plain file in this run's folder.
        // notes.txt lacks the prefix, opac-sub is a folder, and the last file lies outside.
        touch(mine + QStringLiteral("/opac-42--7.pdf"));
        touch(mine + QStringLiteral("/notes.txt"));
        QDir(mine).mkdir(QStringLiteral("opac-sub"));
        touch(QDir::tempPath() + QStringLiteral("/opac-of-another-program"));
        await(cache.clearTemporary());
        QVERIFY(!QFile::exists(mine + QStringLiteral("/opac-42--7.pdf")));
        QVERIFY(QFile::exists(mine + QStringLiteral("/notes.txt")));
        QVERIFY(QFileInfo(mine + QStringLiteral("/opac-sub")).isDir());
        QVERIFY(QFile::exists(QDir::tempPath() + QStringLiteral("/opac-of-another-program")));
    }

    void foreignFolderIsRefused() {
        const QString mine = cache.privateFolder();
        QVERIFY(QDir(mine).removeRecursively());
        // The link leads to a folder that exists, so the refusal cannot come from a missing
        // target.
        QVERIFY(QFile::link(QDir::tempPath(), mine)); // someone planted a link in our place
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(cache.clearTemporary()));
        // QFile::remove() deletes the link and not the folder behind it, which frees the place for
        // the next init().
        QVERIFY(QFile::remove(mine));
    }

    void purgeAllRemovesTheCacheAndTheCopies() {
        platform->secureStorage.values.insert(DigitalCache::kKeyName, QStringLiteral("kept"));
        // The subfolder makes sure the purge is recursive; removing just the files would leave the
        // cache folder standing.
        QVERIFY(QDir().mkpath(cache.cacheFolder() + QStringLiteral("/nested")));
        touch(cache.cacheFolder() + QStringLiteral("/42--7.bin"));
        await(cache.clearTemporary());
        touch(cache.temporaryFolder() + QStringLiteral("/opac-42--7.epub"));
        await(cache.purgeAll());
        QVERIFY(!QFileInfo::exists(cache.cacheFolder()));
        QVERIFY(!QFileInfo::exists(cache.temporaryFolder() + QStringLiteral("/opac-42--7.epub")));
        // cacheFolder() is a computed path, so it can be asked for although the folder was just
        // removed.
        QCOMPARE(QFileInfo(cache.cacheFolder()).absolutePath(), OpacDiagnostics::directory());
        await(cache.purgeAll()); // a missing folder is no failure
        QCOMPARE(platform->secureStorage.values.value(DigitalCache::kKeyName),
                 QStringLiteral("kept")); // never deleted
    }
};

QTEST_GUILESS_MAIN(TestDigitalCache)
#include "test_digital_cache.moc"

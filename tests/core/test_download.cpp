/*
 * Checks the download of a web resource into a file, using one local server with TLS and one
 * without. A test registers a route that answers whole, cut short, slowly or with an error, runs
 * opacDownloadToFile() and then looks at the folder, the hooks called and the error's kind and
 * status. The rule behind the cases is that the target appears only after a complete body and a
 * beforeCommit hook that did not throw; otherwise the folder stays as it was. initTestCase() must
 * make the TLS server's certificate authority trusted before the first download.
 */
#include "core/opac_download.h"

#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace opac;
using opac::test::await;
using sandbox::Response;
using sandbox::Sandbox;
using sandbox::Stream;
using Kind = OpacDownloadError::Kind;

namespace {

// The pattern repeats every 251 bytes, which does not divide the 16 KiB pieces of the stream: each
// piece starts 69 bytes further into the pattern, so a lost or swapped piece changes the result.
std::string body(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + 7) % 251);
    return data;
}

// stopAfter ends the body after that many bytes, which plays a broken connection; left empty, all
// of data is sent.
Response streamed(std::string data, Stream::Framing framing, std::optional<size_t> stopAfter = {}) {
    Response response;
    response.contentType = "application/octet-stream";
    Stream stream;
    stream.data = std::move(data);
    stream.framing = framing;
    // Splits the 300'000 bytes of the larger bodies into 19 pieces, so the chunk hook has several
    // to add up.
    stream.chunkSize = 16 * 1024;
    stream.stopAfter = stopAfter;
    response.stream = stream;
    return response;
}

// Hidden and system files are listed too, so a partial file under a temporary name would be
// noticed. Subfolders are not listed.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

OpacDownloadRequest requestFor(const QUrl& url, const QString& target) {
    OpacDownloadRequest request;
    request.url = url;
    request.targetPath = target;
    return request;
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> _https;
    // The target of the redirect from https. Its list of requests shows whether the redirect was
    // followed.
    std::unique_ptr<Sandbox> _http;
    QTemporaryDir _dir;

    QUrl url(Sandbox& box, const QString& path) const {
        return QUrl(QString::fromStdString(box.baseUrl()) + path);
    }

    // Downloads into <dir>/<name> and gives the failure kind, or nothing on success.
    std::optional<Kind> download(OpacDownloadRequest request) {
        // Only OpacDownloadError becomes a result; any other exception goes on to the test and
        // fails it.
        try {
            await(opacDownloadToFile(std::move(request)));
            return std::nullopt;
        } catch (const OpacDownloadError& error) {
            return error.kind();
        }
    }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        Sandbox::Options options;
        options.https = true;
        _https = std::make_unique<Sandbox>(options);
        QVERIFY(_https->start());
        _http = std::make_unique<Sandbox>();
        QVERIFY(_http->start());
        // The certificate comes from the running server, so this follows start().
        opac::test::trustCertificateAuthority(QByteArray::fromStdString(_https->caCertificatePem()));
    }

    void init() {
        // Removes the folder itself along with its content, so it has to be made again.
        QDir(_dir.path()).removeRecursively();
        QDir().mkpath(_dir.path());
    }

    // Every framing gives the whole body, chunk by chunk, to the file and to the hook; the file is
    // there only once the body is complete, and the folder is made on the way.
    void completeBodies_data() {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("size");
        QTest::newRow("length") << int(Stream::Framing::Length) << 300'000;
        QTest::newRow("chunked") << int(Stream::Framing::Chunked) << 300'000;
        QTest::newRow("until close") << int(Stream::Framing::UntilClose) << 300'000;
        QTest::newRow("empty") << int(Stream::Framing::Length) << 0;
    }
    void completeBodies() {
        QFETCH(int, framing);
        QFETCH(int, size);
        const std::string data = body(size_t(size));
        _https->route("GET", "/downloads/file.bin",
                      [&](const auto&, auto&) { return streamed(data, Stream::Framing(framing)); });
        // Neither "nested" nor "folder" exists yet.
        const QString target = _dir.path() + "/nested/folder/file.bin";
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::optional<qint64> announced;
        qint64 hooked = 0;
        // Starts as true, so the check further down also fails when beforeCommit is not called at
        // all.
        bool existedBeforeCommit = true;
        OpacDownloadRequest request = requestFor(url(*_https, "/downloads/file.bin"), target);
        request.onStarted = [&](qint64 length) { announced = length; };
        request.onChunk = [&](QByteArrayView chunk) {
            // Hashing piece by piece gives the hash of the whole only if the pieces arrive
            // complete, once each and in order.
            hash.addData(chunk);
            hooked += chunk.size();
        };
        request.beforeCommit = [&] { existedBeforeCommit = QFile::exists(target); };
        QCOMPARE(await(opacDownloadToFile(request)), target);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray::fromStdString(data));
        QCOMPARE(hooked, qint64(size));
        QCOMPARE(hash.result(),
                 QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha256));
        QVERIFY(!existedBeforeCommit);
        // A body sent with a length announces it; chunked and until-close bodies cannot, and the
        // hook then gets -1.
        if (framing == int(Stream::Framing::Length) && size > 0)
            QCOMPARE(announced, std::optional<qint64>(size));
        else if (framing != int(Stream::Framing::Length))
            QCOMPARE(announced, std::optional<qint64>(-1));
        QCOMPARE(filesIn(_dir.path() + "/nested/folder"), QStringList{"file.bin"});
    }

    // Failures leave nothing of the download and keep an earlier file of the same name untouched.
    void failuresLeaveNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        // The status the error carries. Interrupted bodies keep the 200 that came with their
        // headers, while the size limit reports 0.
        QTest::addColumn<int>("status");
        QTest::newRow("404") << "/downloads/missing" << int(Kind::Status) << 404;
        QTest::newRow("redirect to http") << "/downloads/redirect" << int(Kind::InsecureRedirect) << 302;
        QTest::newRow("cut with a length") << "/downloads/cut-length" << int(Kind::Interrupted) << 200;
        QTest::newRow("cut chunked") << "/downloads/cut-chunked" << int(Kind::Interrupted) << 200;
        QTest::newRow("stalled") << "/downloads/stall" << int(Kind::Interrupted) << 200;
        QTest::newRow("larger than allowed") << "/downloads/large" << int(Kind::TooLarge) << 0;
    }
    void failuresLeaveNothing() {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(int, status);
        const std::string data = body(200'000);
        _https->route("GET", "/downloads/missing", [](const auto&, auto&) {
            return Response::json(404, {{"message", "gone"}});
        });
        _https->route("GET", "/downloads/redirect", [this](const auto&, auto&) {
            Response response;
            response.status = 302;
            response.headers.emplace("Location", _http->baseUrl() + "/downloads/file.bin");
            return response;
        });
        // 70'000 of 200'000 bytes arrive. Here the announced length gives the cut away; in the
        // chunked case below it is the missing final chunk.
        _https->route("GET", "/downloads/cut-length",
                      [&](const auto&, auto&) { return streamed(data, Stream::Framing::Length, 70'000); });
        _https->route("GET", "/downloads/cut-chunked",
                      [&](const auto&, auto&) { return streamed(data, Stream::Framing::Chunked, 70'000); });
        // Sends 50'000 bytes and then pauses for 5 seconds, longer than the 2 seconds of
        // inactivity allowed below.
        _https->route("GET", "/downloads/stall", [&](const auto&, auto&) {
            Response response = streamed(data, Stream::Framing::Length);
            response.stream->pauseAfter = 50'000;
            response.stream->pause = std::chrono::milliseconds(5000);
            return response;
        });
        // Chunked, so no length is announced and the limit can be applied only to the bytes as
        // they come in.
        _https->route("GET", "/downloads/large",
                      [&](const auto&, auto&) { return streamed(data, Stream::Framing::Chunked); });
        // The last check of this test expects no request at all, so leftovers of earlier tests
        // must go.
        _http->clearRequests();

        const QString target = _dir.path() + "/file.bin";
        {
            // The block closes the file, so its content is on disk before the download starts.
            QFile earlier(target);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        bool committed = false;
        OpacDownloadRequest request = requestFor(url(*_https, path), target);
        // Long enough for a loaded machine to bring the headers and the first bytes, well short of
        // the stall.
        request.limits.inactivity = std::chrono::milliseconds(2000);
        // 0 means no limit: the cut cases receive 70'000 bytes and still fail as Interrupted, not
        // as TooLarge.
        request.limits.maxBytes = kind == int(Kind::TooLarge) ? 100'000 : 0;
        request.beforeCommit = [&] { committed = true; };
        try {
            await(opacDownloadToFile(request));
            QFAIL("the download succeeded");
        } catch (const OpacDownloadError& error) {
            QCOMPARE(int(error.kind()), kind);
            QCOMPARE(error.status(), status);
        }
        QVERIFY(!committed);
        QCOMPARE(filesIn(_dir.path()), QStringList{"file.bin"});
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        QVERIFY(_http->requests().empty()); // the refused redirect was not followed
    }

    // What a hook throws discards the file and reaches the caller as it was thrown.
    void hookFailureDiscardsTheFile() {
        _https->route("GET", "/downloads/file.bin",
                      [](const auto&, auto&) { return streamed(body(1000), Stream::Framing::Length); });
        const QString target = _dir.path() + "/file.bin";
        OpacDownloadRequest request = requestFor(url(*_https, "/downloads/file.bin"), target);
        // beforeCommit runs after the last byte and before the file gets its name, which makes it
        // the place to reject a body by its digest. The exception type is unrelated to
        // OpacDownloadError, so a wrapped one would not match.
        request.beforeCommit = [] { throw std::logic_error("digest differs"); };
        QVERIFY_THROWS_EXCEPTION(std::logic_error, await(opacDownloadToFile(request)));
        QVERIFY(filesIn(_dir.path()).isEmpty());
    }

    // Only http and https are fetched; anything else sends nothing.
    void otherSchemesSendNothing() {
        const QString target = _dir.path() + "/file.bin";
        // The empty address has no scheme at all and is refused in the same way as a foreign one.
        for (const QString address : {"ftp://127.0.0.1/file.bin", "file:///etc/passwd", "", "data:,x"}) {
            QCOMPARE(download(requestFor(QUrl(address), target)), std::optional<Kind>(Kind::Scheme));
        }
        QVERIFY(filesIn(_dir.path()).isEmpty());
    }

    void unreachableHost() {
        Sandbox closed;
        QVERIFY(closed.start());
        // Started only to obtain a port. The address is taken while the server runs; after stop()
        // nothing listens there and the connection is refused.
        const QUrl address = url(closed, "/file.bin");
        closed.stop();
        QCOMPARE(download(requestFor(address, _dir.path() + "/file.bin")),
                 std::optional<Kind>(Kind::Network));
        QVERIFY(filesIn(_dir.path()).isEmpty());
    }
};

// A QCoreApplication is enough here: await() needs an event loop for the network, but no window is
// shown.
QTEST_GUILESS_MAIN(TestDownload)
#include "test_download.moc"

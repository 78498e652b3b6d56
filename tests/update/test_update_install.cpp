// The verified download of an installer, its start and the store distribution.
#include "update/opac_update.h"

#include "core/opac_api.h"
#include "core/opac_platform.h"

#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace opac;
using opac::test::await;
using sandbox::Response;
using sandbox::Stream;

namespace {

// The pattern gives a body that is the same on every run and can be compared byte for byte. The
// factor 7919 is odd, so 256 neighbouring bytes hold each byte value once, the zero byte included:
// index 0 gives 3, index 1 gives 7922 % 256 = 242. A path that stopped at a zero or treated the
// body as text would therefore show.
const std::string kInstaller = [] {
    std::string data(150'000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7919 + 3) % 256);
    return data;
}();

// The SHA-256 as 64 lower-case hex digits. The hex text is plain ASCII, so fromLatin1 loses
// nothing.
QString digestOf(const std::string& data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha256).toHex());
}

// Takes the place of the launcher that would run the installer: it starts no process and keeps
// what it was given. The task finishes without suspending, so the service goes straight on to what
// follows a successful start.
class RecordingLauncher : public OpacInstallerLauncher {
public:
    QString program;
    QStringList arguments;
    // Sampled inside start(), because the file has to be complete under its final name at that
    // moment, not merely by the end of the test.
    bool fileExisted = false;
    QCoro::Task<void> start(QString program, QStringList arguments) override {
        // The parameters hide the members of the same name, hence the explicit this.
        this->program = program;
        this->arguments = arguments;
        fileExisted = QFile::exists(program);
        co_return;
    }
};

} // namespace

// Each test builds an OpacRelease with release(), hands it to install() and then looks at four
// traces: the returned failure text, what the launcher recorded, the exit code caught by the hook,
// and the files left in the update folder. Launcher, exit hook and configuration are static state
// of the service and the platform, so init() sets them anew before each test and a test may
// replace them freely.
class TestUpdateInstall : public QObject {
    Q_OBJECT

    std::unique_ptr<opac::test::FakePlatform> _platform;
    std::unique_ptr<sandbox::Sandbox> _https;
    // Shared with the service through setLauncher(); the fixture keeps its own reference to read
    // the record after the installation.
    std::shared_ptr<RecordingLauncher> _launcher;
    // Empty until the exit hook runs, so std::nullopt proves that the program was not told to end,
    // which is different from an exit code of 0.
    std::optional<int> _exitCode;
    QElapsedTimer _sinceStart;
    // Stays at -1 when the hook has not run since init(), which also fails the lower bound in
    // exitsAQuarterSecondAfterTheStart().
    qint64 _exitAfterMs = -1;

    // The path is appended to the sandbox's base address as it stands, so it has to begin with a
    // slash. Passing std::nullopt as the digest makes a release without a checksum; leaving it out
    // gives the digest of the intact kInstaller, which is also what the damaged downloads are
    // measured against.
    OpacRelease release(const QString& path, std::optional<QString> sha256 = digestOf(kInstaller)) const {
        OpacRelease r;
        r.updateAvailable = true;
        r.latestVersion = "1.2.0";
        r.downloadUrl = QString::fromStdString(_https->baseUrl()) + path;
        r.sha256 = sha256;
        return r;
    }

    // The failure text of an installation, or an empty text when it succeeded.
    QString install(const OpacRelease& r, QList<double>* progress = nullptr) {
        try {
            // await() returns when the task has ended, so the callback's raw pointer to the
            // caller's list stays valid for as long as values can arrive.
            await(OpacUpdateService().install(r, [progress](double value) {
                if (progress)
                    *progress << value;
            }));
            return {};
        } catch (const std::exception& error) {
            // Turning the exception into its text lets a test compare success and failure with one
            // QCOMPARE.
            return opacErrorLogText(error);
        }
    }

    // Hidden files are listed too, so a partial download left under a dotted name would be
    // noticed. A folder that does not exist gives an empty list, the same as an empty folder.
    QStringList updateFiles() const {
        return QDir(OpacUpdateService::updateFolder()).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        // A user name with a space: the installer's log switch must stay one argument.
        static QTemporaryDir temporary(QDir::tempPath() + "/user name XXXXXX");
        // On Unix QDir::tempPath() reads TMPDIR, so this has to be set before the first use of
        // updateFolder(). The QTemporaryDir is static because it deletes its folder when
        // destroyed, and the tests need it after this method returns.
        qputenv("TMPDIR", temporary.path().toUtf8());
        _platform = std::make_unique<opac::test::FakePlatform>();
        // The platform gets a bare pointer, so the FakePlatform is held as a member for the whole
        // run.
        OpacPlatform::setRegistrar(&_platform->registrar);
        sandbox::Sandbox::Options options;
        options.https = true;
        _https = std::make_unique<sandbox::Sandbox>(options);
        QVERIFY(_https->start());
        // The sandbox's certificate comes from its own authority. Unless that authority is
        // trusted, each HTTPS download would fail in the handshake before reaching the case under
        // test.
        opac::test::trustCertificateAuthority(QByteArray::fromStdString(_https->caCertificatePem()));

        // Builds a route handler that streams the data in pieces of 16 KiB, ten for the 150,000
        // bytes of kInstaller. With stopAfter set, the body ends early.
        auto serve = [](Stream::Framing framing, std::optional<size_t> stopAfter = {},
                        std::string data = kInstaller) {
            // Captured by value: the handlers are called long after serve's parameters are gone.
            return [=](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
                Response response;
                response.contentType = "application/octet-stream";
                Stream stream;
                stream.data = data;
                stream.framing = framing;
                stream.chunkSize = 16 * 1024;
                stream.stopAfter = stopAfter;
                response.stream = stream;
                return response;
            };
        };
        _https->route("GET", "/downloads/installer.exe", serve(Stream::Framing::Length));
        // Both cut routes send 40,000 of 150,000 bytes, but are noticed at different places. With
        // a length the client can tell that bytes are missing; when closing the connection marks
        // the end, the short body looks complete and the digest has to reveal it.
        _https->route("GET", "/downloads/cut-length.exe", serve(Stream::Framing::Length, 40'000));
        _https->route("GET", "/downloads/cut-close.exe", serve(Stream::Framing::UntilClose, 40'000));
        std::string changed = kInstaller;
        // Flips the lowest bit of one byte, here 17 to 16. The size stays the same, so nothing but
        // the digest can tell the difference.
        changed[1234] ^= 1;
        _https->route("GET", "/downloads/changed.exe", serve(Stream::Framing::Chunked, {}, changed));
        _https->route("GET", "/downloads/http-redirect.exe", [](const auto&, auto&) {
            Response response;
            response.status = 302;
            // The first request is HTTPS and the target plain HTTP, so checking the release's own
            // address is not enough to catch this.
            response.headers.emplace("Location", "http://127.0.0.1:1/installer.exe");
            return response;
        });
    }

    void init() {
        // Without this, an installer left by one test would satisfy or spoil the file checks of
        // the next.
        QDir(OpacUpdateService::updateFolder()).removeRecursively();
        _https->clearRequests();
        // A new object per test, so an empty program means that nothing was started in this test.
        // It also replaces the launchers that single tests install.
        _launcher = std::make_shared<RecordingLauncher>();
        OpacUpdateService::setLauncher(_launcher);
        _exitCode.reset();
        _exitAfterMs = -1;
        // Takes the place of the real program end, which would stop the test run.
        OpacUpdateService::setExitHook([this](int code) {
            _exitCode = code;
            _exitAfterMs = _sinceStart.elapsed();
        });
        OpacBuildConfig config;
        // storeDistribution() changes this to "store", where install() opens an address instead of
        // downloading.
        config.distribution = "direct";
        OpacPlatform::setConfig(config);
        _platform->urlLauncher.launched.clear();
        _platform->urlLauncher.answer = true;
        opac::test::clearLog();
    }

    void cleanupTestCase() {
        OpacUpdateService::setLauncher(nullptr);
        // The hook captures this, so it is taken back while the fixture still exists.
        OpacUpdateService::setExitHook({});
    }

    // The verified file is started with the seven switches, the log beside it, and the program ends
    // with 0 a quarter of a second later; the installer stays.
    void installsTheVerifiedFile() {
        QList<double> progress;
        OpacRelease r = release("/downloads/installer.exe");
        // Upper case and surrounding white space have to be accepted: a checksum written
        // differently but with the same digits is still a match.
        r.sha256 = "  " + digestOf(kInstaller).toUpper() + "\n";
        QCOMPARE(install(r, &progress), QString());
        const QString folder = QDir::toNativeSeparators(OpacUpdateService::updateFolder());
        // Guards the premise of the test: without the space, the check of the /LOG argument would
        // prove nothing about splitting.
        QVERIFY(folder.contains(' '));
        QCOMPARE(_launcher->program, folder + QDir::separator() + "Vellora-OPAC-Update-1.2.0.exe");
        QVERIFY(_launcher->fileExisted);
        QCOMPARE(_launcher->arguments,
                 QStringList({"/SILENT", "/SP-", "/CLOSEAPPLICATIONS", "/NORESTARTAPPLICATIONS",
                              "/RESTARTAFTERUPDATE=1", "/NORESTART",
                              "/LOG=" + folder + QDir::separator() + "install-1.2.0.log"}));
        QCOMPARE(_exitCode, std::optional<int>(0));
        // One file exactly: no partial download may remain beside the installer.
        QCOMPARE(updateFiles(), QStringList{"Vellora-OPAC-Update-1.2.0.exe"});
        QFile file(OpacUpdateService::updateFolder() + "/Vellora-OPAC-Update-1.2.0.exe");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray::fromStdString(kInstaller));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(), 0.0);
        QCOMPARE(progress.last(), 1.0);
        // Every value but the last has to be at most 0.999999 and none may fall, so 1.0 appears
        // once, at the end. The progress text depends on this, as it switches to verifying at 1.0.
        for (qsizetype i = 0; i + 1 < progress.size(); ++i) {
            QVERIFY(progress[i] <= progress[i + 1]);
            QVERIFY(progress[i] <= 0.999999);
        }
        QVERIFY(opac::test::logTexts().contains("Launching verified OPAC update."));
    }

    // The folder is the user's alone: made 0700 (a wider one is narrowed), a link in its place is
    // refused before anything is fetched.
    void theUpdateFolderIsPrivate() {
        const QString folder = OpacUpdateService::updateFolder();
        QVERIFY(QFileInfo(folder).fileName().startsWith("vellora-opac-updates"));
        QVERIFY(QDir().mkpath(folder));
        // Qt keeps one hex digit each for owner, current user, group and others, so 0x7777 opens
        // the folder to everybody.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        QCOMPARE(install(release("/downloads/installer.exe")), QString());
        // The mask 0x0fff drops the owner digit and keeps user, group and others; 0x0700 then
        // means full access for the user and none for the other two.
        QCOMPARE(int(QFileInfo(folder).permissions() & 0x0fff), 0x0700);

        QVERIFY(QDir(folder).removeRecursively());
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), folder));
        // The successful installation above has left its request in the record, which would hide
        // whether the refused one fetched anything.
        _https->clearRequests();
        QVERIFY(!install(release("/downloads/installer.exe")).isEmpty());
        QVERIFY(_https->requests().empty());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        // Removes the link itself, not its target, so that the following tests get a real folder
        // again.
        QVERIFY(QFile::remove(folder));
    }

    void exitsAQuarterSecondAfterTheStart() {
        // Restarts the fixture's clock at the moment of the launch, so that the time of the
        // download does not count towards the measured delay.
        struct Timed : RecordingLauncher {
            QElapsedTimer* clock;
            QCoro::Task<void> start(QString program, QStringList arguments) override {
                clock->start();
                co_await RecordingLauncher::start(program, arguments);
            }
        };
        auto launcher = std::make_shared<Timed>();
        launcher->clock = &_sinceStart;
        OpacUpdateService::setLauncher(launcher);
        QCOMPARE(install(release("/downloads/installer.exe")), QString());
        QCOMPARE(_exitCode, std::optional<int>(0));
        // The lower bound allows ten milliseconds less than the quarter second, the upper one
        // leaves room for a slow machine.
        QVERIFY2(_exitAfterMs >= 240 && _exitAfterMs < 2000, QByteArray::number(_exitAfterMs));
    }

    // Each failure says what happened and starts nothing; a failed download leaves no installer of
    // that name, not even an earlier one.
    void failures_data() {
        // An address that begins with a slash is served by the sandbox; another one is used whole,
        // and an empty one means a release without an address.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("withDigest");
        QTest::addColumn<QString>("message");
        QTest::newRow("http") << "http://127.0.0.1:1/installer.exe" << true
                              << "A secure update download is unavailable.";
        QTest::newRow("no address") << "" << true << "A secure update download is unavailable.";
        QTest::newRow("404") << "/downloads/missing.exe" << true << "Update download returned 404.";
        QTest::newRow("redirect to http")
            << "/downloads/http-redirect.exe" << true
            << "The update download was redirected to an address that is not secure.";
        QTest::newRow("cut with a length")
            << "/downloads/cut-length.exe" << true << "The update download was interrupted.";
        QTest::newRow("cut without a length")
            << "/downloads/cut-close.exe" << true << "The downloaded update failed verification.";
        // The served file is intact here; the release just carries no checksum, and that alone has
        // to stop the installation.
        QTest::newRow("no digest") << "/downloads/installer.exe" << false
                                   << "The update checksum is missing.";
        QTest::newRow("one byte changed")
            << "/downloads/changed.exe" << true << "The downloaded update failed verification.";
    }
    void failures() {
        QFETCH(QString, url);
        QFETCH(bool, withDigest);
        QFETCH(QString, message);
        QDir().mkpath(OpacUpdateService::updateFolder());
        {
            // Planted under the name the download will get. The inner block closes the file, so
            // its content is on disk before install() runs.
            QFile earlier(OpacUpdateService::updateFolder() + "/Vellora-OPAC-Update-1.2.0.exe");
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier download");
        }
        OpacRelease r = release(url.startsWith('/') ? url : QString(),
                                withDigest ? std::optional<QString>(digestOf(kInstaller)) : std::nullopt);
        if (!url.startsWith('/'))
            r.downloadUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
        QCOMPARE(install(r), message);
        QVERIFY(_launcher->program.isEmpty());
        QCOMPARE(_exitCode, std::nullopt);
        if (url.startsWith('/')) {
            // The planted file has to be gone too, otherwise an old installer could be taken for
            // the one that just failed.
            QCOMPARE(updateFiles(), QStringList());
        } else { // nothing was fetched, nothing touched
            QVERIFY(_https->requests().empty());
            QCOMPARE(updateFiles(), QStringList{"Vellora-OPAC-Update-1.2.0.exe"});
        }
    }

    // Where no installer can run, the verified file stays and the program goes on.
    void standInLauncherFails() {
        OpacUpdateService::setLauncher(std::make_shared<OpacUnsupportedLauncher>());
        QCOMPARE(install(release("/downloads/installer.exe")),
                 "Installing updates is only possible on Windows.");
        // The exit follows a successful start, so a launcher that throws leaves the program
        // running.
        QCOMPARE(_exitCode, std::nullopt);
        QCOMPARE(updateFiles(), QStringList{"Vellora-OPAC-Update-1.2.0.exe"});
        const QStringList log = opac::test::logTexts();
        QVERIFY(log.contains("Launching verified OPAC update."));
        QVERIFY(log.last().startsWith("Installer command line: \""));
        QVERIFY(log.last().contains("/SILENT /SP-"));
    }

    // Each call creates its own OpacUpdateService, so the refusal shows that the running
    // installation is known across objects.
    void oneInstallationAtATime() {
        bool firstDone = false;
        QString firstFailure = "running";
        // Parameters, not captures: the lambda object is gone before the coroutine ends.
        auto first = [](OpacRelease r, bool* done, QString* failure) -> QCoro::Task<> {
            try {
                // A QCoro task runs at once up to its first suspension, so the first installation
                // is already under way when the second is tried below.
                co_await OpacUpdateService().install(r, {});
                failure->clear();
            } catch (const std::exception& error) {
                *failure = opacErrorLogText(error);
            }
            *done = true;
        }(release("/downloads/installer.exe"), &firstDone, &firstFailure);
        QCOMPARE(install(release("/downloads/installer.exe")), "An update is already being installed.");
        QTRY_VERIFY(firstDone);
        QCOMPARE(firstFailure, QString());
        // A failed download has to free the service as well, or one error would block updates
        // until the next program start.
        QCOMPARE(install(release("/downloads/missing.exe")), "Update download returned 404.");
        QCOMPARE(install(release("/downloads/installer.exe")), QString()); // free again after a failure
    }

    // The column opens matters just where the opener is reached; ftp and the empty address are
    // refused before that, even though the opener would agree.
    void storeDistribution_data() {
        QTest::addColumn<QString>("storeUrl");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::newRow("https") << "https://store.example.org/vellora" << true << "";
        QTest::newRow("market") << "market://details?id=vellora" << true << "";
        QTest::newRow("ftp") << "ftp://store.example.org/vellora" << true
                             << "The app store update is unavailable.";
        QTest::newRow("none") << "" << true << "The app store update is unavailable.";
        QTest::newRow("opener refuses")
            << "https://store.example.org/vellora" << false << "Unable to open the update destination.";
    }
    void storeDistribution() {
        QFETCH(QString, storeUrl);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        OpacBuildConfig config;
        config.distribution = "store";
        OpacPlatform::setConfig(config);
        _platform->urlLauncher.answer = opens;
        OpacRelease r = release("/downloads/installer.exe");
        r.storeUrl = storeUrl;
        QCOMPARE(install(r), message);
        const bool valid = storeUrl.startsWith("https") || storeUrl.startsWith("market");
        // The refused https address is expected in the list too, since the fake opener records the
        // call before its answer counts.
        QCOMPARE(_platform->urlLauncher.launched, valid ? QList<QUrl>{QUrl(storeUrl)} : QList<QUrl>{});
        QVERIFY(_https->requests().empty());
        QCOMPARE(_exitCode, std::nullopt);
    }

    // The real launcher hands the arguments over one by one, spaces included.
    void processLauncherPassesArguments() {
        QTemporaryDir dir;
        const QString script = dir.path() + "/installer";
        const QString out = dir.path() + "/argv.txt";
        {
            // The block closes the script before it is run; Linux refuses to execute a file that
            // is still open for writing.
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The script writes one argument per line to a .part file and renames it at the end.
            // Once argv.txt exists it is therefore complete, and the wait below cannot read half a
            // list.
            file.write(
                QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\n"
                               "mv '%1.part' '%1'\n")
                    .arg(out)
                    .toUtf8());
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QStringList arguments =
            OpacUpdateService::windowsInstallerArguments("/tmp/user name/install.log");
        await(OpacProcessLauncher().start(script, arguments));
        // start() does not promise that the script has finished, so the test waits for its output.
        QTRY_VERIFY(QFile::exists(out));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts), arguments);
        // A program that cannot be started has to surface as an exception, since install() would
        // otherwise go on to end the program.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 await(OpacProcessLauncher().start(dir.path() + "/missing", {})));
    }
};

// No widgets are used, but the network and await() need the event loop of a QCoreApplication.
QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "test_update_install.moc"

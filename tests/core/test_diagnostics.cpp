/*
 * Writes messages through OpacDiagnostics and reads the log file back, to pin down line format,
 * folding of line breaks, masking of secrets, rotation and behaviour when the file is missing or
 * cannot be written. The log is cleared before each test function and each data row, so expected
 * lists can name the complete content. Awaiting a log call is what tells a test that its line has
 * been handled; work that is launched and not awaited is polled for instead. Tests that change the
 * file behind the logger's back reset the logger's state, except where its own recovery is what
 * they check.
 */
#include "core/opac_api.h"
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"

#include "opac_test_util.h"
#include "test_support.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Lets an exception_ptr be used as a column type in the test data below.
Q_DECLARE_METATYPE(std::exception_ptr)

using namespace opac;
using opac::test::await;

class TestDiagnostics : public QObject {
    Q_OBJECT

    static void makeFileOfSize(qint64 size) {
        // ReadWrite creates the file if it is missing, and resize() brings it to the exact size
        // without any log lines being written. The reset follows so that the logger does not go on
        // with what it knew of the earlier file.
        QFile file(OpacDiagnostics::file());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(size));
        OpacDiagnostics::_resetForTesting();
    }

private Q_SLOTS:
    void initTestCase() { opac::test::isolateTestEnvironment(); }
    void init() { opac::test::clearLog(); }

    void location() {
        QCOMPARE(OpacDiagnostics::file(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                              QStringLiteral("/OPAC/opac.log"));
        QVERIFY(QFileInfo(OpacDiagnostics::directory()).isDir());
    }

    void foldingAndMasking_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // A run of line breaks becomes one space, not one for each break, so a message stays on a
        // single line of the log.
        QTest::newRow("two CRLF in a row") << "first\r\n\r\nsecond\nthird"
                                           << "first second third";
        QTest::newRow("bearer token up to white space") << "Authorization: Bearer 12|AbC.d-e_f rest"
                                                        << "Authorization: Bearer [REDACTED] rest";
        QTest::newRow("bearer is case-sensitive") << "bearer abc"
                                                  << "bearer abc";
        // The mask does not stop at "&": everything up to the next space goes, here
        // "hunter2&next=/home", so the rest of the query is lost along with the password.
        QTest::newRow("keyword keeps its case, run up to the space")
            << "GET /login?PASSWORD=hunter2&next=/home done"
            << "GET /login?PASSWORD=[REDACTED] done";
        QTest::newRow("stops at comma and brace") << "{token=abc, secret=x}"
                                                  << "{token=[REDACTED], secret=[REDACTED]}";
        // The keyword also matches at the start of a longer word with no separator after it. The
        // rest of that word, "Refreshed", is replaced and an equals sign is put in.
        QTest::newRow("longer word") << "channel tokenRefreshed called"
                                     << "channel token=[REDACTED] called";
        // A quoted value is masked up to its closing quote, so the space in "hunter 2" does not
        // end it. The quote and colon after the key are replaced by the equals sign as well.
        QTest::newRow("value after a colon") << "{\"user\": \"a\", \"password\": \"hunter 2\", \"x\": 1}"
                                             << "{\"user\": \"a\", \"password=[REDACTED], \"x\": 1}";
        QTest::newRow("bare value after a colon") << "access_token: 12|abc next"
                                                  << "access_token=[REDACTED] next";
        QTest::newRow("a longer key name before a colon") << "secretary: Bob Smith"
                                                          << "secret=[REDACTED] Bob Smith";
        QTest::newRow("paths stay") << "API GET /catalog/12?q=rain started"
                                    << "API GET /catalog/12?q=rain started";
    }
    void foldingAndMasking() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        // The fixed time makes the whole line comparable, down to the milliseconds. The same
        // message then goes through log(), where the time is not known and just the text after the
        // stamp is compared.
        const QString line =
            OpacDiagnostics::_line(message, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123)));
        QCOMPARE(line, QStringLiteral("[2026-03-05T14:07:09.123] ") + text);
        await(OpacDiagnostics::log(message));
        QCOMPARE(opac::test::logTexts(), QStringList{text});
    }

    void lineFormat() {
        await(OpacDiagnostics::initialize());
        QFile file(OpacDiagnostics::file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // The pattern is anchored at both ends, so the session line has to be the sole content of
        // the file, with its line feed.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]"
                                                   " Application session started\n$"))
                     .match(QString::fromUtf8(content))
                     .hasMatch(),
                 content.constData());
    }

    void callsWithoutWaitingKeepTheirOrder() {
        for (int i = 0; i < 50; ++i)
            OpacDiagnostics::log(QStringLiteral("line %1").arg(i));
        // One await is enough for the 50 calls before it, because lines are written in the order
        // of the calls: once the last is in the file, so are the others, 51 in all.
        await(OpacDiagnostics::log(QStringLiteral("last")));
        const QStringList texts = opac::test::logTexts();
        QCOMPARE(texts.size(), 51);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(texts.at(i), QStringLiteral("line %1").arg(i));
    }

    void errorWritesErrorThenFoldedStack() {
        await(OpacDiagnostics::error(QStringLiteral("Startup"), std::runtime_error("boom"),
                                     QStringLiteral("#0 main\n#1 start\n")));
        // The line feed at the end of the stack is folded too, which leaves the space at the end
        // of the expected text.
        QCOMPARE(opac::test::logTexts(), QStringList({QStringLiteral("Startup ERROR: boom"),
                                                      QStringLiteral("Startup STACK: #0 main #1 start ")}));
    }

    // A caught failure is logged in the one form the request lines and the uncaught-error report
    // also write: the client's own text, another exception's text, else "unknown error".
    void errorOfCaughtFailure_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("refusal") << std::make_exception_ptr(OpacException(QStringLiteral("Not allowed"), 403))
                                 << QStringLiteral("Not allowed");
        QTest::newRow("another exception")
            << std::make_exception_ptr(std::runtime_error("boom")) << QStringLiteral("boom");
        QTest::newRow("not an exception") << std::make_exception_ptr(7) << QStringLiteral("unknown error");
        // A null pointer must be recognised before any rethrow, since std::rethrow_exception may
        // not be given one.
        QTest::newRow("none") << std::exception_ptr() << QStringLiteral("unknown error");
    }
    void errorOfCaughtFailure() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        await(OpacDiagnostics::error(QStringLiteral("Load"), failure));
        // value(0) yields an empty string when nothing was logged, so a missing line shows up as a
        // failed comparison and not as an index out of range.
        QCOMPARE(opac::test::logTexts().value(0), QStringLiteral("Load ERROR: ") + text);
        QCOMPARE(opacErrorLogText(failure), text);
    }

    void rotation_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotated");
        // 10 MiB is 10 * 1024 * 1024 = 10485760 bytes. The limit itself is still allowed, and the
        // size is judged before the new line is added, so the file may end up slightly larger.
        QTest::newRow("exactly 10 MiB is appended to") << qint64(10485760) << false;
        QTest::newRow("one byte more is rotated") << qint64(10485761) << true;
    }
    void rotation() {
        QFETCH(qint64, size);
        QFETCH(bool, rotated);
        makeFileOfSize(size);
        await(OpacDiagnostics::log(QStringLiteral("after")));
        QFile file(OpacDiagnostics::file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (rotated) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last line feed
            QCOMPARE(lines.at(0), QByteArray("--- LOG ROTATED ---"));
            QVERIFY(lines.at(1).endsWith("] after"));
        } else {
            QVERIFY(file.size() > size);
            // Skips the filler made by makeFileOfSize, so that just the appended line is read.
            file.seek(size);
            QVERIFY(file.readAll().endsWith("] after\n"));
        }
    }

    // Detached coroutines that fail end up in the log, whether they fail at once or later.
    void launcherLogsWhatDetachedWorkThrows() {
        auto failsAtOnce = []() -> QCoro::Task<> {
            throw std::runtime_error("boom");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself, before opacLaunch had a task to watch.
            co_return;
        };
        auto failsLater = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            throw std::runtime_error("late");
        };
        opacLaunch(failsAtOnce(), QStringLiteral("Home load"));
        opacLaunch(failsLater(), QStringLiteral("Shelf reload"));
        // Nothing awaits the launched tasks, so the comparison is repeated while the event loop
        // runs, which the 5 ms sleep needs in order to end. The stack lines are written even
        // though they are empty here.
        QTRY_COMPARE(opac::test::logTexts(), QStringList({QStringLiteral("Home load ERROR: boom"),
                                                          QStringLiteral("Home load STACK: "),
                                                          QStringLiteral("Shelf reload ERROR: late"),
                                                          QStringLiteral("Shelf reload STACK: ")}));
    }

    // A log file (and its folder) removed while the program runs comes back within a second,
    // with the lines written from then on.
    void removedFileIsRecreated() {
        await(OpacDiagnostics::log(QStringLiteral("before")));
        const QString path = OpacDiagnostics::file();
        QVERIFY(QDir(OpacDiagnostics::directory()).removeRecursively());
        int written = 0;
        // Each poll writes a fresh line and then looks for the file, since it is the writing that
        // brings the file back. Lines written before that may be lost, so the check on the first
        // text below does not name a number.
        QTRY_VERIFY_WITH_TIMEOUT(
            (await(OpacDiagnostics::log(QStringLiteral("after %1").arg(written++))), QFileInfo::exists(path)),
            10000);
        await(OpacDiagnostics::log(QStringLiteral("last")));
        const QStringList texts = opac::test::logTexts();
        QVERIFY(!texts.contains(QStringLiteral("before")));
        QCOMPARE(texts.last(), QStringLiteral("last"));
        QVERIFY(texts.first().startsWith(QStringLiteral("after ")));
    }

    // Nothing needs the log to be writable: a failed write neither throws nor stops later lines.
    void failedWriteNeverFailsTheCaller() {
        const QString path = OpacDiagnostics::file();
        OpacDiagnostics::_resetForTesting();
        QFile::remove(path);
        // With a folder under the log's name the file cannot be opened for writing, whatever
        // rights the user has.
        QVERIFY(QDir().mkdir(path)); // a folder where the file belongs
        await(OpacDiagnostics::log(QStringLiteral("lost")));
        QVERIFY(QDir().rmdir(path));
        await(OpacDiagnostics::log(QStringLiteral("kept")));
        // The line that failed is dropped and not kept for later: after the folder is gone, just
        // the new one appears.
        QCOMPARE(opac::test::logTexts(), QStringList{QStringLiteral("kept")});
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"

// The compiler's handling of temporaries inside co_await expressions: every object made for an
// awaited call is destroyed exactly once, in each form the program's code uses; and work sent to a pool
// thread comes back to its caller.
#include "core/opac_run_away.h"
#include "opac_test_util.h"

#include <QCoroTimer>
#include <QString>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Copies and moves count as made, since each creates an object that needs its own destructor call;
// assignments create none and are not counted. After a balanced run made equals destroyed. A
// temporary destroyed twice makes the difference negative, and one that is never destroyed makes
// it positive. The counters are static, so reset() has to come before each measured run.
struct Counted {
    static inline int made = 0;
    static inline int destroyed = 0;
    int value = 0;
    explicit Counted(int v) : value(v) { ++made; }
    Counted(const Counted& other) : value(other.value) { ++made; }
    Counted(Counted&& other) noexcept : value(other.value) { ++made; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { ++destroyed; }
    static void reset() { made = destroyed = 0; }
};

// Each awaited call really suspends, so that the temporaries must live across a resumption.
QCoro::Task<> pause() {
    // The timer lives in the coroutine frame and is started before the await, because QCoro does
    // not suspend on a timer that is not running.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1ms);
    co_await timer;
}

// A parameter taken by value is moved into the coroutine frame, so this form checks both the
// caller's temporary and the frame's own object.
QCoro::Task<int> takeValue(Counted c) {
    co_await pause();
    co_return c.value;
}

// The frame holds just the reference here. The object is the caller's temporary, which has to live
// until the caller's whole co_await expression ends; if it died at the suspension, the read after
// pause() would touch a dead object.
QCoro::Task<int> takeConstRef(const Counted& c) {
    co_await pause();
    co_return c.value;
}

QCoro::Task<int> takeList(std::vector<Counted> list) {
    co_await pause();
    int sum = 0;
    for (const Counted& c : list)
        sum += c.value;
    co_return sum;
}

QCoro::Task<int> takeOptional(std::optional<Counted> c) {
    co_await pause();
    // -1 stands for an empty optional, so a lost value cannot pass for a real one.
    co_return c ? c->value : -1;
}

QCoro::Task<int> takeFunction(std::function<int()> f) {
    co_await pause();
    co_return f();
}

QCoro::Task<qsizetype> takeString(QString s) {
    co_await pause();
    co_return s.size();
}

QCoro::Task<qsizetype> takeOptionalString(std::optional<QString> s) {
    co_await pause();
    co_return s ? s->size() : -1;
}

Counted make(int v) {
    return Counted(v);
}

// A string whose text lives on the heap (never a literal), as ids parsed from a reply are.
QString heapString(int n) {
    // For 4 this gives "44444444-library", 16 characters. The joining builds the text at run time,
    // so it is reference-counted, which the isDetached() checks below depend on.
    return QString::number(n).repeated(8) + QStringLiteral("-library");
}

} // namespace

class TestCoroutines : public QObject {
    Q_OBJECT

private slots:
    void countedTemporaries_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("expected");
        QTest::newRow("conditional, first") << 0 << true << 1;
        QTest::newRow("conditional, second") << 0 << false << 2;
        QTest::newRow("braced list") << 1 << true << 6;
        QTest::newRow("call argument") << 2 << true << 7;
        QTest::newRow("temporary bound to a reference") << 3 << true << 8;
        QTest::newRow("optional from a conditional, set") << 4 << true << 9;
        QTest::newRow("optional from a conditional, empty") << 4 << false << -1;
        QTest::newRow("lambda capturing a temporary") << 5 << true << 10;
        QTest::newRow("two awaits in one expression") << 6 << true << 23;
    }

    void countedTemporaries() {
        QFETCH(int, form);
        QFETCH(bool, flag);
        QFETCH(int, expected);
        Counted::reset();
        auto run = [](int form, bool flag) -> QCoro::Task<int> {
            switch (form) {
            case 0:
                co_return co_await takeValue(flag ? Counted(1) : Counted(2));
            case 1:
                // The elements of an initializer list are const, so the vector copies them: three
                // objects in the list and three more in the vector, all of which must be
                // destroyed.
                co_return co_await takeList({Counted(1), Counted(2), Counted(3)});
            case 2:
                co_return co_await takeValue(make(7));
            case 3:
                co_return co_await takeConstRef(Counted(8));
            case 4:
                co_return co_await takeOptional(flag ? std::optional<Counted>(Counted(9)) : std::nullopt);
            case 5:
                co_return co_await takeFunction([c = Counted(10)] { return c.value; });
            default:
                // Both results are needed for the sum, 11 + 12 = 23, so the temporaries of one
                // call have to survive while the other is suspended.
                co_return co_await takeValue(Counted(11)) + co_await takeValue(make(12));
            }
        };
        QCOMPARE(opac::test::await(run(form, flag)), expected);
        // This is a separate statement, so the temporaries of the awaited expression above are
        // already gone when the counters are read.
        QCOMPARE(Counted::made - Counted::destroyed, 0);
    }

    void heapStringsSurviveAwaitedCalls() {
        const QString source = heapString(4);
        QString keep = source; // a second holder: an extra release would free the text under it
        auto run = [](QString s, bool flag) -> QCoro::Task<qsizetype> {
            qsizetype total = 0;
            total += co_await takeString(QString(s));
            total += co_await takeString(s + QString());
            total += co_await takeOptionalString(flag ? std::optional<QString>(s) : std::nullopt);
            total += co_await takeOptionalString(s.isEmpty() ? std::nullopt : std::optional<QString>(s));
            co_return total;
        };
        // Each of the four calls returns the 16 characters of the string, 64 in all. An optional
        // that lost its string would add -1 instead.
        QCOMPARE(opac::test::await(run(source, true)), 4 * source.size());
        // Now source and keep must be the two holders left. One release too many would already
        // make source look detached here, and a leaked reference would keep it shared after keep
        // is cleared.
        QVERIFY(!source.isDetached());
        keep.clear();
        QVERIFY(source.isDetached());
        QCOMPARE(source, heapString(4));
    }

    // Work sent to a pool thread runs there; the caller goes on in its own thread, with what the
    // work threw thrown at it.
    void workRunAwayComesBack() {
        QThread* const caller = QThread::currentThread();
        QThread* ranIn = nullptr;
        QThread* resumedIn = nullptr;
        // The lambda captures by reference, and a coroutine reaches its captures through the
        // lambda object. It is therefore a named local that outlives both awaited runs.
        auto run = [&](bool fail) -> QCoro::Task<bool> {
            std::function<void()> work = [&ranIn, fail] {
                ranIn = QThread::currentThread();
                if (fail)
                    throw std::runtime_error("the folder cannot be listed");
            };
            bool failed = false;
            try {
                co_await opac::opacRunAway(std::move(work));
            } catch (const std::runtime_error& error) {
                failed = QString::fromUtf8(error.what()) == QLatin1String("the folder cannot be listed");
            }
            // This comes after the catch, so the thread is recorded on both outcomes, including
            // the one where the await threw.
            resumedIn = QThread::currentThread();
            co_return failed;
        };
        for (const bool fail : {false, true}) {
            QCOMPARE(opac::test::await(run(fail)), fail);
            QVERIFY(ranIn && ranIn != caller);
            QCOMPARE(resumedIn, caller);
        }
    }
};

QTEST_GUILESS_MAIN(TestCoroutines)
#include "test_coroutines.moc"

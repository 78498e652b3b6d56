// The secure-storage plugin against the real Secret Service (run inside a throw-away keyring), and
// its failure when no store can be reached.
#include "native_plugins.h"
#include "test_support.h"

#include <QCoroTask>
#include <QTest>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace {

// The exception a task ends with (QCoro::waitFor does not pass it on).
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task) {
    std::exception_ptr error;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    }());
    return error;
}

bool isStoreError(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const opac::engine::SecureStorageError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// A store that takes each change at once but answers only when the test lets it: the order in which
// the secure store's answers arrive is the test's. A read answers with the value it found when asked.
class GatedStore : public opac::engine::SecureStoragePlugin {
public:
    struct Gate {
        bool open = false;
        std::coroutine_handle<> waiting;
        bool await_ready() const { return open; }
        void await_suspend(std::coroutine_handle<> handle) { waiting = handle; }
        void await_resume() const {}
    };

    QCoro::Task<std::optional<QString>> read(QString key) override {
        const std::optional<QString> found =
            _values.contains(key) ? std::optional(_values.value(key)) : std::nullopt;
        co_await *gate();
        co_return found;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        _values.insert(key, value);
        co_await *gate();
    }
    QCoro::Task<void> remove(QString key) override {
        _values.remove(key);
        co_await *gate();
    }
    void seed(const QString& key, const QString& value) { _values.insert(key, value); }
    // From now on every call is answered as it is made.
    void answerAtOnce() { _atOnce = true; }
    // Lets the answer to the `index`th call (from 0, in the order they were made) arrive.
    void answer(int index) {
        Gate& gate = *_gates.at(index);
        gate.open = true;
        if (gate.waiting)
            std::exchange(gate.waiting, {}).resume();
    }

private:
    std::shared_ptr<Gate> gate() {
        auto gate = std::make_shared<Gate>();
        gate->open = _atOnce;
        return _gates.emplace_back(std::move(gate));
    }
    bool _atOnce = false;
    QHash<QString, QString> _values;
    std::deque<std::shared_ptr<Gate>> _gates;
};

class HostSecureStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { opac::test::isolateTestEnvironment(); }

    void writeReadRemove() {
        if (qEnvironmentVariable("OPAC_IN_KEYRING_SESSION") != QLatin1String("1"))
            QSKIP("needs the keyring session of scripts/with-keyring");
        opac::host::HostSecureStorage store(QStringLiteral("vellora_opac_test"));
        const QString key = QStringLiteral("opac_token");
        QCoro::waitFor(store.remove(key)); // absent: not an error
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>());
        QCoro::waitFor(store.write(key, QStringLiteral("s3cr\u00e9t")));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>(QStringLiteral("s3cr\u00e9t")));
        QCoro::waitFor(store.remove(key));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>());
    }

    // What the program wrote, removed or found is answered without asking the store again (each
    // lookup keeps memory inside the keychain library): a change made behind its back by another
    // store object stays unseen, a change of its own is seen at once.
    void answersFromWhatItKnows() {
        if (qEnvironmentVariable("OPAC_IN_KEYRING_SESSION") != QLatin1String("1"))
            QSKIP("needs the keyring session of scripts/with-keyring");
        const QString service = QStringLiteral("vellora_opac_test");
        const QString key = QStringLiteral("opac_token");
        opac::host::HostSecureStorage store(service), other(service);
        QCoro::waitFor(store.write(key, QStringLiteral("first")));
        QCoro::waitFor(other.write(key, QStringLiteral("second")));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(QCoro::waitFor(other.read(key)), std::optional<QString>(QStringLiteral("second")));
        // Found by a read: known from then on.
        opac::host::HostSecureStorage reader(service);
        QCOMPARE(QCoro::waitFor(reader.read(key)), std::optional<QString>(QStringLiteral("second")));
        QCoro::waitFor(other.remove(key));
        QCOMPARE(QCoro::waitFor(reader.read(key)), std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(QCoro::waitFor(other.read(key)), std::optional<QString>());
        QCoro::waitFor(store.remove(key));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>());
    }

    // An answer that arrives after a later change of its key is not kept: a token that was replaced
    // or removed (sign-out) does not come back from a read that was still on its way.
    void lateAnswersDoNotBringBackOldValues_data() {
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QList<int>>("answerOrder");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        const std::optional<QString> replaced(QStringLiteral("new"));
        QTest::newRow("read, remove; answered in order") << "read remove" << QList<int>{0, 1} << none;
        QTest::newRow("read, remove; the read answered last") << "read remove" << QList<int>{1, 0} << none;
        QTest::newRow("read, write; the read answered last") << "read write" << QList<int>{1, 0} << replaced;
        QTest::newRow("two writes; the first answered last") << "write write" << QList<int>{1, 0} << replaced;
    }
    void lateAnswersDoNotBringBackOldValues() {
        QFETCH(QString, calls);
        QFETCH(QList<int>, answerOrder);
        QFETCH(std::optional<QString>, expected);
        const QString key = QStringLiteral("opac_token");
        auto owned = std::make_unique<GatedStore>();
        GatedStore& gated = *owned;
        gated.seed(key, QStringLiteral("old"));
        opac::host::HostSecureStorage store(std::move(owned));
        // Two calls in flight together, answered in the row's order.
        std::optional<QCoro::Task<std::optional<QString>>> read;
        std::vector<QCoro::Task<>> changes;
        if (calls == QLatin1String("write write"))
            changes.push_back(store.write(key, QStringLiteral("old again")));
        else
            read = store.read(key);
        if (calls == QLatin1String("read remove"))
            changes.push_back(store.remove(key));
        else
            changes.push_back(store.write(key, QStringLiteral("new")));
        for (int index : answerOrder)
            gated.answer(index);
        for (auto& change : changes)
            QCoro::waitFor(std::move(change));
        if (read)
            QCOMPARE(QCoro::waitFor(std::move(*read)), std::optional<QString>(QStringLiteral("old")));
        gated.answerAtOnce();
        // Twice: what the storage keeps is not used up by answering.
        QCOMPARE(QCoro::waitFor(store.read(key)), expected);
        QCOMPARE(QCoro::waitFor(store.read(key)), expected);
    }

    // No session bus: every call fails with SecureStorageError instead of falling back to plain text.
    void unreachableStoreThrows() {
        if (qEnvironmentVariable("OPAC_IN_KEYRING_SESSION") == QLatin1String("1"))
            QSKIP("runs outside the keyring session");
        opac::host::HostSecureStorage store(QStringLiteral("vellora_opac_test"));
        QVERIFY(isStoreError(failureOf(store.write(QStringLiteral("k"), QStringLiteral("v")))));
        QVERIFY(isStoreError(failureOf(store.read(QStringLiteral("k")))));
        QVERIFY(isStoreError(failureOf(store.remove(QStringLiteral("k")))));
    }
};

} // namespace

QTEST_GUILESS_MAIN(HostSecureStorageTest)
#include "test_host_secure_storage.moc"

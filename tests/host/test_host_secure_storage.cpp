// The secure-storage plugin against the real Secret Service (run inside a throw-away keyring), and
// its failure when no store can be reached.
#include "native_plugins.h"
#include "test_support.h"

#include <QCoroTask>
#include <QTest>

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

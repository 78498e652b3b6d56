#include "core/opac_diagnostics.h"
#include "digital/digital_cache.h"

#include "opac_test_util.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace opac;
using opac::test::await;

namespace {
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

class TestDigitalCache : public QObject {
    Q_OBJECT
    DigitalCache& cache = DigitalCache::instance();

private Q_SLOTS:
    void initTestCase() { opac::test::isolateTestEnvironment(); }

    void decryptedCopiesLiveInAPrivateFolder() {
        await(cache.clearTemporary());
        const QFileInfo folder(cache.temporaryFolder());
        QVERIFY(folder.isDir());
        QCOMPARE(folder.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QCOMPARE(folder.permissions() & owner, owner);
        QCOMPARE(int(folder.permissions() & 0x00ff), 0); // nothing for group or others
    }

    void clearTemporaryDeletesOnlyOurCopies() {
        await(cache.clearTemporary());
        const QString mine = cache.temporaryFolder();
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
        const QString mine = cache.temporaryFolder();
        QVERIFY(QDir(mine).removeRecursively());
        QVERIFY(QFile::link(QDir::tempPath(), mine)); // someone planted a link in our place
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(cache.clearTemporary()));
        QVERIFY(QFile::remove(mine));
    }

    void purgeAllRemovesTheCacheAndTheCopies() {
        QVERIFY(QDir().mkpath(cache.cacheFolder() + QStringLiteral("/nested")));
        touch(cache.cacheFolder() + QStringLiteral("/42--7.bin"));
        await(cache.clearTemporary());
        touch(cache.temporaryFolder() + QStringLiteral("/opac-42--7.epub"));
        await(cache.purgeAll());
        QVERIFY(!QFileInfo::exists(cache.cacheFolder()));
        QVERIFY(!QFileInfo::exists(cache.temporaryFolder() + QStringLiteral("/opac-42--7.epub")));
        QCOMPARE(QFileInfo(cache.cacheFolder()).absolutePath(), OpacDiagnostics::directory());
        await(cache.purgeAll()); // a missing folder is no failure
    }
};

QTEST_GUILESS_MAIN(TestDigitalCache)
#include "test_digital_cache.moc"

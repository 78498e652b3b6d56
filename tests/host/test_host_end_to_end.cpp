// The real vellora_opac under Xvfb: it opens its window with the module's root, saves a screenshot
// once it has drawn, and ends with 0.
#include "test_support.h"

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

class HostEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { opac::test::isolateTestEnvironment(); }

    void opensTheWindowWithTheModuleRoot() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString shot = dir.filePath(QStringLiteral("shot.png"));

        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X server of Xvfb, not offscreen
        env.insert(QStringLiteral("OPAC_SCREENSHOT"), shot);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        // Never the developer's keyring, and no session bus started on the side by the X server's
        // autolaunch: the secure store is unreachable here, which the module must live with.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + dir.filePath("no-bus"));
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral("xvfb-run"),
                   {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1400x900x24"),
                    QStringLiteral(OPAC_HOST_EXECUTABLE)});
        QVERIFY(host.waitForFinished(90000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);

        QImage image(shot);
        QVERIFY2(!image.isNull(), "no screenshot was written");
        QVERIFY(image.width() >= 640 && image.height() >= 360);
        // Something was drawn: more than one colour across the window.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 3; y += 7)
            for (int x = 0; x < image.width() && colours.size() < 3; x += 7)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() >= 2, "the screenshot is blank");
    }
};

} // namespace

QTEST_GUILESS_MAIN(HostEndToEndTest)
#include "test_host_end_to_end.moc"

#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace opac::test {

namespace {
// Requests still in flight when a test program ends would leave the coroutines that await them
// suspended for ever (their frames show as leaks). As the application ends, every reply of its
// network managers is aborted, so that each of those coroutines finishes with the failure first.
void abortRequestsInFlight() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A coroutine that resumes with the failure may log it or ask again before it ends: a few turns.
    for (int turn = 0; turn < 20; ++turn) {
        bool running = false;
        for (QNetworkReply* reply : app->findChildren<QNetworkReply*>()) {
            if (reply->isRunning()) {
                running = true;
                reply->abort();
            }
        }
        // Connections kept for reuse hold what a server was still sending (an endless body).
        for (QNetworkAccessManager* manager : app->findChildren<QNetworkAccessManager*>())
            manager->clearConnectionCache();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!running && turn > 2)
            break;
    }
}
} // namespace

void isolateTestEnvironment() {
    static const bool endsRequests = [] {
        qAddPostRoutine(abortRequestsInFlight);
        return true;
    }();
    Q_UNUSED(endsRequests);
    static QTemporaryDir home;
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/tmp"));
    qputenv("TMPDIR", (home.path() + QStringLiteral("/tmp")).toUtf8());
}

void trustCertificateAuthority(const QByteArray& pem) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromData(pem));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

bool takesNextRow() {
    static int row = 0;
    static const QStringList shard = qEnvironmentVariable("OPAC_TEST_SHARD").split(QLatin1Char('/'));
    const int index = row++;
    if (shard.size() != 2)
        return true;
    const int part = shard.at(0).toInt();
    const int parts = qMax(1, shard.at(1).toInt());
    return index % parts == part;
}

} // namespace opac::test

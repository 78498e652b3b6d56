#include "test_support.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace opac::test {

void isolateTestEnvironment() {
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

} // namespace opac::test

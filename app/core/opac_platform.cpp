#include "opac_platform.h"

#include "opac_api.h"
#include "opac_build_settings.h"
#include "opac_diagnostics.h"
#include "opac_preferences_retry.h"

#include "plugin_registrar.h"
#include "plugins.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace opac {

namespace {

engine::PluginRegistrar* gRegistrar = nullptr;
std::function<QDateTime()> gClock;

OpacBuildConfig& configStorage() {
    static OpacBuildConfig config{
        QString::fromUtf8(build::kApiBaseUrl), QString::fromUtf8(build::kFixedTenant),
        QString::fromUtf8(build::kCacheNamespace), QString::fromUtf8(build::kDistribution)};
    return config;
}

// Refuses every cookie: the plain manager must not carry a session from one site to another.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QNetworkAccessManager* makeManager() {
    auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

} // namespace

void OpacPlatform::setRegistrar(engine::PluginRegistrar* registrar) {
    gRegistrar = registrar;
}

engine::PluginRegistrar* OpacPlatform::registrar() {
    return gRegistrar;
}

engine::SecureStoragePlugin& OpacPlatform::secureStorage() {
    if (!gRegistrar || !gRegistrar->secureStorage())
        throw engine::SecureStorageError("no secure storage plugin is registered");
    return *gRegistrar->secureStorage();
}

const OpacBuildConfig& OpacPlatform::config() {
    return configStorage();
}

void OpacPlatform::setConfig(OpacBuildConfig config) {
    configStorage() = std::move(config);
}

QDateTime OpacPlatform::now() {
    return gClock ? gClock() : QDateTime::currentDateTime();
}

QDate OpacPlatform::today() {
    return now().toLocalTime().date();
}

void OpacPlatform::setClock(std::function<QDateTime()> clock) {
    gClock = std::move(clock);
}

QSettings& opacPreferences() {
    // INI everywhere: on Windows the native format would be the registry.
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                              QCoreApplication::organizationName().isEmpty()
                                  ? QStringLiteral("Vellora")
                                  : QCoreApplication::organizationName(),
                              QStringLiteral("opac"));
    return settings;
}

namespace {

std::chrono::milliseconds gPreferencesRetryInterval = kOpacPreferencesRetryInterval;

// Tries the write again until it goes through: what the member chose while the disk was full (or
// the folder could not be written) reaches it once it can. Changes stay pending in the store until
// then, and one timer serves them all, however many writes failed meanwhile.
QTimer& preferencesRetry() {
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [] { opacSyncPreferences(); });
    }
    return *timer;
}

} // namespace

void opacSetPreferencesRetryInterval(std::chrono::milliseconds interval) {
    gPreferencesRetryInterval = interval;
    if (QCoreApplication::instance() && preferencesRetry().isActive())
        preferencesRetry().start(gPreferencesRetryInterval);
}

bool opacPreferencesWritePending() {
    return QCoreApplication::instance() && preferencesRetry().isActive();
}

bool opacSyncPreferences() {
    QSettings& shared = opacPreferences();
    // A second handle on the same file shares its pending changes; its status tells how its writes
    // went until the first failure, which it then keeps: after a failure the next write is asked
    // of a fresh handle. One handle for all the good writes: opening one reads the file.
    static std::unique_ptr<QSettings> probe;
    if (!probe || probe->fileName() != shared.fileName())
        probe = std::make_unique<QSettings>(shared.fileName(), shared.format());
    probe->sync();
    const bool written = probe->status() == QSettings::NoError;
    if (!written)
        probe.reset();
    if (QCoreApplication::instance()) {
        if (written)
            preferencesRetry().stop();
        else if (!preferencesRetry().isActive())
            preferencesRetry().start(gPreferencesRetryInterval);
    }
    return written;
}

namespace {
// QSettings writes its changes once the event loop turns (an update request it posts to itself);
// this handle drops that request and leaves the write to whoever syncs the store.
class DeferredSettings : public QSettings {
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};
} // namespace

QSettings& opacDeferredPreferences() {
    QSettings& shared = opacPreferences();
    // Handles on one file share its pending changes.
    static std::unique_ptr<DeferredSettings> handle;
    if (!handle || handle->fileName() != shared.fileName())
        handle = std::make_unique<DeferredSettings>(shared.fileName(), shared.format());
    return *handle;
}

QNetworkAccessManager& opacApiNetwork() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = makeManager();
        // The backend client sends exactly its own headers: no cookie from one reply rides on the
        // next request, across sign-out and members.
        manager->setCookieJar(new NoCookieJar(manager));
        // The OPAC headers and the token must never follow a redirect to another origin.
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *manager;
}

QNetworkAccessManager& opacPlainNetwork() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = makeManager();
        manager->setCookieJar(new NoCookieJar(manager));
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *manager;
}

void opacLaunch(QCoro::Task<> task, QString tag) {
    // The returned task is dropped on purpose: QCoro keeps a started coroutine alive until it ends.
    [](QCoro::Task<> task, QString tag) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            co_await OpacDiagnostics::error(tag, failure);
    }(std::move(task), std::move(tag));
}

} // namespace opac

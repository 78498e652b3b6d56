#pragma once

#include "opac_build_settings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QSettings;

namespace opac::engine {
class PluginRegistrar;
class SecureStoragePlugin;
} // namespace opac::engine

// The one place that holds what the module entry hands over (the plugin registrar) and the shared
// facilities of the module: preferences, the two network managers, the clock, the build settings
// and the launcher of detached coroutines.
namespace opac {

// Build settings; tests may point the client at a sandbox on another port.
struct OpacBuildConfig {
    QString apiBaseUrl;     // scheme and host, no path
    QString fixedTenant;    // empty: the tenant comes from the session
    QString cacheNamespace; // prefix of the offline cache keys
    // "direct", or "store" where updates are opened in the store instead of downloaded.
    QString distribution = QString::fromLatin1(build::kDistribution);
};

class OpacPlatform {
public:
    // Called by the module entry (and by tests with the fakes of tests/support).
    static void setRegistrar(engine::PluginRegistrar* registrar);
    static engine::PluginRegistrar* registrar();
    // The secure store; throws engine::SecureStorageError when no plugin is registered.
    static engine::SecureStoragePlugin& secureStorage();

    static const OpacBuildConfig& config();
    static void setConfig(OpacBuildConfig config);

    // Current time; rules that depend on "now" read it here so tests can move it.
    static QDateTime now();
    static void setClock(std::function<QDateTime()> clock); // empty: the system clock
    // The local calendar day of now(): the day that date pickers mark as today and that dates
    // chosen in them are counted in (a clock given in UTC would be a day off near midnight).
    static QDate today();
};

// The per-user preferences store (INI format on every platform).
QSettings& opacPreferences();
// Writes the store's pending changes to disk; true when this write succeeded. (The store's own
// status() keeps the first error of the whole run and changes only at a sync.)
bool opacSyncPreferences();
// A second handle on the same store, for bulky values that may wait (the offline copies). What it
// sets is seen at once through opacPreferences(), but is not written out when the event loop next
// turns, as the store's own changes are: it reaches the disk with the next opacSyncPreferences()
// (or the next write of anything else).
QSettings& opacDeferredPreferences();

// The manager of the backend client: same-origin redirects only.
QNetworkAccessManager& opacApiNetwork();

// The manager for everything else (images, lent content, release checks, installer downloads):
// no OPAC headers, keeps no cookies.
QNetworkAccessManager& opacPlainNetwork();

// Starts a coroutine that nobody awaits; whatever it throws is written to the diagnostics log
// as "<tag> ERROR: ...".
void opacLaunch(QCoro::Task<> task, QString tag);

} // namespace opac

#include "opac_public_cache.h"

#include "opac_diagnostics.h"
#include "opac_platform.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace opac {

namespace {
const QString kIndexKey = QStringLiteral("opac_public_cache_index");

bool lastWriteFailed = false;
bool writeScheduled = false;
int writeDelayMs = OpacPublicCache::kWriteDelayMs;

void checkWritable() {
    if (!OpacPublicCache::flush())
        throw std::runtime_error("the preferences store refused the write");
}

void writeScheduledCopies() {
    if (writeScheduled && !OpacPublicCache::flush())
        opacLaunch(OpacDiagnostics::log(QStringLiteral("Offline copies not written: the preferences store "
                                                       "refused the write")),
                   QStringLiteral("Cache"));
}

// One write for every copy stored in the next moments, and one more when the program quits.
void scheduleWrite() {
    if (writeScheduled)
        return;
    writeScheduled = true;
    QCoreApplication* app = QCoreApplication::instance();
    static QPointer<QCoreApplication> hooked;
    if (hooked != app) {
        hooked = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &writeScheduledCopies);
    }
    QTimer::singleShot(writeDelayMs, app, &writeScheduledCopies);
}

const QString kEntryStart = QStringLiteral("{\"cachedAt\":\"");
const QString kDataStart = QStringLiteral("\",\"data\":");

// Whether `stored` holds `dataText` with a time at most `maxAgeMs` before now.
bool isRecentCopyOf(const QVariant& stored, const QString& dataText, qint64 maxAgeMs) {
    if (!stored.isValid())
        return false;
    const QString text = stored.toString();
    if (!text.startsWith(kEntryStart) || !text.endsWith(QLatin1Char('}')))
        return false;
    const qsizetype dataAt = text.indexOf(kDataStart, kEntryStart.size());
    if (dataAt < 0)
        return false;
    const qsizetype from = dataAt + kDataStart.size();
    if (text.size() - from - 1 != dataText.size() ||
        QStringView(text).mid(from, dataText.size()) != QStringView(dataText))
        return false;
    const QDateTime at =
        QDateTime::fromString(text.mid(kEntryStart.size(), dataAt - kEntryStart.size()), Qt::ISODateWithMs);
    if (!at.isValid())
        return false;
    const qint64 age = at.toUTC().msecsTo(OpacPlatform::now().toUTC());
    return age >= 0 && age <= maxAgeMs;
}
} // namespace

QString OpacPublicCache::_storageKey(const QString& key) {
    // INI keys compare without letter case on Windows, Base64 text is case-sensitive: each
    // capital letter is stored as "." and its small letter, which "." never starts in Base64.
    QString stored;
    stored.reserve(key.size() + key.size() / 2);
    for (QChar c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            stored += QLatin1Char('.') + c.toLower();
        else
            stored += c;
    }
    return stored;
}

QString OpacPublicCache::_key(const QString& path) {
    const QByteArray text = (OpacPlatform::config().cacheNamespace + QLatin1Char(':') + path).toUtf8();
    // URL-safe alphabet, "=" padding kept.
    return QStringLiteral("opac_public_cache_") +
           QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding));
}

QStringList OpacPublicCache::_readIndex() {
    // An INI file gives a one-element list back as a plain text; toStringList() covers both.
    return opacPreferences().value(kIndexKey).toStringList();
}

void OpacPublicCache::_writeIndex(const QStringList& keys) {
    opacDeferredPreferences().setValue(kIndexKey, keys);
}

void OpacPublicCache::_setWriteDelay(int ms) {
    writeDelayMs = ms < 0 ? kWriteDelayMs : ms;
}

bool OpacPublicCache::flush() {
    writeScheduled = false;
    lastWriteFailed = !opacSyncPreferences();
    return !lastWriteFailed;
}

QCoro::Task<void> OpacPublicCache::put(QString path, const Json& data) {
    co_await putText(std::move(path), QString::fromStdString(data.dump()));
}

QCoro::Task<void> OpacPublicCache::putText(QString path, QString dataText) {
    // {"cachedAt": ..., "data": ...} written out directly: a reply is not copied into an entry.
    const Json cachedAt = OpacPlatform::now().toUTC().toString(Qt::ISODateWithMs).toStdString();
    const QString head = QStringLiteral("{\"cachedAt\":") + QString::fromStdString(cachedAt.dump()) +
                         QStringLiteral(",\"data\":");
    // Measured before it is made: a reply far over the bound is not copied once more to be refused.
    const qsizetype length = head.size() + dataText.size() + 1;
    if (length > kMaxEntryLength) {
        co_await OpacDiagnostics::log(
            QStringLiteral("Offline copy not kept: %1 characters, more than %2 path=")
                .arg(length)
                .arg(kMaxEntryLength) +
            path);
        co_return;
    }
    const QString text = head + dataText + QLatin1Char('}');
    QSettings& settings = opacDeferredPreferences();
    const QString key = _key(path);
    QStringList index = _readIndex();
    if (!lastWriteFailed && !index.isEmpty() && index.first() == key &&
        isRecentCopyOf(settings.value(_storageKey(key)), dataText, kUnchangedRewriteAfterMs))
        co_return; // the same reply, stored moments ago, and at the front already
    settings.setValue(_storageKey(key), text);
    if (_storageKey(key) != key)
        settings.remove(key); // where earlier versions kept it

    index.removeAll(key);
    index.prepend(key);
    // Entries pushed out of the index are deleted, so every stored entry stays listed.
    for (qsizetype i = kMaxEntries; i < index.size(); ++i) {
        settings.remove(_storageKey(index.at(i)));
        settings.remove(index.at(i));
    }
    _writeIndex(index.mid(0, kMaxEntries));
    // After a refused write, each store asks the disk itself until the store takes writes again.
    if (lastWriteFailed || !QCoreApplication::instance())
        checkWritable();
    else
        scheduleWrite();
    co_return;
}

QCoro::Task<std::optional<Json>> OpacPublicCache::get(QString path) {
    const QVariant stored = opacPreferences().value(_storageKey(_key(path)));
    if (!stored.isValid())
        co_return std::nullopt;
    Json entry = parseJsonObject(stored.toString().toStdString());
    const Json& cachedAt = jsonMember(entry, "cachedAt");
    if (!cachedAt.is_string())
        co_return std::nullopt;
    const QDateTime at = QDateTime::fromString(jsonText(cachedAt), Qt::ISODateWithMs);
    if (!at.isValid())
        co_return std::nullopt;
    // Exactly 7 days old still counts.
    if (at.toUTC().msecsTo(OpacPlatform::now().toUTC()) > kMaxAgeSeconds * 1000)
        co_return std::nullopt;
    Json& data = entry["data"];
    if (!data.is_object())
        co_return std::nullopt;
    co_return std::move(data);
}

} // namespace opac

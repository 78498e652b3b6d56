#include "opac_public_cache.h"

#include "opac_diagnostics.h"
#include "opac_platform.h"

#include <QSettings>

namespace opac {

namespace {
const QString kIndexKey = QStringLiteral("opac_public_cache_index");

bool lastWriteFailed = false;

void checkWritable() {
    lastWriteFailed = !opacSyncPreferences();
    if (lastWriteFailed)
        throw std::runtime_error("the preferences store refused the write");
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
    opacPreferences().setValue(kIndexKey, keys);
}

QCoro::Task<void> OpacPublicCache::put(QString path, const Json& data) {
    // {"cachedAt": ..., "data": ...} written out directly: a reply is not copied into an entry.
    const Json cachedAt = OpacPlatform::now().toUTC().toString(Qt::ISODateWithMs).toStdString();
    const QString dataText = QString::fromStdString(data.dump());
    const QString text = QStringLiteral("{\"cachedAt\":") + QString::fromStdString(cachedAt.dump()) +
                         QStringLiteral(",\"data\":") + dataText + QLatin1Char('}');
    if (text.size() > kMaxEntryLength) {
        co_await OpacDiagnostics::log(
            QStringLiteral("Offline copy not kept: %1 characters, more than %2 path=")
                .arg(text.size())
                .arg(kMaxEntryLength) +
            path);
        co_return;
    }
    QSettings& settings = opacPreferences();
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
    checkWritable();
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

#pragma once

#include "opac_json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Offline copies of public GET replies in the preferences store: at most 25, each used for at most
// 7 days, keyed by the scoped path ("<path>|tenant=<t>|library=<l>").
namespace opac {

class OpacPublicCache {
public:
    static constexpr int kMaxEntries = 25;
    static constexpr qint64 kMaxAgeSeconds = 7 * 24 * 60 * 60;
    // Every preference write rewrites the whole store, so a longer entry (in characters of its JSON
    // text) is not kept, and that is logged.
    static constexpr qsizetype kMaxEntryLength = 512 * 1024;
    // A reply equal to the stored one, whose key already leads the index, is written again (for
    // its new time) only when the stored copy is older than this: each write rewrites and syncs the
    // whole store, which costs more than the request.
    static constexpr qint64 kUnchangedRewriteAfterMs = 60 * 1000;

    // Stores the reply and moves its key to the front of the index. Throws when the preferences
    // store refuses the write. `data` is read before the call returns (it is never copied). An entry
    // over kMaxEntryLength is not stored and the earlier one, if any, stays.
    static QCoro::Task<void> put(QString path, const Json& data);
    // The stored reply, or none when there is none, it cannot be read or it is older than 7 days.
    static QCoro::Task<std::optional<Json>> get(QString path);

    static QString _key(const QString& path);
    // Where the entry of `key` is kept: the key with its capitals marked, so that keys that differ
    // only in letter case stay apart also where the store ignores case.
    static QString _storageKey(const QString& key);
    static QStringList _readIndex();
    static void _writeIndex(const QStringList& keys);
};

} // namespace opac

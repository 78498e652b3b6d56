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

    // Stored copies reach the disk this long after the first of them, all in one write, and when
    // the application quits: a page's replies are not held up by rewriting the whole store.
    static constexpr int kWriteDelayMs = 2000;

    // Stores the reply and moves its key to the front of the index; get() sees it at once, the
    // disk a little later (kWriteDelayMs). Once a write of the store has failed, each store writes
    // at once and throws while the store still refuses it. `data` is read before the call returns
    // (it is never copied). An entry over kMaxEntryLength is not stored and the earlier one, if
    // any, stays.
    static QCoro::Task<void> put(QString path, const Json& data);
    // The same with the reply already written out as JSON text (`data.dump()`).
    static QCoro::Task<void> putText(QString path, QString dataText);
    // Writes the stored copies out now; false when the store refused the write.
    static bool flush();
    // The stored reply, or none when there is none, it cannot be read or it is older than 7 days.
    static QCoro::Task<std::optional<Json>> get(QString path);

    static QString _key(const QString& path);
    // Where the entry of `key` is kept: the key with its capitals marked, so that keys that differ
    // only in letter case stay apart also where the store ignores case.
    static QString _storageKey(const QString& key);
    static QStringList _readIndex();
    static void _writeIndex(const QStringList& keys);
    // Tests shorten the wait before copies are written (negative: back to kWriteDelayMs).
    static void _setWriteDelay(int ms);
};

} // namespace opac

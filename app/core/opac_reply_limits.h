#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkReply;

// Limits on what a peer can make the program wait for or hold: a time without data, a time for the
// whole reply and a size, enforced as the reply arrives.
namespace opac {

struct OpacReplyLimits {
    std::chrono::milliseconds inactivity{0}; // no byte for this long; 0: no limit
    std::chrono::milliseconds total{0};      // the whole reply; 0: no limit
    qint64 maxBytes = 0;                     // the body; 0: no limit
    // The slowest body accepted: at least `floorBytes` in every `floorWindow` once the headers are in
    // (a peer that keeps the connection alive with a byte now and then); 0: no floor.
    qint64 floorBytes = 0;
    std::chrono::milliseconds floorWindow{0};
};

// The one rule for every download of content (lent content kept offline, read by the reader or saved
// by the member, and installers): at most 512 MiB, no 60 s without a byte, and at least 60 KiB in
// every 30 s once the answer has begun (2 KiB/s on average: a trickle fails within 30 s, a large
// book on a slow but steady line still arrives, with no limit on the whole time).
OpacReplyLimits opacContentDownloadLimits();
// Tests: other limits for every content download; none restores the rule above.
void opacSetContentDownloadLimits(std::optional<OpacReplyLimits> limits);

// Why a body that ended without a transport error is not the body the answer announced: shorter or
// longer than its Content-Length (unless the body was decoded from a compressed transfer, whose
// length is not the announced one), or empty.
QString opacBodyLengthFailure(const QNetworkReply* reply, qint64 received);

// Aborts `reply` when it breaks one of the limits and keeps the reason. It may outlive the reply.
class OpacReplyWatch {
public:
    OpacReplyWatch(QNetworkReply* reply, const OpacReplyLimits& limits);
    // Why the reply was aborted ("The server stopped answering ..."), or empty. A reply that holds
    // more unread body than the size limit counts as too large even when it came in so fast that it
    // finished before the abort.
    QString failure() const;
    // The failure was the size limit (an answer announced or delivered larger than allowed).
    bool tooLarge() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// Owns a reply and deletes it once control is back in the event loop. A coroutine that awaits a
// reply resumes inside the reply's own `finished` signal: deleting the reply there, as a plain
// unique_ptr does when the coroutine ends, frees it under Qt's network code, which still uses it.
struct OpacReplyDeleter {
    void operator()(QNetworkReply* reply) const;
};
using OpacReplyPtr = std::unique_ptr<QNetworkReply, OpacReplyDeleter>;

// "8 MB", "512 KB": a byte limit as people read it.
QString opacByteSizeText(qint64 bytes);

} // namespace opac

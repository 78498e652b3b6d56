#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>

class QNetworkReply;

// Limits on what a peer can make the program wait for or hold: a time without data, a time for the
// whole reply and a size, enforced as the reply arrives.
namespace opac {

struct OpacReplyLimits {
    std::chrono::milliseconds inactivity{0}; // no byte for this long; 0: no limit
    std::chrono::milliseconds total{0};      // the whole reply; 0: no limit
    qint64 maxBytes = 0;                     // the body; 0: no limit
};

// Aborts `reply` when it breaks one of the limits and keeps the reason. It may outlive the reply.
class OpacReplyWatch {
public:
    OpacReplyWatch(QNetworkReply* reply, const OpacReplyLimits& limits);
    // Why the reply was aborted ("The server stopped answering ..."), or empty. A reply that holds
    // more unread body than the size limit counts as too large even when it came in so fast that it
    // finished before the abort.
    QString failure() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// "8 MB", "512 KB": a byte limit as people read it.
QString opacByteSizeText(qint64 bytes);

} // namespace opac

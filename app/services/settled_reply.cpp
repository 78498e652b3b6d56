/*
 * Awaits a request and returns its value or its exception, so the awaiting caller needs no catch.
 */
#include "services/settled_reply.h"

namespace opac {

QCoro::Task<SettledReply> settleReply(QCoro::Task<Json> request) {
    SettledReply outcome;
    try {
        outcome.value = co_await std::move(request);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace opac

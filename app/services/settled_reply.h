#pragma once

#include "core/opac_json.h"

#include <QCoroTask>

#include <exception>

namespace opac {

// A reply or the failure of one request, so that requests sent together are all awaited before
// any failure is looked at.
struct SettledReply {
    Json value;
    std::exception_ptr failure;
};

QCoro::Task<SettledReply> settleReply(QCoro::Task<Json> request);

} // namespace opac

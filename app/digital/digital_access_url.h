#pragma once

#include "core/opac_json.h"

#include <QUrl>

#include <optional>

namespace opac {

// The content URI of a digital-access grant: the OPAC base URL joined with an `accessPath` of the
// form "/digital/access/<64 letters or digits>", else an http(s) `accessUrl` with a host; nothing
// when the grant gives neither.
std::optional<QUrl> opacDigitalAccessUri(const Json& grant);

} // namespace opac

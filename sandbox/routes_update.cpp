// The release service: the answer of the release check comes from data/releases.json.
#include "routes.h"

namespace opac::sandbox {

void registerUpdateRoutes(Sandbox& sandbox) {
    sandbox.route("GET", "/v1/software-releases/check", [](const RecordedRequest&, Sandbox& sandbox) {
        return Response::json(200, routes::withBaseUrl(sandbox.data("releases"), sandbox));
    });
}

} // namespace opac::sandbox

// A feature module for the tests of the engine's feature loading.
#include "engine_export.h"
#include "feature_probe.h"

namespace {

class Probe : public FeatureProbe {
public:
    int answer() const override { return 42; }
};

} // namespace

extern "C" OPAC_MODULE_EXPORT FeatureProbe* opacCreateFeatureProbe() {
    return new Probe();
}

extern "C" OPAC_MODULE_EXPORT FeatureProbe* opacCreateNoFeatureProbe() {
    return nullptr;
}

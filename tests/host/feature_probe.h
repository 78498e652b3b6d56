#pragma once

// The interface of the test feature module: what a page's backend interface looks like.
class FeatureProbe {
public:
    virtual ~FeatureProbe() = default;
    virtual int answer() const = 0;
};

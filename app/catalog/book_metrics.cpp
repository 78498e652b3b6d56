/*
 * Plain arithmetic that turns section widths, ratings and scroll positions into card widths, star
 * counts and clamped scroll offsets.
 */
#include "catalog/book_metrics.h"

#include <algorithm>
#include <cmath>

namespace opac {

int bookSectionCardWidth(int availableWidth) {
    if (availableWidth >= 1400)
        return 158;
    if (availableWidth >= 1000)
        return 166;
    if (availableWidth >= 700)
        return 174;
    return 150;
}

int bookCardFilledStars(double average, std::int64_t count) {
    if (count <= 0 || !std::isfinite(average))
        return 0;
    return static_cast<int>(std::clamp(std::round(average), 0.0, 5.0));
}

int bookSectionStep(int visibleWidth) {
    return std::max(static_cast<int>(std::lround(0.82 * visibleWidth)), 240);
}

int bookSectionTarget(int current, int direction, int visibleWidth, int maximum) {
    // With 1000 px visible a step is 820, so from 300 a press back aims at -520, which the clamp
    // turns into 0.
    const long target = long(current) + long(direction) * bookSectionStep(visibleWidth);
    return static_cast<int>(std::clamp<long>(target, 0, std::max(0, maximum)));
}

} // namespace opac

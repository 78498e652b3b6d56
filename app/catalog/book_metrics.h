#pragma once

#include "core/opac_json.h"

// Measures of the book cards and carousels that do not depend on widgets.
namespace opac {

// Card width of a carousel by the width available to the section. Not monotonic on purpose: the
// widest windows get 158 px cards, narrower than at 1000 to 1399 px.
int bookSectionCardWidth(int availableWidth);

// The number of filled stars of a card: round(average) (halves away from zero), within 0 to 5; no
// stars at all (0) when the rating has no count.
int bookCardFilledStars(double average, std::int64_t count);

// One arrow step of a carousel strip: the larger of 82 % of its visible width and 240 px.
int bookSectionStep(int visibleWidth);
// The offset an arrow press moves to: current + direction * step, within [0, maximum].
int bookSectionTarget(int current, int direction, int visibleWidth, int maximum);

} // namespace opac

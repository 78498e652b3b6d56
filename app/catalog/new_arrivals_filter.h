#pragma once

#include "core/opac_json.h"

// Splitting the home page's new arrivals into books and e-books.
namespace opac {

enum class NewArrivalCategory { books, ebooks };

// Digital only when the element is an object whose "hasDigitalResource" is the JSON value true.
bool newArrivalIsDigital(const Json& item);
// The elements of `items`, in their order, of the category (not a list: empty).
Json newArrivalsFor(const Json& items, NewArrivalCategory category);
bool newArrivalsHaveEbooks(const Json& items);

// What the new-arrivals carousel shows for the member's last `chosen` category.
struct NewArrivalsView {
    bool showSwitch = false;
    NewArrivalCategory category = NewArrivalCategory::books;
    Json items = Json::array();
};
NewArrivalsView newArrivalsView(const Json& items, bool digitalLibraryEnabled, NewArrivalCategory chosen);

} // namespace opac

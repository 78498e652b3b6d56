/*
 * Decides what the carousel shows. newArrivalsView() first finds out whether a switch makes sense,
 * then settles the category and last filters the items by it.
 */
#include "catalog/new_arrivals_filter.h"

namespace opac {

bool newArrivalIsDigital(const Json& item) {
    return item.is_object() && jsonFlag(item, "hasDigitalResource");
}

Json newArrivalsFor(const Json& items, NewArrivalCategory category) {
    Json result = Json::array();
    if (!items.is_array())
        return result;
    // Whatever is not digital counts as a book, non-objects included, so the two categories split
    // the list without loss or overlap.
    const bool digital = category == NewArrivalCategory::ebooks;
    for (const Json& item : items) {
        if (newArrivalIsDigital(item) == digital)
            result.push_back(item);
    }
    return result;
}

bool newArrivalsHaveEbooks(const Json& items) {
    if (!items.is_array())
        return false;
    for (const Json& item : items) {
        if (newArrivalIsDigital(item))
            return true;
    }
    return false;
}

NewArrivalsView newArrivalsView(const Json& items, bool digitalLibraryEnabled, NewArrivalCategory chosen) {
    NewArrivalsView view;
    const Json all = items.is_array() ? items : Json::array();
    view.showSwitch = digitalLibraryEnabled && newArrivalsHaveEbooks(all);
    const Json books = digitalLibraryEnabled ? newArrivalsFor(all, NewArrivalCategory::books) : all;
    // A choice of e-books holds only while the switch shows. Otherwise books win unless there are
    // none, so an empty list reports e-books.
    if (chosen == NewArrivalCategory::ebooks && view.showSwitch)
        view.category = NewArrivalCategory::ebooks;
    else
        view.category = books.empty() ? NewArrivalCategory::ebooks : NewArrivalCategory::books;
    view.items = digitalLibraryEnabled ? newArrivalsFor(all, view.category) : all;
    return view;
}

} // namespace opac

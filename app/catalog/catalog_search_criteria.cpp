/*
 * Translates the catalogue search form into request pairs and saved-search JSON and back again,
 * and builds the option lists for its selects. An empty value and "all" both mean no restriction:
 * they are dropped on the way out, and the readers put "all" back into a select that has no value.
 * Requests, saved criteria and both readers walk the same field tables, so a field is written and
 * read under one key. The remaining helpers judge criteria by which keys are present, to name the
 * searched fields, spot a plain library browse or decide whether the panel opens.
 */
#include "catalog/catalog_search_criteria.h"

namespace opac {

namespace {

// The selects of the form with their criteria keys, in wire order (after the text fields).
struct SelectField {
    const char* key;
    // A pointer to member, so one loop can read or write each select as `form.*f.field`.
    QString CatalogSearchForm::*field;
};
// A row added here reaches the request, the saved criteria and both form readers at once.
constexpr SelectField kSelectFields[] = {
    {"availability", &CatalogSearchForm::availability},
    {"delivery", &CatalogSearchForm::delivery},
    {"material_type", &CatalogSearchForm::materialType},
    {"language", &CatalogSearchForm::language},
    {"format", &CatalogSearchForm::format},
};

// Looks at keys alone: one with an empty or null value still counts. An empty object, or anything
// that is not an object, gives false.
bool hasKeyOtherThan(const Json& criteria, std::initializer_list<const char*> keys) {
    if (!criteria.is_object())
        return false;
    for (const auto& [key, value] : criteria.items()) {
        bool listed = false;
        for (const char* k : keys)
            listed = listed || key == k;
        if (!listed)
            return true;
    }
    return false;
}

} // namespace

void CatalogSearchForm::clear() {
    // Read before the assignment below resets it; the page size is not part of what is searched
    // for.
    const int keep = perPage;
    *this = CatalogSearchForm();
    perPage = keep;
}

OpacStringPairs catalogSearchCriteria(const CatalogSearchForm& form, int page) {
    OpacStringPairs all;
    all.append({QStringLiteral("q"), form.q.trimmed()});
    for (const CatalogAdvancedField& f : kCatalogAdvancedFields)
        all.append({QString::fromLatin1(f.key), (form.*f.column).trimmed()});
    for (const SelectField& f : kSelectFields)
        all.append({QString::fromLatin1(f.key), form.*f.field});
    all.append({QStringLiteral("sort"), form.sort});
    all.append({QStringLiteral("library_id"), form.libraryId});
    all.append({QStringLiteral("page"), QString::number(page)});
    all.append({QStringLiteral("per_page"), QString::number(form.perPage)});
    OpacStringPairs kept;
    for (const auto& pair : all) {
        // With q " water ", availability "all", sort "title", page 2 and 20 a page, and the rest
        // empty or "all", the pairs are q=water, sort=title, page=2 and per_page=20, in that
        // order.
        if (!pair.second.isEmpty() && pair.second != QLatin1String("all"))
            kept.append(pair);
    }
    return kept;
}

// Gives the keys without their values: q, language, sort and page become "q,language".
QString catalogSearchFieldsText(const OpacStringPairs& criteria) {
    QStringList keys;
    for (const auto& [key, value] : criteria) {
        if (key != QLatin1String("page") && key != QLatin1String("per_page") && key != QLatin1String("sort"))
            keys.append(key);
    }
    return keys.join(QLatin1Char(','));
}

// True for a library with nothing but paging and sort beside it. One more key, such as q, makes it
// a search, and an empty list is no browse either.
bool catalogSearchIsLibraryBrowse(const OpacStringPairs& criteria) {
    bool branch = false;
    for (const auto& [key, value] : criteria) {
        if (key == QLatin1String("library_id"))
            branch = !value.trimmed().isEmpty();
        else if (key != QLatin1String("page") && key != QLatin1String("per_page") &&
                 key != QLatin1String("sort"))
            return false;
    }
    return branch;
}

Json catalogSavableCriteria(const CatalogSearchForm& form) {
    Json criteria = Json::object();
    // The page number is of no account, as page and per_page are left out; a saved search keeps
    // its sort.
    for (const auto& [key, value] : catalogSearchCriteria(form, 1)) {
        if (key != QLatin1String("page") && key != QLatin1String("per_page"))
            criteria[key.toStdString()] = value.toStdString();
    }
    return criteria;
}

// Criteria with nothing to search for but a library or a sort get the name as their query:
// {"library_id": "3"} saved as "Maps" also gets "q": "Maps".
Json catalogCriteriaToSave(Json criteria, const QString& name) {
    if (!criteria.is_object())
        criteria = Json::object();
    if (!hasKeyOtherThan(criteria, {"library_id", "sort"}))
        criteria["q"] = name.toStdString();
    return criteria;
}

CatalogSearchForm catalogFormFromInitialCriteria(const Json& criteria, const QString& initialQuery,
                                                 const QString& libraryId) {
    CatalogSearchForm form;
    const auto text = [&criteria](const char* key, const QString& fallback) {
        // The fallback stands in for null alone. An empty string in the criteria is kept, so {"q":
        // ""} wins over `initialQuery`.
        const Json& value = jsonMember(criteria, key);
        return value.is_null() ? fallback : jsonText(value);
    };
    form.q = text("q", initialQuery);
    for (const CatalogAdvancedField& f : kCatalogAdvancedFields)
        form.*f.column = text(f.key, QString());
    for (const SelectField& f : kSelectFields)
        form.*f.field = text(f.key, QStringLiteral("all"));
    form.sort = text("sort", QStringLiteral("relevance"));
    form.libraryId = text("library_id", libraryId);
    return form;
}

// Unlike `catalogSavedSearchOpensPanel`, a sort or an availability is enough to open the panel
// here.
bool catalogInitialCriteriaOpenPanel(const Json& criteria) {
    return hasKeyOtherThan(criteria, {"q", "library_id"});
}

CatalogSearchForm catalogFormFromSavedSearch(const CatalogSearchForm& form, const Json& criteria) {
    // Starting from the current form keeps its page size. The search fields are all overwritten,
    // also those the saved search does not name, so no filter of the search before stays behind.
    CatalogSearchForm next = form;
    const auto value = [&criteria](const char* key) { return jsonText(criteria, key).trimmed(); };
    next.q = value("q");
    for (const CatalogAdvancedField& f : kCatalogAdvancedFields)
        next.*f.column = value(f.key);
    for (const SelectField& f : kSelectFields) {
        const QString v = value(f.key);
        next.*f.field = v.isEmpty() ? QStringLiteral("all") : v;
    }
    const QString sort = value("sort");
    next.sort = sort.isEmpty() ? QStringLiteral("relevance") : sort;
    next.libraryId = value("library_id");
    return next;
}

bool catalogSavedSearchOpensPanel(const Json& criteria) {
    return hasKeyOtherThan(criteria, {"q", "availability", "library_id", "sort"});
}

// Keys appear as they are stored, and empty values are left out: {"q": "water", "sort": "title",
// "language": ""} reads "q: water · sort: title".
QString savedSearchCriteriaLine(const Json& criteria) {
    QStringList parts;
    if (criteria.is_object()) {
        for (const auto& [key, value] : criteria.items()) {
            const QString text = jsonText(value);
            if (!text.isEmpty())
                parts.append(QString::fromStdString(key) + QStringLiteral(": ") + text);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

Json savedSearchUpdateBody(const Json& savedSearch, const QString& name, const QString& keywords) {
    Json criteria = jsonObject(savedSearch, "criteria");
    if (!criteria.is_object())
        criteria = Json::object();
    // Only the query is replaced, so the saved filters survive a rename. Empty keywords are
    // written as an empty q.
    criteria["q"] = keywords.toStdString();
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["criteria"] = std::move(criteria);
    // The flag is read in snake case and sent in camel case; the two spellings are not
    // interchangeable.
    body["notifyNewMatches"] = jsonFlag(savedSearch, "notify_new_matches");
    return body;
}

OpacOptionList catalogFacetOptions(const Json& values, const QString& allLabel,
                                   const std::function<QString(const QString&)>& labelForValue) {
    OpacOptionList options{{QStringLiteral("all"), allLabel}};
    if (!values.is_array())
        return options;
    for (const Json& element : values) {
        const QString value = jsonText(element);
        QString label = value;
        if (labelForValue) {
            const QString given = labelForValue(value);
            // A null string means there is no label and leaves the raw value; an empty but
            // non-null one is used as it is.
            if (!given.isNull())
                label = given;
        }
        // A repeated value keeps its first place and takes the latest label: en, fr, en gives all,
        // en, fr.
        auto it =
            std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == value; });
        if (it != options.end())
            it->second = label;
        else
            options.append({value, label});
    }
    return options;
}

// An entry without a value is skipped, as there would be nothing to filter by; one without a label
// shows its value. Repeated values are not merged here.
OpacOptionList catalogLibraryOptions(const Json& libraries, const QString& allLabel) {
    OpacOptionList options{{QStringLiteral("all"), allLabel}};
    if (!libraries.is_array())
        return options;
    for (const Json& element : libraries) {
        if (!element.is_object() || jsonMember(element, "value").is_null())
            continue;
        const QString value = jsonText(element, "value");
        const Json& label = jsonMember(element, "label");
        options.append({value, label.is_null() ? value : jsonText(label)});
    }
    return options;
}

} // namespace opac

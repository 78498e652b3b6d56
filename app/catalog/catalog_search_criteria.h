#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

// The catalogue search form and what it sends: the criteria of one search, the log text of its
// fields, the criteria a saved search keeps, and the form filled from saved or preset criteria.
namespace opac {

struct CatalogSearchForm {
    QString q;
    QString title, author, subject, isbn, publisher, identifier, category, genre;
    QString publishedFrom, publishedTo;
    QString availability = QStringLiteral("all");
    QString delivery = QStringLiteral("all");
    QString materialType = QStringLiteral("all");
    QString language = QStringLiteral("all");
    QString format = QStringLiteral("all");
    QString sort = QStringLiteral("relevance");
    QString libraryId;
    int perPage = 20;

    // Back to the empty form; the page size stays.
    void clear();
};

// One text field of the advanced search: its criteria key (its widget is named
// "catalog-advanced-<key>"), the text key of its label, what it takes, and where the form holds it.
struct CatalogAdvancedField {
    enum class Kind {
        Text,
        Digits, // typed on a keypad of digits
        Date,   // chosen with a date picker, written yyyy-MM-dd
    };
    const char* key;
    const char* labelKey;
    Kind kind;
    QString CatalogSearchForm::*column;
};

// The ten fields, in the order of the criteria and of the panel. The search page, its panel and the
// criteria all read them here.
inline constexpr CatalogAdvancedField kCatalogAdvancedFields[] = {
    {"title", "title", CatalogAdvancedField::Kind::Text, &CatalogSearchForm::title},
    {"author", "author", CatalogAdvancedField::Kind::Text, &CatalogSearchForm::author},
    {"subject", "subject", CatalogAdvancedField::Kind::Text, &CatalogSearchForm::subject},
    {"isbn", "isbn", CatalogAdvancedField::Kind::Digits, &CatalogSearchForm::isbn},
    {"publisher", "publisher", CatalogAdvancedField::Kind::Text, &CatalogSearchForm::publisher},
    {"identifier", "identifier", CatalogAdvancedField::Kind::Text, &CatalogSearchForm::identifier},
    {"category", "category", CatalogAdvancedField::Kind::Text, &CatalogSearchForm::category},
    {"genre", "genre", CatalogAdvancedField::Kind::Text, &CatalogSearchForm::genre},
    {"published_from", "publishedFrom", CatalogAdvancedField::Kind::Date, &CatalogSearchForm::publishedFrom},
    {"published_to", "publishedTo", CatalogAdvancedField::Kind::Date, &CatalogSearchForm::publishedTo},
};

// The criteria of one search in their wire order, without the empty ones and those exactly "all".
OpacStringPairs catalogSearchCriteria(const CatalogSearchForm& form, int page);

// The keys of the criteria without page, per_page and sort, joined by "," (the log's fields=).
QString catalogSearchFieldsText(const OpacStringPairs& criteria);

// An empty result means "nothing in this library" when the search named a branch and nothing else
// but paging and sort.
bool catalogSearchIsLibraryBrowse(const OpacStringPairs& criteria);

// The criteria of page 1 without page and per_page, as a saved search keeps them.
Json catalogSavableCriteria(const CatalogSearchForm& form);
// The criteria to save under `name`: a search of nothing but a sort and a branch searches for its
// own name.
Json catalogCriteriaToSave(Json criteria, const QString& name);

// The form preset by an opener: every criterion as its text, untrimmed; `q` falls back to
// `initialQuery`, `library_id` to `libraryId`.
CatalogSearchForm catalogFormFromInitialCriteria(const Json& criteria, const QString& initialQuery,
                                                 const QString& libraryId);
// The panel opens for preset criteria holding any key but q and library_id.
bool catalogInitialCriteriaOpenPanel(const Json& criteria);

// The form after applying a saved search (values trimmed; the page size is kept from `form`), and
// whether the panel is then open.
CatalogSearchForm catalogFormFromSavedSearch(const CatalogSearchForm& form, const Json& criteria);
bool catalogSavedSearchOpensPanel(const Json& criteria);

// The second line of a saved search: "<key>: <value>" of each non-empty criterion, joined by " · ".
QString savedSearchCriteriaLine(const Json& criteria);

// The PUT body of an edited saved search: name, criteria with q replaced by the keywords, and
// notifyNewMatches only when the saved search's flag is the JSON value true.
Json savedSearchUpdateBody(const Json& savedSearch, const QString& name, const QString& keywords);

// An option list of a select: ordered (value, label) pairs, "all" first.
using OpacOptionList = QList<std::pair<QString, QString>>;
// "all" with `allLabel`, then each value of a facet list once, at its first place with its last label.
OpacOptionList catalogFacetOptions(const Json& values, const QString& allLabel,
                                   const std::function<QString(const QString&)>& labelForValue = {});
// "all" with `allLabel`, then each object of `libraries` with a non-null value.
OpacOptionList catalogLibraryOptions(const Json& libraries, const QString& allLabel);

} // namespace opac

#pragma once

#include "catalog/catalog_search_criteria.h"
#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;
class QScrollArea;

namespace opac {

class AdvancedSearchPanel;
class SavedSearchCard;
struct SearchPageState;

// The catalogue search: the query field, the advanced panel, the saved-search card and the paged
// results. It searches once it has been drawn, so an empty form lists the whole catalogue (or one
// branch's titles when a branch is given).
class SearchPage : public QWidget {
    Q_OBJECT
public:
    SearchPage(OpacApi* api, QString initialQuery, QString libraryId, Json initialCriteria,
               bool barcodeScanning, bool savedSearches, QWidget* parent = nullptr);
    ~SearchPage() override;

    OpacApi* const api;
    const QString initialQuery;
    const QString libraryId;
    const Json initialCriteria;
    const bool barcodeScanning;
    const bool savedSearches;

    // Made in place of `old` (a switch of the language): starts with its form, its open panel and
    // its page of results.
    void keepChoicesOf(const SearchPage* old);
    // Runs a search of the current form; only the latest search's reply is shown.
    void search(int requestedPage = 1, bool scrollToResults = false);
    // The criteria of the current form for `page`, in their wire order.
    OpacStringPairs criteria(int page) const;
    // Empties the form (the page size stays) and searches again.
    void clear();
    // Opens the ISBN scanner; a scanned ISBN goes into the advanced panel's ISBN field and searches.
    QCoro::Task<> scan();

    // What tests read.
    CatalogSearchForm form() const;
    const OpacStringPairs& lastQuery() const;
    int requestSerial() const;
    const Json& facets() const;
    bool advancedOpen() const;
    QScrollArea* scrollArea() const { return _scroll; }
    // The results area; null until the first search.
    QWidget* resultsArea() const;
    AdvancedSearchPanel* advancedPanel() const;
    SavedSearchCard* savedSearchCard() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend struct SearchPageState;
    void render();
    void renderResults();
    void fillResults();
    void setSelect(const QString& key, const QString& value);
    void applyForm(const CatalogSearchForm& form);
    void scrollToResults();

    QCoro::Task<> runSearch(int page, bool scroll);
    QCoro::Task<> _loadSavedSearches();
    QCoro::Task<> _saveSearch();
    Json _savableCriteria() const;
    void _applySavedSearch(const Json& savedSearch);
    QCoro::Task<> _deleteSavedSearch(Json savedSearch);

    std::unique_ptr<SearchPageState> _state;
    QScrollArea* _scroll = nullptr;
    bool _started = false;
};

} // namespace opac

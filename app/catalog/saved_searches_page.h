#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace opac {

// The member's saved searches: run, edit or delete each one.
class SavedSearchesPage : public QWidget {
    Q_OBJECT
public:
    SavedSearchesPage(OpacApi* api, std::function<void()> onBack, QWidget* parent = nullptr);

    OpacApi* const api;
    const std::function<void()> onBack;

    // The id of the saved search being deleted, if any.
    std::optional<QString> deletingId() const { return _deletingId; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Load { Waiting, Answered, Failed };
    void render();
    void _load();
    QCoro::Task<> load(int serial);
    void _run(const Json& savedSearch);
    QCoro::Task<> _edit(Json savedSearch);
    QCoro::Task<> _remove(Json savedSearch);
    QWidget* card(const Json& savedSearch, const QString& lang);

    Load _loadState = Load::Waiting;
    int _loadSerial = 0;
    std::optional<Json> _answer; // the list of the last answer, kept while a later load waits
    std::optional<QString> _deletingId;
    QWidget* _body = nullptr;
    QVBoxLayout* _layout = nullptr;
};

// A saved search run from the saved-searches page: its name in the title bar over the search page
// preset with its criteria.
class SavedSearchResultsPage : public QWidget {
    Q_OBJECT
public:
    SavedSearchResultsPage(OpacApi* api, QString name, Json criteria, QWidget* parent = nullptr);

    OpacApi* const api;
    const QString name;
    const Json criteria;
};

} // namespace opac

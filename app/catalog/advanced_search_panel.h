#pragma once

#include "catalog/catalog_search_criteria.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QFrame>
#include <QHash>
#include <QList>

#include <functional>

class QLineEdit;

namespace opac {

class OpacSelectField;
class OpacTextField;
class OpacTileGrid;

// The values of the panel's seven selects as the search page holds them ("all": no filter;
// an empty library id: every branch).
struct AdvancedSearchValues {
    QString availability, delivery, materialType, language, format, sort, libraryId;
};

// The fold-out form of the catalogue search: eight text fields, two date fields and seven selects.
// The text and date fields are the page's own and outlive the panel; the selects show the page's
// values and report each choice through `onChanged` (criteria key, value). Nothing here searches.
class AdvancedSearchPanel : public QFrame {
    Q_OBJECT
public:
    // `fields`: one for each of kCatalogAdvancedFields, in its order. The panel lays them out, gives
    // each the look of its kind and leaves them to the page.
    AdvancedSearchPanel(const QList<OpacTextField*>& fields, std::function<void(QString, QString)> onChanged,
                        QWidget* parent = nullptr);

    // Shows the page's values and the options from the latest reply's facets.
    void setValues(const AdvancedSearchValues& values, const Json& facets, const QString& languageCode);

    OpacSelectField* select(const QString& key) const { return _selects.value(key); }
    OpacTileGrid* grid() const { return _grid; }

    // The labels and clear tooltips follow the page's language.
    void retranslate(const QString& languageCode);

    // Three controls a row from 760 px inside the card, two from 480, one below.
    static int columnsFor(int width) { return width >= 760 ? 3 : width >= 480 ? 2 : 1; }

private:
    void addSelect(const QString& key);
    void setupDateField(OpacTextField* field);
    // The date picker of a date field: the field's date (else today) first, 1 January 1000 to the
    // end of the year after next; a chosen day is written as yyyy-MM-dd, a dismissal changes nothing.
    QCoro::Task<> pickDate(OpacTextField* field);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QList<OpacTextField*> _fields;
    std::function<void(QString, QString)> _onChanged;
    OpacTileGrid* _grid;
    QHash<QString, OpacSelectField*> _selects;
    QString _language;
    bool _picking = false;
};

} // namespace opac

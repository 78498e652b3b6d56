/*
 * Lays out the extra catalog search criteria as one grid: text fields handed in by the caller,
 * then the selects created here. A choice in a select leaves through the change callback as
 * criteria key and text, and setValues() brings criteria and facets back into the selects,
 * relabelling everything first when the language differs. Fields are matched to
 * kCatalogAdvancedFields by position, so both must keep the same order. Date fields are read-only;
 * an event filter turns clicks and certain keys on them into a picker coroutine that writes the
 * chosen date back as text.
 */
#include "catalog/advanced_search_panel.h"

#include "catalog/material_type_display.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/opac_date_picker.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <iterator>

namespace opac {

namespace {

constexpr OpacGlyph kCalendar = OpacGlyph(0xe935);
constexpr OpacGlyph kClear = OpacGlyph(0xe14c);

// The seven selects: criteria key and label key ("" for the fixed English "Sort by").
const QList<std::pair<QString, QString>>& selectKeys() {
    // The order here is the order of the selects in the grid. Each key is also the lookup key in
    // _selects, the tail of the object name and the name passed to the change callback, so
    // setValues() has to use the same spellings.
    static const QList<std::pair<QString, QString>> keys{{"availability", "availability"},
                                                         {"delivery", "delivery"},
                                                         {"material_type", "materialType"},
                                                         {"language", "language"},
                                                         {"format", "format"},
                                                         {"library_id", "library"},
                                                         {"sort", ""}};
    return keys;
}

QList<OpacSelectItem> items(const OpacOptionList& options) {
    QList<OpacSelectItem> out;
    for (const auto& [value, label] : options)
        out.append({value, label});
    return out;
}

} // namespace

AdvancedSearchPanel::AdvancedSearchPanel(const QList<OpacTextField*>& fields,
                                         std::function<void(QString, QString)> onChanged, QWidget* parent)
    : QFrame(parent), _fields(fields), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("catalog-advanced-search-panel"));
    setProperty("opacCard", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    _grid = new OpacTileGrid(this);
    _grid->setObjectName(QStringLiteral("catalog-advanced-search-grid"));
    _grid->setColumns(&AdvancedSearchPanel::columnsFor);
    _grid->setSpacing(12, 12);
    layout->addWidget(_grid);
    // The loop below reads the description at the same index as the field, so the list must have
    // exactly as many entries as the array. The assertion checks this in debug builds.
    Q_ASSERT(_fields.size() == qsizetype(std::size(kCatalogAdvancedFields)));
    for (int i = 0; i < _fields.size(); ++i) {
        OpacTextField* field = _fields[i];
        const CatalogAdvancedField::Kind kind = kCatalogAdvancedFields[i].kind;
        if (kind == CatalogAdvancedField::Kind::Digits)
            field->setInputMethodHints(Qt::ImhDigitsOnly);
        if (kind == CatalogAdvancedField::Kind::Date)
            setupDateField(field);
        _grid->addTile(field);
    }
    for (const auto& [key, labelKey] : selectKeys())
        addSelect(key);
}

void AdvancedSearchPanel::addSelect(const QString& key) {
    auto* select = new OpacSelectField(_grid);
    select->setObjectName(QStringLiteral("catalog-advanced-") + key);
    select->setMenuColor(opacSelectMenuSurface(this));
    select->setMenuBorderRadius(opacSelectMenuBorderRadius);
    select->setMenuMaxHeight(opacSelectMenuMaxHeight(this));
    // The key is captured by value because the connection outlives this call. An invalid value
    // means that nothing is selected and is not reported.
    connect(select, &OpacSelectField::changed, this, [this, key](const QVariant& value) {
        if (!value.isValid() || !_onChanged)
            return;
        QString text = value.toString();
        // An unrestricted library is an empty criterion outside the panel but the item "all"
        // inside the select. setValues() does the reverse mapping; the other selects pass "all"
        // through unchanged.
        if (key == QLatin1String("library_id") && text == QLatin1String("all"))
            text.clear();
        _onChanged(key, text);
    });
    // retranslate() and setValues() look the select up here and use the pointer without a null
    // check, so every key of selectKeys() must be registered.
    _selects.insert(key, select);
    _grid->addTile(select);
}

void AdvancedSearchPanel::retranslate(const QString& languageCode) {
    // Remembering the language lets setValues() skip this work until another language arrives.
    _language = languageCode;
    for (int i = 0; i < _fields.size(); ++i) {
        const CatalogAdvancedField& advanced = kCatalogAdvancedFields[i];
        const QString label = OpacStrings::get(languageCode, QLatin1String(advanced.labelKey));
        _fields[i]->setLabel(label);
        if (advanced.kind == CatalogAdvancedField::Kind::Date) {
            const auto actions = _fields[i]->actions();
            // Relies on setupDateField() adding the calendar first and the clear action second.
            // With any other number of actions the tooltip is left alone, as index 1 might then be
            // missing or a different action.
            if (actions.size() == 2)
                actions[1]->setToolTip(OpacStrings::get(languageCode, QStringLiteral("clear")) +
                                       QLatin1Char(' ') + label);
        }
    }
    for (const auto& [key, labelKey] : selectKeys()) {
        OpacSelectField* select = _selects.value(key);
        OpacInputDecoration decoration;
        decoration.label =
            labelKey.isEmpty() ? QStringLiteral("Sort by") : OpacStrings::get(languageCode, labelKey);
        select->setDecoration(decoration);
    }
}

void AdvancedSearchPanel::setValues(const AdvancedSearchValues& values, const Json& facets,
                                    const QString& languageCode) {
    if (languageCode != _language)
        retranslate(languageCode);
    auto text = [&](const char* key) { return OpacStrings::get(languageCode, QString::fromLatin1(key)); };
    const QString all = QStringLiteral("All");
    // The items are replaced before the value is set, so the value is applied to the new list and
    // not to the one from the previous facets.
    const auto set = [this](const QString& key, const OpacOptionList& options, const QString& value) {
        OpacSelectField* select = _selects.value(key);
        select->setItems(items(options));
        select->setValue(value);
    };
    set(QStringLiteral("availability"), {{"all", text("all")}, {"available", text("available")}},
        values.availability);
    set(QStringLiteral("delivery"),
        {{"all", text("all")}, {"physical", text("physical")}, {"digital", text("digital")}},
        values.delivery);
    set(QStringLiteral("material_type"),
        catalogFacetOptions(
            jsonList(facets, "materialTypes"), all,
            [languageCode](const QString& code) { return materialTypeDisplayLabel(code, languageCode); }),
        values.materialType);
    set(QStringLiteral("language"), catalogFacetOptions(jsonList(facets, "languages"), all), values.language);
    set(QStringLiteral("format"), catalogFacetOptions(jsonList(facets, "formats"), all), values.format);
    set(QStringLiteral("library_id"),
        catalogLibraryOptions(jsonList(facets, "libraries"), text("allLibraries")),
        values.libraryId.isEmpty() ? QStringLiteral("all") : values.libraryId);
    set(QStringLiteral("sort"),
        {{"relevance", "Relevance"},
         {"newest", "Newest"},
         {"title", "Title"},
         {"year_desc", "Publication year"}},
        values.sort);
}

void AdvancedSearchPanel::setupDateField(OpacTextField* field) {
    // Read-only blocks typing alone; the clear action and the picker still change the text from
    // code, which keeps its format under the panel's control.
    field->setReadOnly(true);
    field->setCursor(Qt::PointingHandCursor);
    const QColor muted = opacSchemeOf(this).mutedText;
    // The order of the two addAction calls matters: retranslate() finds the clear action by its
    // position in the list.
    field->addAction(opacGlyphIcon(kCalendar, muted, 20), QLineEdit::LeadingPosition);
    QAction* clear = field->addAction(opacGlyphIcon(kClear, muted, 20), QLineEdit::TrailingPosition);
    clear->setObjectName(field->objectName() + QStringLiteral("-clear"));
    connect(clear, &QAction::triggered, field, [field] { field->clear(); });
    field->installEventFilter(this);
}

bool AdvancedSearchPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<OpacTextField*>(watched);
    // Events of objects that are not among the panel's fields go to the base class untouched.
    if (!field || !_fields.contains(field))
        return QFrame::eventFilter(watched, event);
    // Returning true keeps the release from the field itself. The clear icon is a button of its
    // own inside the line edit, so clicking it does not arrive here and clears without opening the
    // picker.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        opacLaunch(pickDate(field), QStringLiteral("Advanced search"));
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // These keys open the picker in place of a click. Others, such as Tab, fall through, so
        // keyboard focus can still move on.
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F4) {
            opacLaunch(pickDate(field), QStringLiteral("Advanced search"));
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

QCoro::Task<> AdvancedSearchPanel::pickDate(OpacTextField* field) {
    // One flag serves all date fields: while a picker is open, a second request from any of them
    // ends here.
    if (_picking)
        co_return;
    _picking = true;
    // The panel or the field may be destroyed while the coroutine waits for the user, so both are
    // watched and checked again after the wait.
    QPointer<AdvancedSearchPanel> self(this);
    QPointer<OpacTextField> target(field);
    const QDate today = OpacPlatform::today();
    // Written as yyyy-MM-dd; a leading space or unpadded parts would not parse, so trim first.
    const QDate current = QDate::fromString(field->text().trimmed(), Qt::ISODate);
    // An empty or unparsable text starts the picker at today. The upper limit is the end of the
    // year after next: a today in 2025 allows dates up to 2027-12-31. The lower limit keeps years
    // at four digits, as the written format expects.
    const std::optional<QDate> chosen = co_await opacPickDate(
        field, QStringLiteral("catalog-date"), field->label(), current.isValid() ? current : today,
        QDate(1000, 1, 1), QDate(today.year() + 2, 12, 31));
    // This check comes before the flag is reset, because with the panel gone no member may be
    // touched.
    if (!self)
        co_return;
    // Reset before the result is looked at, so a cancelled pick also lets the next one start.
    _picking = false;
    // Without a chosen date the old text stays. The field is checked separately, since it can
    // disappear while the panel lives on.
    if (chosen && chosen->isValid() && target)
        target->setText(chosen->toString(u"yyyy-MM-dd"));
}

} // namespace opac

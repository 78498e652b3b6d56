/*
 * Stacks route pages over a base page and lets widgets find their surroundings by walking up their
 * parents: the route host, the language and the display format. Language and format are dynamic
 * properties set on some ancestor, and the nearest one that has them wins. Language followers
 * reread theirs on a locale change or when shown. Typed text can be taken from one widget tree and
 * put into another, matched by object names and order.
 */
#include "widgets/opac_page_context.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <QEvent>
#include <QTimer>

namespace opac {

namespace {
const char* const kLanguageProperty = "opacLanguage";
const char* const kDateFormatProperty = "opacDateFormat";
const char* const kTimezoneProperty = "opacTimezone";
} // namespace

OpacRouteHost::OpacRouteHost(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("opac-route-host"));
}

// Index 0 belongs to the base; the route functions count on that. If pages are already stacked,
// the base slides in beneath them and the page on show stays.
void OpacRouteHost::setBase(QWidget* base) {
    insertWidget(0, base);
    if (count() == 1)
        setCurrentIndex(0);
}

void OpacRouteHost::push(QWidget* page) {
    // A page deleted otherwise leaves its entry: a new page at its address replaces it.
    _focusReturns.insert(page, OpacFocusReturn());
    // The focus entry above has to be made before this point, because showing and focusing the
    // page moves the focus that close() later gives back.
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    Q_EMIT routesChanged();
}

void OpacRouteHost::close(QWidget* page) {
    const int at = indexOf(page);
    // Covers both a page that is not in the stack (-1) and the base (0), which is never closed.
    if (at <= 0)
        return;
    // Everything from the closed route upwards goes; deleted later, as a route usually closes
    // itself from one of its own handlers.
    const OpacFocusReturn focusReturn = _focusReturns.value(page, OpacFocusReturn(nullptr));
    // With the base and routes A, B and C at 0 to 3, closing B removes C, then B, and leaves A on
    // show. The focus goes back to where it was when B was pushed, which is why B's entry was
    // copied before this loop drops it.
    while (count() > at) {
        QWidget* top = widget(count() - 1);
        _focusReturns.remove(top);
        removeWidget(top);
        // A removed page is still a child of the host until it is deleted, so it is hidden
        // explicitly.
        top->hide();
        top->deleteLater();
    }
    // The page beneath has to be current before the focus is restored, since a control on a hidden
    // page cannot take it.
    setCurrentIndex(count() - 1);
    focusReturn.restore();
    Q_EMIT routesChanged();
}

int OpacRouteHost::routeCount() const {
    return qMax(0, count() - 1);
}

QWidget* OpacRouteHost::topRoute() const {
    return routeCount() > 0 ? widget(count() - 1) : nullptr;
}

// The search starts at the parent, so a host passed in yields the host around it, not itself.
// opacPushRoute therefore checks first whether its context is a host.
OpacRouteHost* opacRouteHostOf(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<OpacRouteHost*>(w))
            return host;
    }
    return nullptr;
}

bool opacPushRoute(const QWidget* context, QWidget* page) {
    OpacRouteHost* host = qobject_cast<OpacRouteHost*>(const_cast<QWidget*>(context));
    if (!host)
        host = opacRouteHostOf(context);
    if (!host) {
        // The page is taken over in either case: without a host it is deleted, so the caller must
        // not use it after a false result.
        delete page;
        return false;
    }
    host->push(page);
    return true;
}

// Needs the page itself: for a widget deeper inside a route the host finds no index and closes
// nothing. opacRoutePageOf gives the page for such a widget.
void opacCloseRoute(QWidget* page) {
    if (auto* host = opacRouteHostOf(page))
        host->close(page);
}

// The page is the ancestor, or the widget itself, whose direct parent is a host; the base counts
// too. Outside a host the window stands in.
QWidget* opacRoutePageOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<OpacRouteHost*>(w->parentWidget()))
            return w;
    }
    return widget ? widget->window() : nullptr;
}

QString opacLanguageOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kLanguageProperty);
        if (value.isValid())
            return value.toString();
    }
    return QStringLiteral("en");
}

void opacSetLanguageOn(QWidget* widget, const QString& languageCode) {
    // Setting the property alone updates no texts: followers compare languages on a LocaleChange
    // or Show event, so the property must be set before such an event arrives.
    widget->setProperty(kLanguageProperty, languageCode);
}

namespace {

// Lives as a child of the widget it watches and goes with it. It starts from the language in force
// at creation and does not call the callback then, so the caller sets the first texts.
class LanguageWatch : public QObject {
public:
    LanguageWatch(QWidget* widget, std::function<void()> apply)
        : QObject(widget), _widget(widget), _apply(std::move(apply)), _language(opacLanguageOf(widget)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The locale notice of a switch, or a widget shown after a switch made while it was hidden.
        if (watched == _widget && (event->type() == QEvent::LocaleChange || event->type() == QEvent::Show)) {
            const QString language = opacLanguageOf(_widget);
            if (language != _language) {
                // Stored before the callback runs, so that events the callback sets off do not
                // start it a second time.
                _language = language;
                _apply();
            }
        }
        return false;
    }

private:
    QWidget* _widget;
    std::function<void()> _apply;
    QString _language; // the one the texts are in
};

} // namespace

void opacFollowLanguage(QWidget* widget, std::function<void()> apply) {
    new LanguageWatch(widget, std::move(apply));
}

namespace {

// The names between `page` and `field` (those Qt gives its own parts left out), the field's own last.
QString entryKey(const QWidget* field, const QWidget* page) {
    // A field "title" in an unnamed box inside "form" gets the key "form/title". The name of the
    // page itself is left out, so pages with different names can still match.
    QStringList names;
    for (const QWidget* w = field; w && w != page; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            names.prepend(w->objectName());
    }
    return names.join(QLatin1Char('/'));
}

// A field the member types in: not read-only, not the inner line of a spin box or a combo box
// (whose own value rules it).
bool isEntry(const QWidget* field) {
    const QWidget* parent = field->parentWidget();
    if (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent))
        return false;
    if (auto* line = qobject_cast<const QLineEdit*>(field))
        return !line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(field))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(field))
        return !rich->isReadOnly();
    return false;
}

QString entryText(const QWidget* field) {
    if (auto* line = qobject_cast<const QLineEdit*>(field))
        return line->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(field))
        return plain->toPlainText();
    // The unchecked cast relies on isEntry() having accepted the field, which leaves only
    // QTextEdit here.
    return static_cast<const QTextEdit*>(field)->toPlainText();
}

void setEntryText(QWidget* field, const QString& text) {
    // Setting an equal text would still reset the cursor and the undo history.
    if (entryText(field) == text)
        return;
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->setPlainText(text);
    else
        static_cast<QTextEdit*>(field)->setPlainText(text);
}

} // namespace

OpacEntries opacTakeEntries(const QWidget* from) {
    OpacEntries typed;
    if (!from)
        return typed;
    for (const QWidget* field : from->findChildren<QWidget*>()) {
        // Fields that share a key append to one list in the order findChildren() gives, which
        // opacPutEntries relies on to tell them apart.
        if (isEntry(field))
            typed[entryKey(field, from)] << entryText(field);
    }
    return typed;
}

void opacPutEntries(const OpacEntries& typed, QWidget* to) {
    if (!to || typed.isEmpty())
        return;
    QHash<QString, int> taken;
    for (QWidget* field : to->findChildren<QWidget*>()) {
        if (!isEntry(field))
            continue;
        const QString key = entryKey(field, to);
        const QStringList& texts = typed.value(key);
        // Counts the fields met so far under this key. With the texts "a" and "b" stored, the
        // first field gets "a", the second "b", and a third keeps what it has.
        const int at = taken[key]++;
        if (at < texts.size())
            setEntryText(field, texts.at(at));
    }
}

void opacCarryEntries(QWidget* from, QWidget* to) {
    if (from && to)
        opacPutEntries(opacTakeEntries(from), to);
}

OpacDisplayFormat opacDisplayFormatOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A route layer between the widget and the shell's destination area means a route: defaults.
        if (w != widget && qobject_cast<const OpacRouteHost*>(w))
            return {};
        // The widget that has the date format settles both values: its time zone is taken even if
        // empty, and no ancestor further up is asked.
        const QVariant pattern = w->property(kDateFormatProperty);
        if (pattern.isValid())
            return {pattern.toString(), w->property(kTimezoneProperty).toString()};
    }
    return {};
}

void opacSetDisplayFormatOn(QWidget* widget, const OpacDisplayFormat& format) {
    widget->setProperty(kDateFormatProperty, format.dateFormat);
    widget->setProperty(kTimezoneProperty, format.timezone);
}

int opacDisplayFormatChangedEvent() {
    // Registered on the first call and kept, so senders and receivers compare against the same
    // number for the whole run.
    static const int type = QEvent::registerEventType();
    return type;
}

} // namespace opac

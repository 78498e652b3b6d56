#pragma once

#include "core/opac_display.h"
#include "widgets/opac_keyboard.h"

#include <QHash>

#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <functional>

// What a page finds above it in the widget tree: the route layer it may open pages in, the UI
// language, and the display format of the shell (only for the destination page the shell shows).
namespace opac {

// A stack of full-screen pages: the base (index 0) and the routes pushed above it. Only the top one
// is shown; pages beneath keep their state while covered. When a route closes, the focus goes back to
// the control that opened it.
class OpacRouteHost : public QStackedWidget {
    Q_OBJECT
public:
    explicit OpacRouteHost(QWidget* parent = nullptr);

    void setBase(QWidget* base);
    // Takes ownership of `page` and shows it above everything else.
    void push(QWidget* page);
    // Removes the route that holds `page` (and every route above it) and deletes them later.
    void close(QWidget* page);
    // The number of routes above the base.
    int routeCount() const;
    QWidget* topRoute() const;

Q_SIGNALS:
    void routesChanged();

private:
    QHash<const QWidget*, OpacFocusReturn> _focusReturns; // by route page
};

// The nearest route layer above `widget`, or null.
OpacRouteHost* opacRouteHostOf(const QWidget* widget);
// Opens `page` as a route above the screen that holds `context`; false (and `page` deleted) when no
// route layer stands above it.
bool opacPushRoute(const QWidget* context, QWidget* page);
// Closes the route in which `page` stands; does nothing for a page that is no route.
void opacCloseRoute(QWidget* page);
// The page of the nearest route layer that holds `widget` (the layer's base or a route), or the
// window when no route layer stands above it. A layer over that page stays beneath routes pushed
// later.
QWidget* opacRoutePageOf(QWidget* widget);

// The UI language for `widget`: the "opacLanguage" property of the nearest widget above it that
// has one (the root and the shell set it), else "en".
QString opacLanguageOf(const QWidget* widget);
void opacSetLanguageOn(QWidget* widget, const QString& languageCode);
// Runs `apply` whenever the UI language of `widget` is no longer the one it had when this was called
// (or when `apply` last ran), for as long as it lives: on the locale notice that the root sends
// through the window after a switch, or when the widget is shown. Pages that outlive a switch (routes)
// put their texts in the new language here.
void opacFollowLanguage(QWidget* widget, std::function<void()> apply);

// What the member typed in `from` goes into the same fields of `to`, a page made afresh in its
// place (in another language): line edits and editable text boxes, matched by the names of the
// widgets around them and their order.
void opacCarryEntries(QWidget* from, QWidget* to);
// The same in two steps, for a page that makes its fields only once it is shown: what was typed in
// `from`, by field, and putting it into the same fields of `to`.
using OpacEntries = QHash<QString, QStringList>;
OpacEntries opacTakeEntries(const QWidget* from);
void opacPutEntries(const OpacEntries& typed, QWidget* to);

// The display format for `widget`: that of the shell's destination area when `widget` stands in it,
// else the defaults ("d/m/Y", local time), as for pages opened as routes.
OpacDisplayFormat opacDisplayFormatOf(const QWidget* widget);
void opacSetDisplayFormatOn(QWidget* widget, const OpacDisplayFormat& format);
// The event type that the shell sends to its shown page when the display format changes; pages
// that show dates re-render on it.
int opacDisplayFormatChangedEvent();

} // namespace opac

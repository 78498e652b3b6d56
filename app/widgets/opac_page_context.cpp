#include "widgets/opac_page_context.h"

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

void OpacRouteHost::setBase(QWidget* base) {
    insertWidget(0, base);
    if (count() == 1)
        setCurrentIndex(0);
}

void OpacRouteHost::push(QWidget* page) {
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    Q_EMIT routesChanged();
}

void OpacRouteHost::close(QWidget* page) {
    const int at = indexOf(page);
    if (at <= 0)
        return;
    // Everything from the closed route upwards goes; deleted later, as a route usually closes
    // itself from one of its own handlers.
    while (count() > at) {
        QWidget* top = widget(count() - 1);
        removeWidget(top);
        top->hide();
        top->deleteLater();
    }
    setCurrentIndex(count() - 1);
    Q_EMIT routesChanged();
}

int OpacRouteHost::routeCount() const {
    return qMax(0, count() - 1);
}

QWidget* OpacRouteHost::topRoute() const {
    return routeCount() > 0 ? widget(count() - 1) : nullptr;
}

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
        delete page;
        return false;
    }
    host->push(page);
    return true;
}

void opacCloseRoute(QWidget* page) {
    if (auto* host = opacRouteHostOf(page))
        host->close(page);
}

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
    widget->setProperty(kLanguageProperty, languageCode);
}

namespace {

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

OpacDisplayFormat opacDisplayFormatOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A route layer between the widget and the shell's destination area means a route: defaults.
        if (w != widget && qobject_cast<const OpacRouteHost*>(w))
            return {};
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
    static const int type = QEvent::registerEventType();
    return type;
}

} // namespace opac

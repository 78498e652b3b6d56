#include "widgets/opac_accessible.h"

#include <QAbstractButton>
#include <QAccessibleObject>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <optional>

namespace opac {

namespace {

// The traits of one widget: a child object, so that they go with it.
class AccessibleTraits : public QObject {
public:
    explicit AccessibleTraits(QWidget* widget) : QObject(widget) {
        setObjectName(QStringLiteral("opac-accessible-traits"));
    }
    std::optional<QAccessible::Role> role;
    std::function<void()> press;
    std::optional<bool> expanded;
    std::optional<bool> selected;
    QString value;
    std::optional<std::pair<int, int>> range;
    int number = 0;
    bool hideChildren = false;
};

// (A class without Q_OBJECT: findChild would take any child for it.)
AccessibleTraits* traitsOf(const QObject* object) {
    if (!object)
        return nullptr;
    for (QObject* child : object->children()) {
        if (auto* traits = dynamic_cast<AccessibleTraits*>(child))
            return traits;
    }
    return nullptr;
}

bool isButtonRole(QAccessible::Role role) {
    return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
           role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown;
}

QString strippedMnemonic(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1); // "&&" keeps the second ampersand
    }
    return text;
}

// A tooltip as it is read: our tooltips of outside text are rich text that holds plain text (so that
// no markup in it is followed), and the markup is not read out; nor are the invisible break points.
QString spokenToolTip(const QWidget* widget) {
    QString tip = widget->toolTip();
    if (Qt::mightBeRichText(tip))
        tip = QTextDocumentFragment::fromHtml(tip).toPlainText();
    return tip.remove(QChar(0x200B)).trimmed();
}

// A checkable button is one choice of several when the toolkit keeps it exclusive, else a switch of
// its own.
QAccessible::Role checkableRole(const QAbstractButton* button) {
    const bool exclusive = button->autoExclusive() || (button->group() && button->group()->exclusive());
    return exclusive ? QAccessible::RadioButton : QAccessible::CheckBox;
}

// `traits` may be none: a checkable button that only needs its toggle to act as its click.
class OpacAccessibleWidget : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    OpacAccessibleWidget(QWidget* widget, AccessibleTraits* traits,
                         QAccessible::Role role = QAccessible::Client)
        : QAccessibleWidget(widget, traits && traits->role ? *traits->role : role), _traits(traits) {}

    QAccessible::Role role() const override {
        if (_traits && _traits->role)
            return *_traits->role;
        if (auto* button = qobject_cast<QAbstractButton*>(widget()))
            // A destination marked selected stays a button, checked or not.
            return button->isCheckable() && !(_traits && _traits->selected) ? checkableRole(button)
                                                                            : QAccessible::Button;
        if (qobject_cast<QLabel*>(widget()))
            return QAccessible::StaticText;
        return QAccessibleWidget::role();
    }

    QString text(QAccessible::Text kind) const override {
        QWidget* w = widget();
        switch (kind) {
        case QAccessible::Name: {
            QString name = w->accessibleName();
            if (name.isEmpty()) {
                if (auto* button = qobject_cast<QAbstractButton*>(w))
                    name = strippedMnemonic(button->text());
                else if (auto* label = qobject_cast<QLabel*>(w))
                    name = label->text();
            }
            return name.isEmpty() ? spokenToolTip(w) : name;
        }
        case QAccessible::Value:
            return _traits ? _traits->value : QString();
        case QAccessible::Description: {
            // The tooltip is read as a description only when it says more than the name.
            // Nor is a description read that only says the name again.
            const QString name = text(QAccessible::Name);
            const QString description = w->accessibleDescription();
            if (!description.isEmpty())
                return description == name ? QString() : description;
            const QString tip = spokenToolTip(w);
            return tip == name ? QString() : tip;
        }
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            s.pressed = button->isDown();
            s.checkable = button->isCheckable();
            s.checked = button->isChecked();
        }
        if (_traits && _traits->expanded) {
            s.expandable = true;
            s.expanded = *_traits->expanded;
            s.collapsed = !*_traits->expanded;
        }
        if (_traits && _traits->selected) {
            s.selectable = true;
            s.selected = *_traits->selected;
        }
        return s;
    }

    int childCount() const override { return hidesChildren() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return hidesChildren() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return hidesChildren() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return hidesChildren() ? nullptr : QAccessibleWidget::childAt(x, y);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (isButtonRole(role()) && (pressable() || qobject_cast<QAbstractButton*>(widget()))) {
            auto* button = qobject_cast<QAbstractButton*>(widget());
            names.prepend(button && button->isCheckable() ? toggleAction() : pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled())
            return;
        if (name == pressAction() || name == toggleAction()) {
            if (pressable()) {
                // A copy: the press may close the page and the widget with it.
                const std::function<void()> press = _traits->press;
                press();
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction() || name == toggleAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && _traits && _traits->range)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The value of a ranged widget; set only by the widget itself.
    QVariant currentValue() const override { return _traits ? _traits->number : 0; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return _traits && _traits->range ? _traits->range->second : 0; }
    QVariant minimumValue() const override { return _traits && _traits->range ? _traits->range->first : 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    bool hidesChildren() const { return _traits && _traits->hideChildren; }
    bool pressable() const { return _traits && _traits->press; }

    QPointer<AccessibleTraits> _traits;
};

// The application with its open pop-up windows (our menus, a select's list) among its windows: the
// toolkit leaves pop-ups out, and a screen reader that walks the tree from the application never
// meets the menu that has the focus, though the menu names the application as its parent.
class OpacAccessibleApplication : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QWidgetList open = popups();
        return index - windows < open.size() ? QAccessible::queryAccessibleInterface(open.at(index - windows))
                                             : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int index = QAccessibleApplication::indexOfChild(child);
        if (index >= 0 || !child)
            return index;
        const qsizetype popup = popups().indexOf(qobject_cast<QWidget*>(child->object()));
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + int(popup);
    }

private:
    static QWidgetList popups() {
        QWidgetList open;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowType() == Qt::Popup && window->isVisible())
                open << window;
        }
        return open;
    }
};

// Roles of whole classes, by their exact class name.
QHash<QString, QAccessible::Role>& classRoles() {
    static QHash<QString, QAccessible::Role> roles;
    return roles;
}

QAccessibleInterface* traitsAccessible(const QString&, QObject* object) {
    if (object && object == QCoreApplication::instance() && qobject_cast<QApplication*>(object))
        return new OpacAccessibleApplication;
    if (!object || !object->isWidgetType())
        return nullptr;
    AccessibleTraits* traits = traitsOf(object);
    if (traits)
        return new OpacAccessibleWidget(static_cast<QWidget*>(object), traits);
    const auto classRole = classRoles().constFind(QString::fromLatin1(object->metaObject()->className()));
    if (classRole != classRoles().cend())
        return new OpacAccessibleWidget(static_cast<QWidget*>(object), nullptr, *classRole);
    // The toolkit's toggle of a checkable button only flips its check, so what a click does (a
    // page choosing a time, a list, a filter) never happens: ours clicks.
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button && button->isCheckable() ? new OpacAccessibleWidget(button, nullptr) : nullptr;
}

// An icon-only button is named by its tooltip; the property keeps the name we gave, so that a name
// the code set itself is never replaced.
const char* const kTipNameProperty = "opacNameFromToolTip";

void nameFromToolTip(QAbstractButton* button) {
    if (!button->text().isEmpty())
        return;
    const QString ours = button->property(kTipNameProperty).toString();
    if (!button->accessibleName().isEmpty() && button->accessibleName() != ours)
        return;
    const QString tip = spokenToolTip(button);
    button->setProperty(kTipNameProperty, tip);
    if (button->accessibleName() != tip)
        button->setAccessibleName(tip);
}

// The toolkit reads a widget's tooltip as its description as it stands (an empty description
// falls back to it): a rich-text tooltip is described by its text instead.
const char* const kTipDescriptionProperty = "opacDescriptionFromToolTip";

void describeByToolTip(QWidget* widget) {
    const QString ours = widget->property(kTipDescriptionProperty).toString();
    if (!widget->accessibleDescription().isEmpty() && widget->accessibleDescription() != ours)
        return;
    const QString description = Qt::mightBeRichText(widget->toolTip()) ? spokenToolTip(widget) : QString();
    if (description.isEmpty() && ours.isEmpty())
        return;
    widget->setProperty(kTipDescriptionProperty, description);
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

class ToolTipNames : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange && watched->isWidgetType()) {
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                nameFromToolTip(button);
            describeByToolTip(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

// The traits of `widget`, made on first use. An interface made for it before is dropped, so that
// the next question meets ours.
AccessibleTraits* ensureTraits(QWidget* widget) {
    opacInstallAccessibility();
    if (AccessibleTraits* traits = traitsOf(widget))
        return traits;
    auto* traits = new AccessibleTraits(widget);
    // Qt makes and keeps an interface on the first accessibility event, even a name set while
    // nothing listens.
    QAccessibleInterface* held = QAccessible::queryAccessibleInterface(widget);
    if (held && !dynamic_cast<OpacAccessibleWidget*>(held))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(held));
    return traits;
}

void announceState(QWidget* widget, auto change) {
    QAccessible::State changed;
    change(changed);
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void opacInstallAccessibility() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QAccessible::installFactory(traitsAccessible);
    // The application's interface is made as soon as assistive technology listens, before ours.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QAccessibleInterface* held = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
        if (held && !dynamic_cast<OpacAccessibleApplication*>(held))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(held));
    }
    QCoreApplication::instance()->installEventFilter(new ToolTipNames(QCoreApplication::instance()));
}

void opacSetAccessibleClassRole(const QMetaObject& type, QAccessible::Role role) {
    opacInstallAccessibility();
    classRoles().insert(QString::fromLatin1(type.className()), role);
}

void opacSetAccessibleRole(QWidget* widget, QAccessible::Role role, std::function<void()> press) {
    AccessibleTraits* traits = ensureTraits(widget);
    traits->role = role;
    traits->press = std::move(press);
}

void opacSetAccessibleExpanded(QWidget* widget, bool expanded) {
    AccessibleTraits* traits = ensureTraits(widget);
    if (traits->expanded == expanded)
        return;
    traits->expanded = expanded;
    announceState(widget, [](QAccessible::State& s) {
        s.expanded = true;
        s.collapsed = true;
    });
}

void opacSetAccessibleSelected(QWidget* widget, bool selected) {
    AccessibleTraits* traits = ensureTraits(widget);
    if (traits->selected == selected)
        return;
    traits->selected = selected;
    announceState(widget, [](QAccessible::State& s) { s.selected = true; });
}

void opacSetAccessibleValue(QWidget* widget, const QString& value) {
    AccessibleTraits* traits = ensureTraits(widget);
    if (traits->value == value)
        return;
    traits->value = value;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

void opacSetAccessibleRange(QWidget* widget, int minimum, int maximum, int value) {
    AccessibleTraits* traits = ensureTraits(widget);
    traits->range = std::pair(minimum, maximum);
    traits->number = value;
    opacSetAccessibleValue(widget, QString::number(value));
}

void opacHideAccessibleChildren(QWidget* widget) {
    ensureTraits(widget)->hideChildren = true;
}

void opacAnnounceMenuTrigger(QWidget* trigger) {
    opacSetAccessibleRole(trigger, QAccessible::Button);
    opacSetAccessibleExpanded(trigger, false);
    opacHideAccessibleChildren(trigger);
}

void opacSetDecorativeAction(QAction* action, const QString& name) {
    for (QObject* object : action->associatedObjects()) {
        auto* button = qobject_cast<QToolButton*>(object);
        if (!button || button->defaultAction() != action)
            continue;
        opacSetAccessibleRole(button, QAccessible::Graphic);
        button->setAccessibleName(name);
    }
}

} // namespace opac

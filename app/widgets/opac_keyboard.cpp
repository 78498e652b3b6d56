#include "widgets/opac_keyboard.h"

#include "widgets/opac_page_context.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

namespace opac {

namespace {

bool isReturnKey(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool activatesOnSpace(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || widget->property(kOpacActivatesProperty).toBool();
}

bool isArrowKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// The other choices of an exclusive group `button` belongs to (itself included), or empty when the
// button is no exclusive choice.
QList<QAbstractButton*> exclusiveGroupOf(QAbstractButton* button) {
    if (!button->isCheckable())
        return {};
    if (QButtonGroup* group = button->group())
        return group->exclusive() ? group->buttons() : QList<QAbstractButton*>{};
    if (!button->autoExclusive() || !button->parentWidget())
        return {};
    QList<QAbstractButton*> siblings;
    for (QAbstractButton* other :
         button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (other->autoExclusive() && !other->group())
            siblings << other;
    }
    return siblings;
}

// The choice after `from` in the group's order for Down (and for the arrow that points forward in the
// reading direction), the one before it for Up and the other arrow; null at either end.
QAbstractButton* choiceToward(QAbstractButton* from, const QList<QAbstractButton*>& group, int key) {
    QList<QAbstractButton*> reachable;
    for (QAbstractButton* candidate : group) {
        // Not by Tab: the toolkit leaves the unchecked choices of an exclusive group out of the tab
        // chain, so that Tab enters the group once.
        if (candidate == from || (candidate->isEnabled() && candidate->isVisibleTo(from->window()) &&
                                  candidate->focusPolicy() != Qt::NoFocus))
            reachable << candidate;
    }
    const bool rtl = from->layoutDirection() == Qt::RightToLeft;
    const bool forward = key == Qt::Key_Down || key == (rtl ? Qt::Key_Left : Qt::Key_Right);
    const qsizetype at = reachable.indexOf(from) + (forward ? 1 : -1);
    return at >= 0 && at < reachable.size() ? reachable.at(at) : nullptr;
}

void showInScrollArea(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(widget, 8, 8);
            return;
        }
    }
}

void collectInReadingOrder(QWidget* widget, QList<QWidget*>& order);

void collectLayout(QLayout* layout, QList<QWidget*>& order, QSet<QWidget*>& placed) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget(); child && !child->isWindow()) {
            placed.insert(child);
            collectInReadingOrder(child, order);
        } else if (QLayout* inner = item->layout()) {
            collectLayout(inner, order, placed);
        }
    }
}

// `widget` and the widgets below it as they are read: a widget's layout in its order, then the
// children that are in no layout (a scroll area's viewport, an overlay) in the order they were made.
void collectInReadingOrder(QWidget* widget, QList<QWidget*>& order) {
    order << widget;
    QSet<QWidget*> placed;
    if (QLayout* layout = widget->layout())
        collectLayout(layout, order, placed);
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !placed.contains(child))
            collectInReadingOrder(child, order);
    }
}

bool takesTab(const QWidget* w, const QWidget* root) {
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(root) && w->isEnabled();
}

// The controls of `root` that Tab reaches, in reading order.
QList<QWidget*> tabStopsInReadingOrder(QWidget* root) {
    QList<QWidget*> all;
    collectInReadingOrder(root, all);
    QList<QWidget*> stops;
    for (QWidget* w : std::as_const(all)) {
        if (w != root && takesTab(w, root))
            stops << w;
    }
    return stops;
}

// The toolkit keeps the tab chain in the order widgets were made, so a part that loads later (the
// attention rows above the carousels) would be reached last. Before Tab moves on, the chain is set
// to the order of the window's layouts.
void followReadingOrder(QWidget* window) {
    const QList<QWidget*> stops = tabStopsInReadingOrder(window);
    const QSet<QWidget*> wanted(stops.begin(), stops.end());
    QList<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window && chain.size() < stops.size();
         w = w->nextInFocusChain()) {
        if (wanted.contains(w))
            chain << w;
    }
    if (chain == stops)
        return;
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

// The names of `widget` and of its named ancestors below `page`, the nearest first: what tells a
// control from another of the same name on the page (the trigger of each header select), also once a
// render has built both anew.
QStringList namePath(const QWidget* widget, const QWidget* page) {
    QStringList path;
    for (const QWidget* w = widget; w && w != page; w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            path << w->objectName();
    }
    return path;
}

bool samePath(const QWidget* widget, const QWidget* page, const QStringList& path) {
    return !path.isEmpty() && widget->objectName() == path.first() && namePath(widget, page) == path;
}

const QString kRulesName = QStringLiteral("opac-keyboard-rules");

class KeyboardRules : public QObject {
public:
    KeyboardRules() {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            // The toolkit moves the focus on from a control that is disabled or hidden (a button busy
            // with its request): it comes back when the control does, unless it has moved since.
            if (_restoring)
                return;
            const bool gone = old && (!old->isEnabled() || !old->isVisible());
            // A render that hides, disables or deletes a row of controls (the header built anew for
            // a theme, a card busy with its request, the page beneath built anew too) passes the
            // focus along it, from each control gone to the next: it is still the first control's.
            // (The first control may be gone too by then: its name path is kept.)
            if ((gone || !now) && _displacedTo && old == _displacedTo) {
                _displacedTo = now;
                _lost = now ? OpacFocusReturn(nullptr) : _displacedFrom;
                return;
            }
            _lost = OpacFocusReturn(now ? nullptr : old);
            // A stand-in that holds the focus for a control still busy: where the toolkit moves it
            // on from there changes nothing that is awaited.
            if (old && old == _standIn) {
                _standIn = gone ? now : nullptr;
                if (gone)
                    return;
            }
            const bool displaced = gone && now && old->window() == now->window();
            _displaced = displaced ? old : nullptr;
            _displacedTo = displaced ? now : nullptr;
            _displacedFrom = OpacFocusReturn(displaced ? old : nullptr);
            // A render may build the busy control anew (a list reloaded after a renewal).
            if (displaced)
                awaitSuccessor(old, opacRoutePageOf(old));
            // The focused control went (a render built its row anew): the focus goes to its
            // successor of the same name, once the render is done, or when it is shown.
            if (old && !now && !old->objectName().isEmpty()) {
                awaitSuccessor(old, opacRoutePageOf(old));
                QTimer::singleShot(0, this, [return_ = OpacFocusReturn(old)] {
                    if (!QApplication::focusWidget() && !return_.control())
                        return_.restoreToSuccessor();
                });
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::EnabledChange:
        case QEvent::Show:
            if (_displaced && watched == _displaced)
                comeBack();
            else if (!_awaitPath.isEmpty() && watched->isWidgetType() && _awaitPage &&
                     samePath(static_cast<QWidget*>(watched), _awaitPage, _awaitPath))
                takeSuccessor(static_cast<QWidget*>(watched));
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            // The member moves on: no control built later takes the focus away.
            stopAwaiting();
            break;
        default:
            break;
        }
        if (event->type() == QEvent::KeyRelease) {
            _pending = nullptr;
            return false;
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* receiver = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (receiver == focus) {
            _pending = nullptr;
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier)
                followReadingOrder(focus->window());
            if (isArrowKey(key->key()) && key->modifiers() == Qt::NoModifier) {
                if (auto* button = qobject_cast<QAbstractButton*>(focus))
                    return moveAmongChoices(button, key);
            }
            if (isReturnKey(key) && activatesOnSpace(focus)) {
                // A held key activates once: its repeats go nowhere (a dialog's button would take
                // each of them).
                if (key->isAutoRepeat()) {
                    key->accept();
                    return true;
                }
                // The control's own handling comes first (a default button, a menu row); only a key
                // it leaves unhandled, on its way to the parents, activates it here.
                _pending = key;
                _target = focus;
            }
            return false;
        }
        if (key != _pending || !_target || _target != focus || !receiver->isAncestorOf(focus))
            return false;
        _pending = nullptr;
        QWidget* target = _target;
        _target = nullptr;
        key->accept();
        if (!target->isEnabled())
            return true;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QPointer<QWidget> alive(target);
        QCoreApplication::sendEvent(target, &press);
        if (alive) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(target, &release);
        }
        return true;
    }

public:
    // Until the member presses a key or a button: the control of the name path `path` on `page` that
    // a render builds (a busy control's successor, shown or enabled later) takes the focus.
    // `standIn` holds the focus meanwhile.
    void awaitSuccessor(const QStringList& path, QWidget* page, QWidget* standIn = nullptr) {
        if (path.isEmpty() || !page)
            return;
        _awaitPath = path;
        _awaitPage = page;
        _standIn = standIn;
    }
    void awaitSuccessor(const QWidget* control, QWidget* page) {
        if (!control->objectName().isEmpty())
            awaitSuccessor(namePath(control, page), page);
    }

    // The control that the member used last: the one that has the focus, or the busy control the
    // toolkit moved it from (a dialog or route opened by a button that is disabled while it works),
    // or, while nothing has the focus, the control that had it last.
    OpacFocusReturn lastUsed() const {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return _lost;
        return focus == _displacedTo ? _displacedFrom : OpacFocusReturn(focus);
    }

private:
    void stopAwaiting() {
        _awaitPath.clear();
        _standIn = nullptr;
    }

    void takeSuccessor(QWidget* successor) {
        if (!_awaitPage || !_awaitPage->isAncestorOf(successor) || !successor->isVisible() ||
            !successor->isEnabled() || !(successor->focusPolicy() & Qt::TabFocus) || successor->hasFocus())
            return;
        stopAwaiting();
        _restoring = true;
        successor->setFocus(Qt::OtherFocusReason);
        _restoring = false;
    }

    void comeBack() {
        QWidget* control = _displaced;
        if (!control->isEnabled() || !control->isVisible() || QApplication::focusWidget() != _displacedTo)
            return;
        _displaced = nullptr;
        stopAwaiting();
        _restoring = true;
        control->setFocus(Qt::OtherFocusReason);
        _restoring = false;
    }

    // An arrow key on an exclusive choice: the focus moves to the next choice, which is not chosen.
    static bool moveAmongChoices(QAbstractButton* button, QKeyEvent* key) {
        const QList<QAbstractButton*> group = exclusiveGroupOf(button);
        if (group.isEmpty())
            return false;
        key->accept();
        if (QAbstractButton* next = choiceToward(button, group, key->key())) {
            next->setFocus(Qt::TabFocusReason);
            showInScrollArea(next);
        }
        return true;
    }

    QKeyEvent* _pending = nullptr; // a Return on its way from the focused control to its parents
    QPointer<QWidget> _target;
    QPointer<QWidget> _displaced;            // a control the focus left because it was disabled or hidden
    QPointer<QWidget> _displacedTo;          // where the toolkit put the focus then
    OpacFocusReturn _displacedFrom{nullptr}; // the first, kept by its name path as well
    QStringList _awaitPath;                  // the control whose successor takes the focus when it is shown
    QPointer<QWidget> _awaitPage;
    QPointer<QWidget> _standIn;     // where the focus waits for that control
    OpacFocusReturn _lost{nullptr}; // while nothing has the focus: the control that had it last
    bool _restoring = false;
};

} // namespace

void opacInstallKeyboard() {
    if (!qApp || qApp->findChild<QObject*>(kRulesName, Qt::FindDirectChildrenOnly))
        return;
    auto* rules = new KeyboardRules;
    rules->setObjectName(kRulesName);
    rules->setParent(qApp); // lives as long as the application's event filter
    qApp->installEventFilter(rules);
}

void opacMarkActivates(QWidget* widget) {
    widget->setProperty(kOpacActivatesProperty, true);
}

bool opacIsActivationKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Space && !event->isAutoRepeat();
}

QWidget* opacFirstFocusable(QWidget* page) {
    if (!page)
        return nullptr;
    const QList<QWidget*> stops = tabStopsInReadingOrder(page);
    return stops.isEmpty() ? nullptr : stops.first();
}

namespace {
KeyboardRules* keyboardRules() {
    return qApp ? static_cast<KeyboardRules*>(
                      qApp->findChild<QObject*>(kRulesName, Qt::FindDirectChildrenOnly))
                : nullptr;
}
} // namespace

OpacFocusReturn::OpacFocusReturn()
    : OpacFocusReturn(keyboardRules() ? keyboardRules()->lastUsed()
                                      : OpacFocusReturn(QApplication::focusWidget())) {}

OpacFocusReturn::OpacFocusReturn(QWidget* control)
    : _control(control), _page(control ? opacRoutePageOf(control) : nullptr),
      _names(control && !control->objectName().isEmpty() ? namePath(control, _page) : QStringList()) {}

namespace {
bool usable(const QWidget* w) {
    return w && w->isVisible() && w->isEnabled();
}
} // namespace

QWidget* OpacFocusReturn::successor() const {
    if (_names.isEmpty() || !_page || !_page->isVisible())
        return nullptr;
    for (QWidget* same : _page->findChildren<QWidget*>(_names.first())) {
        if (usable(same) && (same->focusPolicy() & Qt::TabFocus) && namePath(same, _page) == _names)
            return same;
    }
    return nullptr;
}

void OpacFocusReturn::restoreToSuccessor() const {
    focus(successor());
}

void OpacFocusReturn::restore() const {
    QWidget* target = usable(_control) ? _control.data() : successor();
    QWidget* standIn = nullptr;
    if (!target && _page && _page->isVisible())
        target = standIn = opacFirstFocusable(_page);
    focus(target);
    // The control may be busy, or be built anew by what it started (a renewal reloads its list,
    // before the window has the focus back): its successor takes the focus when it is shown.
    if (KeyboardRules* rules = keyboardRules())
        rules->awaitSuccessor(_names, _page, standIn);
}

void OpacFocusReturn::focus(QWidget* target) {
    if (!target)
        return;
    // A dialog window that just went leaves no active window behind without a window manager.
    if (QWidget* active = QApplication::activeWindow(); !active || !active->isVisible())
        target->window()->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace opac

#include "widgets/opac_style.h"

#include "widgets/opac_theme.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace opac {

namespace {

constexpr int kRingWidth = 2;
constexpr int kRingGap = 1; // between the control's edge and the ring
constexpr int kIndicatorSize = 18;

OpacColorScheme schemeFor(const QWidget* widget) {
    return widget ? opacSchemeOf(widget) : opacCurrentScheme();
}

void drawIndicator(QPainter* painter, const QStyleOption* option, const QWidget* widget, bool round) {
    const OpacColorScheme scheme = schemeFor(widget);
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool on = option->state & (QStyle::State_On | QStyle::State_NoChange);
    const qreal fade = enabled ? 1.0 : 0.38;
    const int side = qMin(option->rect.width(), option->rect.height());
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(option->rect).center());
    box.adjust(1, 1, -1, -1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor edge = opacWithAlpha(on ? scheme.primary : scheme.outline, fade);
    if (round) {
        painter->setPen(QPen(edge, 2));
        painter->setBrush(scheme.field);
        painter->drawEllipse(box.adjusted(1, 1, -1, -1));
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(edge);
            const qreal inset = box.width() * 0.28;
            painter->drawEllipse(box.adjusted(inset, inset, -inset, -inset));
        }
    } else {
        const QRectF inner = box.adjusted(1, 1, -1, -1);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(edge);
            painter->drawRoundedRect(box, 3, 3);
            QPen mark(opacWithAlpha(scheme.onPrimary, enabled ? 1.0 : 0.8), 2);
            mark.setCapStyle(Qt::RoundCap);
            mark.setJoinStyle(Qt::RoundJoin);
            painter->setPen(mark);
            const qreal w = inner.width();
            if (option->state & QStyle::State_NoChange) {
                painter->drawLine(QPointF(inner.left() + w * 0.25, inner.center().y()),
                                  QPointF(inner.right() - w * 0.25, inner.center().y()));
            } else {
                QPainterPath tick;
                tick.moveTo(inner.left() + w * 0.2, inner.top() + w * 0.52);
                tick.lineTo(inner.left() + w * 0.42, inner.top() + w * 0.74);
                tick.lineTo(inner.left() + w * 0.8, inner.top() + w * 0.3);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(tick);
            }
        } else {
            painter->setPen(QPen(edge, 2));
            painter->setBrush(scheme.field);
            painter->drawRoundedRect(inner, 3, 3);
        }
    }
    painter->restore();
}

void drawRing(QPainter* painter, const QRectF& rect, qreal radius, QColor color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, kRingWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal half = kRingWidth / 2.0;
    painter->drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    painter->restore();
}

} // namespace

OpacStyle::OpacStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("opac-style"));
}

void OpacStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    switch (element) {
    case PE_FrameFocusRect:
        // The focus ring shows the focused control; inside an item view the current row gets the same
        // ring, since the view itself has none.
        if (qobject_cast<const QAbstractItemView*>(widget) && (option->state & State_KeyboardFocusChange))
            drawRing(painter, QRectF(option->rect), 6, schemeFor(widget).primary);
        return;
    case PE_IndicatorRadioButton:
        drawIndicator(painter, option, widget, true);
        return;
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
        drawIndicator(painter, option, widget, false);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void OpacStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    if (element != CE_HeaderSection || !header) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Drawn here rather than by Fusion, which keeps every section it draws in the shared picture
    // cache under a key that holds the palette's serial number: each table made afresh (a title's
    // copies, opened again and again) would leave entries there that no later table finds.
    const OpacColorScheme scheme = schemeFor(widget);
    const QRect rect = option->rect;
    painter->save();
    painter->fillRect(rect, option->palette.button());
    painter->setPen(scheme.outlineVariant);
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const bool last =
        header->position == QStyleOptionHeader::End || header->position == QStyleOptionHeader::OnlyOneSection;
    if (header->orientation == Qt::Horizontal && !last) {
        const int edge = option->direction == Qt::RightToLeft ? rect.left() : rect.right();
        painter->drawLine(QPoint(edge, rect.top() + 4), QPoint(edge, rect.bottom() - 4));
    } else if (header->orientation == Qt::Vertical) {
        painter->drawLine(rect.topRight(), rect.bottomRight());
    }
    painter->restore();
}

int OpacStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kIndicatorSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

namespace {

bool showsOwnFocus(const QWidget* widget) {
    if (widget->property(kOpacOwnFocusProperty).toBool())
        return true;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget))
        return true;
    // An editable combo box draws its focus like a field.
    if (auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable())
        return true;
    // Inside a field (its clear button, an editable combo box's line edit) the field shows it.
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
            return true;
    }
    return false;
}

// The widget the ring is drawn in: the nearest scroll area's viewport above the target (so the ring
// is cut where the target is scrolled out of view), else the target's window.
QWidget* hostOf(QWidget* target) {
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget()) {
        if (w->isWindow())
            return w;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            return w;
    }
    return nullptr;
}

class FocusRing : public QWidget {
public:
    FocusRing() {
        setObjectName(QStringLiteral("opac-focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    QWidget* target() const { return isVisible() ? _target.data() : nullptr; }

    void follow(QWidget* target) {
        for (const QPointer<QWidget>& watched : std::as_const(_watched)) {
            if (watched)
                watched->removeEventFilter(this);
        }
        _watched.clear();
        _target = target;
        QWidget* host = target ? hostOf(target) : nullptr;
        if (!host) {
            hide();
            setParent(nullptr);
            return;
        }
        if (parentWidget() != host) {
            setParent(host);
        }
        // The target and each widget between it and the host move it when they move.
        for (QWidget* w = target; w && w != host; w = w->parentWidget()) {
            w->installEventFilter(this);
            _watched << w;
        }
        place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
            place();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!_target)
            return;
        QPainter painter(this);
        const qreal radius = qMin<qreal>(_target->height() / 2.0, 18) + kRingGap + kRingWidth;
        const QColor primary = opacSchemeOf(_target).primary;
        drawRing(&painter, QRectF(rect()), radius, primary);
        // The gap between the control and the ring takes the colour farthest from the ring's: on a
        // surface of the ring's own shade (a primary button on a dark panel) the ring stays visible.
        const QColor white(Qt::white);
        const QColor black(Qt::black);
        const QColor halo = opacContrast(primary, white) >= opacContrast(primary, black) ? white : black;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(halo, kRingGap));
        const qreal inset = kRingWidth + kRingGap / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - kRingWidth,
                                radius - kRingWidth);
        painter.restore();
    }

private:
    void place() {
        QWidget* host = parentWidget();
        if (!_target || !host || !_target->isVisibleTo(host) || hostOf(_target) != host) {
            hide();
            return;
        }
        const int out = kRingGap + kRingWidth;
        setGeometry(
            QRect(_target->mapTo(host, QPoint(0, 0)), _target->size()).adjusted(-out, -out, out, out));
        raise();
        show();
        update();
    }

    QPointer<QWidget> _target;
    QList<QPointer<QWidget>> _watched;
};

class FocusRingController : public QObject {
public:
    FocusRingController() {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!now)
                ring()->follow(nullptr);
        });
    }

    FocusRing* ring() {
        if (!_ring)
            _ring = new FocusRing;
        return _ring;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            // Any key the member presses shows where the focus is from now on; the focus the toolkit
            // gives a window that opens (as if by Tab) does not.
            _keyboard = true;
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (_keyboard) {
                _keyboard = false;
                ring()->follow(nullptr);
            }
            return false;
        case QEvent::FocusIn:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != QApplication::focusWidget())
            return false;
        // A widget that Tab does not stop at holds the focus only to pass it on (a route's page as it
        // opens, a document view clicked): a ring around it would frame the window and name nothing.
        const bool control = widget->focusPolicy() & Qt::TabFocus;
        ring()->follow(_keyboard && control && !showsOwnFocus(widget) ? widget : nullptr);
        return false;
    }

private:
    QPointer<FocusRing> _ring;
    bool _keyboard = false;
};

FocusRingController* controller() {
    static FocusRingController* instance = nullptr;
    if (!instance && qApp)
        instance = new FocusRingController; // lives as long as the application's event filter
    return instance;
}

} // namespace

void opacInstallFocusRing() {
    controller();
}

QWidget* opacFocusRingTarget() {
    FocusRingController* c = controller();
    return c ? c->ring()->target() : nullptr;
}

bool opacDrawsOwnFocus(const QWidget* widget) {
    return widget->hasFocus() && opacFocusRingTarget() != widget;
}

} // namespace opac

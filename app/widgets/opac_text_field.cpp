/*
 * Extends a line edit with a caption, a required mark, a character counter, an error outline and a
 * widget at its end edge. Setters that affect the layout store their value and call `follow()`,
 * which derives the text margins, the trailing widget's place and the placeholder from the stored
 * state, then asks for a repaint. `paintEvent()` draws the extras from that same state over what
 * QLineEdit has painted, so the margins and the drawing have to agree.
 */
#include "widgets/opac_text_field.h"

#include "widgets/opac_theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace opac {

namespace {

constexpr int kHeight = 54;
constexpr int kCaptionTop = 6;
constexpr int kCounterHeight = 16;
constexpr int kTrailingInset = 6;

} // namespace

OpacTextField::OpacTextField(const QString& label, QWidget* parent) : QLineEdit(parent) {
    setLabel(label);
    // `textChanged` also fires for `setText()`, so the caption appears for text set by code as
    // well as typed text.
    connect(this, &QLineEdit::textChanged, this, [this] { follow(); });
    follow();
}

void OpacTextField::setLabel(const QString& label) {
    _label = label;
    setAccessibleName(label);
    follow();
}

void OpacTextField::setRequired(bool required) {
    _required = required;
    follow();
}

void OpacTextField::setCounterShown(bool shown) {
    _counter = shown;
    follow();
    // The counter changes the size hint from 54 to 70 pixels, so the parent layout has to ask for
    // it again.
    updateGeometry();
}

void OpacTextField::setError(bool error) {
    if (_error == error)
        return;
    _error = error;
    // An error changes only the painting, not the margins, so a repaint is enough.
    update();
}

QSize OpacTextField::sizeHint() const {
    return {QLineEdit::sizeHint().width(), kHeight + (_counter ? kCounterHeight : 0)};
}

QSize OpacTextField::minimumSizeHint() const {
    // The minimum height equals the preferred one, which keeps a layout from squeezing out the
    // caption or counter.
    return {QLineEdit::minimumSizeHint().width(), sizeHint().height()};
}

void OpacTextField::setTrailingWidget(QWidget* widget) {
    _trailing = widget;
    if (widget) {
        widget->setParent(this);
        // `setParent()` hides a widget, so it has to be shown again afterwards.
        widget->show();
    }
    follow();
}

void OpacTextField::placeTrailing() {
    if (!_trailing)
        return;
    const QSize size = _trailing->sizeHint().boundedTo(QSize(width(), height() - 8));
    const int x =
        layoutDirection() == Qt::RightToLeft ? kTrailingInset : width() - kTrailingInset - size.width();
    // Centres the widget in the part above the counter strip: 24 pixels high, it sits at y = 15
    // both in a 54-pixel field and in a 70-pixel one with a counter.
    _trailing->setGeometry(x, (height() - (_counter ? kCounterHeight : 0) - size.height()) / 2, size.width(),
                           size.height());
}

void OpacTextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // The end edge moves with the width; the text margins do not depend on it.
    placeTrailing();
}

// The text moves down under the caption once there is one; the placeholder is the label itself.
void OpacTextField::follow() {
    const bool caption = !_label.isEmpty() && !text().isEmpty();
    // Margins count in the reading direction's own sides: the end edge is the right one in LTR.
    const int trailing = _trailing ? _trailing->sizeHint().width() + kTrailingInset : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The order is left, top, right, bottom. A trailing widget 24 pixels wide reserves 24 + 6 = 30
    // on the left in RTL, otherwise on the right.
    setTextMargins(rtl ? trailing : 0, caption ? 12 : 0, rtl ? 0 : trailing, _counter ? kCounterHeight : 0);
    placeTrailing();
    setPlaceholderText(_required ? _label + QStringLiteral(" *") : _label);
    update();
}

void OpacTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        follow();
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LayoutDirectionChange)
        update();
}

void OpacTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const OpacColorScheme scheme = opacSchemeOf(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor muted = isEnabled() ? scheme.mutedText : opacWithAlpha(scheme.mutedText, 0.5);
    const QRect area = rect().adjusted(14, 0, -14, 0);
    if (_error) {
        // Over the style sheet's outline, in its shape: one pixel, two while focused.
        const qreal width = hasFocus() ? 2 : 1;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(isEnabled() ? scheme.error : opacWithAlpha(scheme.error, 0.38), width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so insetting by half its width keeps the whole stroke
        // inside the widget.
        const QRectF edge = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.drawRoundedRect(edge, 14, 14);
        painter.restore();
    }
    // This must match the `caption` condition in `follow()`, or the caption would be drawn without
    // the top margin that makes room for it.
    if (!_label.isEmpty() && !text().isEmpty()) {
        QFont small = font();
        small.setPixelSize(11);
        painter.setFont(small);
        const QFontMetrics metrics(small);
        const QString star = _required ? QStringLiteral(" *") : QString();
        const int starWidth = metrics.horizontalAdvance(star);
        // The star's width is set aside before eliding, so a long label is shortened and the star
        // still fits.
        const QString shown = metrics.elidedText(_label, Qt::ElideRight, qMax(0, area.width() - starWidth));
        const int width = metrics.horizontalAdvance(shown);
        const QRect labelRect = rtl ? QRect(area.right() - width, kCaptionTop, width, 16)
                                    : QRect(area.left(), kCaptionTop, width, 16);
        painter.setPen(hasFocus() && isEnabled() ? scheme.primary : muted);
        painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (_required) {
            const QRect starRect = rtl ? QRect(labelRect.left() - starWidth, kCaptionTop, starWidth, 16)
                                       : QRect(labelRect.right() + 1, kCaptionTop, starWidth, 16);
            painter.setPen(scheme.error);
            painter.drawText(starRect, Qt::AlignVCenter | Qt::AlignLeft, star);
        }
    }
    // QLineEdit's default maximum is 32767, so the counter shows that number until
    // `setMaxLength()` is called.
    if (_counter && maxLength() > 0) {
        QFont small = font();
        small.setPixelSize(11);
        painter.setFont(small);
        painter.setPen(muted);
        // In a field 70 pixels high the strip starts at 70 - 16 - 4 = 50, leaving 4 pixels below
        // it.
        const QRect counterRect(area.left(), height() - kCounterHeight - 4, area.width(), kCounterHeight);
        painter.drawText(counterRect, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                         QStringLiteral("%1/%2").arg(text().size()).arg(maxLength()));
    }
}

} // namespace opac

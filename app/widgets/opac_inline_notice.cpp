/*
 * Shows a message with an icon and a close button on a rounded, tinted background it paints
 * itself. Each message goes through setNotice(), which stores it, colours the parts from the
 * current theme and starts the timer if something changed. The timer and the close button do no
 * more than emit `dismissed`; hiding or deleting the widget is left to the receiver. A theme
 * change replays the stored message through the same path.
 */
#include "widgets/opac_inline_notice.h"

#include "core/opac_strings.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

namespace opac {

OpacInlineNotice::OpacInlineNotice(const QString& languageCode, QWidget* parent) : QWidget(parent) {
    _timer.setSingleShot(true);
    _timer.setInterval(std::chrono::seconds(10));
    connect(&_timer, &QTimer::timeout, this, &OpacInlineNotice::dismissed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 6, 10);
    layout->setSpacing(10);
    _icon = new QLabel(this);
    _text = new QLabel(this);
    // Markup in a message is shown as typed, not rendered.
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setObjectName(QStringLiteral("opac-inline-notice-message"));
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("opac-inline-notice-dismiss"));
    _close->setToolTip(OpacStrings::get(languageCode, QStringLiteral("closeButtonTooltip")));
    _close->setAutoRaise(true);
    layout->addWidget(_icon, 0, Qt::AlignTop);
    layout->addWidget(_text, 1);
    layout->addWidget(_close, 0, Qt::AlignTop);
    connect(_close, &QToolButton::clicked, this, &OpacInlineNotice::dismissed);
    connect(&OpacThemeNotifier::instance(), &OpacThemeNotifier::changed, this, [this] {
        // Before the first message a replay would count as a new notice and start the timer.
        if (_shown)
            setNotice(_message, _isError);
    });
}

void OpacInlineNotice::setNotice(const QString& message, bool isError) {
    // Compared before the fields are overwritten. `_shown` makes the first call count as a change
    // even for an empty success message, which equals the initial values.
    const bool changed = !_shown || message != _message || isError != _isError;
    _message = message;
    _isError = isError;
    const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
    const QColor accent = isError ? scheme.error : scheme.primary;
    _icon->setPixmap(opacGlyphPixmap(isError ? OpacGlyph::ErrorOutline : OpacGlyph::CheckCircleOutline,
                                     accent, 20, devicePixelRatioF()));
    _close->setIcon(opacGlyphIcon(OpacGlyph::Close, accent, 18));
    _text->setText(message);
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.onSurface.name()));
    // The background takes its accent in paintEvent(), so it needs a repaint even when the text
    // stays the same.
    update();
    // A theme replay brings equal values and so neither prolongs the notice nor announces it
    // twice.
    if (changed) {
        _shown = true;
        scheduleDismissal();
        // A live region: a new message is announced.
        QAccessibleEvent event(_text, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void OpacInlineNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once laid out: a notice of a form sent from its bottom would otherwise come out of sight.
    QTimer::singleShot(0, this, [this] {
        // Only the nearest scroll area is moved, and the search ends at the window; outside a
        // scroll area nothing happens.
        for (QWidget* w = parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(this, 0, 16);
                return;
            }
        }
    });
}

void OpacInlineNotice::scheduleDismissal() {
    _timer.stop();
    _timer.start();
}

void OpacInlineNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
    const QColor accent = _isError ? scheme.error : scheme.primary;
    QPainterPath path;
    // Half a pixel inwards, so the 1-pixel border lies on whole pixels inside the widget: its left
    // line, centred on 0.5, covers 0 to 1.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, opacWithAlpha(accent, 0.12));
    painter.setPen(QPen(opacWithAlpha(accent, 0.32), 1));
    painter.drawPath(path);
}

} // namespace opac

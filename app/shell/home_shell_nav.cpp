/*
 * Draws and drives the shell's two navigation strips: a row of icon buttons for the header and a
 * bar of four entries for the bottom. The header row takes its entries from the feature flags
 * once, when it is built, reports clicks through the callback it was given, and moves its
 * highlight in setSelectedIndex(). The bottom bar sends clicks straight to the shell and reads the
 * page shown back from the shell's state in render(), so render() has to run after a change of
 * page, language or theme. Both tell accessibility tools which entry is selected as well as
 * showing it.
 */
#include "core/opac_strings.h"
#include "shell/home_shell.h"
#include "shell/home_shell_frame.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace opac {

OpacHeaderNavigationButton::OpacHeaderNavigationButton(OpacGlyph glyph, QWidget* parent)
    : QAbstractButton(parent), _glyph(glyph) {
    // 42 wide where the header has room; narrower, down to 34, where it has not (a window just
    // above the wide header's width), rather than a row wider than its room cutting its ends off.
    setFixedHeight(42);
    setMinimumWidth(34);
    setMaximumWidth(42);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Reached with the keyboard only: a click leaves the focus where it was, so no button keeps a
    // focus look beside the highlight of the page shown.
    setFocusPolicy(Qt::TabFocus);
}

// Moves the highlight by running _tint between 0 and 1. paintEvent() reads that one number for
// both the background and the icon colour, so the two fade together.
void OpacHeaderNavigationButton::setSelected(bool selected) {
    // Repeats are dropped, so the row can call this on every button at each page change and only
    // the buttons whose state flips start an animation.
    if (selected == _selected)
        return;
    _selected = selected;
    // A hidden button takes the end value at once, as nobody could see the fade. The first
    // selection, made while the row is still being built, goes this way, so the row first appears
    // with its highlight complete.
    if (!isVisible()) {
        _tint = selected ? 1.0 : 0.0;
        update();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(200);
    animation->setStartValue(_tint);
    animation->setEndValue(selected ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _tint = value.toReal();
        update();
    });
    // The button is the animation's parent, and the animation also deletes itself when it ends, so
    // repeated selections do not pile up finished animations on the button.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void OpacHeaderNavigationButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = opacPrimary(this);
    // Half a pixel in on each side, so the 1 pixel outline falls on whole pixels and is not cut
    // off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_tint > 0) {
        painter.setPen(Qt::NoPen);
        // The fade is in the opacity: a _tint of 0.5 gives 0.05, and a fully selected button 0.10.
        painter.setBrush(opacWithAlpha(primary, 0.10 * _tint));
        painter.drawRoundedRect(box, 12, 12);
    }
    // The focus ring shows the keyboard focus; the hover look is its own.
    if (underMouse()) {
        painter.setPen(QPen(opacWithAlpha(primary, 0.25), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 12, 12);
    }
    QColor muted = palette().color(QPalette::WindowText);
    muted.setAlphaF(0.62);
    const QColor icon =
        opacBlend(primary, _tint, QColor::fromRgbF(muted.redF(), muted.greenF(), muted.blueF()));
    opacDrawGlyph(painter, rect(), _glyph, icon, 20);
}

OpacHeaderNavigation::OpacHeaderNavigation(const Json& features, int selectedIndex,
                                           std::function<void(int)> onSelected, const QString& languageCode,
                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("header-navigation"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const shellstyle::NavigationItem& item : shellstyle::headerNavigationItems(features)) {
        auto* button = new OpacHeaderNavigationButton(item.icon, this);
        const QString key = QString::fromLatin1(item.labelKey);
        button->setObjectName(QStringLiteral("header-nav-") + key);
        const QString label = OpacStrings::get(languageCode, key);
        button->setToolTip(label);
        button->setAccessibleName(label);
        // The item's own index is reported, not its place in the row. The indexes have gaps and
        // the list varies with the features: "library" is the fourth button but reports 5.
        const int index = item.index;
        connect(button, &QAbstractButton::clicked, this, [onSelected, index] { onSelected(index); });
        row->addWidget(button);
        _buttons.append({index, button});
    }
    // Has to follow the loop, as it works through the buttons gathered in _buttons.
    setSelectedIndex(selectedIndex);
}

// Visits every button, so the old highlight is cleared in the same pass that sets the new one. An
// index that no button carries, such as 3 when the digital library is off, leaves the whole row
// without a highlight.
void OpacHeaderNavigation::setSelectedIndex(int index) {
    for (auto& [itemIndex, button] : _buttons) {
        button->setSelected(itemIndex == index);
        opacSetAccessibleSelected(button, itemIndex == index);
    }
}

namespace {
struct BottomEntry {
    const char* key;
    OpacGlyph glyph;
    int destination;
};
// The constructor makes one button for each entry in this order, and render() uses a button's
// position to look up its key and glyph here. Entries can therefore be reordered only together
// with the positions selectedEntry() returns.
const BottomEntry kBottomEntries[] = {{"home", shellstyle::kHome, destination::kHome},
                                      {"search", shellstyle::kSearch, destination::kSearch},
                                      {"account", shellstyle::kPerson, destination::kAccount},
                                      {"more", shellstyle::kMoreVertical, destination::kMore}};
} // namespace

HomeShellBottomBar::HomeShellBottomBar(HomeShell* shell, QWidget* parent) : QWidget(parent), _shell(shell) {
    setObjectName(QStringLiteral("home-shell-bottom-bar"));
    setFixedHeight(68);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(0);
    for (const BottomEntry& entry : kBottomEntries) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("bottom-nav-") + QString::fromLatin1(entry.key));
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        const int to = entry.destination;
        connect(button, &QToolButton::clicked, this, [this, to] { _shell->_selectDestination(to); });
        row->addWidget(button);
        _entries << button;
    }
}

void HomeShellBottomBar::render() {
    // This is a position in kBottomEntries, not a destination number. A value outside 0 to 3 would
    // leave all the buttons unchecked.
    const int selected = selectedEntry(_shell->state().history.current);
    // A click toggles a checkable button by itself: the mark is put back on the page shown at every
    // render, whatever was clicked.
    for (int i = 0; i < _entries.size(); ++i) {
        _entries[i]->setChecked(i == selected);
        opacSetAccessibleSelected(_entries[i], i == selected);
    }
    // Polls re-render the shell every few seconds; restyle only when something shown changed.
    const QString signature = QStringLiteral("%1|%2|%3|%4")
                                  .arg(selected)
                                  .arg(_shell->languageCode())
                                  .arg(_shell->darkTheme())
                                  .arg(opacPrimary(this).name());
    if (signature == _signature)
        return;
    _signature = signature;
    const QColor primary = opacPrimary(this);
    const QColor muted = palette().color(QPalette::WindowText);
    const QString indicator = shellstyle::cssColor(opacWithAlpha(primary, 0.20));
    for (int i = 0; i < _entries.size(); ++i) {
        QToolButton* button = _entries[i];
        const bool on = i == selected;
        button->setChecked(on);
        const QString label =
            OpacStrings::get(_shell->languageCode(), QString::fromLatin1(kBottomEntries[i].key));
        button->setAccessibleName(label);
        button->setToolTip(label);
        // The colour is fixed when the icon is made, so a change of selection needs new icons for
        // both the old and the new entry. That is why the selected position is part of the
        // signature.
        button->setIcon(opacGlyphIcon(kBottomEntries[i].glyph, on ? primary : muted, 24));
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 16px; margin: 6px 18px; }"
                           "QToolButton:checked { background: %1; }")
                .arg(indicator));
    }
}

void HomeShellBottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), _shell->darkTheme() ? QColor::fromRgb(0xFF0F1520) : QColor(Qt::white));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.10);
    // Drawn after the fill, which would otherwise cover this line along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

} // namespace opac

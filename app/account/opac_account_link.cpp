/*
 * Builds the clickable link tiles of the account page and the card that stacks them. Hover and
 * focus changes set two flags and run render(), which gives the highlight motion its target; each
 * change the motion reports then repaints the surface and runs render() again, so the one-pixel
 * rise follows the eased value. The surface reads that same value through activeLook() when it
 * paints. Mouse release, activation keys and the accessible action all end in the one stored
 * callback, which may be empty.
 */
#include "account/opac_account_link.h"

#include "widgets/opac_accessible.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_keyboard.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace opac {

namespace {

// The tile's surface: the card colour with the secondary colour laid over it as far as the tile
// stands in its active look.
class NavTileSurface : public QWidget {
public:
    NavTileSurface(OpacAccountNavTile* tile) : QWidget(tile), _tile(tile) {
        setObjectName(QStringLiteral("opac-account-nav-tile-surface"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const OpacColorScheme s = opacSchemeOf(this);
        // The strength scales with the eased value: halfway through the animation a light theme
        // gives 0.13 * 0.5 = 0.065, and at 0 the plain card colour remains.
        const qreal tint = (s.dark ? 0.16 : 0.13) * _tile->activeLook();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, opacBlend(s.secondary, tint, s.card));
    }

private:
    // The tile is this widget's parent and deletes it, so the pointer is not owned here.
    OpacAccountNavTile* _tile;
};

} // namespace

OpacAccountNavTile::OpacAccountNavTile(const QString& key, const QString& label, const QString& count,
                                       std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(key);
    setFocusPolicy(Qt::StrongFocus);
    opacMarkActivates(this);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(58);
    setAccessibleName(label);
    setAccessibleDescription(count);
    opacSetAccessibleRole(this, QAccessible::Button, [this] {
        if (_onTap)
            _onTap();
    });
    // The label and the count are already the tile's own accessible name and description, so the
    // child labels would only repeat them.
    opacHideAccessibleChildren(this);
    // The surface stands a pixel low and rises into that pixel while active.
    _rise = new QVBoxLayout(this);
    _rise->setContentsMargins(0, 1, 0, 0);
    _surface = new NavTileSurface(this);
    _rise->addWidget(_surface);
    _motion = new OpacHighlightMotion(this, kAnimationMs, QEasingCurve::OutCubic);
    // The callback uses both the surface and the rise layout, so it is set after the two exist.
    // Calling render() from here passes the same flags as target again; what can change is the
    // margins.
    _motion->setOnChange([this] {
        _surface->update();
        render();
    });
    auto* row = new QHBoxLayout(_surface);
    row->setContentsMargins(16, 8, 12, 8);
    auto* text = new QLabel(label, _surface);
    text->setTextFormat(Qt::PlainText);
    // The stretch gives the label all spare width, which keeps the pill and the chevron at the
    // trailing edge.
    row->addWidget(text, 1);
    auto* pill = new QLabel(count, _surface);
    pill->setObjectName(key + QStringLiteral("-count"));
    pill->setAlignment(Qt::AlignCenter);
    pill->setMinimumWidth(28);
    opacFollowThemeStyle(pill, [this] {
        const OpacColorScheme s = opacSchemeOf(this);
        return QStringLiteral(
                   "background: %1; color: %2; border-radius: 11px; padding: 2px 8px; font-weight: 700;")
            .arg(s.secondaryContainer.name(), s.onSecondaryContainer.name());
    });
    row->addWidget(pill);
    auto* chevron = new QLabel(_surface);
    opacSetThemedDirectionalPixmap(
        chevron, OpacGlyph::ChevronRight, [this] { return opacSchemeOf(this).mutedText; }, 20);
    row->addWidget(chevron);
    opacFollowTheme(_surface, [this] { _surface->update(); });
}

qreal OpacAccountNavTile::activeLook() const {
    return _motion->value();
}

// Either flag alone keeps the tile active, so it stays raised when the pointer leaves while focus
// remains. The top and bottom margins add up to 1 in both positions: at a value of 0.49 they are 1
// and 0, at 0.5 they become 0 and 1, so the surface moves without changing its height.
void OpacAccountNavTile::render() {
    _motion->setTarget(_hovered || _focused);
    const bool risen = _motion->value() >= 0.5;
    const QMargins margins(0, risen ? 0 : 1, 0, risen ? 1 : 0);
    if (_rise->contentsMargins() != margins)
        _rise->setContentsMargins(margins);
}

void OpacAccountNavTile::_setHovered(bool value) {
    if (_hovered == value)
        return;
    _hovered = value;
    render();
}

void OpacAccountNavTile::_setFocused(bool value) {
    if (_focused == value)
        return;
    _focused = value;
    render();
}

void OpacAccountNavTile::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    _setHovered(true);
}

void OpacAccountNavTile::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    _setHovered(false);
}

void OpacAccountNavTile::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    _setFocused(true);
}

void OpacAccountNavTile::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    _setFocused(false);
}

void OpacAccountNavTile::mouseReleaseEvent(QMouseEvent* event) {
    // A drag that starts on the tile and ends outside still delivers its release here; the
    // rectangle test makes that a cancelled click. Without a callback the event goes on to the
    // base class, which leaves it for the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        _onTap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void OpacAccountNavTile::keyPressEvent(QKeyEvent* event) {
    if (opacIsActivationKey(event) && _onTap) {
        _onTap();
        return;
    }
    QFrame::keyPressEvent(event);
}

OpacAccountLinkGroup::OpacAccountLinkGroup(const QString& title, QWidget* parent) : QFrame(parent) {
    setProperty("opacCard", true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 10);
    column->setSpacing(6);
    auto* heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    column->addWidget(heading);
    _tiles = new QVBoxLayout();
    _tiles->setSpacing(2);
    column->addLayout(_tiles);
}

// Takes over a non-null tile: the group becomes its parent and deletes it. The divider goes in
// above the tile, so the first one separates the heading from the list and none follows the last
// tile.
void OpacAccountLinkGroup::addTile(OpacAccountNavTile* tile) {
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    opacFollowThemeStyle(divider, [this] {
        return QStringLiteral("background: %1; border: none;").arg(opacSchemeOf(this).outlineVariant.name());
    });
    _tiles->addWidget(divider);
    tile->setParent(this);
    _tiles->addWidget(tile);
}

} // namespace opac

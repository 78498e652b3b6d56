#include "account/opac_account_link.h"

#include "widgets/opac_icons.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <utility>

namespace opac {

OpacAccountNavTile::OpacAccountNavTile(const QString& key, const QString& label, const QString& count,
                                       std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(key);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(58);
    setAccessibleName(label);
    setAccessibleDescription(count);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    auto* text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text, 1);
    auto* pill = new QLabel(count, this);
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
    auto* chevron = new QLabel(this);
    opacSetThemedPixmap(
        chevron, OpacGlyph::ChevronRight, [this] { return opacSchemeOf(this).mutedText; }, 20);
    row->addWidget(chevron);
    opacFollowTheme(this, [this] { render(); });
}

void OpacAccountNavTile::render() {
    const OpacColorScheme s = opacSchemeOf(this);
    const bool active = _hovered || _focused;
    const QColor background = active ? opacBlend(s.secondaryContainer, s.dark ? 0.16 : 0.13, s.card) : s.card;
    setStyleSheet(
        QStringLiteral("OpacAccountNavTile { background: %1; border-radius: 10px; }").arg(background.name()));
    setContentsMargins(0, active ? 0 : 1, 0, active ? 1 : 0);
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        _onTap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void OpacAccountNavTile::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        _onTap) {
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

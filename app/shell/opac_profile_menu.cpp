/*
 * Draws and runs the header button that shows the avatar, name and chevron, and builds the popup
 * menu that hangs from it. The button and the menu class share state: hover, focus and open flags
 * live in OpacProfileMenu, and the button reads them when painting. setOptions() stores the texts
 * and remeasures the button, while openMenu() builds the heading and action rows from those stored
 * options. A clicked row goes through select(), which closes the menu and emits one signal chosen
 * by the row's index.
 */
#include "opac_profile_menu.h"

#include "core/opac_display.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace opac {

// The pill-shaped button. It paints itself completely in paintEvent(); the avatar and name are
// child widgets laid over that painting, and the chevron has only reserved space in the layout.
class OpacProfileTrigger : public QAbstractButton {
public:
    explicit OpacProfileTrigger(OpacProfileMenu* menu) : QAbstractButton(menu), _menu(menu) {
        setObjectName(QStringLiteral("opac-profile-trigger"));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(40);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(5, 4, 10, 4);
        layout->setSpacing(8);
        _name = new OpacElidedLabel(this);
        _name->setTextFormat(Qt::PlainText);
        // Hover and clicks over the name must reach the button underneath; the avatar gets the
        // same attribute in setAvatar().
        _name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Ignored keeps a long name from widening the button through the layout; applyMeasures()
        // decides the width instead.
        _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(_name, 1);
        // Comes to 15, the same 15 that kTriggerChrome counts in the header, so the two have to
        // change together.
        layout->addSpacing(5 + 18 - 8);
    }
    // Written from outside through the pointer given to OpacChevronTurn. paintEvent() rotates the
    // chevron by 180 * turn degrees, so 0.5 is a quarter turn.
    qreal turn = 0;
    QLabel* _name;

    // Reparents the avatar to the button, which thereby owns it, and inserts it at index 0 so that
    // it comes before the name.
    void setAvatar(QWidget* avatar) {
        avatar->setParent(this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        static_cast<QHBoxLayout*>(layout())->insertWidget(0, avatar);
    }

protected:
    bool event(QEvent* event) override {
        // The menu sees key presses first. One it handles stops here, so QAbstractButton does not
        // also act on it.
        if (event->type() == QEvent::KeyPress && _menu->handleTriggerKey(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            const bool hovered = event->type() == QEvent::HoverEnter;
            if (hovered != _menu->_hovered) {
                _menu->_hovered = hovered;
                update();
            }
        }
        return QAbstractButton::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = opacIsDark(this);
        const OpacMenuPalette palette = opacMenuPalette(this, opacHeaderMenuSurface(this));
        const bool active = _menu->triggerActive();
        // The inset leaves room for the focus ring: at height 40 the pill is 33 high with radius
        // 16.5, and the ring, inset by 0.5, is 39 high with radius 19.5.
        const QRectF r = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        const qreal radius = r.height() / 2;
        if (_menu->_triggerFocused) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 3, radius + 3);
            painter.fillPath(ring, opacWithAlpha(palette.primary, 0.22));
        }
        QPainterPath pill;
        pill.addRoundedRect(r, radius, radius);
        painter.fillPath(pill, active ? opacBlend(palette.primary, dark ? 0.15 : 0.08, palette.surface)
                                      : palette.surface);
        painter.setPen(QPen(active ? opacBlend(palette.primary, 0.48, palette.border) : palette.border, 1));
        painter.drawPath(pill);
        // The chevron is painted by hand, so nothing mirrors it automatically. At width 170 its
        // left edge is at 142 in left-to-right layouts and at 10 in right-to-left ones.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF chevron = rtl ? QRectF(10, (height() - 18) / 2.0, 18, 18)
                                   : QRectF(width() - 10 - 18, (height() - 18) / 2.0, 18, 18);
        // Moving the origin to the chevron's centre makes it turn in place. The painter is not
        // restored, so anything else must be drawn before this.
        painter.translate(chevron.center());
        painter.rotate(180 * turn);
        opacDrawGlyph(painter, QRectF(-9, -9, 18, 18), OpacGlyph::ExpandMore, palette.text, 18);
    }

private:
    OpacProfileMenu* _menu;
};

OpacProfileMenu::OpacProfileMenu(const OpacProfileMenuOptions& options, QWidget* avatar, QWidget* parent)
    : OpacMenuButtonBase(parent), _avatar(avatar) {
    _trigger = new OpacProfileTrigger(this);
    if (avatar)
        _trigger->setAvatar(avatar);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_trigger);
    _trigger->installEventFilter(this);
    opacAnnounceMenuTrigger(_trigger);
    _turn = new OpacChevronTurn(_trigger, &_trigger->turn);
    connect(_trigger, &QAbstractButton::clicked, this, [this] { toggleFromClick(); });
    // Comes last because it writes to the trigger and its name label, which must exist by then.
    setOptions(options);
}

QAbstractButton* OpacProfileMenu::trigger() const {
    return _trigger;
}
QWidget* OpacProfileMenu::triggerWidget() const {
    return _trigger;
}
bool OpacProfileMenu::triggerActive() const {
    return _hovered || _triggerFocused || _isOpen;
}

// Can be called again later to change the texts. The font is set before applyMeasures(), which
// measures the name with the label's font metrics.
void OpacProfileMenu::setOptions(const OpacProfileMenuOptions& options) {
    _options = options;
    _trigger->setToolTip(options.accountLabel);
    _trigger->setAccessibleName(options.accountLabel);
    opacSetAccessibleValue(_trigger, options.name);
    _trigger->_name->setText(options.name);
    QFont f = _trigger->_name->font();
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    _trigger->_name->setFont(f);
    applyMeasures();
}

void OpacProfileMenu::applyMeasures() {
    const int w = window() ? window()->width() : 1280;
    // 170 wide at least (less only in a window too narrow for it); wider when the name needs it and
    // the header has room, but never wider than the menu that hangs from it.
    const int minimum = qBound(0, w - 16, kTriggerWidth);
    const int maximum = qBound(0, w - 24, kMenuWidth);
    const int natural = kTriggerChrome + (_avatar ? _avatar->sizeHint().width() : 0) +
                        _trigger->_name->fontMetrics().horizontalAdvance(_options.name);
    // With a 1280 wide window, an avatar 32 wide and a name 120 wide, natural is 46 + 32 + 120 =
    // 198, between 170 and 260, and is used as is. Below a window width of 194 minimum exceeds
    // maximum (at 180: 164 against 156), so qMax keeps the range valid for qBound.
    const int preferred = qBound(minimum, natural, qMax(minimum, maximum));
    _trigger->setMinimumWidth(minimum);
    _trigger->setMaximumWidth(qMax(minimum, maximum));
    setMinimumWidth(minimum);
    setMaximumWidth(qMax(minimum, maximum));
    // sizeHint() reports this value; updateGeometry() below makes the parent layout ask for it
    // again.
    _preferredWidth = preferred;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
    // The style sheet holds a fixed colour, so it is renewed on each call to follow the current
    // palette.
    const OpacMenuPalette palette = opacMenuPalette(this, opacHeaderMenuSurface(this));
    _trigger->_name->setStyleSheet(QStringLiteral("color: %1;").arg(palette.text.name()));
}

QSize OpacProfileMenu::sizeHint() const {
    return {_preferredWidth, _trigger->sizeHint().height()};
}

// Only records focus changes and repaints; the event always goes on to the base class, which
// filters the trigger too.
bool OpacProfileMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _trigger && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = _trigger->hasFocus();
        if (focused != _triggerFocused) {
            _triggerFocused = focused;
            _trigger->update();
        }
    }
    return OpacMenuButtonBase::eventFilter(watched, event);
}

// Measures and colours are taken afresh at each opening, so a changed window width, theme or set
// of options shows the next time the menu opens.
void OpacProfileMenu::openMenu() {
    applyMeasures();
    clearRows();
    const OpacMenuPalette palette = opacMenuPalette(this, opacHeaderMenuSurface(this));
    const bool dark = opacIsDark(this);
    const QColor error = opacErrorColor(this);
    _menu->setLook(palette.surface, palette.border, palette.shadow, 15, QMargins(6, 6, 6, 6));
    QVBoxLayout* content = _menu->contentLayout();
    content->setSpacing(0);

    auto* heading = new QWidget(_menu->contentWidget());
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(9, 7, 9, 10);
    headingLayout->setSpacing(3);
    auto* name = new QLabel(heading);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("opac-profile-heading-name"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::ExtraBold);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(palette.text.name()));
    pagestyle::alignToLayoutStart(name);
    const int menuWidth = qBound(0, (window() ? window()->width() : 1280) - 24, kMenuWidth);
    // QLabel does not shorten text itself. The 32 covers the menu's margins (6 + 6) and the
    // heading's (9 + 9) with 2 to spare, leaving 228 for text in a 260 wide menu.
    name->setText(QFontMetrics(nameFont).elidedText(_options.name, Qt::ElideRight, qMax(0, menuWidth - 32)));
    headingLayout->addWidget(name);
    if (!_options.detail.isEmpty()) {
        auto* detail = new QLabel(heading);
        detail->setTextFormat(Qt::PlainText);
        detail->setObjectName(QStringLiteral("opac-profile-heading-detail"));
        QFont detailFont = detail->font();
        detailFont.setPixelSize(12);
        detail->setFont(detailFont);
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(dark ? "#AAB5C5" : "#64748B"));
        pagestyle::alignToLayoutStart(detail);
        detail->setText(
            QFontMetrics(detailFont).elidedText(_options.detail, Qt::ElideRight, qMax(0, menuWidth - 32)));
        headingLayout->addWidget(detail);
    }
    content->addWidget(heading);
    auto divider = [&] {
        auto* line = new QFrame(_menu->contentWidget());
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(palette.border.name()));
        content->addWidget(line);
    };
    divider();
    content->addSpacing(5);

    struct Action {
        QString label;
        OpacGlyph icon;
        bool danger;
    };
    // The order is a contract with select(): account first, sign-out last, services between them.
    // The number of entries must also match itemCount(), 2 or 3.
    QList<Action> actions{{_options.accountLabel, OpacGlyph::PersonOutline, false}};
    if (_options.showServices)
        actions.append({_options.servicesLabel, OpacGlyph::AutoAwesome, false});
    actions.append({_options.signOutLabel, OpacGlyph::Logout, true});
    for (int i = 0; i < actions.size(); ++i) {
        const Action& action = actions[i];
        if (action.danger) {
            content->addSpacing(5);
            divider();
            content->addSpacing(5);
        }
        OpacMenuRow::Look look;
        look.text = action.danger ? error : palette.text;
        look.primary = look.text;
        look.hoverBackground = opacBlend(action.danger ? error : palette.primary, 0.10, palette.surface);
        look.height = 42;
        look.horizontalPadding = 10;
        look.radius = 9;
        look.iconSize = 19;
        look.highlightWhilePressed = true;
        look.fontWeight = QFont::DemiBold;
        auto* row = new OpacMenuRow(_menu->contentWidget());
        row->setObjectName(QStringLiteral("header-profile-action-") + action.label);
        // The escaping keeps an ampersand in a label from being read as a shortcut marker; the
        // object name above keeps the raw label.
        row->setText(opacMnemonicEscaped(action.label));
        row->setLook(look);
        row->setLeadingGlyph(action.icon, /*directional=*/action.icon == OpacGlyph::Logout);
        // The index is captured by value because the loop variable and the action list are gone
        // when the click arrives.
        connect(row, &QAbstractButton::clicked, this, [this, i] { select(i); });
        content->addWidget(row);
        registerRow(i, row);
    }
    _menu->popupBelow(_trigger, 10, menuWidth, 360, /*alignEnd=*/true);
}

// The repaint is needed because triggerActive() depends on _isOpen, which changes the pill's fill
// and border.
void OpacProfileMenu::menuOpenChanged() {
    _turn->follow(_isOpen);
    _trigger->update();
}

void OpacProfileMenu::select(int index) {
    close(true);
    // Without services itemCount() is 2, so index 1 signs out; with them it is 3, so index 1 falls
    // through to services and index 2 signs out.
    const int signOutIndex = itemCount() - 1;
    if (index == 0)
        Q_EMIT accountRequested();
    else if (index == signOutIndex)
        Q_EMIT signOutRequested();
    else
        Q_EMIT servicesRequested();
}

} // namespace opac

/*
 * Builds the shell's top bar, with brand block, destination row, library and language selects,
 * bell, theme button and profile menu, as far as the width class has room for them.
 * HomeShellHeader::render() compares a signature of the displayed data with the last one and
 * rebuilds all controls only when it differs; selection, select values and unread count are then
 * set in place. Controls do not change state themselves but call the shell, whose next render
 * brings the result back here. The bell builds its menu anew at each opening from the unread
 * notifications of that moment.
 */
#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "opac_build_settings.h"
#include "shell/home_shell.h"
#include "shell/home_shell_frame.h"
#include "shell/opac_profile_menu.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_assets.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_header_select.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_member_avatar.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>

namespace opac {

namespace {

// Looks the text up at the moment of the call. Header labels follow a language change because the
// language is part of the header's signature; menu texts are fetched at each opening.
QString shellText(const HomeShell* shell, const char* key) {
    return OpacStrings::get(shell->languageCode(), key);
}

// One entry of the notifications menu: bold title over a small muted body.
QPushButton* notificationEntry(const QString& key, const QString& title, const QString& body, int width,
                               QWidget* parent) {
    auto* entry = new QPushButton(parent);
    entry->setObjectName(key);
    entry->setFlat(true);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setFixedWidth(width);
    // The button has no text of its own, since the title sits in a child widget, so assistive
    // technology needs the name set here.
    entry->setAccessibleName(title);
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    // Title and message keep to a few lines (the notifications page shows them whole): a row of a
    // 5,000-character message stays a row.
    auto* heading = new OpacElidedText(title, 2, entry);
    heading->setObjectName(QStringLiteral("header-notification-title"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* detail = new OpacElidedText(body, 2, entry);
    detail->setObjectName(QStringLiteral("header-notification-body"));
    QFont small = detail->font();
    // Relative to the inherited size, so it follows the application font: 10 pt becomes 8.8 pt.
    small.setPointSizeF(small.pointSizeF() * 0.88);
    detail->setFont(small);
    detail->setColor(shellstyle::mutedText(parent));
    column->addWidget(heading);
    column->addWidget(detail);
    // Without this the texts would take the mouse events over them, and clicks and hover would
    // miss the button beneath.
    for (QWidget* label : {static_cast<QWidget*>(heading), static_cast<QWidget*>(detail)})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button sizes itself by its own text, which is empty here, and not by the layout
    // inside it. The height is therefore taken from the column at the fixed width, after both
    // fonts are set, because they decide how tall the lines are.
    entry->setMinimumHeight(column->totalHeightForWidth(width));
    entry->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 8px; }"
                                        "QPushButton:hover, QPushButton:focus { background: %1; }")
                             .arg(shellstyle::cssColor(opacWithAlpha(opacPrimary(parent), 0.08))));
    return entry;
}

// The line is the parent's text colour at 12 % opacity, read once when the line is created. The
// menu makes new lines at each opening, so they match the theme in force then.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;")
            .arg(shellstyle::cssColor(opacWithAlpha(parent->palette().color(QPalette::WindowText), 0.12))));
    return line;
}

} // namespace

// The badge is a child label laid over the button, hidden until setCount reports something unread.
HomeShellNotificationsButton::HomeShellNotificationsButton(HomeShell* shell, QWidget* parent)
    : QToolButton(parent), _shell(shell), _badge(new QLabel(this)) {
    setObjectName(QStringLiteral("header-notifications-menu"));
    setAutoRaise(true);
    setFixedSize(40, 40);
    setIconSize(QSize(22, 22));
    opacSetThemedIcon(
        this, shellstyle::kBell, [this] { return opacSchemeOf(this).onSurface; }, 22);
    setCursor(Qt::PointingHandCursor);
    _badge->setObjectName(QStringLiteral("header-notifications-badge"));
    _badge->setAlignment(Qt::AlignCenter);
    // A click on the badge has to reach the button below it and open the menu.
    _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    _badge->setStyleSheet(QStringLiteral("background: #DC2626; color: white; border-radius: 8px;"
                                         " font-size: 10px; font-weight: 700; padding: 0 4px;"));
    _badge->hide();
    opacSetAccessibleRole(this, QAccessible::Button);
    // Collapsed at first; the opened and closed signals of each menu keep this state current.
    opacSetAccessibleExpanded(this, false);
    connect(this, &QToolButton::clicked, this, [this] { openMenu(); });
}

// Zero or less hides the badge. Up to 99 the number is shown as it is, and from 100 on "99+", so
// the badge stays narrow enough for the button.
void HomeShellNotificationsButton::setCount(int unreadCount) {
    _badge->setVisible(unreadCount > 0);
    _badge->setText(unreadCount >= 100 ? QStringLiteral("99+") : QString::number(unreadCount));
    // The new text may need a different width, and the position depends on that width.
    placeBadge();
}

void HomeShellNotificationsButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    placeBadge();
}

// Keeps the badge in the top corner at the end side of the reading direction. In the 40 wide
// button a badge of 16 starts at x = 24 and one of 28 at x = 12, both ending at the right edge;
// right to left they start at 0. The minimum of 16 equals the height, so one digit gives a circle
// with the radius of 8.
void HomeShellNotificationsButton::placeBadge() {
    _badge->adjustSize();
    const int w = qMax(16, _badge->sizeHint().width());
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - w;
    _badge->setGeometry(x, 0, w, 16);
    _badge->raise();
}

// Each opening replaces the former menu instead of refilling it, so entries, texts and colours are
// current. The old one is deleted later, from the event loop, as it may still be handling an
// event.
void HomeShellNotificationsButton::openMenu() {
    if (_menu)
        _menu->deleteLater();
    _menu = new OpacMenuPopup(this);
    _menu->setObjectName(QStringLiteral("header-notifications-popup"));
    connect(_menu, &OpacMenuPopup::opened, this, [this] { opacSetAccessibleExpanded(this, true); });
    connect(_menu, &OpacMenuPopup::closed, this, [this] { opacSetAccessibleExpanded(this, false); });
    const QColor surface = opacHeaderMenuSurface(this);
    const OpacMenuPalette look = opacMenuPalette(this, surface);
    _menu->setLook(look.surface, look.border, look.shadow, 14, QMargins(6, 6, 6, 6));
    const int windowWidth = window()->width();
    // Row and menu widths both derive from the window's width when the menu opens; the rows get a
    // fixed width, which notificationEntry needs to compute its height.
    const int rowWidth = int(shellstyle::notificationRowWidth(windowWidth));
    QWidget* content = _menu->contentWidget();
    QVBoxLayout* rows = _menu->contentLayout();
    // The entries are those unread when the menu opens; a later poll does not change an open menu.
    const QList<Json> unread = _shell->state().unreadNotifications;
    // Guarded pointers, because the click handlers below keep copies and must find out when the
    // shell or this menu has gone.
    QPointer<HomeShell> shell(_shell);
    QPointer<OpacMenuPopup> menu(_menu);
    // Shared by the entries and the footer. The value is a notification's id or "__all__" from the
    // footer, and the shell decides what to open for it. The menu closes first, so it does not
    // stay over what opens next.
    auto choose = [shell, menu](const QString& value) {
        if (menu)
            menu->close();
        if (shell)
            opacLaunch(shell->_openHeaderNotification(value), QStringLiteral("Platform"));
    };
    // The control that gets the keyboard focus: the first notification, or the footer when there
    // is none.
    QWidget* first = nullptr;
    if (unread.isEmpty()) {
        auto* none = new QLabel(shellText(_shell, "noNotifications"), content);
        none->setObjectName(QStringLiteral("header-notifications-empty"));
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        none->setEnabled(false);
        none->setFixedWidth(rowWidth);
        none->setContentsMargins(12, 14, 12, 14);
        rows->addWidget(none);
    } else {
        for (int i = 0; i < unread.size(); ++i) {
            // Lines go between entries, not above the first. Three notifications give two lines
            // here, and one more follows before the footer.
            if (i > 0)
                rows->addWidget(divider(content));
            const QString id = jsonText(unread[i], "id");
            auto* entry = notificationEntry(
                QStringLiteral("header-notification-") + id, opacOutsideText(jsonMember(unread[i], "title")),
                opacOutsideText(jsonMember(unread[i], "body")), rowWidth, content);
            // The id is captured by value, since the list it was read from is local and gone by
            // the time of the click.
            connect(entry, &QPushButton::clicked, this, [choose, id] { choose(id); });
            rows->addWidget(entry);
            if (!first)
                first = entry;
        }
    }
    // This line and the footer are added in both cases, so the notifications page can be reached
    // from an empty menu too.
    rows->addWidget(divider(content));
    auto* footer = new QPushButton(shellText(_shell, "notifications"), content);
    footer->setObjectName(QStringLiteral("header-notifications-footer"));
    footer->setFlat(true);
    footer->setCursor(Qt::PointingHandCursor);
    footer->setFixedWidth(rowWidth);
    footer->setMinimumHeight(40);
    QFont font = footer->font();
    font.setBold(true);
    font.setUnderline(true);
    footer->setFont(font);
    footer->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; border-radius: 8px; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(opacPrimary(this).name(), shellstyle::cssColor(opacWithAlpha(opacPrimary(this), 0.08))));
    connect(footer, &QPushButton::clicked, this, [choose] { choose(QStringLiteral("__all__")); });
    rows->addWidget(footer);
    if (!first)
        first = footer;
    const int menuWidth = int(shellstyle::notificationMenuWidth(windowWidth));
    _menu->popupBelow(this, 6, menuWidth, 480, true);
    // Focus moves once the menu has been popped up, so the keyboard can be used in it straight
    // away. The footer fallback above keeps this pointer from being null.
    first->setFocus();
}

HomeShellHeader::HomeShellHeader(HomeShell* shell, QWidget* parent)
    : QWidget(parent), _shell(shell), _layout(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("home-shell-header"));
    _layout->setSpacing(10);
}

// Background and bottom line are painted by hand from the shell's theme flag. The line lies inside
// the header on its last pixel row, y = 75 at a height of 76.
void HomeShellHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = _shell->darkTheme();
    painter.fillRect(rect(), dark ? QColor::fromRgb(0xFF0F1520) : QColor(Qt::white));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.10);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

// Wide headers put a 44 x 44 bordered box around a 40 x 40 control; narrower ones get the control
// itself back. The box takes the control over as its child, so only the returned widget belongs in
// the header's layout. The control needs its object name before this call, because the box derives
// its own from it, for example "header-theme-button-frame".
QWidget* HomeShellHeader::framed(QWidget* control, bool wide) {
    if (!wide)
        return control;
    auto* box = new QFrame(this);
    box->setObjectName(control->objectName() + QStringLiteral("-frame"));
    box->setFixedSize(44, 44);
    opacFollowThemeStyle(box, [box] {
        // The selector names this one box, so the border does not pass to frames or labels inside
        // it.
        return QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; }")
            .arg(box->objectName(), shellstyle::cssColor(opacWithAlpha(opacSchemeOf(box).onSurface, 0.16)));
    });
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->addWidget(control, 0, Qt::AlignCenter);
    return box;
}

// Fills _logoPixmap, which outlives the labels that show it: a rebuild with the same address
// reuses the picture. An empty address takes the packaged icon, or a drawn glyph if that cannot be
// loaded, and is done on return. Other addresses leave the pixmap null until the loader replies,
// so a rebuild during that time asks again.
void HomeShellHeader::loadLogo(const QString& url) {
    if (url == _logoUrl && !_logoPixmap.isNull())
        return;
    _logoUrl = url;
    _logoPixmap = QPixmap();
    if (url.isEmpty()) {
        const QString asset = opacAssetPath(QStringLiteral("assets/branding/opac-icon.png"));
        if (!asset.isEmpty())
            _logoPixmap.load(asset);
        if (_logoPixmap.isNull())
            _logoPixmap = opacGlyphPixmap(OpacGlyph::MenuBook, opacPrimary(this), 34, devicePixelRatioF());
        return;
    }
    // The label measures 42 logical pixels, rounded up to device pixels: 53 at a ratio of 1.25 and
    // 63 at 1.5.
    const int side = qCeil(42 * devicePixelRatioF());
    OpacImageLoader::instance().load(url, QSize(side, side), this, [this, url](const QPixmap& pixmap) {
        // A reply for an address replaced in the meantime is dropped.
        if (_logoUrl != url)
            return;
        if (pixmap.isNull()) {
            // An address that gives no image shows the packaged icon.
            _logoUrl.clear();
            loadLogo({});
        } else {
            _logoPixmap = pixmap;
        }
        // _logo is read when the reply arrives, so the picture goes to the current label even if a
        // rebuild has replaced the one that existed at the request.
        if (_logo)
            _logo->setPixmap(_logoPixmap.scaled(42, 42, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
}

// Removes all controls and creates those of the current width class. The pointers are reset first
// because not every width has each control, and render() takes null as "not present". It does not
// set the unread count; render() does that right after.
void HomeShellHeader::rebuild() {
    opacClearLayout(_layout);
    _navigation = nullptr;
    _librarySelect = nullptr;
    _languageSelect = nullptr;
    _notifications = nullptr;
    const HomeShellState& state = _shell->state();
    const HomeShellWidth width = _shell->widthClass();
    const bool wide = width == HomeShellWidth::Wide;
    const bool compact = width == HomeShellWidth::Compact;
    setFixedHeight(wide ? 76 : 64);
    _layout->setContentsMargins(wide ? 20 : 12, 0, wide ? 20 : 12, 0);

    // Brand block.
    auto* brand = new QWidget(this);
    brand->setObjectName(QStringLiteral("header-brand"));
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(10);
    _logo = new QLabel(brand);
    _logo->setObjectName(QStringLiteral("header-brand-logo"));
    _logo->setFixedSize(42, 42);
    _logo->setAlignment(Qt::AlignCenter);
    // The label already exists here, so a picture that is ready is set below and a later one
    // reaches it through the callback.
    loadLogo(opacPublicAssetUrl(jsonMember(state.branding, "logoUrl")));
    if (!_logoPixmap.isNull())
        _logo->setPixmap(_logoPixmap.scaled(42, 42, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    brandRow->addWidget(_logo);
    if (!compact) {
        const Json& name = jsonMember(state.tenant, "name");
        auto* label = new OpacElidedLabel(brand);
        label->setObjectName(QStringLiteral("header-brand-name"));
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(16);
        font.setWeight(QFont::ExtraBold);
        label->setFont(font);
        // Only a missing name gets the built-in one; an empty name from the tenant data is shown
        // as empty.
        const QString full = name.is_null() ? QStringLiteral("Vellora OPAC") : opacOutsideText(name);
        // The label may be cut short, so the tooltip holds the whole name.
        label->setToolTip(shellstyle::plainToolTip(full));
        label->setProperty("opacFullText", full);
        label->setText(full);
        label->setMinimumWidth(0);
        // Wide: the whole name while the row has room for it, cut only down to the block's 260.
        label->setSizePolicy(wide ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
        brandRow->addWidget(label, 1);
    }
    if (wide) {
        brand->setMinimumWidth(260);
        brand->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        _layout->addWidget(brand);
        // Equal stretches on both sides keep the destination row midway between the brand block
        // and the actions.
        _layout->addStretch(1);
        _navigation = new OpacHeaderNavigation(
            state.features, state.history.current, [this](int index) { _shell->_selectDestination(index); },
            _shell->languageCode(), this);
        _layout->addWidget(_navigation);
        _layout->addStretch(1);
    } else {
        // At medium width the brand block takes the spare room itself, which gives the name space.
        // In compact windows it shows only the logo, so a stretch after it pushes the actions to
        // the far end.
        _layout->addWidget(brand, compact ? 0 : 1);
        if (compact)
            _layout->addStretch(1);
    }

    // Actions.
    if (!state.libraries.isEmpty() && !compact) {
        OpacHeaderSelectOptions options;
        options.label = shellText(_shell, "library");
        options.width = 190;
        options.showLabel = true;
        options.menuPadding = QMargins(8, 8, 8, 8);
        options.itemHeight = 48;
        options.itemPadding = 16;
        options.itemSpacing = 4;
        _librarySelect = new OpacHeaderSelect(options, this);
        _librarySelect->setObjectName(QStringLiteral("header-library-select"));
        // The entry for all libraries has an empty id, the same value activeLibraryId holds when
        // no library is chosen, so the selection needs no special case.
        QList<OpacHeaderSelectItem> items{{QString(), shellText(_shell, "allLibraries"), true}};
        for (const Json& library : state.libraries)
            items.append({jsonText(library, "id"), opacOutsideText(jsonMember(library, "name")), true});
        _librarySelect->setItems(items);
        // Set before the connection below, so that showing the current library cannot start a
        // switch to it. The language select keeps the same order.
        _librarySelect->setValue(state.activeLibraryId);
        connect(_librarySelect, &OpacHeaderSelect::changed, this, [this](const QVariant& value) {
            opacLaunch(_shell->_selectActiveLibrary(value.toString()), QStringLiteral("Platform"));
        });
        _layout->addWidget(_librarySelect);
    }
    // Created in all width classes; a rebuild gives a new bell with a hidden badge.
    _notifications = new HomeShellNotificationsButton(_shell, this);
    _notifications->setToolTip(shellText(_shell, "notifications"));
    _notifications->setAccessibleName(shellText(_shell, "notifications"));
    _layout->addWidget(framed(_notifications, wide));

    // Wide: the labelled select; narrower: the icon-only one of the sign-in screen.
    OpacHeaderSelectOptions language = opacLanguageSelectOptions(shellText(_shell, "language"), !wide);
    _languageSelect = new OpacHeaderSelect(language, this);
    _languageSelect->setObjectName(wide ? QStringLiteral("header-language-select")
                                        : QStringLiteral("compact-header-language-select"));
    _languageSelect->setItems(opacLocaleSelectItems());
    _languageSelect->setValue(_shell->languageCode());
    connect(_languageSelect, &OpacHeaderSelect::changed, this,
            [this](const QVariant& value) { _shell->changeLocale(value.toString()); });
    _layout->addWidget(_languageSelect);

    auto* theme = new QToolButton(this);
    theme->setObjectName(QStringLiteral("header-theme-button"));
    theme->setAutoRaise(true);
    theme->setFixedSize(40, 40);
    theme->setIconSize(QSize(22, 22));
    // The icon shows what a click leads to: the light symbol while the theme is dark, the dark one
    // otherwise.
    opacFollowTheme(theme, [this, theme] {
        theme->setIcon(opacGlyphIcon(_shell->darkTheme() ? OpacGlyph::LightMode : OpacGlyph::DarkMode,
                                     opacSchemeOf(theme).onSurface, 22));
    });
    theme->setToolTip(shellText(_shell, "theme"));
    theme->setAccessibleName(shellText(_shell, "theme"));
    theme->setCursor(Qt::PointingHandCursor);
    connect(theme, &QToolButton::clicked, this, [this] { _shell->toggleTheme(); });
    _layout->addWidget(framed(theme, wide));

    if (wide) {
        // Until the account has been loaded there is no member, and an empty object stands in. The
        // name then falls back to the general word for a member.
        const Json member = state.member.value_or(Json::object());
        QString name = opacOutsideText(jsonMember(member, "name")).trimmed();
        if (name.isEmpty())
            name = shellText(_shell, "member");
        // The second line is the email address, else the member number, else empty. Blanks are
        // trimmed first, so an address of spaces counts as missing.
        QString detail = opacOutsideText(jsonMember(member, "email")).trimmed();
        if (detail.isEmpty())
            detail = opacOutsideText(jsonMember(member, "memberNumber")).trimmed();
        OpacProfileMenuOptions options;
        options.name = name;
        options.detail = detail;
        options.accountLabel = shellText(_shell, "myAccountOption");
        options.servicesLabel = shellText(_shell, "services");
        options.signOutLabel = shellText(_shell, "signOut");
        options.showServices = _shell->_memberServicesEnabled();
        // The avatar gets the name after the fallback, so it has a text to work from even without
        // member data.
        auto* avatar = new OpacMemberAvatar(jsonMember(member, "photoUrl"), Json(name.toStdString()), 16, 20);
        auto* profile = new OpacProfileMenu(options, avatar, this);
        profile->setObjectName(QStringLiteral("header-profile-menu"));
        // The menu only reports what was chosen; navigation and sign-out stay with the shell.
        connect(profile, &OpacProfileMenu::accountRequested, this,
                [this] { _shell->_selectDestination(destination::kAccount); });
        connect(profile, &OpacProfileMenu::servicesRequested, this,
                [this] { _shell->_selectDestination(destination::kMemberServices); });
        connect(profile, &OpacProfileMenu::signOutRequested, this, [this] { _shell->signOut(); });
        _layout->addWidget(profile);
    }
}

// Called on every render of the shell and cheap when nothing shown has changed. New controls would
// lose focus and any open menu, so the controls are kept as long as possible.
void HomeShellHeader::render() {
    const HomeShellState& state = _shell->state();
    QStringList libraries;
    // Only id and name count for a library, such as "12=Main;15=North"; a change in its other
    // fields does not rebuild the header.
    for (const Json& library : state.libraries)
        libraries << jsonText(library, "id") + QLatin1Char('=') + jsonText(library, "name");
    // Whatever rebuild() draws from has to appear here, or a change to it stays invisible.
    // Destination, active library and unread count are left out on purpose of speed and stability:
    // they have setters below. A member not yet loaded dumps as "null" and an empty one as "{}",
    // so its arrival is noticed.
    const QString signature = QStringList{QString::number(int(_shell->widthClass())),
                                          _shell->languageCode(),
                                          QString::number(_shell->darkTheme()),
                                          libraries.join(QLatin1Char(';')),
                                          QString::fromStdString(state.features.dump()),
                                          QString::fromStdString(state.branding.dump()),
                                          QString::fromStdString(state.tenant.dump()),
                                          QString::fromStdString(state.member.value_or(Json()).dump())}
                                  .join(QLatin1Char('|'));
    if (signature != _signature) {
        _signature = signature;
        rebuild();
    }
    // These updates run after a rebuild as well as without one, and skip controls the width class
    // does not have, such as the destination row outside wide windows.
    if (_navigation)
        _navigation->setSelectedIndex(state.history.current);
    if (_librarySelect)
        _librarySelect->setValue(state.activeLibraryId);
    if (_languageSelect)
        _languageSelect->setValue(_shell->languageCode());
    // This gives a newly built bell its count. An update from polling passes through here alone,
    // leaving the bell and its open menu in place.
    if (_notifications)
        _notifications->setCount(state.unreadCount);
}

} // namespace opac

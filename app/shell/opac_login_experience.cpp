/*
 * Puts the sign-in form, a hero text and a top bar on a gradient, in one column or two depending
 * on the width. Both widgets keep their state in members, and their render() copies it to the
 * children. The theme and language controls change nothing here: they call the owner, which
 * answers through setDarkTheme() and setLanguageCode(). A resize of the viewport reaches
 * eventFilter(), which may rebuild the layout and then sizes the card and the hero text. A sign-in
 * runs as a coroutine and reports success through a callback.
 */
#include "opac_login_experience.h"

#include "core/opac_api.h"
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "services/join_library_page.h"
#include "widgets/opac_assets.h"
#include "widgets/opac_header_select.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// The hero texts keep their text here; the labels show it broken into lines.
constexpr const char* kFullText = "opacFullText";

// `text` broken into the lines it takes at `width`, each without the space at which it was broken.
// A label that wraps by itself keeps that space at the end of the line and aligns the line with it:
// right-to-left lines then stand a space short of their edge, and the longest is cut at the other.
QString linesWithoutBreakSpaces(const QString& text, const QFont& font, int width,
                                Qt::LayoutDirection direction) {
    if (text.isEmpty() || width <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before textStart() and textLength() are read, since it decides
        // how much text the line takes. If "Find " fits and "books" does not, the lines are
        // trimmed to "Find" and "books" and joined by a newline. createLine() returns an invalid
        // line once the text is used up.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

namespace {

// The colours are for a dark ground in both themes, because the card that holds the panel is dark
// in both. The selectors go by the object names set in the constructor, so a renamed object loses
// its rules.
const char* kPanelStyle = R"(
QWidget#opac-login-panel, QWidget#opac-login-panel QLabel { color: white; background: transparent; }
QWidget#opac-login-panel QLineEdit { background: rgba(255,255,255,20); color: white;
    border: 1px solid rgba(255,255,255,110); border-radius: 14px; padding: 10px 12px;
    lineedit-password-character: 8226; }
QWidget#opac-login-panel QLineEdit:focus { border: 2px solid #5FD4C8; }
QPushButton#login-submit { background: #0B7D73; color: white; border: none; border-radius: 12px;
    padding: 11px 18px; font-weight: 700; font-size: 15px; }
QPushButton#login-submit:disabled { background: rgba(255,255,255,26); color: rgba(255,255,255,120); }
QPushButton#login-join { background: transparent; color: white; border: 1px solid rgba(255,255,255,110);
    border-radius: 12px; padding: 10px 18px; font-weight: 600; }
QPushButton#login-join:disabled { color: rgba(255,255,255,110); border-color: rgba(255,255,255,50); }
)";

} // namespace

LoginPanel::LoginPanel(OpacApi* api, std::function<void()> onSignedIn, const QString& languageCode,
                       QWidget* parent)
    : QWidget(parent), _api(api), _onSignedIn(std::move(onSignedIn)), _language(languageCode) {
    setObjectName(QStringLiteral("opac-login-panel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kPanelStyle));
    setMaximumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(10);
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::Bold);
    _title->setFont(titleFont);
    layout->addWidget(_title);
    layout->addSpacing(8);

    _identifierLabel = new QLabel(this);
    _identifierLabel->setTextFormat(Qt::PlainText);
    _identifier = new QLineEdit(this);
    _identifier->setObjectName(QStringLiteral("login-identifier"));
    _identifierLabel->setBuddy(_identifier);
    layout->addWidget(_identifierLabel);
    layout->addWidget(_identifier);

    _passwordLabel = new QLabel(this);
    _passwordLabel->setTextFormat(Qt::PlainText);
    _password = new QLineEdit(this);
    _password->setObjectName(QStringLiteral("login-password"));
    _password->setEchoMode(QLineEdit::Password);
    // Comes after setEchoMode() because that call adjusts the hints too and this one replaces the
    // whole set.
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _passwordLabel->setBuddy(_password);
    layout->addWidget(_passwordLabel);
    layout->addWidget(_password);

    _errorLabel = new QLabel(this);
    _errorLabel->setObjectName(QStringLiteral("login-error"));
    _errorLabel->setTextFormat(Qt::PlainText); // the backend's message is shown as typed
    _errorLabel->setWordWrap(true);
    // The dark scheme's error colour is used in either theme, to match the dark card.
    _errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(opacColorScheme(/*dark=*/true).error.name()));
    layout->addWidget(_errorLabel);

    layout->addSpacing(6);
    _signIn = new QPushButton(this);
    _signIn->setObjectName(QStringLiteral("login-submit"));
    _signIn->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_signIn);
    _join = new QPushButton(OpacStrings::get(_language, QStringLiteral("joinLibrary")), this);
    _join->setObjectName(QStringLiteral("login-join"));
    opacSetThemedIcon(
        _join, OpacGlyph::PersonAdd, [] { return QColor(Qt::white); }, 18);
    layout->addWidget(_join);

    // Enter in the identifier moves on to the password; Enter in the password signs in.
    connect(_identifier, &QLineEdit::returnPressed, this,
            [this] { _password->setFocus(Qt::TabFocusReason); });
    connect(_password, &QLineEdit::returnPressed, this, &LoginPanel::submit);
    connect(_signIn, &QPushButton::clicked, this, &LoginPanel::submit);
    connect(_join, &QPushButton::clicked, this, &LoginPanel::openRegistration);
    render();
    // Started last, since its reply ends in render(), which touches the children made above.
    opacLaunch(loadRegistrationAvailability(), QStringLiteral("Platform"));
}

// An error on display stays in the language it was made in: `_error` holds finished text, not a
// key.
void LoginPanel::setLanguageCode(const QString& languageCode) {
    _language = languageCode;
    render();
}

void LoginPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first show puts the cursor in the identifier; a later one leaves the focus where it was.
    // The focus is set from a queued call, after the show has been dealt with.
    if (!_focusedOnce) {
        _focusedOnce = true;
        QPointer<QLineEdit> identifier = _identifier;
        QTimer::singleShot(0, this, [identifier] {
            if (identifier)
                identifier->setFocus(Qt::OtherFocusReason);
        });
    }
}

// Can be repeated after any change: it copies `_busy`, `_error`, `_registration` and `_language`
// to the children and leaves the typed text alone. The buttons are disabled while busy but the
// inputs are not, which is why submit() checks `_busy` itself.
void LoginPanel::render() {
    auto text = [this](const char* key) { return OpacStrings::get(_language, QString::fromLatin1(key)); };
    _title->setText(text("memberSignIn"));
    _identifierLabel->setText(text("loginIdentifier"));
    _identifier->setAccessibleName(text("loginIdentifier"));
    _passwordLabel->setText(text("password"));
    _password->setAccessibleName(text("password"));
    _errorLabel->setText(_error);
    _errorLabel->setVisible(!_error.isEmpty());
    _signIn->setText(_busy ? text("signingIn") : text("signIn"));
    _signIn->setEnabled(!_busy);
    _join->setText(text("joinLibrary"));
    _join->setVisible(_registration);
    _join->setEnabled(!_busy);
}

void LoginPanel::submit() {
    if (_busy)
        return; // one attempt at a time, Enter in the password input included
    // A QCoro task runs at once up to its first suspension, so `_busy` is set before this call
    // returns and a second Enter finds it.
    opacLaunch(runSubmit(), QStringLiteral("Platform"));
}

QCoro::Task<> LoginPanel::runSubmit() {
    QPointer<LoginPanel> self(this);
    _busy = true;
    _error.clear();
    render();
    // Copies taken before the await: what is typed while the request runs does not change this
    // attempt, and the strings live in the coroutine until it ends.
    const QString identifier = _identifier->text();
    const QString password = _password->text();
    QString failure;
    bool signedIn = false;
    try {
        // Thrown so that a missing client takes the same way as a refused sign-in and ends as an
        // error line under the inputs.
        if (!_api)
            throw std::runtime_error("the backend client is gone");
        co_await _api->login(identifier, password);
        signedIn = true;
    } catch (const std::exception& e) {
        failure = opacErrorText(e, OpacStrings::get(_language, QStringLiteral("requestFailed")));
    }
    // The panel can be destroyed while the request is under way, and what follows writes its
    // members.
    if (!self)
        co_return;
    if (signedIn) {
        // In OpacApp this is setSignedIn(true), which takes the screen out of the stack and
        // deletes it later, so the panel still exists at the next check and goes back to idle. The
        // check covers a callback that destroys the panel at once.
        if (_onSignedIn)
            _onSignedIn(); // the root replaces the screen
    } else {
        _error = failure;
    }
    if (!self)
        co_return;
    _busy = false;
    render();
}

QCoro::Task<> LoginPanel::loadRegistrationAvailability() {
    QPointer<LoginPanel> self(this);
    bool open = false;
    try {
        if (!_api)
            co_return;
        const Json reply = co_await _api->get(QStringLiteral("/configuration"));
        open = jsonFlag(jsonObject(reply, "features"), "registration");
    } catch (...) {
        co_return; // no join button; sign-in works as usual
    }
    if (!self)
        co_return;
    // render() also reads `_busy`, so if registration is open and the reply arrives during a
    // sign-in, the join button appears disabled.
    _registration = open;
    render();
}

void LoginPanel::openRegistration() {
    // Above the sign-in screen, in the root's route layer; its back control closes it again.
    if (_api)
        opacPushRoute(this, new JoinLibraryPage(_api.data(), {}));
}

// ---------------------------------------------------------------------------------------------

OpacLoginExperience::OpacLoginExperience(OpacApi* api, std::function<void()> onSignedIn,
                                         LocaleCallback onLocaleChanged, std::function<void()> onToggleTheme,
                                         QWidget* parent)
    : QWidget(parent), _onLocaleChanged(std::move(onLocaleChanged)),
      _onToggleTheme(std::move(onToggleTheme)) {
    setObjectName(QStringLiteral("opac-login-experience"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _topBar = new QFrame(this);
    _topBar->setObjectName(QStringLiteral("login-top-bar"));
    auto* bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(20, 12, 20, 12);
    bar->setSpacing(12);
    _productIcon = new QLabel(_topBar);
    _productIcon->setFixedSize(42, 42);
    const QString iconPath = opacAssetPath(QStringLiteral("assets/branding/vellora-icon-transparent.png"));
    QPixmap icon(iconPath);
    if (icon.isNull()) {
        // No asset installed: the product mark drawn from the icon font.
        icon = QPixmap(84, 84);
        // Set before painting starts, so the coordinates below are in a 42 by 42 space while the
        // pixmap has 84 by 84 pixels.
        icon.setDevicePixelRatio(2);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor::fromRgb(kOpacSeedColor));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, 40, 40), 11, 11);
        opacDrawGlyph(p, QRectF(0, 0, 42, 42), OpacGlyph::MenuBook, Qt::white, 26);
    } else {
        // Fits the asset into 84 pixels and shows it at half that size: 200 by 100 becomes 84 by
        // 42, shown as 42 by 21.
        icon = icon.scaled(84, 84, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        icon.setDevicePixelRatio(2);
    }
    _productIcon->setPixmap(icon);
    bar->addWidget(_productIcon);
    _productName = new QLabel(QStringLiteral("Vellora OPAC"), _topBar);
    _productName->setTextFormat(Qt::PlainText);
    QFont nameFont = _productName->font();
    nameFont.setPixelSize(18);
    nameFont.setWeight(QFont::Black);
    _productName->setFont(nameFont);
    pagestyle::alignToLayoutStart(_productName);
    bar->addWidget(_productName, 1);
    _themeButton = new QToolButton(_topBar);
    _themeButton->setObjectName(QStringLiteral("login-theme-toggle"));
    _themeButton->setAutoRaise(true);
    _themeButton->setIconSize(QSize(22, 22));
    _themeButton->setFixedSize(40, 40);
    bar->addWidget(_themeButton);
    // The label follows the language in render().
    _languageSelect = new OpacHeaderSelect(opacLanguageSelectOptions(QString(), /*iconOnly=*/true), _topBar);
    _languageSelect->setObjectName(QStringLiteral("login-language-select"));
    _languageSelect->setItems(opacLocaleSelectItems());
    bar->addWidget(_languageSelect);
    column->addWidget(_topBar);

    _scroll = new QScrollArea(this);
    // No Tab stop of its own: Tab reaches the controls inside, and scrolls them into view.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->viewport()->installEventFilter(this);
    opacEnableDragScrolling(_scroll);
    _content = new QWidget();
    _content->setObjectName(QStringLiteral("login-content"));
    _content->setAutoFillBackground(false);
    _content->installEventFilter(this);
    _scroll->setWidget(_content);
    column->addWidget(_scroll, 1);

    // Hero and card are children of the content from the start, not of a layout, so relayout() can
    // delete and rebuild the layout around them.
    _hero = new QWidget(_content);
    _hero->setMaximumWidth(650);
    auto* heroLayout = new QVBoxLayout(_hero);
    heroLayout->setContentsMargins(0, 0, 0, 0);
    heroLayout->setSpacing(16);
    _heroTitle = new QLabel(_hero);
    _heroTitle->setObjectName(QStringLiteral("login-hero-title"));
    _heroTitle->setTextFormat(Qt::PlainText);
    _heroTitle->setWordWrap(true);
    _heroBody = new QLabel(_hero);
    _heroBody->setObjectName(QStringLiteral("login-hero-body"));
    _heroBody->setTextFormat(Qt::PlainText);
    _heroBody->setWordWrap(true);
    QFont bodyFont = _heroBody->font();
    bodyFont.setPixelSize(18);
    _heroBody->setFont(bodyFont);
    heroLayout->addWidget(_heroTitle);
    heroLayout->addWidget(_heroBody);

    _card = new QFrame(_content);
    _card->setObjectName(QStringLiteral("login-card"));
    _card->setMaximumWidth(460);
    _card->setStyleSheet(QStringLiteral("QFrame#login-card { background: rgba(23,32,48,232);"
                                        " border: 1px solid rgba(255,255,255,38); border-radius: 28px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(_card);
    shadow->setBlurRadius(48);
    shadow->setOffset(0, 18);
    shadow->setColor(QColor(0, 0, 0, 90));
    _card->setGraphicsEffect(shadow);
    auto* cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    _panel = new LoginPanel(api, std::move(onSignedIn), _language, _card);
    cardLayout->addWidget(_panel);

    connect(_themeButton, &QToolButton::clicked, this, [this] {
        if (_onToggleTheme)
            _onToggleTheme();
    });
    connect(_languageSelect, &OpacHeaderSelect::changed, this, [this](const QVariant& value) {
        if (_onLocaleChanged)
            _onLocaleChanged(value.toString());
    });
    // Starts in one column; a viewport resize corrects that if the area is wide enough. It comes
    // after the children are made, as both calls use them.
    relayout(false);
    render();
}

// The hero text is broken into lines again by render(), which goes by this widget's layout
// direction; OpacApp sets the direction before it calls this.
void OpacLoginExperience::setLanguageCode(const QString& languageCode) {
    _language = languageCode;
    _panel->setLanguageCode(languageCode);
    render();
}

// The panel is not told, since its colours are the same in both themes.
void OpacLoginExperience::setDarkTheme(bool dark) {
    _dark = dark;
    render();
}

void OpacLoginExperience::render() {
    const QColor text = _dark ? QColor(0xF8, 0xFA, 0xFC) : QColor(0x17, 0x20, 0x33);
    _productName->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    _topBar->setStyleSheet(
        QStringLiteral("QFrame#login-top-bar { background: %1; border: none; border-bottom: 1px solid %2; }")
            .arg(_dark ? QStringLiteral("rgba(17,24,39,150)") : QStringLiteral("rgba(255,255,255,150)"),
                 _dark ? QStringLiteral("rgba(255,255,255,30)") : QStringLiteral("rgba(15,23,42,30)")));
    _themeButton->setIcon(opacGlyphIcon(_dark ? OpacGlyph::LightMode : OpacGlyph::DarkMode, text, 22));
    const QString themeText = OpacStrings::get(_language, QStringLiteral("theme"));
    _themeButton->setToolTip(themeText);
    _themeButton->setAccessibleName(themeText);
    _languageSelect->setValue(_language);
    const QString languageLabel = OpacStrings::get(_language, QStringLiteral("language"));
    _languageSelect->trigger()->setToolTip(languageLabel);
    _languageSelect->trigger()->setAccessibleName(languageLabel);
    // The whole text is kept in a property because the label's own text has line breaks in it
    // after updateHeroSize(); breaking that again at a new width would keep the old breaks.
    _heroTitle->setProperty(kFullText, OpacStrings::get(_language, QStringLiteral("loginHeroTitle")));
    _heroBody->setProperty(kFullText, OpacStrings::get(_language, QStringLiteral("loginHeroBody")));
    QFont titleFont = _heroTitle->font();
    titleFont.setPixelSize(_wide ? 58 : 38);
    titleFont.setWeight(QFont::Black);
    _heroTitle->setFont(titleFont);
    const Qt::Alignment align = _wide ? (Qt::AlignLeading | Qt::AlignVCenter) : Qt::AlignCenter;
    _heroTitle->setAlignment(align);
    _heroBody->setAlignment(align);
    _heroTitle->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    _heroBody->setStyleSheet(
        QStringLiteral("color: %1;").arg(_dark ? QStringLiteral("#CBD5E1") : QStringLiteral("#334155")));
    updateHeroSize();
    update();
}

void OpacLoginExperience::updateHeroSize() {
    // The layouts would size the wrapped texts at one width and show them at another (a centred
    // item gets its hint's width, its height for the whole row): the lines of a longer translation
    // were cut. The column's width is set here and the texts' heights follow from it.
    const int available = _scroll->viewport()->width() - (_wide ? 96 + 72 : 40);
    // The 96 and 72 are the side margins (48 + 48) and the gap of the wide layout, the 40 the side
    // margins (20 + 20) of the stacked one; they have to match relayout(). A viewport of 1400 in
    // the wide layout gives (1400 - 168) / 2 = 616; one of 1600 gives 716 and is held at 650. A
    // negative result becomes 0.
    const int width = qBound(0, _wide ? available / 2 : available, 650);
    _hero->setFixedWidth(width);
    for (QLabel* label : {_heroTitle, _heroBody}) {
        const QString full = label->property(kFullText).toString();
        label->setText(linesWithoutBreakSpaces(full, label->font(), width, layoutDirection()));
        label->setAccessibleName(full);
        // A label's height for a width is at least its minimum height: free it first.
        label->setMinimumHeight(0);
        // Undoes the fixed height from the last call, which set both limits.
        label->setMaximumHeight(QWIDGETSIZE_MAX);
        label->setFixedHeight(qMax(0, label->heightForWidth(width)));
    }
}

bool OpacLoginExperience::eventFilter(QObject* watched, QEvent* event) {
    // Children added while the constructor builds reach this filter before every member is set.
    if (_content && watched == _content && event->type() == QEvent::Paint) {
        // The scrolling content carries on the window's gradient, so it never shows a bare viewport.
        QPainter painter(_content);
        // The page's corners are translated into the content's coordinates, so both paint the same
        // gradient and no seam shows when the content scrolls. With a bar 70 high and the content
        // scrolled by 100, the content starts at -30 and the page's top left is at y = 30 in it.
        painter.fillRect(_content->rect(), background(_content->mapFrom(this, QPoint(0, 0)),
                                                      _content->mapFrom(this, rect().bottomRight())));
    }
    if (_scroll && _content && watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        // The content area's own width decides, not the viewport's: a vertical scroll bar in a low
        // window must not turn the wide layout into the stacked one.
        const bool wide = _scroll->width() >= kWideFrom;
        if (wide != _wide || !_laidOut)
            relayout(wide);
        updateCardWidth();
    }
    return QWidget::eventFilter(watched, event);
}

void OpacLoginExperience::relayout(bool wide) {
    _wide = wide;
    _laidOut = true;
    // Deleting a layout leaves its widgets alive, and the old one has to go first because a widget
    // that has a layout does not accept a second. If there is none yet, this deletes null, which
    // does nothing.
    delete _content->layout();
    auto* outer = new QVBoxLayout(_content);
    outer->setContentsMargins(wide ? 48 : 20, 32, wide ? 48 : 20, 32);
    // Equal stretches above and below centre the content in a tall window; in a low one they
    // shrink away and the area scrolls.
    outer->addStretch(1);
    if (wide) {
        // Hero and card each take half of the width; the row follows the reading direction.
        auto* row = new QHBoxLayout();
        row->setSpacing(72);
        auto* heroHalf = new QHBoxLayout();
        heroHalf->addWidget(_hero, 0, Qt::AlignVCenter | Qt::AlignLeading);
        auto* cardHalf = new QHBoxLayout();
        // Pushes the card to the far end of its half, while the hero sits at the near end of its
        // own.
        cardHalf->addStretch(1);
        cardHalf->addWidget(_card, 0, Qt::AlignVCenter);
        row->addLayout(heroHalf, 1);
        row->addLayout(cardHalf, 1);
        outer->addLayout(row);
    } else {
        outer->addWidget(_hero, 0, Qt::AlignHCenter);
        outer->addSpacing(34);
        outer->addWidget(_card, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
    // This pass still measures the hero with the old font size; render() then sets the one for
    // `_wide` and measures again, so it comes last.
    updateCardWidth();
    render();
}

// Sets a minimum because an aligned item gets its hint's width and not the width of its cell. In
// the wide layout a viewport of 1200 gives (1200 - 168) / 2 = 516, held at 460; stacked, one of
// 375 gives 335. The hero is sized in the same step because it depends on the same viewport width.
void OpacLoginExperience::updateCardWidth() {
    const int available = _scroll->viewport()->width();
    const int width = _wide ? (available - 96 - 72) / 2 : available - 40;
    _card->setMinimumWidth(qBound(0, width, 460));
    updateHeroSize();
}

void OpacLoginExperience::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background(rect().topLeft(), rect().bottomRight()));
}

// Both callers pass the corners of the whole page, each in its own coordinates; passing a child's
// corners instead would start the gradient anew there.
QLinearGradient OpacLoginExperience::background(QPointF topLeft, QPointF bottomRight) const {
    QLinearGradient gradient(topLeft, bottomRight);
    if (_dark) {
        gradient.setColorAt(0, QColor::fromRgb(0xFF111827));
        gradient.setColorAt(0.48, QColor::fromRgb(0xFF102532));
        gradient.setColorAt(1, QColor::fromRgb(0xFF0F3D3B));
    } else {
        gradient.setColorAt(0, QColor::fromRgb(0xFFF8FAFC));
        gradient.setColorAt(0.48, QColor::fromRgb(0xFFE7F4F2));
        gradient.setColorAt(1, QColor::fromRgb(0xFFB9E2DC));
    }
    return gradient;
}

} // namespace opac

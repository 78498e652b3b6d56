/*
 * Stacks the shell's header, a centred column with message area, banner and page, and the bottom
 * bar, and paints the branded background behind them. The shell drives it: render() reads the
 * shell's state, applies the theme first, then updates header, bar, banner and background image.
 * Brand colours reach the widgets through a style sheet and through a property on the frame and
 * the application, while window colour and image are drawn in paintEvent. A background image
 * arrives later through a callback, which checks that its address is still the wanted one.
 */
#include "shell/home_shell_frame.h"

#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "shell/home_shell.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_message_area.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace opac {

// The constructor only builds the widgets and reads no shell state itself; texts, colours and
// visibility come with the first render().
HomeShellFrame::HomeShellFrame(HomeShell* shell) : QWidget(shell), _shell(shell) {
    setObjectName(QStringLiteral("home-shell-frame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _header = new HomeShellHeader(shell, this);
    layout->addWidget(_header);

    // Body: a column at most 1680 wide, centred.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    // The two stretches of 0 take room only once the column has reached its maximum: in a frame
    // 2000 wide the column gets 1680 and each side 160, in one 1200 wide the column gets
    // everything.
    body->addStretch(0);
    _column = new QWidget(this);
    _column->setObjectName(QStringLiteral("home-shell-column"));
    _column->setMaximumWidth(1680);
    _column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    body->addWidget(_column, 1);
    body->addStretch(0);
    layout->addLayout(body, 1);

    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The window's banner slot (the update notice), kept across destinations.
    _messageArea = new OpacMessageArea(_column);
    column->addWidget(_messageArea);
    _banner = new QLabel(_column);
    _banner->setObjectName(QStringLiteral("home-welcome-banner"));
    // The welcome text comes from the branding data, so it is shown literally and markup in it is
    // not interpreted.
    _banner->setTextFormat(Qt::PlainText);
    _banner->setWordWrap(true);
    _banner->hide();
    auto* bannerRow = new QVBoxLayout;
    bannerRow->setContentsMargins(16, 12, 16, 0);
    bannerRow->addWidget(_banner);
    column->addLayout(bannerRow);
    _pageArea = new QWidget(_column);
    _pageArea->setObjectName(QStringLiteral("home-shell-page-area"));
    _pageLayout = new QVBoxLayout(_pageArea);
    _pageLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_pageArea, 1);

    _bottomBar = new HomeShellBottomBar(shell, this);
    layout->addWidget(_bottomBar);
    // The page area carries a display format from the start; setDisplayFormat later replaces it on
    // the same widget.
    opacSetDisplayFormatOn(_pageArea, {});
}

HomeShellFrame::~HomeShellFrame() {
    // The sign-in screen and a later shell start from the theme's own colour.
    QCoreApplication::instance()->setProperty(kOpacPrimaryProperty, QVariant());
}

// The layout makes the page area the page's parent, which then owns it. The page shown before is
// neither removed nor deleted here; that is up to the caller.
void HomeShellFrame::setPage(QWidget* page) {
    _pageLayout->addWidget(page);
    page->show();
}

void HomeShellFrame::setDisplayFormat(const OpacDisplayFormat& format) {
    opacSetDisplayFormatOn(_pageArea, format);
}

void HomeShellFrame::applyTheme() {
    const Json& branding = _shell->state().branding;
    const bool dark = _shell->darkTheme();
    // A dark brand colour would not read as text and icons on the dark theme's cards.
    const QColor primary =
        opacReadablePrimary(shellstyle::brandColor(jsonMember(branding, "primaryColor"),
                                                   QColor::fromRgba(shellstyle::kPrimaryFallback)),
                            dark);
    const QColor accent = shellstyle::brandColor(jsonMember(branding, "accentColor"),
                                                 QColor::fromRgba(shellstyle::kAccentFallback));
    // The banner's accent edge stands on its start side: a style sheet's left is left in either
    // reading direction.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QString signature =
        QStringLiteral("%1|%2|%3|%4").arg(primary.name(), accent.name()).arg(dark).arg(rtl);
    // render() comes here on every state change, and setting a style sheet restyles all children,
    // so an unchanged look ends here. A dark theme read left to right gives, for example,
    // "#336699|#ff9900|1|0".
    if (signature == _themeSignature)
        return;
    _themeSignature = signature;
    // The style sheet does not cover the window colour, which paintEvent fills. The repaint is
    // only scheduled here, so it already sees the colour assigned below.
    update();
    OpacColorScheme scheme = opacColorScheme(dark, primary);
    scheme.primary = primary;
    _windowColor = dark ? QColor::fromRgb(0xFF080C13) : QColor::fromRgb(0xFFF3F5F8);
    // The pages read the brand colour through opacPrimary; the rest of the theme is the
    // application's.
    setProperty(kOpacPrimaryProperty, primary);
    QCoreApplication::instance()->setProperty(kOpacPrimaryProperty, primary);
    setAutoFillBackground(false);
    const QColor container = dark ? QColor::fromRgb(0xFF111827) : QColor::fromRgb(0xFFE9EEF3);
    // Buttons opt in through the dynamic properties opacShellButton and opacShellFilled, which
    // must be set before the button is styled, since a later change is not picked up by itself.
    // The arguments below follow the numbers %1 to %7, so a new colour has to keep that order.
    setStyleSheet(
        QStringLiteral("QPushButton[opacShellButton=\"true\"] { min-height: 42px; border-radius: 11px;"
                       " padding: 0 16px; border: 1px solid %1; background: transparent; color: %2;"
                       " font-weight: 600; }\n"
                       "QPushButton[opacShellButton=\"true\"]:hover { background: %3; }\n"
                       "QPushButton[opacShellFilled=\"true\"] { min-height: 42px; border-radius: 11px;"
                       " padding: 0 16px; border: none; background: %2; color: %4; font-weight: 600; }\n"
                       "QLabel#home-welcome-banner { background: %5; border-%7: 3px solid %2;"
                       " border-radius: 12px; padding: 12px 16px; color: %6; }\n")
            .arg(shellstyle::cssColor(scheme.cardBorder), primary.name(),
                 shellstyle::cssColor(opacWithAlpha(primary, 0.08)), scheme.onPrimary.name(),
                 container.name(), scheme.onSurface.name(),
                 rtl ? QStringLiteral("right") : QStringLiteral("left")));
}

// The reading direction is part of the theme signature, so a change moves the banner's edge
// without waiting for the next render(). The style sheet set there raises a style change, not a
// direction change, so this does not call itself again.
void HomeShellFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        applyTheme();
}

void HomeShellFrame::loadBackground(const QString& url) {
    if (url == _backgroundUrl)
        return;
    // The address is remembered before the image arrives, so further renders do not request it
    // again, even when it yields no image.
    _backgroundUrl = url;
    _background = QPixmap();
    if (url.isEmpty())
        return;
    // Drawn to cover the frame, which is at most as large as its screen.
    const QScreen* screen = this->screen();
    // Screen sizes are in logical pixels: 1920 x 1080 at a ratio of 1.5 asks for 2880 x 1620.
    const QSize pixels = screen ? screen->size() * screen->devicePixelRatio() : QSize();
    OpacImageLoader::instance().load(url, pixels, this, [this, url](const QPixmap& pixmap) {
        // The branding may have changed while the image was loading; a late reply for the earlier
        // address must not replace the newer background.
        if (_backgroundUrl == url) {
            _background = pixmap;
            update();
        }
    });
}

void HomeShellFrame::render() {
    // The theme goes first because the header may draw its fallback logo in the brand colour,
    // which applyTheme publishes.
    applyTheme();
    const HomeShellState& state = _shell->state();
    const bool wide = _shell->widthClass() == HomeShellWidth::Wide;
    _header->render();
    _bottomBar->setVisible(!wide);
    _bottomBar->render();
    const QString welcome = opacOutsideText(jsonMember(state.branding, "welcomeMessage"));
    // A message of blanks alone counts as none, and destinations other than home hide the banner
    // while its text stays up to date.
    const bool banner = state.history.current == destination::kHome && !welcome.trimmed().isEmpty();
    _banner->setText(welcome);
    _banner->setVisible(banner);
    loadBackground(jsonText(state.branding, "backgroundImageUrl").trimmed());
}

void HomeShellFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill comes first and at full opacity, so the image blends as 12 % picture over 88 %
    // window colour.
    painter.fillRect(rect(), _windowColor);
    if (_background.isNull())
        return;
    // Covering the frame, centred, faint.
    painter.setOpacity(0.12);
    opacDrawCovering(painter, QRectF(rect()), _background);
}

} // namespace opac

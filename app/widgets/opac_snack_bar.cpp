/*
 * Shows message bars along the bottom edge of a window. The public functions at the end all go
 * through show(), which hides the bar already visible there, fills in a missing language and
 * creates the new one. After that the bar runs itself: it filters its window's events to stay at
 * the bottom, and its timer or close button closes it, which also deletes it. Callers therefore
 * get a pointer they do not own and should not keep without a guard.
 */
#include "widgets/opac_snack_bar.h"

#include "core/opac_strings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace opac {
namespace {

// shownIn() searches by this name, and the constructor's style sheet spells it out in its
// selectors, so a new name has to be changed there too.
constexpr auto kObjectName = "opac-snack-bar";
// Private-use code points: they show as icons only in the font that iconFont() returns.
constexpr char16_t kCheckCircleOutline = 0xe92d;
constexpr char16_t kErrorOutline = 0xe001;
constexpr char16_t kClose = 0xe5cd;

struct BarColors {
    QColor background;
    QColor foreground;
};

// Lightness runs from 0 to 255, so the window colour counts as dark in the lower half.
bool isDark(const QWidget* widget) {
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

// Primary and on-primary come from the theme's palette; the error pair is the scheme's error role,
// the same for every seed colour.
BarColors colorsFor(const QWidget* window, OpacSnackBar::Kind kind) {
    const QPalette& palette = window->palette();
    if (kind == OpacSnackBar::Kind::Success)
        return {palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText)};
    if (kind == OpacSnackBar::Kind::Plain) {
        // The inverse surface of the scheme.
        if (isDark(window))
            return {QColor::fromRgba(0xFFE6E1E5), QColor::fromRgba(0xFF313033)};
        return {QColor::fromRgba(0xFF313033), QColor::fromRgba(0xFFF4EFF4)};
    }
    if (isDark(window))
        return {QColor::fromRgba(0xFFFFB4AB), QColor::fromRgba(0xFF690005)};
    return {QColor::fromRgba(0xFFBA1A1A), QColor::fromRgba(0xFFFFFFFF)};
}

QFont iconFont(int pixelSize) {
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    return font;
}

OpacSnackBar* show(QWidget* context, OpacSnackBar::Kind kind, const QString& message, QString languageCode,
                   int durationMs = OpacSnackBar::kDurationMs) {
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    if (OpacSnackBar* old = OpacSnackBar::shownIn(window)) {
        // deleteLater() leaves the old bar alive until control returns to the event loop, so
        // hiding it is what stops shownIn() from finding it meanwhile. Deferring also allows this
        // call to come from one of the old bar's own handlers.
        old->hide();
        old->deleteLater();
    }
    if (languageCode.isEmpty())
        languageCode = QLocale::languageToCode(context->locale().language());
    auto* bar = new OpacSnackBar(window, kind, message, languageCode, durationMs);
    bar->show();
    bar->raise();
    return bar;
}

} // namespace

OpacSnackBar::OpacSnackBar(QWidget* window, Kind kind, const QString& message, const QString& languageCode,
                           int durationMs)
    : QFrame(window), _kind(kind) {
    setObjectName(QString::fromLatin1(kObjectName));
    setAttribute(Qt::WA_StyledBackground, true);
    // Read once: a bar already on screen keeps its colours when the theme changes.
    const BarColors colors = colorsFor(window, kind);
    setStyleSheet(QStringLiteral("#opac-snack-bar { background-color: %1; border: none; }"
                                 "#opac-snack-bar QLabel, #opac-snack-bar QToolButton { color: %2;"
                                 " background: transparent; border: none; }")
                      .arg(colors.background.name(QColor::HexArgb), colors.foreground.name(QColor::HexArgb)));

    _message = new QLabel(message, this);
    _message->setObjectName(QStringLiteral("opac-snack-bar-message"));
    // Messages may contain any characters; markup in them is shown as typed.
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    if (kind == Kind::Plain) {
        row->setContentsMargins(16, 14, 16, 14);
        row->addWidget(_message, 1, Qt::AlignVCenter);
    } else {
        auto* icon =
            new QLabel(QString(QChar(kind == Kind::Success ? kCheckCircleOutline : kErrorOutline)), this);
        icon->setObjectName(QStringLiteral("opac-snack-bar-icon"));
        icon->setFont(iconFont(22));

        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("opac-snack-bar-close"));
        close->setText(QString(QChar(kClose)));
        close->setFont(iconFont(20));
        close->setCursor(Qt::PointingHandCursor);
        close->setToolTip(OpacStrings::get(languageCode, QStringLiteral("closeButtonTooltip")));
        connect(close, &QToolButton::clicked, this, &QWidget::close);

        row->setContentsMargins(16, 12, 8, 12);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addSpacing(10);
        row->addWidget(_message, 1, Qt::AlignVCenter);
        row->addSpacing(8);
        row->addWidget(close, 0, Qt::AlignVCenter);
    }

    // Both the timer and the close button call close(), and with this attribute that deletes the
    // bar together with its children.
    setAttribute(Qt::WA_DeleteOnClose);
    _timer = new QTimer(this);
    _timer->setObjectName(QStringLiteral("opac-snack-bar-timer"));
    _timer->setSingleShot(true);
    _timer->setInterval(durationMs);
    connect(_timer, &QTimer::timeout, this, &QWidget::close);
    _timer->start();

    // Qt drops the filter by itself when the bar is destroyed. Placing comes last because it
    // measures the finished layout.
    window->installEventFilter(this);
    _place();
}

QString OpacSnackBar::message() const {
    return _message->text();
}

// A replaced bar can still be a child while it waits for deletion, so only a visible one counts.
// In a window that is not shown itself, no bar is visible and the result is null.
OpacSnackBar* OpacSnackBar::shownIn(const QWidget* context) {
    if (!context)
        return nullptr;
    const auto bars = context->window()->findChildren<OpacSnackBar*>(QString::fromLatin1(kObjectName),
                                                                     Qt::FindDirectChildrenOnly);
    for (OpacSnackBar* bar : bars) {
        if (bar->isVisible())
            return bar;
    }
    return nullptr;
}

// Follows the window's size and layout changes; the event is then passed on, so the window still
// handles it.
bool OpacSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        _place();
    return QFrame::eventFilter(watched, event);
}

// The wrapped message makes the height depend on the width, so a narrower window can need a taller
// bar. In a 400 × 600 window a bar 48 high goes to y = 552. Raising it again keeps it above
// widgets added since.
void OpacSnackBar::_place() {
    const QWidget* window = parentWidget();
    const int width = window->width();
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry(0, window->height() - height, width, height);
    raise();
}

OpacSnackBar* opacSuccessSnackBar(QWidget* context, const QString& message, const QString& languageCode) {
    return show(context, OpacSnackBar::Kind::Success, message, languageCode);
}

OpacSnackBar* opacErrorSnackBar(QWidget* context, const QString& message, const QString& languageCode) {
    return show(context, OpacSnackBar::Kind::Error, message, languageCode);
}

// The empty language is harmless, as the plain kind has no close button and so no tooltip to
// translate.
OpacSnackBar* opacPlainSnackBar(QWidget* context, const QString& message, int durationMs) {
    return show(context, OpacSnackBar::Kind::Plain, message, {}, durationMs);
}

} // namespace opac

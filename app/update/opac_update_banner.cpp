/*
 * Tells the user that an update exists and carries out the answer. showOpacUpdateNotice() asks the
 * service for a release and, if it is to be shown, puts a banner into the window's message area.
 * Postponing and installing run as coroutines; the banner can be deleted while one of them waits,
 * so they hold it through a QPointer and test that before touching it again. _installing and
 * _progress are the state behind the display, and render() turns them into enabled buttons and a
 * visible progress bar.
 */
#include "update/opac_update_banner.h"

#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "update/opac_software_update_page.h"
#include "update/opac_update_widgets.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_message_area.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace opac {

namespace {

const QString kInstallTag = QStringLiteral("Install software update");

QPushButton* textButton(const QString& label, const QString& key, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setProperty("opacShellButton", true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

OpacUpdateBanner::OpacUpdateBanner(OpacUpdateService service, OpacRelease release,
                                   std::function<void()> onDismiss, QWidget* parent)
    : QFrame(parent), _service(service), _release(std::move(release)), _onDismiss(std::move(onDismiss)) {
    setObjectName(QStringLiteral("opac-update-banner"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(10);
    _row = new QBoxLayout(QBoxLayout::LeftToRight);
    _row->setSpacing(12);
    outer->addLayout(_row);

    _message = new QWidget(this);
    auto* message = new QHBoxLayout(_message);
    message->setContentsMargins(0, 0, 0, 0);
    message->setSpacing(10);
    auto* icon = new QLabel(_message);
    opacSetThemedPixmap(
        icon, OpacGlyph::SystemUpdate, [this] { return opacPrimary(this); }, 22);
    message->addWidget(icon, 0, Qt::AlignTop);
    _text = new QLabel(_message);
    _text->setObjectName(QStringLiteral("opac-update-banner-message"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    message->addWidget(_text, 1);

    _buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    _whatsNew = textButton(QString(), QStringLiteral("update-banner-whats-new"), _buttons);
    connect(_whatsNew, &QPushButton::clicked, this, [this] { showOpacReleaseNotesDialog(this, _release); });
    buttons->addWidget(_whatsNew);
    // A required update gets no postpone button; _remind then stays null, and retranslate() and
    // render() test for it.
    if (!_release.requiredUpdate()) {
        _remind = textButton(QString(), QStringLiteral("update-banner-later"), _buttons);
        connect(_remind, &QPushButton::clicked, this,
                [this] { opacLaunch(_later(), QStringLiteral("Platform")); });
        buttons->addWidget(_remind);
    }
    _update = textButton(QString(), QStringLiteral("update-banner-install"), _buttons);
    _update->setProperty("opacShellButton", false);
    _update->setProperty("opacShellFilled", true);
    connect(_update, &QPushButton::clicked, this, [this] { opacLaunch(_install(), kInstallTag); });
    buttons->addWidget(_update);

    _progressWidget = new OpacUpdateProgress(std::nullopt, this);
    outer->addWidget(_progressWidget);
    retranslate();
    arrange();
    render();
    opacFollowTheme(this, [this] { applyStyle(); });
}

void OpacUpdateBanner::retranslate() {
    const QString language = opacLanguageOf(this);
    auto text = [&](const char* key) { return OpacStrings::get(language, QString::fromLatin1(key)); };
    QString line = text("updateAvailable");
    // The version is wrapped in U+2068 and U+2069 (first strong isolate and its end), so its
    // digits and dots keep their order inside a right-to-left sentence. Without a known version
    // the sentence stands alone.
    if (_release.latestVersion)
        line += QLatin1Char(' ') + QChar(0x2068) + *_release.latestVersion + QChar(0x2069);
    _text->setText(line);
    _whatsNew->setText(text("whatsNew"));
    if (_remind)
        _remind->setText(text("remindMeLater"));
    _update->setText(text("updateNow"));
}

// Brings buttons and progress in line with _installing and _progress; call it after changing
// _installing. An empty _progress shows the bar as indeterminate.
void OpacUpdateBanner::render() {
    for (QPushButton* button : {_whatsNew, _remind, _update}) {
        if (button)
            button->setEnabled(!_installing);
    }
    _progressWidget->setVisible(_installing);
    _progressWidget->setProgress(_progress);
}

void OpacUpdateBanner::arrange() {
    // A content width of 760 gives one row, 759 stacks the buttons under the message. The count
    // test lets the first call through: _oneRow starts as false, so a narrow banner would
    // otherwise return with an empty row.
    const bool oneRow = contentsRect().width() >= kOneRowWidth;
    if (oneRow == _oneRow && _row->count() > 0)
        return;
    _oneRow = oneRow;
    // removeWidget() only takes the widgets out of the layout; they remain children of the banner
    // and are added again below with the stretch and alignment of the new direction.
    _row->removeWidget(_message);
    _row->removeWidget(_buttons);
    if (oneRow) {
        _row->setDirection(QBoxLayout::LeftToRight);
        _row->addWidget(_message, 1);
        _row->addWidget(_buttons, 0, Qt::AlignVCenter);
    } else {
        _row->setDirection(QBoxLayout::TopToBottom);
        _row->addWidget(_message);
        _row->addWidget(_buttons, 0, Qt::AlignTrailing);
    }
}

void OpacUpdateBanner::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    arrange();
}

void OpacUpdateBanner::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The window's language changed while the notice is shown.
    if (event->type() == QEvent::LocaleChange)
        retranslate();
}

void OpacUpdateBanner::applyStyle() {
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QColor primary = opacPrimary(this);
    const QString sheet =
        QStringLiteral("QFrame#opac-update-banner { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }\n"
                       "QLabel#opac-update-banner-message { color: %3; font-weight: 600; }")
            .arg(pagestyle::cssColor(opacBlend(primary, 0.10, scheme.card)),
                 pagestyle::cssColor(opacWithAlpha(primary, 0.35)), pagestyle::cssColor(scheme.onSurface));
    // Setting a style sheet makes Qt restyle the banner and its children, so an unchanged sheet is
    // not set again.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

// The service is copied into the coroutine, so the call does not depend on the banner's member.
// The dismiss callback may remove the banner, therefore it is the last step; if later() throws, it
// is not called.
QCoro::Task<> OpacUpdateBanner::_later() {
    QPointer<OpacUpdateBanner> self(this);
    OpacUpdateService service = _service;
    co_await service.later();
    if (self && self->_onDismiss)
        self->_onDismiss();
}

QCoro::Task<> OpacUpdateBanner::_install() {
    QPointer<OpacUpdateBanner> self(this);
    if (_installing)
        co_return;
    // The banner can vanish while the dialog is open, so self is tested before any member is
    // written.
    const bool confirmed = co_await confirmOpacUpdate(this);
    if (!confirmed || !self)
        co_return;
    _installing = true;
    _progress.reset();
    render();
    OpacUpdateService service = _service;
    std::exception_ptr failure;
    try {
        // Named: GCC 12 destroys a lambda temporary of a co_await expression twice.
        std::function<void(double)> onProgress = [self](double value) {
            // A value that arrives after the banner was deleted is dropped.
            if (self) {
                self->_progress = std::clamp(value, 0.0, 1.0);
                self->_progressWidget->setProgress(self->_progress);
            }
        };
        co_await service.install(_release, onProgress);
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch block.
        failure = std::current_exception();
    }
    if (!failure)
        co_return; // the program ends, or the store page opened: the banner stays busy
    co_await OpacDiagnostics::error(kInstallTag, failure);
    // Logging is another wait, so self is tested again.
    if (!self)
        co_return;
    self->_installing = false;
    self->render();
    opacPlainSnackBar(self, OpacStrings::get(opacLanguageOf(self), QStringLiteral("updateInstallFailed")));
}

void showOpacUpdateNotice(QWidget* context) {
    QPointer<QWidget> shell(context);
    // The lambda captures nothing and takes the shell as a parameter: parameters are copied into
    // the coroutine frame, whereas captures would die with the temporary lambda while the
    // coroutine is still suspended.
    opacLaunch(
        [](QPointer<QWidget> shell) -> QCoro::Task<> {
            OpacUpdateService service;
            std::optional<OpacRelease> release;
            try {
                release = co_await service.check();
                if (!shell)
                    co_return;
                if (!co_await service.shouldShow(*release))
                    co_return;
            } catch (...) {
                co_return; // logged by the check; the notice stays silent
            }
            if (!shell || !shell->isVisible())
                co_return;
            OpacMessageArea* area = opacMessageAreaOf(shell);
            if (!area)
                co_return;
            area->hideCurrentBanner();
            // The callback holds the area through a QPointer, so a dismissal after the area's
            // deletion does nothing.
            QPointer<OpacMessageArea> areaGuard(area);
            area->showBanner(new OpacUpdateBanner(
                service, *release,
                [areaGuard] {
                    if (areaGuard)
                        areaGuard->hideCurrentBanner();
                },
                area));
        }(shell),
        QStringLiteral("Software update check"));
}

} // namespace opac

/*
 * Shows one card for checking, postponing and installing an update, and redraws it whole from a
 * handful of member fields. check(), updateLater() and update() are coroutines with a common
 * pattern: set a busy flag, clear the last error, call render(), await the update service, store
 * the outcome and render again. The page can be destroyed during an await, so they hold a QPointer
 * to it and their own copy of the service, and test the pointer before touching a member again.
 * The constructor lays out only the frame; the first render and the first check follow from the
 * event loop.
 */
#include "update/opac_software_update_page.h"

#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "update/opac_update_widgets.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace opac {

namespace {

// QLabel guesses the text format by default; fixing it to plain text shows markup characters
// literally. Word wrap lets a long translation grow downwards instead of widening the card.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPushButton* pageButton(OpacGlyph glyph, const QString& text, const QString& key, bool filled,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setProperty(filled ? "opacShellFilled" : "opacShellButton", true);
    button->setCursor(Qt::PointingHandCursor);
    // The colour is passed as a function, so that it can be worked out anew instead of staying as
    // it was when the button was made.
    opacSetThemedIcon(
        button, glyph,
        [button, filled] { return filled ? opacSchemeOf(button).onPrimary : opacPrimary(button); }, 18);
    return button;
}

} // namespace

OpacSoftwareUpdatePage::OpacSoftwareUpdatePage(std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("software-update-page"));
    QWidget* content = pagestyle::scrollingPageContent(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(16);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(pagestyle::backButton(content, QStringLiteral("software-update-page-back"), [this] {
        if (this->onBack)
            this->onBack();
    }));
    auto* title = new QLabel(content);
    title->setObjectName(QStringLiteral("software-update-title"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::ExtraBold);
    title->setFont(font);
    heading->addWidget(title, 1);
    column->addLayout(heading);

    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    _card = new QFrame(content);
    _card->setObjectName(QStringLiteral("software-update-card"));
    _card->setProperty("opacCard", true);
    _card->setMaximumWidth(720);
    // With a vertical policy of Maximum the card is never taller than its content asks for; the
    // stretch at the end of the column takes the remaining height.
    _card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    _cardLayout = new QVBoxLayout(_card);
    _cardLayout->setContentsMargins(24, 22, 24, 22);
    _cardLayout->setSpacing(14);
    // A stretch of 100 against 1 on either side gives the card nearly the whole width until it
    // reaches its maximum of 720; beyond that the two sides share the rest and keep it centred.
    centre->addWidget(_card, 100);
    centre->addStretch(1);
    column->addLayout(centre);
    column->addStretch(1);

    // Built once the page stands in the shell, so that it reads the shell's language.
    QPointer<OpacSoftwareUpdatePage> self(this);
    QTimer::singleShot(0, this, [self, title] {
        if (!self)
            return;
        title->setText(OpacStrings::get(opacLanguageOf(self), QStringLiteral("softwareUpdate")));
        self->render();
        opacLaunch(self->check(), QStringLiteral("Software update check"));
    });
}

// Rebuilds the card from the fields alone, so whoever changes a field has to call it afterwards.
// The text is looked up on each call, in the language the page has at that moment.
void OpacSoftwareUpdatePage::render() {
    const QString language = opacLanguageOf(this);
    auto text = [&](const char* key) { return OpacStrings::get(language, QString::fromLatin1(key)); };
    // takeAt() hands over the layout item, hence the delete. The widget goes through deleteLater()
    // because render() can run inside the clicked signal of one of these very buttons, which must
    // survive until its handler returns. Only widgets are cleared here: a nested layout added
    // directly to the card would leave its children behind, so the rows below are wrapped in a
    // QWidget.
    while (QLayoutItem* item = _cardLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old progress widget has just been marked for deletion, and the progress callback of
    // update() tests this pointer before using it. It is set again below only while an
    // installation runs.
    _progressWidget = nullptr;

    // Only as long as no release is known. A later check keeps the previous details in view and
    // shows its activity in the check button alone.
    if (_checking && !_release) {
        auto* bar = new QProgressBar(_card);
        // An empty range turns the bar into Qt's busy indicator, as the length of a check is
        // unknown.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        _cardLayout->addWidget(bar);
        QLabel* label = plainLabel(text("checkingForUpdates"), _card);
        label->setObjectName(QStringLiteral("software-update-checking"));
        label->setAlignment(Qt::AlignCenter);
        _cardLayout->addWidget(label);
    }

    const bool available = _release && _release->updateAvailable;
    if (_release) {
        auto* status = new QWidget(_card);
        auto* row = new QHBoxLayout(status);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        // The status colours of the theme shown, asked again after every switch of the theme.
        auto colours = [available](const QWidget* widget) {
            const bool dark = opacIsDark(widget);
            // Availability is tested first, so an available update uses the theme's own pair in
            // light and dark alike; the fixed colours serve only the up-to-date state.
            const QColor background = available ? opacPrimary(widget)
                                      : dark    ? QColor::fromRgb(0xFF123C2A)
                                                : QColor::fromRgb(0xFFDCFCE7);
            const QColor foreground = available ? opacSchemeOf(widget).onPrimary
                                      : dark    ? QColor::fromRgb(0xFF86EFAC)
                                                : QColor::fromRgb(0xFF166534);
            return std::pair{background, foreground};
        };
        auto* badge = new QLabel(status);
        badge->setObjectName(QStringLiteral("software-update-badge"));
        // The radius of 22 in the style below is half of this side, which makes the square a
        // circle; change both together.
        badge->setFixedSize(44, 44);
        badge->setAlignment(Qt::AlignCenter);
        opacFollowTheme(badge, [badge, available, colours] {
            const auto [background, foreground] = colours(badge);
            badge->setPixmap(opacGlyphPixmap(available ? OpacGlyph::SystemUpdate : OpacGlyph::Check,
                                             foreground, 24, badge->devicePixelRatioF()));
            badge->setStyleSheet(
                QStringLiteral("background: %1; border-radius: 22px;").arg(pagestyle::cssColor(background)));
        });
        row->addWidget(badge, 0, Qt::AlignTop);
        auto* names = new QVBoxLayout;
        names->setSpacing(6);
        QLabel* product = plainLabel(QStringLiteral("Vellora OPAC"), status);
        QFont heavy = product->font();
        heavy.setPointSizeF(heavy.pointSizeF() * 1.3);
        heavy.setWeight(QFont::ExtraBold);
        product->setFont(heavy);
        names->addWidget(product);
        QLabel* state = new QLabel(text(available ? "updateAvailable" : "softwareUpToDate"), status);
        state->setObjectName(QStringLiteral("software-update-status"));
        state->setTextFormat(Qt::PlainText);
        opacFollowThemeStyle(state, [state, colours] {
            const auto [background, foreground] = colours(state);
            return QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 3px 10px;"
                                  " font-weight: 600;")
                .arg(pagestyle::cssColor(background), pagestyle::cssColor(foreground));
        });
        // The alignment keeps the label at its natural width, so the coloured background hugs the
        // text instead of filling the column.
        names->addWidget(state, 0, Qt::AlignLeading);
        row->addLayout(names, 1);
        _cardLayout->addWidget(status);

        _cardLayout->addWidget(
            new UpdateDetailRow(text("currentVersion"), _release->installedVersion, _card));
        // The service can announce an update without naming its version; the row then shows a
        // dash.
        if (available)
            _cardLayout->addWidget(new UpdateDetailRow(
                text("latestVersion"), _release->latestVersion.value_or(QStringLiteral("\u2014")), _card));
        // Missing when the answer held no time or one that could not be parsed. The locale is that
        // of the page's language, which may differ from the system's.
        if (_release->checkedAt) {
            const QLocale locale(language);
            const QString when = locale.toString(_release->checkedAt->date(), QLocale::ShortFormat) +
                                 QLatin1Char(' ') +
                                 locale.toString(_release->checkedAt->time(), QLocale::ShortFormat);
            _cardLayout->addWidget(new UpdateDetailRow(text("lastChecked"), when, _card));
        }
        if (available) {
            QLabel* heading = plainLabel(text("whatsNew"), _card);
            QFont bold = heading->font();
            bold.setWeight(QFont::Bold);
            heading->setFont(bold);
            _cardLayout->addWidget(heading);
            _cardLayout->addWidget(new OpacReleaseNotesList(*_release, 320, _card));
        }
    }

    // The field holds a key, not a text, so a new render translates it again. After a failed
    // repeat of the check the error stands below the details of the last successful one.
    if (_errorKey) {
        QLabel* error = plainLabel(text(_errorKey->toLatin1().constData()), _card);
        error->setObjectName(QStringLiteral("software-update-error"));
        opacFollowThemeStyle(error, [error] {
            return QStringLiteral("color: %1;").arg(pagestyle::cssColor(opacErrorColor(error)));
        });
        _cardLayout->addWidget(error);
    }
    // The widget starts from the stored fraction, so a render in the middle of an installation
    // does not throw the display back to the beginning.
    if (_installing) {
        _progressWidget = new OpacUpdateProgress(_progress, _card);
        _cardLayout->addWidget(_progressWidget);
    }

    auto* buttons = new QWidget(_card);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(10);
    QPointer<OpacSoftwareUpdatePage> self(this);
    QPushButton* checkButton =
        pageButton(OpacGlyph::Refresh, text(_checking ? "checkingForUpdates" : "checkForUpdates"),
                   QStringLiteral("software-update-check"), false, buttons);
    // One action at a time: a running check, installation or postponement blocks a new check. The
    // other two buttons stay usable during a check.
    checkButton->setEnabled(!_checking && !_installing && !_postponing);
    if (_checking)
        (new OpacButtonSpinner(checkButton, 16))->setBusy(true, opacPrimary(checkButton));
    // The page is the context object of these connections, so they end with it and the handlers
    // need not test the pointer.
    connect(checkButton, &QPushButton::clicked, this,
            [self] { opacLaunch(self->check(), QStringLiteral("Software update check")); });
    row->addWidget(checkButton);
    // A required release gets no button for postponing; updateLater() refuses it as well, for
    // callers that do not come through the button.
    if (available && !_release->requiredUpdate()) {
        QPushButton* later = pageButton(OpacGlyph::Schedule, text("updateLater"),
                                        QStringLiteral("software-update-later"), false, buttons);
        later->setEnabled(!_installing && !_postponing);
        if (_postponing)
            (new OpacButtonSpinner(later, 16))->setBusy(true, opacPrimary(later));
        connect(later, &QPushButton::clicked, this,
                [self] { opacLaunch(self->updateLater(), QStringLiteral("Postpone software update")); });
        row->addWidget(later);
    }
    if (available) {
        QPushButton* install =
            pageButton(OpacGlyph::SystemUpdate, text(_installing ? "preparingUpdate" : "updateNow"),
                       QStringLiteral("software-update-install"), true, buttons);
        install->setEnabled(!_installing && !_postponing);
        connect(install, &QPushButton::clicked, this,
                [self] { opacLaunch(self->update(), QStringLiteral("Install software update")); });
        row->addWidget(install);
    }
    row->addStretch(1);
    _cardLayout->addWidget(buttons);
}

// Only the newest check may change the page. If request 1 is still waiting when request 2 starts,
// the counter stands at 2; the answer or error of request 1 no longer matches and is dropped, and
// the busy state stays until request 2 ends.
QCoro::Task<> OpacSoftwareUpdatePage::check() {
    QPointer<OpacSoftwareUpdatePage> self(this);
    const int request = ++_checkRequest;
    _checking = true;
    _errorKey.reset();
    render();
    // The coroutine of the service works on this copy in the coroutine's own frame, which lives on
    // if the page and its member are destroyed during the await.
    OpacUpdateService service = _service;
    try {
        OpacRelease release = co_await service.check();
        if (self && request == self->_checkRequest)
            self->_release = std::move(release);
    } catch (...) {
        // No log entry here, since the service writes a failed request to the log before it throws
        // again.
        if (self && request == self->_checkRequest)
            self->_errorKey = QStringLiteral("updateCheckFailed");
    }
    // An outdated request must leave the busy flag alone, as it belongs to the newer one.
    if (!self || request != self->_checkRequest)
        co_return;
    self->_checking = false;
    self->render();
}

QCoro::Task<> OpacSoftwareUpdatePage::updateLater() {
    if (!_release || _release->requiredUpdate())
        co_return;
    QPointer<OpacSoftwareUpdatePage> self(this);
    _postponing = true;
    _errorKey.reset();
    render();
    OpacUpdateService service = _service;
    // C++ does not allow co_await inside a catch block, so the exception is kept and logged after
    // it.
    std::exception_ptr failure;
    try {
        co_await service.later();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!self)
            co_return;
        opacPlainSnackBar(self, OpacStrings::get(opacLanguageOf(self), QStringLiteral("updatePostponed")));
        self->_postponing = false;
        self->render();
        // Comes last because the callback is the owner's and may do away with the page; no member
        // is touched after it.
        if (self->onBack)
            self->onBack();
        co_return;
    }
    // Logged before the pointer is tested, so the failure is recorded even if the page is gone.
    co_await OpacDiagnostics::error(QStringLiteral("Postpone software update"), failure);
    if (!self)
        co_return;
    self->_errorKey = QStringLiteral("updatePostponeFailed");
    self->_postponing = false;
    self->render();
}

QCoro::Task<> OpacSoftwareUpdatePage::update() {
    if (!_release || _installing)
        co_return;
    QPointer<OpacSoftwareUpdatePage> self(this);
    const bool confirmed = co_await confirmOpacUpdate(this);
    // The page may have been closed while the question was open, so the pointer is tested before
    // the members below are used.
    if (!confirmed || !self)
        co_return;
    _installing = true;
    _progress.reset();
    _errorKey.reset();
    render();
    // Once set, _release is only ever replaced, so it still holds a value after the question. The
    // copy fixes which release is installed, even if a running check stores another one meanwhile.
    const OpacRelease release = *_release;
    OpacUpdateService service = _service;
    std::exception_ptr failure;
    try {
        // Named: GCC 12 destroys a lambda temporary of a co_await expression twice.
        std::function<void(double)> onProgress = [self](double value) {
            // The installation can outlast the page, and then its reports are ignored. The
            // fraction is stored for the next render, and the widget is read from the member each
            // time because every render replaces it.
            if (self) {
                self->_progress = value;
                if (self->_progressWidget)
                    self->_progressWidget->setProgress(value);
            }
        };
        co_await service.install(release, onProgress);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await OpacDiagnostics::error(QStringLiteral("Install software update"), failure);
        if (self)
            self->_errorKey = QStringLiteral("updateInstallFailed");
    }
    if (!self)
        co_return;
    // Success and failure both pass here, so the buttons become usable again whenever the program
    // is still running after the installation step.
    self->_installing = false;
    self->render();
}

} // namespace opac

/*
 * Runs a camera page that ends with a single answer. The first show makes a backend and starts it
 * inside `_area`; if that fails, or the camera fails later, an error view takes the place of
 * camera and banner. Detections pass through isbnFromDetection(), and the first accepted one ends
 * the page through finish(), as the back buttons do with an empty text. scan() wraps all this in a
 * coroutine. `_started`, `_handled` and `_finished` each guard a step that may happen once: start,
 * acceptance, answer.
 */
#include "catalog/isbn_scanner_page.h"

#include "catalog/isbn_scanner_logic.h"
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "feature_modules.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

constexpr OpacGlyph kCameraOff = OpacGlyph(0xe04c);

// A function-local static is built on first use, so the factory can be set or read at any point
// without depending on the order of static initialisation.
IsbnScannerPage::BackendFactory& backendFactory() {
    static IsbnScannerPage::BackendFactory factory;
    return factory;
}

std::unique_ptr<IsbnScannerBackend> makeBackend(QString* error) {
    // An empty std::function tests false, so with no factory set the feature module supplies the
    // backend.
    if (backendFactory())
        return backendFactory()(error);
    return engine::createFeature<IsbnScannerBackend>(QStringLiteral("opac_scanner"),
                                                     "opacCreateIsbnScannerBackend", error);
}

} // namespace

void IsbnScannerPage::setBackendFactory(BackendFactory factory) {
    backendFactory() = std::move(factory);
}

IsbnScannerPage::IsbnScannerPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("isbn-scanner-page"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("isbn-scanner-bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // finish({}) passes an empty text, which scan() turns into none.
    row->addWidget(pagestyle::backButton(bar, QStringLiteral("isbn-scanner-back"), [this] { finish({}); }));
    auto* title = new QLabel(bar);
    title->setObjectName(QStringLiteral("isbn-scanner-title"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    title->setFont(font);
    row->addWidget(title, 1);
    layout->addWidget(bar);
    _area = new QWidget(this);
    _area->setObjectName(QStringLiteral("isbn-scanner-area"));
    layout->addWidget(_area, 1);
}

IsbnScannerPage::~IsbnScannerPage() {
    if (_backend)
        _backend->stop();
    // Closed from above (the route layer went): whoever waits still gets its answer.
    if (!_finished) {
        _finished = true;
        // finish() is not used here because it would also ask to close the route of a page already
        // being destroyed. The signal still gets through: QObject drops the connections in its own
        // destructor, which runs after this one.
        Q_EMIT finished(QString());
    }
}

void IsbnScannerPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Before the first show there is nothing to update, as showEvent() fills in the title.
    if (event->type() == QEvent::LocaleChange && _started)
        findChild<QLabel*>(QStringLiteral("isbn-scanner-title"))
            ->setText(OpacStrings::get(opacLanguageOf(this), QStringLiteral("scanBook")));
}

void IsbnScannerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    findChild<QLabel*>(QStringLiteral("isbn-scanner-title"))
        ->setText(OpacStrings::get(opacLanguageOf(this), QStringLiteral("scanBook")));
    // A page hidden and shown again refreshes its title but keeps the camera or error view it has.
    if (_started)
        return;
    _started = true;
    startCamera();
}

void IsbnScannerPage::startCamera() {
    QString error;
    _backend = makeBackend(&error);
    if (!_backend) {
        opacLaunch(OpacDiagnostics::log(QStringLiteral("ISBN scanner unavailable: ") + error),
                   QStringLiteral("ISBN scanner"));
        showError();
        return;
    }
    // The backend keeps these handlers, so they hold a QPointer: a call that comes after the page
    // is gone finds null and does nothing.
    QPointer<IsbnScannerPage> self(this);
    _backend->setHandlers(
        [self](const IsbnDetection& detection) {
            if (self)
                self->onDetection(detection);
        },
        [self](const std::string& failure) {
            // Once a code was accepted the page is closing with its ISBN, so a late camera failure
            // no longer matters.
            if (!self || self->_handled)
                return;
            opacLaunch(OpacDiagnostics::log(QStringLiteral("ISBN scanner camera failed: ") +
                                            QString::fromStdString(failure)),
                       QStringLiteral("ISBN scanner"));
            self->showError();
        });
    // No camera and a start that yields no view both end as a null pointer, so one check below
    // covers them.
    _cameraView = _backend->hasCamera() ? _backend->start(_area) : nullptr;
    if (!_cameraView) {
        showError();
        return;
    }
    _cameraView->setObjectName(QStringLiteral("isbn-scanner-camera"));
    _cameraView->show();
    _banner = new QLabel(QStringLiteral("Scan a book to see if your library has it."), _area);
    _banner->setObjectName(QStringLiteral("isbn-scanner-banner"));
    _banner->setTextFormat(Qt::PlainText);
    _banner->setAlignment(Qt::AlignCenter);
    _banner->setWordWrap(true);
    _banner->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(0, 0, 0, 222); color: white; padding: 18px; }"));
    _banner->show();
    // Widgets made after the last resize have had no geometry set by resizeEvent(), so they are
    // placed here.
    place();
}

// Reached from startCamera() and from the failure handler, possibly more than once; a second call
// keeps the error view already made. The backend's stop() has to bear repeated calls, since
// finish() and the destructor call it too.
void IsbnScannerPage::showError() {
    if (_backend)
        _backend->stop();
    // Only forgotten here, not deleted; place() then leaves it alone. The banner belongs to the
    // page and is deleted, which does nothing when it is still null.
    _cameraView = nullptr;
    delete _banner;
    _banner = nullptr;
    if (_errorView)
        return;
    _errorView = new QWidget(_area);
    _errorView->setObjectName(QStringLiteral("isbn-scanner-error"));
    auto* column = new QVBoxLayout(_errorView);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch(1);
    auto* icon = new QLabel(_errorView);
    icon->setAlignment(Qt::AlignCenter);
    opacSetThemedPixmap(
        icon, kCameraOff, [icon] { return opacSchemeOf(icon).mutedText; }, 48);
    column->addWidget(icon);
    auto* message = new QLabel(
        QStringLiteral("Camera scanning is unavailable. Enter the ISBN in advanced search instead."),
        _errorView);
    message->setObjectName(QStringLiteral("isbn-scanner-error-text"));
    message->setTextFormat(Qt::PlainText);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* back =
        new QPushButton(OpacStrings::get(opacLanguageOf(this), QStringLiteral("backToSearch")), _errorView);
    back->setObjectName(QStringLiteral("isbn-scanner-back-to-search"));
    opacFollowLanguage(back, [this, back] {
        back->setText(OpacStrings::get(opacLanguageOf(this), QStringLiteral("backToSearch")));
    });
    back->setCursor(Qt::PointingHandCursor);
    opacFollowThemeStyle(back, [back] {
        const OpacColorScheme scheme = opacSchemeOf(back);
        return QStringLiteral(
                   "QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                   " border-radius: 20px; min-height: 20px; padding: 9px 20px; font-weight: 600; }")
            .arg(scheme.primary.name(), scheme.fieldBorder.name());
    });
    connect(back, &QPushButton::clicked, this, [this] { finish({}); });
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _errorView->show();
    place();
}

void IsbnScannerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Lays out by hand because the banner overlaps the camera view, which a box layout would not
// allow.
void IsbnScannerPage::place() {
    const QRect area = _area->rect();
    if (_errorView)
        _errorView->setGeometry(area);
    if (_cameraView)
        _cameraView->setGeometry(area);
    if (_banner) {
        // The wrapped text decides the height. In an area of 400 by 600, a text needing 80 puts
        // the banner at y = 520. raise() keeps it above the camera view, its sibling.
        const int height = _banner->heightForWidth(area.width());
        _banner->setGeometry(0, area.height() - height, area.width(), height);
        _banner->raise();
    }
}

void IsbnScannerPage::onDetection(const IsbnDetection& detection) {
    if (_handled)
        return;
    QList<std::optional<QString>> barcodes;
    // A barcode without text stays in the list as none instead of being skipped, so that the first
    // entry remains the first barcode of the detection.
    for (const auto& text : detection)
        barcodes << (text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt);
    const std::optional<QString> isbn = isbnFromDetection(barcodes);
    if (!isbn)
        return;
    // Set before finish() stops the backend, so a detection or failure delivered during the stop
    // is ignored.
    _handled = true;
    finish(*isbn);
}

void IsbnScannerPage::finish(const QString& isbn) {
    if (_finished)
        return;
    // Set before the signal goes out: a receiver that calls back into the page, or the destructor
    // later, adds no second answer.
    _finished = true;
    // The camera goes at once; nothing it saw is kept.
    if (_backend)
        _backend->stop();
    // Emitted before the route closes, so the answer is out before the page can be removed.
    Q_EMIT finished(isbn);
    opacCloseRoute(this);
}

QCoro::Task<std::optional<QString>> IsbnScannerPage::scan(QWidget* context) {
    auto* page = new IsbnScannerPage();
    // Connected before the push: a page that cannot be pushed is deleted at once, and answers then.
    IsbnScanAnswer answer;
    QObject::connect(page, &IsbnScannerPage::finished, &answer, &IsbnScanAnswer::answered);
    const bool pushed = opacPushRoute(context, page);
    // The page has already answered by now, before anything awaited the signal, so waiting for it
    // here would never end.
    if (!pushed)
        co_return std::nullopt;
    const QString isbn = co_await qCoro(&answer, &IsbnScanAnswer::answered);
    co_return isbn.isEmpty() ? std::nullopt : std::optional<QString>(isbn);
}

} // namespace opac

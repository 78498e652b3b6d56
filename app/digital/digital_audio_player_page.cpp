/*
 * Plays one borrowed audio title and reports the listening position to the server. The constructor
 * obtains the player, the first show builds the widgets, and _prepare() then loads the source,
 * seeks to the saved position, installs the listeners and starts playback. From there position
 * reports redraw the slider and clock and, at intervals, send progress. Player operations are
 * awaited as coroutines, which check after the wait that the page still exists before touching it.
 * State that must survive a rebuild of the widgets lives in DigitalAudioPlayerPageState, and an
 * error there swaps the controls for an error view whose retry runs _prepare() again.
 */
#include "digital/digital_audio_player_page.h"

#include "core/opac_diagnostics.h"
#include "core/opac_display.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "feature_modules.h"
#include "widgets/error_state.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <coroutine>
#include <limits>
#include <optional>
#include <vector>

namespace opac {

namespace {

constexpr OpacGlyph kHeadphones = OpacGlyph(0xe310);
constexpr OpacGlyph kPlayArrow = OpacGlyph(0xe037);
constexpr OpacGlyph kPauseGlyph = OpacGlyph(0xe034);
constexpr OpacGlyph kFastRewind = OpacGlyph(0xe020);
constexpr OpacGlyph kFastForward = OpacGlyph(0xe01f);

// In logical pixels; the image and the tile are made larger by the screen's pixel ratio.
constexpr int kCoverSize = 260;
constexpr int kSelectWidth = 150; // "Sleep off" and "60 min" whole, in each language
// Least time between the reports that position changes trigger; a skip by button reports at once
// and starts the interval anew.
constexpr qint64 kSaveIntervalMs = 10'000;
constexpr int kSkipSeconds = 15;
const double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0};
// In minutes; 0 is the entry that turns the timer off.
const int kSleepChoices[] = {0, 15, 30, 45, 60};

// A number in its shortest decimal form with at least one decimal digit ("75.5", "75.0", "1.0"),
// whatever the UI language (the backend and the labels want Latin digits and a point).
QString decimalText(double value) {
    // The 'f' format keeps large values out of exponent notation. 75.5 comes out as "75.5" and
    // needs nothing more, while 75 comes out as "75" and gets its ".0" below.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// "mm:ss" below an hour, else "h:mm:ss".
QString clockText(qint64 ms) {
    // A negative time counts as 0 and fractions of a second are dropped. For 3,725,000 ms this
    // gives 3725 seconds, 1 hour, 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds, shown as
    // "1:02:05".
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 - 60 * hours;
    const qint64 rest = seconds - 60 * (seconds / 60);
    const QString mmss =
        QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return hours < 1 ? mmss : QString::number(hours) + u':' + mmss;
}

// The saved listening position of the loan in milliseconds; none to start at the beginning.
std::optional<qint64> resumePosition(const Json& loan) {
    bool ok = false;
    // Missing or non-numeric text leaves ok false and so means a start at the beginning.
    const double seconds = jsonText(loan, "position").toDouble(&ok);
    // A stored position past any real length (or not finite) is no position.
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e9)
        return std::nullopt;
    // Seconds become whole milliseconds: "75.5" gives 75500. The limit of 1e9 seconds above keeps
    // the product far inside the range of qint64.
    return qint64(std::llround(seconds * 1000));
}

// _prepare() asks this before the player gets the address: a local file needs a path, and anything
// else must pass as a web address.
bool isPlayableSource(const QUrl& uri) {
    if (uri.isLocalFile())
        return !uri.toLocalFile().isEmpty();
    return pagestyle::isWebUrl(uri);
}

Json progressBody(qint64 positionMs, qint64 totalMs, double speed) {
    Json metadata = Json::object();
    metadata["duration"] = double(totalMs) / 1000.0;
    metadata["speed"] = speed;
    Json body = Json::object();
    body["progress"] = double(positionMs) / double(totalMs) * 100.0;
    body["position"] = decimalText(double(positionMs) / 1000.0).toStdString();
    body["metadata"] = std::move(metadata);
    return body;
}

// Sends one progress report; a failure is ignored (the next report tries again). Touches no page,
// so it may outlive the one that started it.
QCoro::Task<> sendProgress(QPointer<OpacApi> api, QString path, Json body) {
    // The parameters are taken by value, so they live in the coroutine itself; the guarded pointer
    // covers a client that is already gone.
    if (!api)
        co_return;
    try {
        co_await api->put(path, std::move(body));
    } catch (...) {
        // The client has logged it.
    }
}

// Awaits one operation of the player. The coroutine always resumes from the event loop, never inside
// the player's own callback (which may run while the player is being released with its page).
class PlayerOperation {
public:
    // Only stores the operation, which starts when the object is awaited. An object can be awaited
    // once: its state stays done afterwards, so a second wait would never be resumed.
    explicit PlayerOperation(std::function<void(AudioBackend::Done)> start) : _start(std::move(start)) {}
    // Suspends even for operations that finish immediately, so their callers also continue from
    // the event loop.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        // The callback shares ownership of the state, so a late call still finds valid memory
        // after this object has been destroyed.
        auto state = _state;
        state->waiter = waiter;
        _start([state](const QString& error) {
            // Only the first completion counts; resuming the same coroutine handle twice would be
            // undefined behaviour.
            if (state->done)
                return;
            state->done = true;
            state->error = error;
            // Queued, because the backend may call back while _start() is still running, as
            // setSpeed() of the Qt backend does, or from within release() in the page's
            // destructor. By the time the waiter runs, that call has returned and the waiter can
            // see whether its page is gone.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [state] { state->waiter.resume(); }, Qt::QueuedConnection);
        });
    }
    // An empty text means success, the convention of the backend's Done callbacks.
    QString await_resume() const { return _state->error; }

private:
    struct State {
        bool done = false;
        QString error;
        std::coroutine_handle<> waiter;
    };
    std::function<void(AudioBackend::Done)> _start;
    // Copies of an operation share this state, so the copy made when one is put into a vector
    // works like the original.
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// The player's move to `positionMs`, to await.
PlayerOperation seekOf(AudioBackend* player, qint64 positionMs) {
    // Holds a plain pointer, so the player must still be alive when the operation is awaited.
    return PlayerOperation(
        [player, positionMs](AudioBackend::Done done) { player->seek(positionMs, std::move(done)); });
}

// The square cover: the image scaled to cover it, else a headphones icon.
class AudioCoverTile : public QLabel {
public:
    AudioCoverTile(QString url, QWidget* parent) : QLabel(parent), _url(std::move(url)) {
        setFixedSize(kCoverSize, kCoverSize);
    }
    // Repaints on each call but requests the image only on the first; until it arrives the tile
    // shows the icon.
    void refresh() {
        paintTile();
        if (_url.isEmpty() || _requested)
            return;
        _requested = true;
        // The image is requested in device pixels: at a ratio of 1.5 the 260 pixel tile asks for
        // 390 by 390.
        const qreal ratio = devicePixelRatioF();
        OpacImageLoader::instance().load(_url, QSize(kCoverSize, kCoverSize) * ratio, this,
                                         [this](const QPixmap& image) {
                                             _image = image;
                                             paintTile();
                                         });
    }
    bool showsIcon() const { return _image.isNull(); }

private:
    void paintTile() {
        const qreal ratio = devicePixelRatioF();
        QPixmap tile(QSize(kCoverSize, kCoverSize) * ratio);
        // Lets the painter work in logical coordinates, so the box and the corner radius need no
        // scaling of their own.
        tile.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content; the area outside the rounded corners must be
        // transparent for the page to show through.
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const OpacColorScheme scheme = opacSchemeOf(this);
        const QRectF box(0, 0, kCoverSize, kCoverSize);
        QPainterPath rounded;
        rounded.addRoundedRect(box, 24, 24);
        painter.fillPath(rounded, scheme.surfaceContainerHighest);
        if (!_image.isNull()) {
            // Cuts the image to the rounded shape; without the clip it would cover the corners.
            painter.setClipPath(rounded);
            opacDrawCovering(painter, box, _image);
        } else {
            opacDrawGlyph(painter, box, kHeadphones, scheme.primary, 96);
        }
        // Painting has to end before the label takes its copy of the pixmap.
        painter.end();
        setPixmap(tile);
    }

    QString _url;
    QPixmap _image;
    // Never reset, so one tile makes at most one request; a rebuild of the page creates a new
    // tile, which asks again.
    bool _requested = false;
};

} // namespace

// Keeps the player, the choices and the error apart from the widgets, because build() deletes and
// recreates the widgets while playback goes on. The widget pointers do not own anything; the page
// does, through Qt's parent relation, and build() sets them anew.
struct DigitalAudioPlayerPageState {
    DigitalAudioPlayerPage::BackendFactory makePlayer;
    std::unique_ptr<AudioBackend> _player;
    bool _positionSubscription = false;
    // Guarded, so that it reads as null once the timer is deleted, and deleting it again does
    // nothing.
    QPointer<QTimer> _sleepTimer;
    // Starts at the epoch, so the first position report is already past the save interval and is
    // sent without delay, provided the length is known.
    QDateTime _lastSaved = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    double _speed = 1.0;
    int _sleepMinutes = 0;
    // Its presence, not its text, selects the error view, so an empty reason still counts as an
    // error.
    std::optional<QString> _error;
    bool playing = false;
    // Set at the first show, so hiding the page and showing it again does not load the source a
    // second time.
    bool prepared = false;

    // Widgets of the build step.
    QWidget* content = nullptr;
    ErrorState* errorView = nullptr;
    AudioCoverTile* cover = nullptr;
    QSlider* seekBar = nullptr;
    QLabel* clock = nullptr;
    QToolButton* play = nullptr;
    OpacCompactSelect* speed = nullptr;
    OpacCompactSelect* sleep = nullptr;
    // Guards the render methods, which setError() can reach from the constructor before there are
    // widgets.
    bool built = false;
    // The theme of the last build; a theme notice that leaves dark or light as it was causes no
    // rebuild.
    bool builtDark = false;
};

DigitalAudioPlayerPage::DigitalAudioPlayerPage(OpacApi* api, Json loan, QUrl uri, QWidget* parent)
    : DigitalAudioPlayerPage(api, std::move(loan), std::move(uri), &DigitalAudioPlayerPage::platformBackend,
                             parent) {}

// Takes the factory as a parameter, so a caller can supply another player; the shorter constructor
// passes platformBackend().
DigitalAudioPlayerPage::DigitalAudioPlayerPage(OpacApi* api, Json loan, QUrl uri, BackendFactory backend,
                                               QWidget* parent)
    : QWidget(parent), api(api), loan(std::move(loan)), uri(std::move(uri)),
      _state(std::make_unique<DigitalAudioPlayerPageState>()) {
    setObjectName(QStringLiteral("digital-audio-player-page"));
    _state->makePlayer = std::move(backend);
    // Rebuilt for the other theme once the toolkit has restyled every widget: rebuilding inside its
    // palette notice deletes widgets that it is still walking through.
    opacFollowTheme(this, [this] {
        if (_state->built && opacIsDark(this) != _state->builtDark)
            build();
    });
    // The language's notice reaches the page after every widget in it: it may be made afresh there.
    opacFollowLanguage(this, [this] {
        if (_state->built)
            build();
    });
    // A failure here is only stored and logged, since nothing is built yet. The first show then
    // displays the error view instead of starting _prepare(), and a retry calls the factory again.
    QString reason;
    _state->_player = _state->makePlayer(&reason);
    if (!_state->_player)
        setError(reason);
}

// The order matters: stop what could call into the page, read the last position, then release the
// player. A coroutine still waiting for an operation is resumed later from the event loop, finds
// its guarded pointer null and ends.
DigitalAudioPlayerPage::~DigitalAudioPlayerPage() {
    delete _state->_sleepTimer;
    AudioBackend* player = _state->_player.get();
    if (!player)
        return;
    // The listeners capture this page; stopping the player during release must not call them while
    // it is being destroyed.
    player->setPositionListener({});
    player->setStateListener({});
    player->setErrorListener({});
    _state->_positionSubscription = false;
    // Read before release(), after which the Qt backend reports 0 for both length and position.
    // Without a known length there is no percentage to send.
    const qint64 total = player->duration();
    if (total > 0 && api)
        opacLaunch(sendProgress(QPointer<OpacApi>(api),
                                opacDigitalLoanPath(jsonText(loan, "id"), u"/progress"),
                                progressBody(player->position(), total, _state->_speed)),
                   QStringLiteral("Platform"));
    // The opener deletes a decrypted copy once the route has ended: the file must be closed by then.
    player->release();
    _state->_player.reset();
}

// The name passed here must match the exported C function of the audio module. On failure the
// result is null and the caller shows the error text.
std::unique_ptr<AudioBackend> DigitalAudioPlayerPage::platformBackend(QString* error) {
    return engine::createFeature<AudioBackend>(QStringLiteral("opac_audio"), "opacCreateAudioBackend", error);
}

void DigitalAudioPlayerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The language and theme are known once the page stands in its route layer.
    if (!_state->built)
        build();
    // Separate from the build, which can happen many times, while the automatic start happens
    // once. With an error from the constructor it waits for the member's retry.
    if (!_state->prepared) {
        _state->prepared = true;
        if (!_state->_error)
            opacLaunch(_prepare(), QStringLiteral("Platform"));
    }
}

// Discards the widgets and makes them afresh, for the first show and for a change of theme or
// language. Playback, speed, sleep timer and error are untouched, and the closing render() puts
// their values into the new widgets.
void DigitalAudioPlayerPage::build() {
    DigitalAudioPlayerPageState& s = *_state;
    s.built = true;
    s.builtDark = opacIsDark(this);
    // Qt does not install a second layout on a widget that has one, so the old one goes first.
    // Deleting it leaves its widgets alive; the next line removes those.
    delete layout();
    // Direct children only: each takes its own descendants with it, and a recursive list would
    // delete those twice. The sleep timer is also a child of the page but no widget, so it keeps
    // running.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    const QString language = opacLanguageOf(this);
    auto tr = [language](const QString& key) { return OpacStrings::get(language, key); };
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QString title = opacOutsideText(jsonText(loan, "title"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 20, 0);
    bar->setSpacing(12);
    bar->addWidget(
        pagestyle::backButton(this, QStringLiteral("digital-audio-back"), [this] { opacCloseRoute(this); }));
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("digital-audio-title"));
    // The title comes from the loan's data and must not be interpreted as rich text.
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    heading->setMinimumWidth(0);
    // The title's own width is ignored, so a long one cannot widen the page; it gets the space
    // left beside the back button.
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Beside the back button in both directions, also for a title in another script.
    heading->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                          (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    bar->addWidget(heading, 1);
    column->addLayout(bar);

    // Retry clears the error first, so the controls return while _prepare() runs; a new failure
    // brings the error view back.
    s.errorView = opacLoadErrorState(this, this, QStringLiteral("digital-audio-error"), [this] {
        _state->_error.reset();
        render();
        opacLaunch(_prepare(), QStringLiteral("Platform"));
    });
    // Shares the column with the content below; render() keeps exactly one of the two visible.
    column->addWidget(s.errorView, 1);

    s.content = new QWidget(this);
    s.content->setObjectName(QStringLiteral("digital-audio-content"));
    column->addWidget(s.content, 1);
    auto* centre = new QVBoxLayout(s.content);
    centre->setContentsMargins(20, 24, 20, 24);
    centre->setSpacing(18);
    centre->addStretch(1);

    s.cover = new AudioCoverTile(opacPublicAssetUrl(jsonMember(loan, "coverUrl")), s.content);
    s.cover->setObjectName(QStringLiteral("digital-audio-cover"));
    s.cover->setAccessibleName(title + QStringLiteral(" cover"));
    centre->addWidget(s.cover, 0, Qt::AlignHCenter);
    s.cover->refresh();

    // Playback runs left to right in every language, as media controls do.
    auto* progress = new QWidget(s.content);
    progress->setLayoutDirection(Qt::LeftToRight);
    progress->setMaximumWidth(520);
    progress->setMinimumWidth(qMin(520, kCoverSize));
    auto* progressColumn = new QVBoxLayout(progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(4);
    s.seekBar = new QSlider(Qt::Horizontal, progress);
    s.seekBar->setObjectName(QStringLiteral("digital-audio-seek"));
    s.seekBar->setAccessibleName(title);
    // The slider's range is the length in milliseconds, so its value is the target position as it
    // stands.
    connect(s.seekBar, &QSlider::sliderReleased, this,
            [this] { opacLaunch(_seekTo(_state->seekBar->value()), QStringLiteral("Platform")); });
    connect(s.seekBar, &QSlider::actionTriggered, this, [this](int action) {
        // A drag seeks once released; steps of the keyboard, the wheel or a click seek at once.
        if (action == QAbstractSlider::SliderNoAction || _state->seekBar->isSliderDown())
            return;
        // Qt emits actionTriggered after moving the slider position but before updating value(),
        // which would still give the old place here.
        opacLaunch(_seekTo(_state->seekBar->sliderPosition()), QStringLiteral("Platform"));
    });
    progressColumn->addWidget(s.seekBar);
    s.clock = new QLabel(progress);
    s.clock->setObjectName(QStringLiteral("digital-audio-clock"));
    s.clock->setAlignment(Qt::AlignHCenter);
    s.clock->setStyleSheet(QStringLiteral("color: %1;").arg(pagestyle::cssColor(scheme.mutedText)));
    progressColumn->addWidget(s.clock);
    centre->addWidget(progress, 0, Qt::AlignHCenter);

    auto* controls = new QWidget(s.content);
    // Keeps rewind on the left and forward on the right in right-to-left languages too.
    controls->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    auto controlButton = [&](const QString& key, const QString& tip, OpacGlyph glyph, int size) {
        auto* button = new QToolButton(controls);
        button->setObjectName(key);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        button->setIconSize(QSize(size, size));
        // The button leaves 10 pixels around the icon on each side: an icon of 32 gives a button
        // of 52.
        button->setFixedSize(size + 20, size + 20);
        button->setCursor(Qt::PointingHandCursor);
        opacSetThemedIcon(
            button, glyph, [button] { return opacSchemeOf(button).onSurface; }, size);
        row->addWidget(button);
        return button;
    };
    QToolButton* back =
        controlButton(QStringLiteral("digital-audio-back15"), tr(QStringLiteral("back15")), kFastRewind, 32);
    connect(back, &QToolButton::clicked, this,
            [this] { opacLaunch(_seekBy(-kSkipSeconds), QStringLiteral("Platform")); });
    s.play = new QToolButton(controls);
    s.play->setObjectName(QStringLiteral("digital-audio-play"));
    // The radius of 36 in the style below is half of this size and makes the button round; the two
    // must change together.
    s.play->setFixedSize(72, 72);
    s.play->setIconSize(QSize(40, 40));
    s.play->setCursor(Qt::PointingHandCursor);
    s.play->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 36px; }"
                                         "QToolButton:hover { background: %2; }")
                              .arg(pagestyle::cssColor(scheme.primary),
                                   pagestyle::cssColor(opacBlend(scheme.onPrimary, 0.12, scheme.primary))));
    // Asks the player itself whether it is playing, so the click follows the true state even after
    // the sleep timer or the end of the title has stopped it.
    connect(s.play, &QToolButton::clicked, this, [this] {
        if (!_state->_player)
            return;
        if (_state->_player->isPlaying())
            _state->_player->pause();
        else
            opacLaunch(_play(), QStringLiteral("Platform"));
    });
    row->addWidget(s.play);
    QToolButton* forward = controlButton(QStringLiteral("digital-audio-forward15"),
                                         tr(QStringLiteral("forward15")), kFastForward, 32);
    connect(forward, &QToolButton::clicked, this,
            [this] { opacLaunch(_seekBy(kSkipSeconds), QStringLiteral("Platform")); });
    centre->addWidget(controls, 0, Qt::AlignHCenter);

    auto* selects = new QHBoxLayout;
    selects->setSpacing(12);
    selects->addStretch(1);
    auto select = [&](const QString& key, const QString& name) {
        auto* field = new OpacCompactSelect(opacSelectMenuSurface(this), opacSelectMenuBorderRadius,
                                            opacSelectMenuMaxHeight(this), kSelectWidth, s.content);
        field->setObjectName(key);
        field->field()->setAccessibleName(name);
        field->field()->trigger()->setAccessibleName(name); // what a screen reader meets
        field->field()->setToolTip(name);
        return field;
    };
    s.speed = select(QStringLiteral("digital-audio-speed"), tr(QStringLiteral("playbackSpeed")));
    QList<OpacSelectItem> speeds;
    // The value stays a double, the type render() uses to select the current speed; the label is
    // made from it, as "1.25x".
    for (double speed : kSpeeds)
        speeds.append({QVariant(speed), decimalText(speed) + u'x'});
    s.speed->setItems(speeds);
    connect(s.speed, &OpacCompactSelect::changed, this, [this](const QVariant& value) {
        opacLaunch(_setSpeed(value.toDouble()), QStringLiteral("Platform"));
    });
    selects->addWidget(s.speed);
    s.sleep = select(QStringLiteral("digital-audio-sleep"), tr(QStringLiteral("sleepTimer")));
    QList<OpacSelectItem> sleeps;
    // The value is the number of minutes that _setSleep() receives; only the label is translated.
    for (int minutes : kSleepChoices)
        sleeps.append({QVariant(minutes),
                       minutes == 0 ? tr(QStringLiteral("sleepOff"))
                                    : QString::number(minutes) + u' ' + tr(QStringLiteral("minutesShort"))});
    s.sleep->setItems(sleeps);
    connect(s.sleep, &OpacCompactSelect::changed, this,
            [this](const QVariant& value) { _setSleep(value.toInt()); });
    selects->addWidget(s.sleep);
    selects->addStretch(1);
    centre->addLayout(selects);
    centre->addStretch(2);

    render();
}

// Brings the widgets in line with the state and may be called at any time; before the first build
// it does nothing.
void DigitalAudioPlayerPage::render() {
    DigitalAudioPlayerPageState& s = *_state;
    if (!s.built)
        return;
    s.errorView->setVisible(s._error.has_value());
    s.content->setVisible(!s._error.has_value());
    // Selects the stored speed, so after a change the player refused the field returns to the
    // speed still in force.
    s.speed->setValue(QVariant(s._speed));
    s.sleep->setValue(QVariant(s._sleepMinutes));
    renderProgress();
    renderPlayButton();
}

void DigitalAudioPlayerPage::renderProgress() {
    DigitalAudioPlayerPageState& s = *_state;
    if (!s.built)
        return;
    const qint64 total = s._player ? qMax<qint64>(0, s._player->duration()) : 0;
    const qint64 position = s._player ? s._player->position() : 0;
    // The slider counts in int: lengths of up to 24 days fit.
    const int maximum = total > 0 ? int(qMin<qint64>(total, std::numeric_limits<int>::max())) : 1;
    // With no known length there is nothing to seek in; the slider is disabled and rests at 0 in a
    // range of 0 to 1.
    s.seekBar->setEnabled(total > 0);
    // During a drag the handle belongs to the member; playback would otherwise pull it back with
    // each report. The clock below goes on.
    if (!s.seekBar->isSliderDown()) {
        // Playback moves the slider here, not the member, so it must not announce the change.
        const QSignalBlocker quiet(s.seekBar);
        s.seekBar->setRange(0, maximum);
        s.seekBar->setValue(total > 0 ? int(qBound(qint64(0), position, qint64(maximum))) : 0);
    }
    s.clock->setText(clockText(position) + QStringLiteral(" / ") + clockText(total));
}

void DigitalAudioPlayerPage::renderPlayButton() {
    DigitalAudioPlayerPageState& s = *_state;
    if (!s.built)
        return;
    const QString language = opacLanguageOf(this);
    const bool playing = s._player && s._player->isPlaying();
    const QString tip =
        OpacStrings::get(language, playing ? QStringLiteral("pause") : QStringLiteral("play"));
    s.play->setToolTip(tip);
    s.play->setAccessibleName(tip);
    // A rebuild deletes the button; the guarded pointer lets the colour function return an invalid
    // colour then instead of reading a deleted widget.
    QPointer<QToolButton> button = s.play;
    opacSetThemedIcon(
        s.play, playing ? kPauseGlyph : kPlayArrow,
        [button] { return button ? opacSchemeOf(button).onPrimary : QColor(); }, 40);
}

// Records the reason, logs it and switches to the error view. It does not stop or release the
// player, which a retry uses again.
void DigitalAudioPlayerPage::setError(const QString& reason) {
    _state->_error = reason;
    // The member sees the error state; the reason goes to the log, without the content address.
    QString logged = reason;
    // Replacing an empty text would insert the marker around every character of the reason.
    if (!uri.isEmpty())
        logged.replace(uri.toString(), QStringLiteral("[content]"));
    // Both values go in through one arg() call, so a "%1" inside the reason is not mistaken for a
    // placeholder.
    opacLaunch(
        OpacDiagnostics::log(
            QStringLiteral("Audio player could not play loan %1: %2").arg(jsonText(loan, "id"), logged)),
        QStringLiteral("Platform"));
    render();
}

// Runs at the first show and again on each retry. A failure on the way goes to setError() and ends
// it.
QCoro::Task<> DigitalAudioPlayerPage::_prepare() {
    QPointer<DigitalAudioPlayerPage> self(this);
    // Only a retry gets here without a player, after the factory failed earlier.
    if (!_state->_player) {
        QString reason;
        _state->_player = _state->makePlayer(&reason);
        if (!_state->_player) {
            setError(reason);
            co_return;
        }
    }
    if (!isPlayableSource(uri)) {
        setError(QStringLiteral("only http, https and file sources are played"));
        co_return;
    }
    AudioBackend* player = _state->_player.get();
    const QUrl source = uri;
    // The source, then the position where the member stopped: the first failure ends the start.
    std::vector<PlayerOperation> steps{PlayerOperation(
        [player, source](AudioBackend::Done done) { player->load(source, std::move(done)); })};
    // No saved position means no seek at all, and the title starts where the player stands after
    // loading.
    if (const std::optional<qint64> resume = resumePosition(loan))
        steps.push_back(seekOf(player, *resume));
    // An operation starts only when awaited, so the seek is not issued until loading has
    // succeeded.
    for (PlayerOperation& step : steps) {
        const QString error = co_await step;
        // The page may have closed during the wait; nothing of it, nor the player it owned, may be
        // used before this check.
        if (!self)
            co_return;
        if (!error.isEmpty()) {
            setError(error);
            co_return;
        }
        // After the first step the length is known, so the slider gets its real range before
        // playback begins.
        renderProgress();
    }

    // Installed only after the resume seek. An earlier report could be saved at once, as
    // _lastSaved starts at the epoch, and would overwrite the member's saved position with one
    // near the beginning.
    player->setPositionListener([this](qint64 positionMs) { onPosition(positionMs); });
    player->setStateListener([this](bool) { renderPlayButton(); });
    player->setErrorListener([this](const QString& failure) { setError(failure); });
    _state->_positionSubscription = true;

    co_await _play();
}

// Serves both the automatic start and the play button. The button's icon is redrawn after a
// failure too, since it shows what the player really does.
QCoro::Task<> DigitalAudioPlayerPage::_play() {
    QPointer<DigitalAudioPlayerPage> self(this);
    AudioBackend* player = _state->_player.get();
    if (!player)
        co_return;
    PlayerOperation starting([player](AudioBackend::Done done) { player->play(std::move(done)); });
    const QString error = co_await starting;
    if (!self)
        co_return;
    if (!error.isEmpty())
        setError(error);
    renderPlayButton();
}

void DigitalAudioPlayerPage::onPosition(qint64 positionMs) {
    renderProgress();
    // The player reports far more often than progress should be sent: after a save, a report 9.9
    // seconds later only redraws, and one at 10.1 seconds is sent.
    if (_state->_lastSaved.msecsTo(OpacPlatform::now()) >= kSaveIntervalMs)
        opacLaunch(_saveProgress(positionMs), QStringLiteral("Platform"));
}

QCoro::Task<> DigitalAudioPlayerPage::_saveProgress(qint64 positionMs) {
    // Without a length the percentage cannot be computed, so nothing is sent and the interval is
    // not restarted.
    const qint64 total = _state->_player ? _state->_player->duration() : 0;
    if (total <= 0)
        co_return;
    // Set before the request rather than after it, so position reports arriving meanwhile do not
    // start further ones. A failed request is therefore followed by the next only after the full
    // interval.
    _state->_lastSaved = OpacPlatform::now();
    // Past this point the page is not touched: it may close while the request runs.
    co_await sendProgress(QPointer<OpacApi>(api), opacDigitalLoanPath(jsonText(loan, "id"), u"/progress"),
                          progressBody(positionMs, total, _state->_speed));
}

QCoro::Task<> DigitalAudioPlayerPage::_seekBy(int seconds) {
    QPointer<DigitalAudioPlayerPage> self(this);
    AudioBackend* player = _state->_player.get();
    if (!player)
        co_return;
    // Held within the title: 15 seconds back from 0:05 goes to 0:00, and 15 seconds forward from
    // 0:50 of 1:00 goes to 1:00. With an unknown length only the lower limit applies.
    qint64 target = qMax<qint64>(0, player->position() + qint64(seconds) * 1000);
    const qint64 total = player->duration();
    if (total > 0)
        target = qMin(target, total);
    PlayerOperation seeking = seekOf(player, target);
    const QString error = co_await seeking;
    if (!self || !error.isEmpty())
        co_return;
    renderProgress();
    // Saves without waiting for the interval, and with the target, since the player's own position
    // may still differ a little from it.
    co_await _saveProgress(target);
}

// The result of the seek is not needed: redrawing puts the handle where the player actually
// stands, whether it moved or not. The new place is saved with a later position report.
QCoro::Task<> DigitalAudioPlayerPage::_seekTo(qint64 positionMs) {
    QPointer<DigitalAudioPlayerPage> self(this);
    AudioBackend* player = _state->_player.get();
    if (!player)
        co_return;
    PlayerOperation seeking = seekOf(player, positionMs);
    co_await seeking;
    if (self)
        renderProgress();
}

QCoro::Task<> DigitalAudioPlayerPage::_setSpeed(double factor) {
    QPointer<DigitalAudioPlayerPage> self(this);
    AudioBackend* player = _state->_player.get();
    if (!player)
        co_return;
    PlayerOperation changing(
        [player, factor](AudioBackend::Done done) { player->setSpeed(factor, std::move(done)); });
    const QString error = co_await changing;
    if (!self)
        co_return;
    // Kept only once the player has accepted it, because this value is also sent with the progress
    // and shown in the field.
    if (error.isEmpty())
        _state->_speed = factor;
    render();
}

void DigitalAudioPlayerPage::_setSleep(int minutes) {
    DigitalAudioPlayerPageState& s = *_state;
    // A new choice replaces the running timer and counts from now: 15 chosen after 30 pauses 15
    // minutes from this moment. With 0 the old timer is removed and none follows.
    delete s._sleepTimer;
    if (minutes > 0) {
        s._sleepTimer = new QTimer(this);
        s._sleepTimer->setObjectName(QStringLiteral("digital-audio-sleep-timer"));
        s._sleepTimer->setSingleShot(true);
        s._sleepTimer->setInterval(std::chrono::minutes(minutes));
        // Pauses rather than releases, so the position is kept and the play button can continue
        // from it.
        connect(s._sleepTimer, &QTimer::timeout, this, [this] {
            if (_state->_player)
                _state->_player->pause();
        });
        s._sleepTimer->start();
    }
    s._sleepMinutes = minutes;
    render();
}

} // namespace opac

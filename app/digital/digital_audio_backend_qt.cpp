// The audio player of the feature module "opac_audio": QMediaPlayer with a QAudioOutput.
#include "digital/digital_audio_backend.h"
#include "engine_export.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace opac {

namespace {

// How far a reported position may lie from a seek's target and still count as its end.
constexpr qint64 kSeekSlackMs = 400;
// setPosition() has no completion signal; a seek that reports nothing is taken as done after this.
constexpr int kSeekWaitMs = 4000;
// Loading and starting fail when the player has not come this far by then.
constexpr int kLoadWaitMs = 30000;
constexpr int kPlayWaitMs = 10000;

class QtAudioBackend final : public AudioBackend {
public:
    QtAudioBackend() {
        _context = std::make_unique<QObject>();
        _player = new QMediaPlayer(_context.get());
        // Always an output, also where the system lists no device: without one the pipeline stops
        // with an internal data stream error.
        _output = new QAudioOutput(_context.get());
        _player->setAudioOutput(_output);
        QObject::connect(_player, &QMediaPlayer::mediaStatusChanged, _context.get(),
                         [this](QMediaPlayer::MediaStatus status) { onStatus(status); });
        QObject::connect(_player, &QMediaPlayer::errorOccurred, _context.get(),
                         [this](QMediaPlayer::Error, const QString& text) { onError(text); });
        QObject::connect(_player, &QMediaPlayer::positionChanged, _context.get(),
                         [this](qint64 position) { onPosition(position); });
        QObject::connect(_player, &QMediaPlayer::playbackStateChanged, _context.get(),
                         [this](QMediaPlayer::PlaybackState state) { onState(state); });
    }
    ~QtAudioBackend() override { release(); }

    void load(const QUrl& source, Done done) override {
        if (!_player)
            return done(QStringLiteral("the player was released"));
        finish(_loadDone, QStringLiteral("another source was loaded"));
        _loadDone = std::move(done);
        arm(_loadTimer, kLoadWaitMs,
            [this] { finish(_loadDone, QStringLiteral("the source did not load in time")); });
        // A retry of the same source must load it afresh.
        _player->setSource(QUrl());
        _player->setSource(source);
    }

    void seek(qint64 positionMs, Done done) override {
        if (!_player)
            return done(QStringLiteral("the player was released"));
        finish(_seekDone, QString()); // a newer seek replaces it
        _seekTarget = positionMs;
        _seekDone = std::move(done);
        arm(_seekTimer, kSeekWaitMs, [this] { finish(_seekDone, QString()); });
        _player->setPosition(positionMs);
        if (qAbs(_player->position() - positionMs) <= kSeekSlackMs)
            finish(_seekDone, QString());
    }

    void play(Done done) override {
        if (!_player)
            return done(QStringLiteral("the player was released"));
        if (_player->playbackState() == QMediaPlayer::PlayingState)
            return done(QString());
        finish(_playDone, QString());
        _playDone = std::move(done);
        arm(_playTimer, kPlayWaitMs, [this] { finish(_playDone, QStringLiteral("playback did not start")); });
        _player->play();
    }

    void pause() override {
        if (_player)
            _player->pause();
    }

    void setSpeed(double factor, Done done) override {
        if (!_player)
            return done(QStringLiteral("the player was released"));
        _player->setPlaybackRate(factor);
        done(QString());
    }

    void setPositionListener(std::function<void(qint64)> listener) override {
        _onPosition = std::move(listener);
    }
    void setStateListener(std::function<void(bool)> listener) override { _onState = std::move(listener); }
    void setErrorListener(std::function<void(const QString&)> listener) override {
        _onError = std::move(listener);
    }

    qint64 duration() const override { return _player ? qMax<qint64>(0, _player->duration()) : 0; }
    qint64 position() const override { return _player ? _player->position() : 0; }
    bool isPlaying() const override {
        return _player && _player->playbackState() == QMediaPlayer::PlayingState;
    }

    void release() override {
        if (!_player)
            return;
        _onPosition = {};
        _onState = {};
        _onError = {};
        QObject::disconnect(_player, nullptr, _context.get(), nullptr);
        _player->stop();
        _player->setSource(QUrl());
        _player = nullptr;
        _output = nullptr;
        // Deletes the player, its output and the timers: the source is closed when this returns.
        _context.reset();
        _loadTimer = _seekTimer = _playTimer = nullptr;
        const QString released = QStringLiteral("the player was released");
        finish(_loadDone, released);
        finish(_seekDone, released);
        finish(_playDone, released);
    }

private:
    static void finish(Done& done, const QString& error) {
        if (!done)
            return;
        Done call = std::move(done);
        done = {};
        call(error);
    }

    // A one-shot deadline of an operation, replaced by the next one of its kind.
    void arm(QTimer*& timer, int ms, std::function<void()> expired) {
        delete timer;
        timer = new QTimer(_context.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, _context.get(), std::move(expired));
        timer->start(ms);
    }

    void onStatus(QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            finish(_loadDone, QString());
            break;
        case QMediaPlayer::InvalidMedia:
            onError(_player->errorString().isEmpty() ? QStringLiteral("the source cannot be played")
                                                     : _player->errorString());
            break;
        default:
            break;
        }
    }

    void onError(const QString& text) {
        const QString error = text.isEmpty() ? QStringLiteral("the player failed") : text;
        if (_loadDone || _seekDone || _playDone) {
            finish(_loadDone, error);
            finish(_seekDone, error);
            finish(_playDone, error);
            return;
        }
        if (_onError)
            _onError(error);
    }

    void onPosition(qint64 position) {
        if (_seekDone && qAbs(position - _seekTarget) <= kSeekSlackMs)
            finish(_seekDone, QString());
        if (_onPosition)
            _onPosition(position);
    }

    void onState(QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            finish(_playDone, QString());
        if (_onState)
            _onState(state == QMediaPlayer::PlayingState);
    }

    std::unique_ptr<QObject> _context; // owns the player, the output and the timers
    QMediaPlayer* _player = nullptr;
    QAudioOutput* _output = nullptr;
    Done _loadDone, _seekDone, _playDone;
    QTimer* _loadTimer = nullptr;
    QTimer* _seekTimer = nullptr;
    QTimer* _playTimer = nullptr;
    qint64 _seekTarget = 0;
    std::function<void(qint64)> _onPosition;
    std::function<void(bool)> _onState;
    std::function<void(const QString&)> _onError;
};

} // namespace

} // namespace opac

extern "C" OPAC_MODULE_EXPORT opac::AudioBackend* opacCreateAudioBackend() {
    return new opac::QtAudioBackend();
}

/*
 * Stands in for the real player so that a test can drive and watch the audio page with no sound or
 * timing involved. A call from the page is written into the shared record and answered before it
 * returns, with the outcome the test set there beforehand. In the other direction the page's
 * listeners are kept in the record, so the test can fire them from outside. Outcomes must
 * therefore be set before the call they are for, and reports reach the page only until release,
 * which drops the listeners.
 */
#pragma once

#include "digital/digital_audio_backend.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace opac::test {

// What the fake player was asked and what it answers; shared with the test, so that it outlives the
// player that the page releases and deletes.
struct FakeAudio {
    qint64 durationAfterLoad = 180'000; // 0: the total stays unknown
    // Text here makes the matching operation fail with it; while empty, the operation succeeds.
    QString loadError, seekError, playError;

    qint64 duration = 0;
    qint64 position = 0;
    bool playing = false;
    bool released = false;
    QList<QUrl> loads;
    QList<qint64> seeks;
    QList<double> speeds;
    int plays = 0;
    int pauses = 0;

    std::function<void(qint64)> onPosition;
    std::function<void(bool)> onState;
    std::function<void(const QString&)> onError;

    // A position report of the player while it plays.
    void report(qint64 positionMs) {
        // Stored before the listener runs, so that a listener asking for the position gets the new
        // one.
        position = positionMs;
        if (onPosition)
            onPosition(positionMs);
    }
};

// Completes every operation at once, as the shared record says.
class FakeAudioBackend : public AudioBackend {
public:
    explicit FakeAudioBackend(std::shared_ptr<FakeAudio> audio) : _a(std::move(audio)) {}

    // The source is noted before the outcome is decided, so failed loads count too. After a
    // failure the duration stays as it was.
    void load(const QUrl& source, Done done) override {
        _a->loads << source;
        if (!_a->loadError.isEmpty())
            return done(_a->loadError);
        _a->duration = _a->durationAfterLoad;
        done(QString());
    }
    void seek(qint64 positionMs, Done done) override {
        _a->seeks << positionMs;
        if (!_a->seekError.isEmpty())
            return done(_a->seekError);
        _a->position = positionMs;
        done(QString());
    }
    void play(Done done) override {
        ++_a->plays;
        if (!_a->playError.isEmpty())
            return done(_a->playError);
        setPlaying(true);
        done(QString());
    }
    void pause() override {
        ++_a->pauses;
        setPlaying(false);
    }
    void setSpeed(double factor, Done done) override {
        _a->speeds << factor;
        done(QString());
    }
    void setPositionListener(std::function<void(qint64)> listener) override {
        _a->onPosition = std::move(listener);
    }
    void setStateListener(std::function<void(bool)> listener) override { _a->onState = std::move(listener); }
    void setErrorListener(std::function<void(const QString&)> listener) override {
        _a->onError = std::move(listener);
    }
    qint64 duration() const override { return _a->duration; }
    qint64 position() const override { return _a->position; }
    bool isPlaying() const override { return _a->playing; }
    // Requests recorded so far stay readable after release.
    void release() override {
        _a->released = true;
        _a->playing = false;
        _a->onPosition = {};
        _a->onState = {};
        _a->onError = {};
    }

private:
    void setPlaying(bool playing) {
        _a->playing = playing;
        if (_a->onState)
            _a->onState(playing);
    }
    std::shared_ptr<FakeAudio> _a;
};

} // namespace opac::test

#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The platform's audio player as the audio page uses it: a pure interface, so that the page stays in
// the application module while the multimedia library lives in the feature module "opac_audio"
// (factory "opacCreateAudioBackend"), and tests drive the page with a fake.
namespace opac {

class AudioBackend {
public:
    // Completion of an operation: an empty text on success, else what failed.
    using Done = std::function<void(const QString& error)>;

    virtual ~AudioBackend() = default;

    // Loads the source (a web or file URL) and completes once it can be played, or fails.
    virtual void load(const QUrl& source, Done done) = 0;
    // Moves to `positionMs` and completes once the player reports a position near it.
    virtual void seek(qint64 positionMs, Done done) = 0;
    // Starts playback and completes once the player plays, or fails.
    virtual void play(Done done) = 0;
    virtual void pause() = 0;
    // Sets the playback speed (a factor) and completes when the player has taken it.
    virtual void setSpeed(double factor, Done done) = 0;

    // Position reports (milliseconds), many a second while playing; player states (playing or not);
    // failures that arrive outside an operation (while playing). Each replaces the earlier listener;
    // an empty function stops the reports.
    virtual void setPositionListener(std::function<void(qint64 positionMs)> listener) = 0;
    virtual void setStateListener(std::function<void(bool playing)> listener) = 0;
    virtual void setErrorListener(std::function<void(const QString& error)> listener) = 0;

    // The total length in milliseconds; 0 while unknown.
    virtual qint64 duration() const = 0;
    virtual qint64 position() const = 0;
    virtual bool isPlaying() const = 0;

    // Stops, lets go of the source (the file is closed afterwards) and frees the player. Operations
    // still waiting complete with a failure; no listener is called afterwards.
    virtual void release() = 0;
};

} // namespace opac

#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "digital/digital_audio_backend.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace opac {

struct DigitalAudioPlayerPageState;

// The audio player of an audio loan, opened as a route above the shelf: it resumes at the loan's
// saved position, plays and pauses, skips 15 seconds, seeks, changes speed, has a sleep timer, and
// reports the listening progress. Closing the route stops the player and lets go of the content, so
// the opener can delete a decrypted copy as soon as the route has ended.
class DigitalAudioPlayerPage : public QWidget {
    Q_OBJECT
public:
    // Makes the platform's player; null with the reason when it cannot be had.
    using BackendFactory = std::function<std::unique_ptr<AudioBackend>(QString* error)>;

    DigitalAudioPlayerPage(OpacApi* api, Json loan, QUrl uri, QWidget* parent = nullptr);
    // Tests hand in their own player.
    DigitalAudioPlayerPage(OpacApi* api, Json loan, QUrl uri, BackendFactory backend,
                           QWidget* parent = nullptr);
    ~DigitalAudioPlayerPage() override;

    OpacApi* const api;
    const Json loan;
    const QUrl uri;

    // The player made by the feature module "opac_audio".
    static std::unique_ptr<AudioBackend> platformBackend(QString* error);

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend struct DigitalAudioPlayerPageState;
    void build();
    void render();
    void renderProgress();
    void renderPlayButton();
    void setError(const QString& reason);

    QCoro::Task<> _prepare();
    QCoro::Task<> _saveProgress(qint64 positionMs);
    QCoro::Task<> _seekBy(int seconds);
    QCoro::Task<> _seekTo(qint64 positionMs);
    QCoro::Task<> _setSpeed(double factor);
    QCoro::Task<> _play();
    void _setSleep(int minutes);
    void onPosition(qint64 positionMs);

    std::unique_ptr<DigitalAudioPlayerPageState> _state;
};

} // namespace opac

// Writes screenshots of the audio page into docs/screenshots of the source tree, through the
// program's own root (its theme, language and sign-in gate), with the page opened as a route above
// the shell as the shelf opens it: playing with a cover, playing without one, the total not yet
// known, and the error state; 1400 and 800 px, English and Arabic, light and dark. The player is the
// fake, so that every state holds still. Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "core/opac_platform.h"
#include "digital/digital_audio_player_page.h"
#include "fake_audio_backend.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>

using namespace opac;
using opac::test::pump;

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 800}) {
                for (const char* shot : {"playing", "no-cover", "total-unknown", "error"}) {
                    const QString name = QString::fromLatin1(shot);
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;

                    OpacApp app;
                    auto* shell = test::startSignedIn(app, box, program.platform,
                                                      {.language = QString::fromLatin1(language),
                                                       .theme = QString::fromLatin1(theme),
                                                       .width = width});
                    if (!shell)
                        return 2;

                    auto audio = std::make_shared<test::FakeAudio>();
                    audio->durationAfterLoad = 2'843'000;
                    if (name == "total-unknown")
                        audio->durationAfterLoad = 0;
                    if (name == "error")
                        audio->loadError = QStringLiteral("the source cannot be played");
                    sandbox::Json loan = sandbox::Json::object();
                    loan["id"] = "dl-301";
                    loan["title"] = "Tones of the River";
                    loan["coverUrl"] = nullptr;
                    if (name == "playing")
                        loan["coverUrl"] = box.baseUrl() + "/storage/covers/1002.jpg";
                    loan["position"] = name == "total-unknown" ? "0" : "754.25";
                    auto* page = new DigitalAudioPlayerPage(
                        nullptr, loan, QUrl(QStringLiteral("file:///tmp/opac-m-417--dl-301.wav")),
                        [audio](QString*) { return std::make_unique<test::FakeAudioBackend>(audio); });
                    if (!opacPushRoute(shell->routes()->widget(0), page))
                        return 3;
                    pump(600);
                    if (name != "error")
                        audio->report(name == "total-unknown" ? 0 : 754'250);
                    pump(800);
                    const QString file =
                        program.file(QStringLiteral("audio-") + name, width, language, theme);
                    app.grab().save(file);
                }
            }
        }
    }
    return 0;
}

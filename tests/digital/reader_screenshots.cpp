// Writes screenshots of the document reader into docs/screenshots of the source tree, through the
// program's own root (its theme, language and sign-in gate), with the reader opened as a route above
// the shell as the title page opens it, over sample books the sandbox serves: the PDF in the
// continuous layout, a two-page spread, a frame in the middle of a page turn, the loading overlay,
// the PDF error panel, the EPUB continuous, in the middle of a flip, and its error; 1400 and 800 px,
// English and Arabic, light and dark. Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "core/opac_platform.h"
#include "digital/digital_document_reader.h"
#include "digital/digital_epub_view.h"
#include "digital/digital_reader_frame.h"
#include "fake_plugins.h"
#include "feature_modules.h"
#include "sample_books.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QVariantAnimation>

using namespace opac;
using opac::test::pump;

namespace {

// Runs the event loop until the condition holds, and returns false once the time is up. The
// condition is tested first, so one that already holds returns true without any event being
// processed.
bool pumpUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

// Takes 64 pictures: eight states in two widths, two themes and two languages, each with a new
// sandbox and a new program. The exit code tells which step failed: 1 the sandbox, 2 the first
// screen, 3 the route host, 4 the PDF, 5 the EPUB chapters.
int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);
    engine::setFeatureModuleFolder(QStringLiteral(OPAC_SHOTS_DATA_DIR));
    // Built once for all pictures, while the EPUB depends on the language and is built anew for
    // each.
    const std::string pdf = test::samplePdf(120).toStdString();

    for (const char* language : {"en", "ar"}) {
        const std::string epub = test::sampleEpub(QString::fromLatin1(language)).toStdString();
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 800}) {
                for (const char* shot : {"pdf-continuous", "pdf-spread", "pdf-turn", "loading", "pdf-error",
                                         "epub-continuous", "epub-flip", "epub-error"}) {
                    const QString name = QString::fromLatin1(shot);
                    // Declared before the program, so it is destroyed after it and still serves
                    // while the program shuts down.
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;
                    auto serve = [&box](const char* path, std::string body, const char* type) {
                        // The body and type are captured by value because the handler runs long
                        // after this call has returned. The type is a pointer, which is fine only
                        // while callers pass string literals.
                        box.route("GET", path, [body, type](const auto&, auto&) {
                            sandbox::Response response;
                            response.contentType = type;
                            response.body = body;
                            return response;
                        });
                    };
                    serve("/content/book.pdf", pdf, "application/pdf");
                    serve("/content/book.epub", epub, "application/epub+zip");
                    // The answer is held back for 20 s, far longer than the 900 ms before the
                    // picture, so the overlay is still up.
                    if (name == "loading")
                        box.fail("GET", "/content/", {0, "", std::chrono::milliseconds(20000)});
                    if (name.endsWith("error"))
                        box.fail("GET", "/content/", {404, "{}"});
                    OpacApp app;
                    test::startSignedIn(
                        app, box, program.platform,
                        {.language = QString::fromLatin1(language),
                         .theme = QString::fromLatin1(theme),
                         .width = width,
                         .settleMs = 0,
                         .preferences = {{QStringLiteral("opac_library"), QStringLiteral("dhanmondi")}}});
                    // Nothing is settled at the start (settleMs is 0), so the first screen is
                    // waited for here.
                    if (!pumpUntil([&] { return app.currentScreen() != nullptr; }))
                        return 2;
                    pump(800);
                    // The loading shot has no format in its name and uses the PDF.
                    const bool isPdf = name.startsWith("pdf") || name == "loading";
                    const QString url =
                        QString::fromStdString(box.baseUrl()) +
                        (isPdf ? QStringLiteral("/content/book.pdf") : QStringLiteral("/content/book.epub"));
                    auto* reader = new DigitalDocumentReaderPage(
                        QStringLiteral("The River Library"),
                        isPdf ? QStringLiteral("pdf") : QStringLiteral("epub"), QUrl(url),
                        [](double, QString) -> QCoro::Task<void> { co_return; });
                    // Where the shell opens its routes, as the title page does.
                    auto* routes = app.currentScreen()->findChild<OpacRouteHost*>();
                    if (!routes)
                        return 3;
                    routes->push(reader);
                    DigitalReaderFrame* frame = reader->frame();
                    // These states never reach a ready document, so a fixed time is waited instead
                    // of a condition that could not come true.
                    if (name == "loading" || name.endsWith("error")) {
                        pump(name == "loading" ? 900 : 1500);
                    } else if (isPdf) {
                        if (!pumpUntil([&] { return frame->pdfReady() && frame->loadingSettled(); }))
                            return 4;
                        pump(900);
                        // The spread and the turn share these steps: switch to pages, move on
                        // once, and let that turn finish. The spread is then taken at rest, and
                        // the turn shot starts a second move from there.
                        if (name != "pdf-continuous") {
                            frame->_setReaderLayout(DigitalReaderLayout::pages);
                            pump(600);
                            frame->_movePdfPage(+1);
                            pumpUntil([&] { return frame->turnIdle(); });
                            pump(900);
                        }
                        if (name == "pdf-turn") {
                            frame->_movePdfPage(+1);
                            // An animation can be paused only while it runs, so its start is
                            // waited for first.
                            pumpUntil([&] {
                                return frame->turnAnimation()->state() == QAbstractAnimation::Running;
                            });
                            frame->turnAnimation()->pause();
                            // Setting the time of the paused animation gives the same frame, 380
                            // ms into the turn, however fast the machine is.
                            frame->turnAnimation()->setCurrentTime(380);
                            pump(100);
                        }
                    } else {
                        if (!pumpUntil([&] { return frame->chapterCount() > 0; }))
                            return 5;
                        pump(600);
                        if (name == "epub-flip") {
                            frame->_setReaderLayout(DigitalReaderLayout::pages);
                            pump(600);
                            frame->_moveEpubPage(+1);
                            // The flip is not held still as the PDF turn is: the picture shows
                            // whatever has been reached after 420 ms of events.
                            pump(420);
                        }
                    }
                    app.grab().save(program.file(QStringLiteral("reader-") + name, width, language, theme));
                    // Closed while the program and sandbox still exist, with some time in the
                    // event loop for the route to go away before both are destroyed at the end of
                    // this pass.
                    opacCloseRoute(reader);
                    pump(100);
                }
            }
        }
    }
    return 0;
}

/*
 * Drives the reader frame for PDF and EPUB books through keys, clicks, gestures and layout
 * switches, and checks the page or chapter shown, the progress reported and the lines logged. A
 * sandbox server and a five-page PDF are made once and shared. Tests open books through open(),
 * which records what the frame's callbacks deliver, and wait for loading to settle before they
 * steer the frame. cleanup() then deletes the frames, resets the test seams and clears the log. A
 * few tests go below the frame, to the chapter view, the tile geometry and the painting of a page
 * turn.
 */
#include "core/opac_strings.h"
#include "digital/digital_epub_view.h"
#include "digital/digital_pdf_turn.h"
#include "digital/digital_pdf_view.h"
#include "digital/digital_reader_frame.h"
#include "feature_modules.h"
#include "opac_test_util.h"
#include "sample_books.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_snack_bar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMatrix4x4>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <cstring>
#include <ctime>

using namespace opac;
using opac::sandbox::Response;
using opac::test::ZipEntry;

namespace {

// The record of one open() call. It does not own the frame: cleanup() deletes that by hand.
struct Opened {
    DigitalReaderFrame* frame = nullptr;
    // Percentage and position in order of arrival. The position is a page number counted from 1
    // for a PDF and a chapter index counted from 0 for an EPUB, so "1" means the second chapter.
    QList<QPair<double, QString>> reports;
    int closes = 0;
};

// A hidden or missing pill gives an empty string, so comparing the result with a page text also
// proves that the pill is visible.
QString pillText(DigitalReaderFrame* frame) {
    auto* pill = frame->findChild<QLabel*>(QStringLiteral("digital-reader-page-pill"));
    return pill && pill->isVisible() ? pill->accessibleName() : QString();
}

// Sends both events straight to the target, whichever widget has the focus, and returns once they
// are handled. What a key sets off at once can therefore be checked in the next statement; what it
// starts, such as a page turn, still has to be waited for.
void press(QWidget* target, Qt::Key key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

// QVERIFY returns from the function it stands in, so this has to be void, and a failure here marks
// the test as failed without ending the caller. The file is closed when the function returns, so a
// reader opened next finds all its bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestDocumentReader : public QObject {
    Q_OBJECT

    std::unique_ptr<sandbox::Sandbox> _box;
    // Shared by all tests of the run, so files written here need names of their own, as --5.pdf,
    // --7.epub and --8.epub have. Tests that need a folder to themselves make their own.
    QTemporaryDir _dir;
    QString _pdf5;
    // The records of the running test. They are kept here and not just in the test's own variables
    // because a failed check returns early, and cleanup() must still find each frame.
    QList<std::shared_ptr<Opened>> _open;

    // Returns as soon as the frame is shown, before the document is loaded; callers wait for the
    // state they need. The default size is wider than the 900 at which the header turns compact,
    // so tests meet the wide header unless they pass a size.
    std::shared_ptr<Opened> open(const QUrl& uri, const QString& format, QSize size = {1400, 900}) {
        auto opened = std::make_shared<Opened>();
        // The callbacks hold the record weakly. A report or a close that arrives after cleanup()
        // has dropped the record finds nothing to lock and is ignored, and the frame does not keep
        // its own record alive.
        std::weak_ptr<Opened> weak = opened;
        opened->frame = new DigitalReaderFrame(
            QStringLiteral("Sample book"), format, uri,
            [weak](double progress, QString position) -> QCoro::Task<void> {
                // Nothing is awaited in this coroutine, so the report is in the list by the time
                // the call returns.
                if (auto o = weak.lock())
                    o->reports << qMakePair(progress, position);
                co_return;
            },
            [weak] {
                if (auto o = weak.lock())
                    ++o->closes;
            });
        // The size is set before the frame is shown, so that it is first shown at the width and
        // height the test asked for.
        opened->frame->resize(size);
        opened->frame->show();
        _open << opened;
        return opened;
    }

    QString url(const char* path) const {
        return QString::fromStdString(_box->baseUrl()) + QLatin1String(path);
    }

    // Callers wrap this in QTRY_VERIFY, because a line may reach the log only after the event loop
    // has run.
    static bool hasLine(const QString& text) { return opac::test::logTexts().contains(text); }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        // OPAC_BUILD_DIR has to be set for the run. Without it the folder becomes just "/data".
        engine::setFeatureModuleFolder(qEnvironmentVariable("OPAC_BUILD_DIR") + QStringLiteral("/data"));
        _box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(_box->start());
        _pdf5 = _dir.filePath(QStringLiteral("opac-member--5.pdf"));
        writeFile(_pdf5, opac::test::samplePdf(5));
        // The handlers are called long after this function has returned, so each captures its body
        // by value. This PDF has 3 pages and the one on disk 5, so the page count tells which of
        // them a test has opened.
        const std::string pdf = opac::test::samplePdf(3).toStdString();
        _box->route("GET", "/content/book.pdf", [pdf](const auto&, auto&) {
            Response response;
            response.contentType = "application/pdf";
            response.body = pdf;
            return response;
        });
        const std::string epub = opac::test::sampleEpub(QStringLiteral("en")).toStdString();
        _box->route("GET", "/content/book.epub", [epub](const auto&, auto&) {
            Response response;
            response.contentType = "application/epub+zip";
            response.body = epub;
            return response;
        });
        // The content type is right and only the body is broken, so the failure has to come from
        // reading the book and not from the reply.
        _box->route("GET", "/content/junk.epub", [](const auto&, auto&) {
            Response response;
            response.contentType = "application/epub+zip";
            response.body = "not a zip";
            return response;
        });
    }

    // Runs after each test, a failed one included. That matters for the seams: a snapshot lambda
    // may refer to local variables of its test, which no longer exist by now, so the frames that
    // could call it are deleted and the seam is emptied before the event loop runs again.
    void cleanup() {
        for (const auto& opened : _open)
            delete opened->frame;
        _open.clear();
        DigitalReaderFrame::seams() = {};
        opac::test::clearLog();
    }

    // "pdf" is recognised in any letter case. Anything else, an empty format and an unknown one
    // included, gets the EPUB view.
    void formatChoosesTheView_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("PDF") << "PDF" << true;
        QTest::newRow("Pdf") << "Pdf" << true;
        QTest::newRow("epub") << "epub" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("mobi") << "mobi" << false;
    }
    void formatChoosesTheView() {
        QFETCH(QString, format);
        QFETCH(bool, pdf);
        // The file does not exist, and nothing is waited for: the view is chosen from the format
        // alone when the frame is built, before any content is read. The page pill stays hidden
        // while there are no pages to count.
        auto opened = open(QUrl::fromLocalFile(_dir.filePath("none")), format);
        QCOMPARE(opened->frame->isPdf(), pdf);
        QCOMPARE(opened->frame->findChild<QLabel*>("digital-reader-page-pill")->isVisible(), false);
    }

    // A decrypted copy opens by path, on page 1, which is not reported (the position the member
    // reached stays).
    void pdfFromFile() {
        auto opened = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled(), 20000);
        QCOMPARE(frame->pageCount(), 5);
        QCOMPARE(frame->currentPage(), 1);
        QVERIFY(opened->reports.isEmpty());
        QCOMPARE(pillText(frame), QStringLiteral("Pages 1 / 5"));
        QTRY_VERIFY(hasLine(QStringLiteral("Digital PDF reader opened source=cached_file")));
        // This holds because no earlier test fetches anything from the sandbox, as Qt runs the
        // slots in the order they are declared. A test that does, placed before this one, would
        // call for a clearRequests() here.
        QVERIFY(_box->requests().empty());
        // The continuous layout opens at the whole first page, at the fit zoom.
        QCOMPARE(frame->scaleMode(), PdfScaleMode::fitPage);
        QVERIFY(!frame->findChild<QWidget*>("digital-reader-pdf-error")->isVisible());
        QVERIFY(frame->findChild<QWidget*>("digital-pdf-scroll-track")->isVisible());
    }

    // A granted URL is fetched with a plain GET: none of the backend's headers.
    void pdfFromUrl() {
        _box->clearRequests();
        auto opened = open(QUrl(url("/content/book.pdf")), QStringLiteral("pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(opened->frame->pdfReady(), 20000);
        QCOMPARE(opened->frame->pageCount(), 3);
        const auto request = _box->lastRequest("GET", "/content/book.pdf");
        QVERIFY(request);
        QVERIFY(!request->header("authorization"));
        // rfind with position 0 can match only at the start of the name, so this is a prefix test.
        // The name is passed as the message, so that a failure says which header was sent.
        for (const auto& [name, value] : request->headers)
            QVERIFY2(name.rfind("x-opac-", 0) != 0, name.c_str());
        QTRY_VERIFY(hasLine(QStringLiteral("Digital PDF reader opened source=network")));
    }

    void pdfNotFoundShowsTheErrorPanelAndLogsOnce() {
        _box->fail("GET", "/content/book.pdf", {404, "{}"});
        auto opened = open(QUrl(url("/content/book.pdf")), QStringLiteral("pdf"));
        auto* panel = opened->frame->findChild<QWidget*>("digital-reader-pdf-error");
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 20000);
        // loadingSettled() is true after a failure as well as after a success, which is why tests
        // that go on to steer the view also wait for pdfReady().
        QVERIFY(opened->frame->loadingSettled());
        QVERIFY(!opened->frame->findChild<QWidget*>("digital-reader-loading")->isVisible());
        QCOMPARE(panel->findChild<QLabel*>("digital-reader-message")->text(),
                 QStringLiteral("Unable to open this digital resource."));
        // The line names the source and the kind of error, but not the address. Once it has turned
        // up it is counted, because being present would not rule out a second copy.
        const QString line =
            QStringLiteral("Digital PDF reader failed source=network error=DigitalContentStatusError");
        QTRY_VERIFY(hasLine(line));
        QCOMPARE(opac::test::logTexts().count(line), 1);
        // The zoom controls stay and change only the stored mode.
        opened->frame->_stepPdfScale(+1);
        QCOMPARE(opened->frame->scaleMode(), PdfScaleMode::percent125);
    }

    // Page 5 in the continuous layout becomes the spread 4-5; back in the continuous layout page 4.
    void layoutSwitchKeepsTheSpread() {
        auto opened = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled() && frame->pdfReady(), 20000);
        PdfView* view = frame->pdfView();
        // Moving the view is enough to change the page: the frame follows what the view shows, a
        // little later, hence the wait.
        view->setViewState(view->fitWholePage(5));
        QTRY_COMPARE(frame->currentPage(), 5);
        QCOMPARE(pillText(frame), QStringLiteral("Pages 5 / 5"));
        // In the pages layout page 1 stands alone and the others pair up as 2-3 and 4-5.
        // currentPage() gives the lower page of a spread, so 5 turns into 4 at once, while the
        // view gets there later and is waited for below.
        frame->_setReaderLayout(DigitalReaderLayout::pages);
        QCOMPARE(frame->currentPage(), 4);
        QCOMPARE(pillText(frame), QString::fromUtf8("Pages 4\u2013"
                                                    "5 / 5"));
        // pageRects counts from 0, so index 3 is page 4.
        QTRY_VERIFY(view->visibleRect().contains(view->pageLayout().pageRects[3].center()));
        // Despite its name this holds the number of reports so far, to show that choosing the
        // layout already in use sends none.
        const int generation = opened->reports.size();
        frame->_setReaderLayout(DigitalReaderLayout::pages); // the same layout: nothing happens
        QCOMPARE(opened->reports.size(), generation);
        frame->_setReaderLayout(DigitalReaderLayout::continuous);
        QCOMPARE(frame->currentPage(), 4);
        // The frame knows its page at once, but the view arrives later. value_or(0) turns "no page
        // yet" into a plain mismatch, which the macro tries again.
        QTRY_COMPARE(view->currentPageNumber().value_or(0), 4);
        QCOMPARE(pillText(frame), QStringLiteral("Pages 4 / 5"));
    }

    void keys() {
        auto opened = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled() && frame->pdfReady(), 20000);
        // A widget has the focus only while its window is active, so the window is activated and
        // waited for before any focus is checked.
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        frame->setFocus();
        QTRY_VERIFY(frame->hasFocus());
        // Continuous: the reader turns no page; its keys scroll the view, by 25 for an arrow and by
        // the view's height for a page, from the reader's focus as from the view's.
        PdfView* view = frame->pdfView();
        // The view's origin is in document units and the key steps are in screen pixels, so the
        // distances below are divided by the zoom. At a zoom of 0.5, for example, an arrow's 25
        // pixels move the origin by 50.
        const double zoom = view->viewState().zoom;
        const double top = view->viewState().origin.y();
        press(frame, Qt::Key_Down);
        QCOMPARE(view->viewState().origin.y(), top + PdfView::kArrowStep / zoom);
        press(frame, Qt::Key_PageDown);
        QCOMPARE(view->viewState().origin.y(), top + (PdfView::kArrowStep + view->height()) / zoom);
        // The two steps back undo the two steps down exactly, in the other layout of keys too: Up
        // takes back the arrow's distance and PageUp the view's height.
        press(frame, Qt::Key_Up);
        press(frame, Qt::Key_PageUp);
        QCOMPARE(view->viewState().origin.y(), top);
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        press(view, Qt::Key_PageDown);
        QCOMPARE(view->viewState().origin.y(), top + view->height() / zoom);
        // Puts the view back at the top with its zoom and horizontal position unchanged, so that
        // page 1 is current for the checks that follow.
        view->setViewState({zoom, QPointF(view->viewState().origin.x(), top)});
        frame->setFocus();
        QVERIFY(frame->turnIdle());
        QCOMPARE(frame->currentPage(), 1);
        press(frame, Qt::Key_Escape);
        // The frame only calls its close callback and stays open, as closing is left to whoever
        // opened it. That is why the same frame can count a second Escape further down.
        QCOMPARE(opened->closes, 1);

        frame->_setReaderLayout(DigitalReaderLayout::pages);
        QTRY_VERIFY(frame->pdfView()->isSettled());
        // Not inside a text field.
        auto* field = new QLineEdit(frame);
        field->show();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        press(field, Qt::Key_Right);
        QVERIFY(frame->turnIdle());
        QCOMPARE(frame->currentPage(), 1);
        press(field, Qt::Key_Escape); // Escape closes wherever the focus is
        QCOMPARE(opened->closes, 2);
        delete field;
        frame->setFocus();

        // Right turns to the spread 2-3; the turn runs and ends idle; taps and keys meanwhile do nothing.
        press(frame, Qt::Key_Right);
        // The animation starts only once the turn has its snapshots, so its running state has to
        // be waited for. The page number is already the new one while the leaf is still moving.
        QTRY_VERIFY_WITH_TIMEOUT(frame->turnAnimation()->state() == QAbstractAnimation::Running, 10000);
        QCOMPARE(frame->currentPage(), 2);
        // This press comes while the turn is running. Were it not ignored, the reader would end on
        // the spread 4-5 and not on page 2.
        press(frame, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(frame->turnIdle(), 10000);
        QCOMPARE(frame->currentPage(), 2);
        QCOMPARE(pillText(frame), QString::fromUtf8("Pages 2\u2013"
                                                    "3 / 5"));
        // A spread reports its lower page: page 2 of 5 gives 2 / 5 * 100 = 40, not the 60 of page
        // 3.
        QVERIFY(opened->reports.contains(qMakePair(40.0, QStringLiteral("2"))));
        press(frame, Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(frame->turnIdle() && frame->currentPage() == 1, 10000);
        // On the first page there is nothing to go back to, so only the way forward is enabled.
        QVERIFY(!frame->findChild<QToolButton*>("digital-reader-previous")->isEnabled());
        QVERIFY(frame->findChild<QToolButton*>("digital-reader-next")->isEnabled());
    }

    // The second snapshot never comes: the view returns to the spread it left and says so.
    void turnWithoutSecondSnapshotRollsBack() {
        // The seam has three answers: an image is used as the snapshot, a null image means "not
        // ready yet", and no value lets the turn look at the real view. Here the first snapshot is
        // real and the second never becomes ready.
        DigitalReaderFrame::seams().snapshot = [](int which) -> std::optional<QImage> {
            if (which == 2)
                return QImage();
            return std::nullopt;
        };
        auto opened = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled() && frame->pdfReady(), 20000);
        frame->_setReaderLayout(DigitalReaderLayout::pages);
        QTRY_VERIFY(frame->pdfView()->isSettled());
        PdfView* view = frame->pdfView();
        QTRY_VERIFY(view->visibleRect().contains(view->pageLayout().pageRects[0].center()));
        frame->_movePdfPage(+1);
        // The turn counts as running from the call on, before it has any snapshot, so this needs
        // no wait.
        QVERIFY(frame->turning());
        QTRY_VERIFY_WITH_TIMEOUT(frame->turnIdle(), 10000);
        QCOMPARE(frame->currentPage(), 1);
        // Index 0 is page 1 and index 1 is page 2. Checking both shows that the view itself went
        // back and not just the page number.
        QVERIFY(view->visibleRect().contains(view->pageLayout().pageRects[0].center()));
        QVERIFY(!view->visibleRect().contains(view->pageLayout().pageRects[1].center()));
        OpacSnackBar* bar = OpacSnackBar::shownIn(frame);
        QVERIFY(bar);
        QCOMPARE(bar->message(), QStringLiteral("The page is still rendering. Try again."));
        QCOMPARE(bar->closeTimer()->interval(), 3000);
        QTRY_VERIFY(hasLine(
            QStringLiteral("Digital PDF page turn unavailable source=cached_file error=canvas_not_ready")));
        // The buttons work again afterwards.
        DigitalReaderFrame::seams() = {};
        QVERIFY(frame->findChild<QToolButton*>("digital-reader-next")->isEnabled());
        frame->_movePdfPage(+1);
        QTRY_VERIFY_WITH_TIMEOUT(frame->turnIdle() && frame->currentPage() == 2, 10000);
    }

    // A switch to the continuous layout while a turn still looks for its first snapshot ends that
    // turn at its next step: it takes no more looks, covers nothing, moves nothing and plays nothing
    // inside the continuous layout; back in the pages layout the next turn runs alone.
    void aCancelledTurnStopsAtItsNextStep() {
        bool cancelled = false;
        int looks = 0;
        int looksAfterCancel = 0;
        // Before the cancellation every look fails, which keeps the turn waiting. After it a look
        // would succeed, so a cancelled turn that carried on would be caught by the counter and
        // would go on to play its animation.
        DigitalReaderFrame::seams().snapshot = [&](int) -> std::optional<QImage> {
            if (!cancelled) {
                ++looks;
                return QImage(); // not there yet: the turn keeps looking
            }
            ++looksAfterCancel;
            return std::nullopt; // the view itself, which is there by now
        };
        auto opened = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled() && frame->pdfReady(), 20000);
        frame->_setReaderLayout(DigitalReaderLayout::pages);
        QTRY_VERIFY(frame->pdfView()->isSettled());
        frame->_movePdfPage(+1);
        QVERIFY(frame->turning());
        // The layout is switched only after the turn has looked at least once, so the switch meets
        // a turn that is already waiting.
        QTRY_VERIFY(looks > 0);
        frame->_setReaderLayout(DigitalReaderLayout::continuous);
        cancelled = true;
        QVERIFY(frame->turnIdle());
        // What the cancelled turn would do comes within a frame or two; nothing of it may come.
        QVERIFY(!QTest::qWaitFor(
            [&] {
                return looksAfterCancel > 0 || !frame->turnIdle() ||
                       frame->turnAnimation()->state() == QAbstractAnimation::Running;
            },
            1500));
        QCOMPARE(frame->currentPage(), 1);

        DigitalReaderFrame::seams() = {};
        frame->_setReaderLayout(DigitalReaderLayout::pages);
        QTRY_VERIFY(frame->pdfView()->isSettled());
        frame->_movePdfPage(+1);
        QTRY_VERIFY_WITH_TIMEOUT(frame->turnIdle() && frame->currentPage() == 2, 10000);
    }

    // The track jumps to the document's top and end; in the pages layout a tap in the right half of
    // the view turns forward, in the left half backward.
    void scrollTrackAndTaps() {
        auto opened = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled() && frame->pdfReady(), 20000);
        PdfView* view = frame->pdfView();
        QTRY_COMPARE(frame->scaleMode(), PdfScaleMode::fitPage);
        auto* track = frame->findChild<QWidget*>(QStringLiteral("digital-pdf-scroll-track"));
        // The lowest row of pixels on the track stands for the end of the document, and row 0,
        // clicked below, for its top. The positions are compared to within one unit to allow for
        // rounding.
        QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(16, track->height() - 1));
        QVERIFY(std::abs(view->visibleRect().bottom() - view->documentSize().height()) < 1);
        QTRY_COMPARE(frame->currentPage(), 5);
        QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(16, 0));
        QVERIFY(std::abs(view->visibleRect().top()) < 1);
        QTRY_COMPARE(frame->currentPage(), 1);

        frame->_setReaderLayout(DigitalReaderLayout::pages);
        QVERIFY(!track->isVisible());
        QTRY_VERIFY(view->visibleRect().contains(view->pageLayout().pageRects[0].center()));
        // Three quarters and one quarter of the width lie well inside the two halves. Each tap
        // waits for the turn before it to end, because taps during a turn are ignored.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() * 3 / 4, 300));
        QTRY_VERIFY_WITH_TIMEOUT(frame->turnIdle() && frame->currentPage() == 2, 10000);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() / 4, 300));
        QTRY_VERIFY_WITH_TIMEOUT(frame->turnIdle() && frame->currentPage() == 1, 10000);
    }

    void zoomControls() {
        auto opened = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = opened->frame;
        auto* scale = frame->findChild<QToolButton*>("digital-reader-scale");
        // Before the document is there a step starts from 1.
        frame->_stepPdfScale(+1);
        QCOMPARE(frame->scaleMode(), PdfScaleMode::percent125);
        QCOMPARE(scale->text(), QStringLiteral("125%"));
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled() && frame->pdfReady(), 20000);
        QTRY_COMPARE(frame->pdfView()->zoom(), 1.25);
        frame->_stepPdfScale(-1);
        QCOMPARE(frame->pdfView()->zoom(), 1.0);
        QCOMPARE(scale->text(), QStringLiteral("100%"));
        frame->_applyPdfScale(PdfScaleMode::fitWidth);
        QCOMPARE(scale->text(), QStringLiteral("Fit page width"));
        // A zoom of the member's own (Ctrl and the wheel) shows as its percentage.
        PdfView* view = frame->pdfView();
        // 120 is the angle of one wheel notch. The Control modifier makes the event a zoom and not
        // a scroll.
        QWheelEvent wheel(QPointF(200, 200), view->mapToGlobal(QPointF(200, 200)), {}, QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        // The zoom no longer belongs to one of the modes, so the label is built from the view's
        // actual zoom.
        QVERIFY(frame->customZoom());
        QTRY_COMPARE(scale->text(), pdfZoomPercentText(view->zoom()));
    }

    // A chapter naming an image, a style sheet and a page in the working folder renders without them,
    // and a click on its link goes nowhere.
    void epubLoadsNothingFromOutside() {
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        // Relative names would resolve against the working folder, so that folder is made the one
        // holding the three files. Without this they could not be found at all, and the test would
        // pass without proving anything.
        QDir::setCurrent(work.path());
        // The size of 8 by 8 marks this picture. The check below accepts a placeholder or no
        // image, but not this one.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.save(work.filePath("pic.png"));
        writeFile(work.filePath("style.css"), "p { color: #ff0000; }");
        writeFile(work.filePath("next.html"), "<p>outside</p>");
        const QByteArray chapter =
            "<html><head><link rel=\"stylesheet\" href=\"style.css\"/>"
            "<script>document.write('ran')</script></head><body>"
            "<section><p><a href=\"next.html\">Onward</a></p><img src=\"pic.png\"/>"
            "<figure><figcaption>Caption</figcaption></figure></section></body></html>";
        const QString path = work.filePath("book.epub");
        // The archive holds only the container, the package and the chapter. If the picture, the
        // red text or the other page shows up, it can only have come from the disk.
        writeFile(path, opac::test::sampleZip({{"META-INF/container.xml", opac::test::epubContainer("p.opf")},
                                               {"p.opf", opac::test::epubPackage(1)},
                                               {"ch1.xhtml", chapter}}));
        auto opened = open(QUrl::fromLocalFile(path), QStringLiteral("epub"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->epubContinuous(), 20000);
        QTRY_VERIFY(frame->epubContinuous()->chapterView(0));
        EpubChapterView* view = frame->epubContinuous()->chapterView(0);
        QDir::setCurrent(previous);
        QTextDocument* doc = view->document();
        QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl("pic.png")).value<QImage>().size() !=
                QSize(8, 8));
        QVERIFY(doc->resource(QTextDocument::StyleSheetResource, QUrl("style.css")).toString().isEmpty());
        // The script's source and its output both contain "ran", so this fails whether the script
        // was run or merely shown as text.
        QVERIFY(!doc->toPlainText().contains(QStringLiteral("ran")));
        QVERIFY(!doc->toPlainText().contains(QStringLiteral("document.write")));
        QVERIFY(doc->toPlainText().contains(QStringLiteral("Onward")));
        QVERIFY(doc->toPlainText().contains(QStringLiteral("Caption")));
        QCOMPARE(doc->begin().charFormat().foreground().color() == QColor(Qt::red), false);
        const QPoint link = view->cursorRect(view->document()->find(QStringLiteral("Onward"))).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, link);
        // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
        // navigation the time to take place before the page is checked.
        QTest::qWait(50);
        QVERIFY(view->source().isEmpty());
        QVERIFY(doc->toPlainText().contains(QStringLiteral("Onward")));
        QVERIFY(!doc->toPlainText().contains(QStringLiteral("outside")));
    }

    // Characters that no font shows (unassigned code points here) keep their place in the text and are
    // set without font merging, so that laying them out never searches the fallback fonts; the text
    // around them is untouched. A short chapter and a long one, which is parsed off the UI thread.
    void epubTextNoFontShows_data() {
        QTest::addColumn<int>("repeat");
        QTest::newRow("short chapter") << 1;
        QTest::newRow("long chapter") << 2000;
    }
    void epubTextNoFontShows() {
        QFETCH(int, repeat);
        // The line is 8 UTF-16 units long: a and b at 0 and 1, U+0378 at 2, U+3FFFD as a surrogate
        // pair at 3 and 4, c and d at 5 and 6, and a space at 7. Repeated 2000 times it makes
        // 16,000 units.
        const QString line = QStringLiteral("ab\u0378\U0003FFFDcd ");
        EpubChapterView view(EpubChapter{QStringLiteral("<html><body><p>") + line.repeated(repeat) +
                                         QStringLiteral("</p></body></html>")},
                             0);
        view.resize(800, 600);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.isReady(), 20000);
        QTextDocument* doc = view.document();
        // (A long paragraph is cut into blocks.)
        QCOMPARE(doc->toPlainText().remove(QChar('\n')).trimmed(), line.repeated(repeat).trimmed());
        auto merging = [doc](int position) {
            QTextCursor cursor(doc);
            // A cursor reports the format of the character before it, so the character at a
            // position is asked for from one place further on.
            cursor.setPosition(position + 1);
            return cursor.charFormat().fontStyleStrategy() != QFont::NoFontMerging;
        };
        // Searching backward from the end finds the last repetition, which shows that the marking
        // still fits after the text has been cut into blocks. In the short chapter this is 0, the
        // same place as the first.
        const int last = doc->find(QStringLiteral("ab"), doc->characterCount(), QTextDocument::FindBackward)
                             .selectionStart();
        for (const int base : {0, last}) {
            // Offsets 0, 1, 5 and 6 are ordinary letters and keep font merging. Offsets 2 to 4 are
            // the characters without a font, both halves of the surrogate pair included.
            QVERIFY(merging(base) && merging(base + 1) && merging(base + 5) && merging(base + 6));
            QVERIFY(!merging(base + 2) && !merging(base + 3) && !merging(base + 4));
        }
    }

    void epubPagesMoveAndReport() {
        const QString path = _dir.filePath("opac-member--7.epub");
        writeFile(path, opac::test::sampleEpub(QStringLiteral("en")));
        auto opened = open(QUrl::fromLocalFile(path), QStringLiteral("epub"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->chapterCount() == 3, 20000);
        frame->_setReaderLayout(DigitalReaderLayout::pages);
        auto* previous = frame->findChild<QToolButton*>("digital-reader-chapter-previous");
        auto* next = frame->findChild<QToolButton*>("digital-reader-chapter-next");
        QVERIFY(previous && next);
        // The first chapter has none before it. After the move to the second, the same button is
        // checked again and has to be enabled.
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        frame->setFocus();
        press(frame, Qt::Key_Right);
        // The pager starts moving inside the key press, so this is checked without a wait; the
        // chapter index is read only after it has stopped.
        QVERIFY(frame->epubPager()->isMoving());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->epubPager()->isMoving(), 10000);
        QCOMPARE(frame->chapterIndex(), 1);
        QVERIFY(std::any_of(opened->reports.begin(), opened->reports.end(), [](const auto& report) {
            // The second of three chapters gives 2 / 3 * 100, and its position is the index 1. The
            // percentage is a rounded fraction, so it is compared with a tolerance.
            return qFuzzyCompare(report.first, 200.0 / 3) && report.second == QLatin1String("1");
        }));
        QVERIFY(previous->isEnabled());
        // The layout switch keeps the chapter.
        frame->_setReaderLayout(DigitalReaderLayout::continuous);
        QCOMPARE(frame->chapterIndex(), 1);
        frame->_setReaderLayout(DigitalReaderLayout::pages);
        // The pages layout opens at the chapter the continuous layout had. The pager counts from
        // 0, as chapterIndex() does.
        QCOMPARE(frame->epubPager()->page(), 1);
    }

    // A switch of the language while a book is open, as the root makes it: the chapter and page
    // arrows turn to the new reading direction (each the mirror of its English self) and speak it.
    void arrowsFollowLanguageSwitch() {
        const QString path = _dir.filePath("opac-member--8.epub");
        writeFile(path, opac::test::sampleEpub(QStringLiteral("en")));
        auto epub = open(QUrl::fromLocalFile(path), QStringLiteral("epub"));
        QTRY_VERIFY_WITH_TIMEOUT(epub->frame->chapterCount() == 3, 20000);
        epub->frame->_setReaderLayout(DigitalReaderLayout::pages);
        auto pdf = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        // Takes the icon at its first listed size, or at the button's icon size if it lists none,
        // and converts it to one fixed format. The comparison below is then about the pixels and
        // not about how each image is stored.
        auto icon = [](QToolButton* button) {
            const QList<QSize> sizes = button->icon().availableSizes();
            return button->icon()
                .pixmap(sizes.isEmpty() ? button->iconSize() : sizes.first())
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        };
        // key is the object name of the button and text the name of its string in the string
        // table.
        struct Arrow {
            DigitalReaderFrame* frame;
            const char* key;
            const char* text;
        };
        const QList<Arrow> arrows{{epub->frame, "digital-reader-chapter-previous", "previousPage"},
                                  {epub->frame, "digital-reader-chapter-next", "nextPage"},
                                  {pdf->frame, "digital-reader-previous", "previousPage"},
                                  {pdf->frame, "digital-reader-next", "nextPage"}};
        // The English icons are taken before the switch, because the same buttons are drawn anew
        // afterwards.
        QList<QImage> english;
        for (const Arrow& arrow : arrows) {
            auto* button = arrow.frame->findChild<QToolButton*>(QLatin1String(arrow.key));
            QVERIFY2(button, arrow.key);
            english << icon(button);
        }
        for (DigitalReaderFrame* frame : {epub->frame, pdf->frame}) {
            opacSetLanguageOn(frame, QStringLiteral("ar"));
            frame->setLayoutDirection(Qt::RightToLeft);
            frame->setLocale(QLocale(QStringLiteral("ar")));
        }
        for (qsizetype i = 0; i < arrows.size(); ++i) {
            auto* button = arrows[i].frame->findChild<QToolButton*>(QLatin1String(arrows[i].key));
            // Mirrored left to right only, so an arrow that was merely swapped for another drawing
            // or turned upside down does not match.
            QVERIFY2(icon(button) == english[i].mirrored(true, false), arrows[i].key);
            const QString arabic = OpacStrings::get(QStringLiteral("ar"), QLatin1String(arrows[i].text));
            // A button that shows text beside its icon is checked by that text, one with an icon
            // alone by its tooltip.
            QCOMPARE(button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon ? button->text()
                                                                               : button->toolTip(),
                     arabic);
        }
        // The page bar's next arrow stays after its text: at its left end in Arabic.
        QCOMPARE(pdf->frame->findChild<QToolButton*>("digital-reader-next")->layoutDirection(),
                 Qt::LeftToRight);
        // The book runs right to left: the pager brings the next chapter in from the left.
        QVERIFY(epub->frame->epubPager()->isRightToLeft());
    }

    void epubFailures_data() {
        // The HTTP status to force; 0 leaves the normal route in place. A refused request and a
        // book that cannot be read have different messages.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << "/content/book.epub" << 404 << "Unable to open this EPUB.";
        QTest::newRow("not a zip") << "/content/junk.epub" << 0 << "Unable to open this digital resource.";
    }
    void epubFailures() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, message);
        if (status)
            _box->fail("GET", path.toStdString(), {status, "{}"});
        auto opened = open(QUrl(url(path.toLatin1().constData())), QStringLiteral("epub"));
        QWidget* error = nullptr;
        // The EPUB error panel does not exist until the book has failed, so the search is part of
        // the condition and is repeated until it finds the panel. The PDF panel is there from the
        // start and is only shown.
        QTRY_VERIFY_WITH_TIMEOUT((error = opened->frame->findChild<QWidget*>("digital-reader-epub-error")),
                                 20000);
        QCOMPARE(error->findChild<QLabel*>("digital-reader-message")->text(), message);
    }

    // Opening a half-read loan must not overwrite its position: nothing is sent until the member moves,
    // then one report per page or chapter, none for a zoom or a layout switch on the same page.
    void progressOncePerChange() {
        auto pdf = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = pdf->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled() && frame->pdfReady(), 20000);
        // The pause leaves time for a report that should not come; the same is done below after
        // the layout switch and for the EPUB.
        QTest::qWait(100);
        QCOMPARE(pdf->reports.size(), 0);
        PdfView* view = frame->pdfView();
        view->setViewState(view->fitWholePage(2));
        QTRY_COMPARE(frame->currentPage(), 2);
        // Page 2 is already current, so setting it again must not add a second report: the list
        // still holds just 2 / 5 = 40 percent.
        view->setCurrentPage(2);
        QCOMPARE(pdf->reports, (QList<QPair<double, QString>>{{40.0, QStringLiteral("2")}}));
        frame->_applyPdfScale(PdfScaleMode::percent150);
        frame->_applyPdfScale(PdfScaleMode::fitPage);
        QTest::qWait(500);                                   // the fit's own animation
        frame->_setReaderLayout(DigitalReaderLayout::pages); // page 2 opens the spread 2-3
        QTRY_VERIFY(view->visibleRect().contains(view->pageLayout().pageRects[1].center()));
        QTest::qWait(100);
        QCOMPARE(frame->currentPage(), 2);
        QCOMPARE(pdf->reports.size(), 1);

        QTemporaryDir work;
        QList<ZipEntry> entries{{"mimetype", "application/epub+zip"},
                                {"META-INF/container.xml", opac::test::epubContainer("p.opf")},
                                {"p.opf", opac::test::epubPackage(7)}};
        for (int i = 1; i <= 7; ++i)
            entries << ZipEntry{QStringLiteral("ch%1.xhtml").arg(i),
                                opac::test::epubChapter(QStringLiteral("Chapter %1").arg(i), {"Text."})};
        const QString path = work.filePath("seven.epub");
        writeFile(path, opac::test::sampleZip(entries));
        auto epub = open(QUrl::fromLocalFile(path), QStringLiteral("epub"));
        QTRY_VERIFY_WITH_TIMEOUT(epub->frame->chapterCount() == 7, 20000);
        epub->frame->_setReaderLayout(DigitalReaderLayout::pages);
        QTest::qWait(50);
        QCOMPARE(epub->reports.size(), 0);
        for (int turn = 1; turn <= 5; ++turn) {
            epub->frame->_moveEpubPage(+1);
            // Each turn has to end before the next one starts, so that five calls make five
            // separate changes of chapter.
            QTRY_VERIFY_WITH_TIMEOUT(!epub->frame->epubPager()->isMoving(), 10000);
            QCOMPARE(epub->frame->chapterIndex(), turn);
        }
        QCOMPARE(epub->reports.size(), 5);
        // After five turns the index is 5, which is the sixth of seven chapters: 6 / 7 * 100, or
        // about 85.7 percent.
        QCOMPARE(epub->reports.last(), qMakePair(600.0 / 7, QStringLiteral("5")));
    }

    // Books made to freeze the reader are refused, books publishers make open, and the window keeps
    // answering: no turn of its event loop costs the UI thread 100 ms or more.
    void hostileEpubs_data() {
        QTest::addColumn<QByteArray>("book");
        QTest::addColumn<int>("chapters"); // 0: refused
        // Puts the container and the package in front of the given chapters. The package is passed
        // in, because one of the books needs a spine of its own.
        auto wrap = [](const QList<ZipEntry>& chapters, const QByteArray& package) {
            QList<ZipEntry> entries{{"mimetype", "application/epub+zip"},
                                    {"META-INF/container.xml", opac::test::epubContainer("p.opf")},
                                    {"p.opf", package}};
            return opac::test::sampleZip(entries + chapters);
        };
        const QByteArray deep = "<html><body>" + QByteArray("<div>").repeated(200'000) + "x" +
                                QByteArray("</div>").repeated(200'000) + "</body></html>";
        QTest::newRow("200,000 nested divs") << wrap({{"ch1.xhtml", deep}}, opac::test::epubPackage(1)) << 0;
        // The spine names the same item 30,000 times. The expected count is 1, so repeated
        // references have to collapse into a single chapter and not be laid out again each time.
        QString spine;
        for (int i = 0; i < 30'000; ++i)
            spine += QStringLiteral("<itemref idref=\"c1\"/>");
        const QByteArray repeated =
            QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/"
                           "2007/opf\"><manifest><item id=\"c1\" href=\"ch1.xhtml\"/>"
                           "</manifest><spine>%1</spine></package>")
                .arg(spine)
                .toUtf8();
        QTest::newRow("one chapter 30,000 times in the spine")
            << wrap({{"ch1.xhtml", opac::test::epubChapter("One", {"Text."})}}, repeated) << 1;
        // Joined with spaces these make one paragraph of about 789,000 characters without a break,
        // which is accepted and has to be laid out without holding up the window.
        QStringList paragraphs;
        for (int i = 0; i < 16'000; ++i)
            paragraphs << QStringLiteral("A paragraph of a very long chapter, number %1.").arg(i);
        QTest::newRow("one paragraph of nearly 1 MiB")
            << wrap({{"ch1.xhtml", opac::test::epubChapter("Big", {paragraphs.join(QLatin1Char(' '))})}},
                    opac::test::epubPackage(1))
            << 1;
        // The tags take 7 bytes and the spaces the cap less 6, so the chapter is exactly one byte
        // over the cap.
        QTest::newRow("a chapter just past the chapter cap")
            << wrap({{"ch1.xhtml", "<p>" + QByteArray(kEpubMaxChapterBytes - 6, ' ') + "</p>"}},
                    opac::test::epubPackage(1))
            << 0;
        QTest::newRow("an entry inflating to 200 MB")
            << wrap({{"ch1.xhtml", QByteArray(200 * 1024 * 1024, ' ')}}, opac::test::epubPackage(1)) << 0;
        // Unlike the repeated reference, these chapters all count. A long spine is no reason to
        // refuse a book.
        QTest::newRow("a spine of 5,000 chapters") << opac::test::longSpineEpub(5000) << 5000;
    }
    void hostileEpubs() {
        QFETCH(QByteArray, book);
        QFETCH(int, chapters);
        QTemporaryDir work;
        const QString path = work.filePath("hostile.epub");
        writeFile(path, book);
        book.clear();
        // The UI thread's own time between two ticks: other programs on the machine do not count.
        auto threadMs = [] {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
        };
        double last = 0, worst = 0;
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, this, [&] {
            const double now = threadMs();
            // The first tick has no tick before it to measure from. From the second on, each
            // difference is the processor time the UI thread used since the last one, so a handler
            // that blocks for long shows up as one large step.
            if (last > 0)
                worst = std::max(worst, now - last);
            last = now;
        });
        auto opened = open(QUrl::fromLocalFile(path), QStringLiteral("epub"));
        tick.start();
        DigitalReaderFrame* frame = opened->frame;
        // Waits for either outcome, so that a book wrongly accepted or wrongly refused fails on
        // the checks below and not by running out of time.
        QTRY_VERIFY_WITH_TIMEOUT(
            frame->findChild<QWidget*>("digital-reader-epub-error") || frame->chapterCount() > 0, 60000);
        if (chapters > 0) {
            // The chapter in view is made, parsed and laid out at its full height.
            QTRY_VERIFY_WITH_TIMEOUT(frame->epubContinuous() && frame->epubContinuous()->chapterView(0) &&
                                         frame->epubContinuous()->chapterView(0)->isReady(),
                                     60000);
            EpubChapterView* view = frame->epubContinuous()->chapterView(0);
            QCOMPARE(view->height(), view->heightForWidth(view->width()));
        }
        // Work that follows the first layout is still measured, since the timer runs on for this
        // long.
        QTest::qWait(100);
        tick.stop();
        if (chapters == 0) {
            QCOMPARE(frame->findChild<QWidget*>("digital-reader-epub-error")
                         ->findChild<QLabel*>("digital-reader-message")
                         ->text(),
                     QStringLiteral("Unable to open this digital resource."));
        } else {
            QCOMPARE(frame->chapterCount(), chapters);
        }
        // The limit is multiplied by kBuildSlowdown, so that slower builds are allowed more time.
        QVERIFY2(worst < 100 * test::kBuildSlowdown,
                 qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(worst)));
    }

    // The page turn draws its leaf in tiles, each under an affine map in place of the perspective: on
    // a HiDPI screen as on a plain one, the tiles lie on whole device pixels, cover the leaf's
    // bounds once, stay short enough for the calling thread, and each is within 0.4 of a device
    // pixel of the perspective.
    void turnTilesFollowThePerspective_data() {
        QTest::addColumn<double>("dpr");
        QTest::newRow("device pixel ratio 1") << 1.0;
        QTest::newRow("device pixel ratio 2") << 2.0;
    }
    void turnTilesFollowThePerspective() {
        QFETCH(double, dpr);
        const double L = 608, H = 816;
        const QRectF leafRect(0, 0, L, H), strip(90, 0, 1220, 900);
        for (double t : {0.05, 0.2, 0.35, 0.45, 0.55, 0.7, 0.9}) {
            QMatrix4x4 perspective;
            // This entry adds z / 1800 to the divisor w, so that depth shrinks the picture: at z =
            // 180 a point is divided by 1.1. The leaf itself is flat, so its depth comes only from
            // the rotation that follows.
            perspective(3, 2) = float(1.0 / 1800);
            // The angle comes in radians and rotate() takes degrees. The leaf is moved up by half
            // its height before this is applied, so that it narrows evenly above and below its
            // middle, and its edge at x = 0 stays on the spine at 700.
            perspective.rotate(float(pdfPageTurnAngle(-1, t) * 180 / M_PI), 0, 1, 0);
            // Turned about its spine edge, as the reader turns a leaf.
            const QTransform projection = QTransform::fromTranslate(0, -H / 2) * perspective.toTransform() *
                                          QTransform::fromTranslate(700, 42 + H / 2);
            const QList<PdfPerspectiveTile> tiles = pdfPerspectiveTiles(projection, leafRect, strip, dpr);
            QVERIFY(!tiles.isEmpty());
            // Leads from a device pixel back to the point of the leaf that the true perspective
            // shows there.
            const QTransform back = (projection * QTransform::fromScale(dpr, dpr)).inverted();
            double area = 0, worst = 0;
            QRectF covered;
            for (const PdfPerspectiveTile& tile : tiles) {
                const QRectF device(tile.clip.topLeft() * dpr, tile.clip.size() * dpr);
                // A rectangle equals its rounded self only if its edges lie on whole pixels. Edges
                // in between would be blended, and neighbouring tiles would show a seam.
                QCOMPARE(device, QRectF(device.toRect()));
                QVERIFY(device.height() <= 64);
                area += device.width() * device.height();
                covered |= device;
                // Samples a grid of 5 by 5 points, corners and edges included, as a tile's map has
                // to fit right up to its neighbours.
                for (int i = 0; i <= 4; ++i)
                    for (int j = 0; j <= 4; ++j) {
                        const QPointF at =
                            device.topLeft() + QPointF(device.width() * i / 4, device.height() * j / 4);
                        const QPointF local = back.map(at);
                        // The tiles fill the bounding rectangle, but the turned leaf is a
                        // trapezoid inside it, so points beyond the leaf have nothing to compare.
                        if (!leafRect.contains(local))
                            continue;
                        // Sends the same leaf point through the tile's own map. Its distance from
                        // the pixel it started at is the error in device pixels.
                        const QPointF drawn = tile.map.map(local) * dpr;
                        worst = std::max(worst, QLineF(drawn, at).length());
                    }
            }
            // An overlap would make the sum larger than the bounds, and a gap would make it
            // smaller.
            QCOMPARE(area, covered.width() * covered.height());
            QVERIFY2(worst <= 0.4,
                     qPrintable(QStringLiteral("t %1: %2 device pixels off").arg(t).arg(worst)));
        }
    }

    // The turn's frames drawn in bands by several threads are the very frames one thread draws, at
    // each step of the turn, as the window paints them (where they changed), at both device pixel
    // ratios and in both directions.
    void turnFramesDrawnInBandsMatchOneThread_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("sign");
        QTest::newRow("forward, device pixel ratio 1") << 1.0 << -1;
        QTest::newRow("backward, device pixel ratio 1") << 1.0 << 1;
        QTest::newRow("forward, device pixel ratio 2") << 2.0 << -1;
        QTest::newRow("backward, device pixel ratio 2") << 2.0 << 1;
    }
    void turnFramesDrawnInBandsMatchOneThread() {
        QFETCH(double, dpr);
        QFETCH(int, sign);
        const QSize area(1400, 900);
        // Pages of fine detail, where smooth sampling shows any shift of a fraction of a pixel.
        auto spread = [&](quint32 seed) {
            QImage image(area, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x9e, 0x9e, 0x9e));
            QRandomGenerator random(seed);
            for (int y = 42; y < 858; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 90; x < 1310; ++x)
                    line[x] = x == 700 ? qRgb(0, 0, 0) : 0xff000000u | random.generate();
            }
            return image;
        };
        PdfTurnSnapshot one, bands;
        one.setDrawingThreads(1);
        bands.setDrawingThreads(4);
        QImage canvas[2];
        PdfTurnSnapshot* turns[2] = {&one, &bands};
        for (int k = 0; k < 2; ++k) {
            turns[k]->resize(area);
            turns[k]->setTurn(spread(1), spread(2), 1236, 1236, false, false, sign);
            // The canvas has area * dpr device pixels, 2800 by 1800 at a ratio of 2, while
            // painting stays in the logical size of 1400 by 900.
            canvas[k] = QImage(area * dpr, QImage::Format_ARGB32_Premultiplied);
            canvas[k].setDevicePixelRatio(dpr);
            canvas[k].fill(Qt::white);
        }
        int mostBands = 0;
        // The steps include both ends and either side of the middle, 0.49 and 0.51.
        for (double t : {0.0, 0.12, 0.3, 0.42, 0.49, 0.51, 0.6, 0.77, 0.93, 1.0}) {
            QRect changed[2];
            for (int k = 0; k < 2; ++k) {
                turns[k]->setProgress(pdfTurnEase(t));
                // The canvases are not cleared between steps. Just the changed rectangle is
                // painted and the rest stays from earlier frames, so progress, changed rectangle
                // and painting have to follow in this order for each frame.
                changed[k] = turns[k]->takeChangedRect();
                QPainter painter(&canvas[k]);
                turns[k]->paintFrame(painter, QRectF(QPointF(0, 0), area), changed[k]);
            }
            QCOMPARE(one.lastFrameBands(), 1);
            mostBands = std::max(mostBands, bands.lastFrameBands());
            QCOMPARE(changed[1], changed[0]);
            QPoint differs(-1, -1);
            // Whole rows are compared first, which is quick. Single pixels are searched only in
            // the first row that differs, to name the place in the message; y stays at -1 if the
            // frames are equal.
            for (int y = 0; y < canvas[0].height() && differs.y() < 0; ++y)
                if (std::memcmp(canvas[0].constScanLine(y), canvas[1].constScanLine(y),
                                size_t(canvas[0].bytesPerLine())) != 0)
                    for (int x = 0; x < canvas[0].width() && differs.x() < 0; ++x)
                        if (canvas[0].pixel(x, y) != canvas[1].pixel(x, y))
                            differs = QPoint(x, y);
            QVERIFY2(differs.y() < 0, qPrintable(QStringLiteral("t %1: device pixel (%2, %3) differs")
                                                     .arg(t)
                                                     .arg(differs.x())
                                                     .arg(differs.y())));
        }
        // Makes sure that at least one frame really was split. Otherwise the test would only
        // compare one-band drawing with itself.
        QVERIFY(mostBands > 1);
    }

    // A touchpad pinch and two fingers zoom within the limits, as the member's own zoom.
    void pinchZoom() {
        auto opened = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"));
        DigitalReaderFrame* frame = opened->frame;
        QTRY_VERIFY_WITH_TIMEOUT(frame->loadingSettled() && frame->pdfReady(), 20000);
        PdfView* view = frame->pdfView();
        const double before = view->zoom();
        const QPointF at(200, 200);
        // Builds the touchpad event by hand with two fingers at a fixed point of the view; value
        // carries the change in zoom.
        auto gesture = [&](Qt::NativeGestureType type, double value) {
            QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                      view->mapToGlobal(at), value, QPointF(), 0);
            QApplication::sendEvent(view, &event);
        };
        gesture(Qt::BeginNativeGesture, 0);
        // The value is a relative change, so 0.5 multiplies the zoom by 1.5.
        gesture(Qt::ZoomNativeGesture, 0.5);
        gesture(Qt::EndNativeGesture, 0);
        QCOMPARE(view->zoom(), before * 1.5);
        QVERIFY(frame->customZoom());
        // Each of these steps would double the zoom, and 40 of them go far past any limit, so the
        // result has to stop exactly at the maximum.
        for (int i = 0; i < 40; ++i)
            gesture(Qt::ZoomNativeGesture, 1.0);
        QCOMPARE(view->zoom(), kPdfMaxZoom);

        // A touch screen that reports up to 2 points. It is a local object and has to outlive the
        // events sent in its name below.
        QPointingDevice touchScreen("touch", 1, QInputDevice::DeviceType::TouchScreen,
                                    QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position,
                                    2, 0);
        // Each statement sends one touch event when its temporary goes. The fingers start 200
        // apart and close to 100 and then to 50, which takes the zoom down from the maximum it was
        // left at.
        QTest::touchEvent(view, &touchScreen).press(0, {100, 200}).press(1, {300, 200});
        QTest::touchEvent(view, &touchScreen).move(0, {150, 200}).move(1, {250, 200});
        QTest::touchEvent(view, &touchScreen).move(0, {175, 200}).move(1, {225, 200});
        QTest::touchEvent(view, &touchScreen).release(0, {175, 200}).release(1, {225, 200});
        QVERIFY(view->zoom() < kPdfMaxZoom);
        QVERIFY(view->zoom() >= kPdfMinZoom);
    }

    // 899 is compact (the actions in a second, scrolling row); 900 is wide.
    void headerWidths() {
        auto wide = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"), QSize(900, 700));
        // The compact header below is 112 high against 64 here, 48 more for its second row. The
        // two widths sit directly on either side of the threshold.
        QTRY_COMPARE(wide->frame->findChild<QWidget*>("digital-reader-header")->height(), 64);
        auto compact = open(QUrl::fromLocalFile(_pdf5), QStringLiteral("pdf"), QSize(899, 700));
        QTRY_COMPARE(compact->frame->findChild<QWidget*>("digital-reader-header")->height(), 112);
        QVERIFY(compact->frame->findChild<QWidget*>("digital-reader-actions-row")->isVisible());
    }
};

QTEST_MAIN(TestDocumentReader)
#include "test_document_reader.moc"

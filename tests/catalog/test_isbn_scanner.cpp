/*
 * Checks the way from a camera picture to a catalogue search in two halves. The real scanner
 * backend, loaded once as a feature module, gets drawn frames and must report the text of the
 * barcode. The scanner and search pages run on FakeScanner instead, which they create through a
 * factory, and the tests call its handlers to play detections or errors. A test therefore has to
 * wait until FakeScanner::last is set and started before it plays anything. The rules for which
 * text counts as an ISBN are tested on their own, without page or camera.
 */
#include "catalog/isbn_scanner_backend.h"
#include "catalog/isbn_scanner_logic.h"
#include "catalog/isbn_scanner_page.h"
#include "catalog/search_page.h"
#include "catalog_test_fixture.h"
#include "feature_modules.h"
#include "widgets/opac_text_field.h"

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <zint.h>

using namespace opac;
using sandbox::Json;

namespace {

// A code drawn by zint at `scale`: `symbology` BARCODE_ISBNX or BARCODE_EANX.
QImage barcode(const char* data, int symbology = BARCODE_ISBNX, float scale = 2) {
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    symbol->scale = scale;
    // Zint's warnings lie below ZINT_ERROR and still leave a usable bitmap, so only real errors
    // are turned away. In that case the image stays null and the function returns a null image,
    // which the caller can test for.
    const int status = ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(data),
                                                  int(strlen(data)), 0);
    QImage image;
    if (status < ZINT_ERROR) {
        // The rows of the bitmap are packed, so their length is passed as width times 3; QImage
        // would otherwise expect rows padded to 4 bytes. The copy is needed because this QImage
        // only points into the symbol's memory, which ZBarcode_Delete frees.
        image = QImage(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height, symbol->bitmap_width * 3,
                       QImage::Format_RGB888)
                    .copy();
    }
    ZBarcode_Delete(symbol);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// An NV12 camera frame of `size` with `picture` in its middle on white; chroma neutral.
QVideoFrame frameOf(const QImage& picture, QSize size) {
    QImage grey(size, QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    // A null picture leaves the frame plain white, which serves as the case without a barcode.
    if (!picture.isNull()) {
        QPainter painter(&grey);
        painter.drawImage((size.width() - picture.width()) / 2, (size.height() - picture.height()) / 2,
                          picture);
    }
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_NV12));
    // The plane pointers and row lengths are valid only while the frame is mapped, so all writing
    // lies between map and unmap.
    frame.map(QVideoFrame::WriteOnly);
    // Copied row by row because the two row lengths may differ. At a width of 1278 the grey image
    // pads each row to 1280 bytes, while the frame has its own bytesPerLine.
    for (int y = 0; y < size.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), grey.constScanLine(y), size_t(size.width()));
    // The second plane of NV12 holds both chroma values at half height. Rounding up covers an odd
    // height: 718 gives 359 rows, and 719 would give 360.
    memset(frame.bits(1), 128, size_t(frame.bytesPerLine(1) * ((size.height() + 1) / 2)));
    frame.unmap();
    return frame;
}

// Stands in for the camera: hands out a view and lets the test play detections.
struct FakeScanner : IsbnScannerBackend {
    // The newest scanner, for the tests to reach one that a page created and owns. It does not
    // keep the scanner alive and is null when that scanner has been destroyed.
    static inline FakeScanner* last = nullptr;
    // Static because the test must choose the answer before the page creates its scanner. init
    // sets it back to true.
    static inline bool camera = true;
    std::function<void(const IsbnDetection&)> onDetection;
    std::function<void(const std::string&)> onError;
    bool started = false;
    int stops = 0;
    FakeScanner() { last = this; }
    ~FakeScanner() override {
        // A newer scanner may already have taken the place. If A is destroyed after B was made,
        // last must go on pointing to B.
        if (last == this)
            last = nullptr;
    }
    void setHandlers(std::function<void(const IsbnDetection&)> d,
                     std::function<void(const std::string&)> e) override {
        onDetection = std::move(d);
        onError = std::move(e);
    }
    bool hasCamera() override { return camera; }
    // The view is a bare widget owned by its parent. No frames come from it; started only tells
    // the test that the page has got this far.
    QWidget* start(QWidget* parent) override {
        started = true;
        return new QWidget(parent);
    }
    void stop() override {
        started = false;
        ++stops;
    }
    void pushFrame(const QVideoFrame&) override {}
    IsbnDetection decodeLuminance(const unsigned char*, int, int, int) override { return {}; }
};

} // namespace

class TestIsbnScanner : public QObject {
    Q_OBJECT

    test::CatalogFixture fx;
    // Loaded once for the whole run and used by decodesFrames alone; the page tests go through the
    // factory set in init.
    std::unique_ptr<IsbnScannerBackend> real;

private Q_SLOTS:
    void initTestCase() {
        fx.start();
        // The folder must be set before createFeature looks for the module there.
        engine::setFeatureModuleFolder(QStringLiteral(OPAC_TEST_DATA_DIR));
        QString error;
        real = engine::createFeature<IsbnScannerBackend>(QStringLiteral("opac_scanner"),
                                                         "opacCreateIsbnScannerBackend", &error);
        QVERIFY2(real, qPrintable(error));
    }
    void init() {
        fx.reset();
        FakeScanner::camera = true;
        // Each page asks the factory for a backend of its own, so each scan gets a fresh
        // FakeScanner without handlers from an earlier test.
        IsbnScannerPage::setBackendFactory([](QString*) { return std::make_unique<FakeScanner>(); });
    }

    // The normalised text is expected for rejected input too, as only the length decides: 10 or 13
    // characters pass. "ISBN 0-8044-2957-X" loses its prefix, space and hyphens and keeps 10,
    // while a code read together with its add-on has 13 + 5 = 18 and is refused.
    void normalizeIsbn_data() {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("hyphens") << "978-0-306-40615-7"
                                 << "9780306406157" << true;
        QTest::newRow("spaces") << "978 0 306 40615 7"
                                << "9780306406157" << true;
        QTest::newRow("lower-case x kept") << "0-8044-2957-x"
                                           << "080442957x" << true;
        QTest::newRow("upper-case X kept") << "ISBN 0-8044-2957-X"
                                           << "080442957X" << true;
        QTest::newRow("nine characters") << "030640615"
                                         << "030640615" << false;
        QTest::newRow("eleven characters") << "03064061521"
                                           << "03064061521" << false;
        QTest::newRow("with its add-on") << "9780306406157 51234"
                                         << "978030640615751234" << false;
    }
    void normalizeIsbn() {
        QFETCH(QString, read);
        QFETCH(QString, isbn);
        QFETCH(bool, accepted);
        QCOMPARE(opac::normalizeIsbn(read), isbn);
        const auto detected = opac::isbnFromDetection({read});
        QCOMPARE(detected.has_value(), accepted);
        if (accepted)
            QCOMPARE(*detected, isbn);
    }

    void detectionTakesTheFirstBarcodeOnly() {
        // Nothing read, an unreadable first barcode and a first barcode of the wrong length all
        // give no ISBN, even when a good one comes second: the search does not move on.
        QVERIFY(!opac::isbnFromDetection({}));
        QVERIFY(!opac::isbnFromDetection({std::nullopt, QStringLiteral("9780306406157")}));
        QVERIFY(!opac::isbnFromDetection({QStringLiteral("12"), QStringLiteral("9780306406157")}));
        QCOMPARE(*opac::isbnFromDetection({QStringLiteral("9780306406157"), QStringLiteral("12")}),
                 QStringLiteral("9780306406157"));
    }

    // The camera's frame path on NV12 frames: EAN-13 only, the add-on left unread, any turn or
    // size, the row stride of a frame whose width is no multiple of 4.
    void decodesFrames_data() {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QString>("read");
        // The ten-digit number is drawn as an EAN-13: 978, then its first nine digits, then a new
        // check digit. For 978030640615 the weighted sum is 27 + 3 * 22 = 93, so the last digit is
        // 7, and the expected text is 9780306406157.
        const QImage code = barcode("0306406152");
        QVERIFY(!code.isNull());
        QTest::newRow("plain") << code << QSize(640, 480) << "9780306406157";
        QTest::newRow("small in a wide frame")
            << barcode("0306406152", BARCODE_ISBNX, 1) << QSize(1278, 718) << "9780306406157";
        QTest::newRow("turned") << code.transformed(QTransform().rotate(90)) << QSize(1278, 718)
                                << "9780306406157";
        QTest::newRow("half size") << code.scaled(code.size() / 2, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation)
                                   << QSize(640, 480) << "9780306406157";
        QTest::newRow("price add-on")
            << barcode("9780306406157+51234", BARCODE_EANX) << QSize(800, 600) << "9780306406157";
        QImage damaged = code.copy();
        // Whites out the middle half of the width, from one quarter to three quarters, so the
        // guard bars at both ends may remain but the digits cannot be read. The painter is a
        // temporary and lets go of the image at the end of the statement.
        QPainter(&damaged).fillRect(QRect(damaged.width() / 4, 0, damaged.width() / 2, damaged.height()),
                                    Qt::white);
        QTest::newRow("damaged") << damaged << QSize(640, 480) << "";
        QTest::newRow("none") << QImage() << QSize(1280, 720) << "";
    }
    void decodesFrames() {
        QFETCH(QImage, picture);
        QFETCH(QSize, frameSize);
        QFETCH(QString, read);
        QStringList found;
        // The handler must be in place before the frame is pushed. An entry without text is noted
        // as "-", so a barcode that was found but not read would also spoil the comparison.
        real->setHandlers(
            [&found](const IsbnDetection& detection) {
                for (const auto& text : detection)
                    found << QString::fromStdString(text.value_or("-"));
            },
            {});
        real->pushFrame(frameOf(picture, frameSize));
        // The backend outlives this function while the handler refers to the local list, so the
        // handler is removed before the list goes away.
        real->setHandlers({}, {});
        QCOMPARE(found, read.isEmpty() ? QStringList() : QStringList{read});
    }

    // Detections: only the first barcode of a frame counts, other lengths are ignored, and two
    // detections before the page has gone give one answer; the camera stops with it.
    void detectionsAnswerOnce() {
        test::PageWindow w;
        auto* base = w.show(new QWidget);
        // The outer optional tells whether the scan has ended, the inner one whether it gave an
        // ISBN. Going back therefore sets the outer and leaves the inner empty.
        std::optional<std::optional<QString>> result;
        // The coroutine uses the captures of this lambda after it suspends, so the lambda has to
        // stay alive in a named variable until the scan is over.
        auto wait = [&]() -> QCoro::Task<> { result = co_await IsbnScannerPage::scan(base); };
        opacLaunch(wait(), QStringLiteral("test"));
        QTRY_VERIFY(FakeScanner::last && FakeScanner::last->started);
        auto* page = qobject_cast<IsbnScannerPage*>(w.routes->topRoute());
        QVERIFY(page);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("isbn-scanner-banner"))->text(),
                 QStringLiteral("Scan a book to see if your library has it."));
        FakeScanner* scanner = FakeScanner::last;
        // Three detections that must not end the scan: the good code is only second, the first
        // barcode has no text, and the only text has nine characters.
        scanner->onDetection({std::string("12"), std::string("9780306406157")});
        scanner->onDetection({std::nullopt, std::string("9780306406157")});
        scanner->onDetection({std::string("030640615")});
        QVERIFY(!page->handled());
        // The first acceptable detection decides, and the one right after it must change nothing,
        // although the page still exists. The answer is the normalised 080442957x with its small x
        // kept.
        scanner->onDetection({std::string("0-8044-2957-x")});
        scanner->onDetection({std::string("9780306406157")});
        QVERIFY(page->handled());
        QVERIFY(!scanner->started);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->value_or(QString()), QStringLiteral("080442957x"));
        QTRY_COMPARE(w.routes->routeCount(), 0);
    }

    // No camera, or a camera that fails: the error view, whose button goes back without an answer.
    void errorViewGoesBack() {
        for (const bool cameraFails : {false, true}) {
            // The first pass has no camera at all. The second has one that starts and then reports
            // an error, and both must end in the same error view.
            FakeScanner::camera = !cameraFails ? false : true;
            test::PageWindow w;
            auto* base = w.show(new QWidget);
            std::optional<std::optional<QString>> result;
            auto wait = [&]() -> QCoro::Task<> { result = co_await IsbnScannerPage::scan(base); };
            opacLaunch(wait(), QStringLiteral("test"));
            auto* page = qobject_cast<IsbnScannerPage*>(w.routes->topRoute());
            QVERIFY(page);
            test::settle();
            if (cameraFails) {
                QTRY_VERIFY(FakeScanner::last && FakeScanner::last->started);
                FakeScanner::last->onError("device lost");
            }
            QVERIFY(page->showsError());
            QCOMPARE(
                page->findChild<QLabel*>(QStringLiteral("isbn-scanner-error-text"))->text(),
                QStringLiteral("Camera scanning is unavailable. Enter the ISBN in advanced search instead."));
            auto* back = page->findChild<QAbstractButton*>(QStringLiteral("isbn-scanner-back-to-search"));
            QCOMPARE(back->text(), QStringLiteral("Back to search"));
            back->click();
            QTRY_VERIFY(result.has_value());
            // The scan has ended, as the outer optional is set, but without an ISBN.
            QVERIFY(!result->has_value());
        }
    }

    // A scanned ISBN joins a typed query: the panel opens and the search sends both.
    void scanSearchesWithTheQuery() {
        test::PageWindow w;
        auto* page =
            w.show(new SearchPage(new OpacApi(&w.window), QString(), QString(), Json::object(), true, false));
        // The page searches once on opening. That request must be in the log before the count is
        // taken further down, or it could be mistaken for the search the scan starts.
        QTRY_VERIFY(!fx.requests("GET", "/search").empty());
        page->findChild<QLineEdit*>(QStringLiteral("catalog-search-query"))->setText(QStringLiteral("river"));
        auto* scanAction = page->findChild<QAction*>(QStringLiteral("catalog-search-scan"));
        QVERIFY(scanAction);
        QCOMPARE(scanAction->toolTip(), QStringLiteral("Scan ISBN barcode"));
        scanAction->trigger();
        QTRY_VERIFY(FakeScanner::last && FakeScanner::last->started);
        const auto before = fx.requests("GET", "/search").size();
        FakeScanner::last->onDetection({std::string("978-0-306-40615-7")});
        // Exactly one more request: the typed word, which had not been sent yet, and the ISBN must
        // go out together and not as two searches.
        QTRY_COMPARE(fx.requests("GET", "/search").size(), before + 1);
        const auto sent = fx.requests("GET", "/search").back();
        QCOMPARE(QString::fromStdString(sent.queryValue("q").value_or("")), QStringLiteral("river"));
        QCOMPARE(QString::fromStdString(sent.queryValue("isbn").value_or("")),
                 QStringLiteral("9780306406157"));
        // The ISBN field belongs to the advanced panel, so the panel must open to show the user
        // what was added. It holds the normalised number, without the hyphens of the detection.
        QVERIFY(page->advancedOpen());
        QCOMPARE(page->findChild<OpacTextField*>(QStringLiteral("catalog-advanced-isbn"))->text(),
                 QStringLiteral("9780306406157"));

        // Without the feature flag there is no scanner button.
        test::PageWindow plain;
        // Differs from the first page in the fifth argument only, which is true there and false
        // here, so the missing action can be put down to that flag.
        auto* other = plain.show(
            new SearchPage(new OpacApi(&plain.window), QString(), QString(), Json::object(), false, false));
        QVERIFY(!other->findChild<QAction*>(QStringLiteral("catalog-search-scan")));
    }
};

QTEST_MAIN(TestIsbnScanner)
#include "test_isbn_scanner.moc"

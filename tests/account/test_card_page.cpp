// The membership card: its codes drawn sharp at every scale and read back by a decoder, and the page
// over the sandbox backend.
#include "account/card_page.h"
#include "account/digital_card_codes.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "feature_modules.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/error_state.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using namespace opac;
using sandbox::Json;

namespace {

// Result of one drawing. An empty rect means the code is absent, and callers have to check for
// that before they look at pixels.
struct Rendered {
    QImage image;
    QRect bars; // device pixels
    QRect qr;
};

// The codes in a white 18 px frame (the box's padding is the quiet zone), at `ratio`.
Rendered render(DigitalCardCodes& codes, int width, qreal ratio) {
    // The height follows from the width, and the widget must have that size before it is drawn.
    // The geometry read further down is asked for the same width, so it matches what was painted.
    const int height = codes.heightForWidth(width);
    codes.resize(width, height);
    Rendered out;
    const int pad = 18;
    // The size is in device pixels and rounded up so the frame is not cut. A width of 528 at ratio
    // 1.25 gives (528 + 36) * 1.25 = 705 pixels.
    out.image =
        QImage(qCeil((width + 2 * pad) * ratio), qCeil((height + 2 * pad) * ratio), QImage::Format_RGB32);
    // Set before drawing, so the painter works in logical pixels and the offset of 18 means the
    // same at every ratio.
    out.image.setDevicePixelRatio(ratio);
    out.image.fill(Qt::white);
    codes.render(&out.image, QPoint(pad, pad));
    const DigitalCardCodes::Geometry g = codes.geometryFor(width);
    // Maps a rect of the widget to the image: first moved by the frame, then scaled by the ratio.
    // Both steps are needed because the geometry knows nothing of the frame.
    auto device = [&](QRect r) {
        const QRectF f = QRectF(r.translated(pad, pad));
        return QRect(QPoint(qCeil(f.left() * ratio), qCeil(f.top() * ratio)),
                     QPoint(qFloor(f.right() * ratio + ratio) - 1, qFloor(f.bottom() * ratio + ratio) - 1));
    };
    // Empty rects bypass `device`, whose corner arithmetic would turn them into non-empty ones. At
    // ratio 1 a null rect would become the single pixel (18, 18), and the caller's isEmpty() test
    // would no longer skip it.
    out.bars = g.bars.isEmpty() ? QRect() : device(g.bars);
    // The QR rect is first shrunk by 10 logical px on every side, so of a 126 px square the inner
    // 106 px are examined.
    out.qr = g.qr.isEmpty() ? QRect() : device(g.qr.adjusted(10, 10, -10, -10));
    return out;
}

// Counts the pixels that are neither pure black nor pure white, such as those smoothing leaves on
// an edge. Both ends of the rect are inclusive, and an empty rect gives 0. The area must lie
// inside the image.
int greyPixels(const QImage& image, const QRect& area) {
    int grey = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The mask drops the alpha byte. QImage::pixel() reports opaque black as 0xFF000000,
            // which would otherwise count as grey.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            grey += (p != 0 && p != 0xFFFFFF) ? 1 : 0;
        }
    }
    return grey;
}

// What a decoder reads from the whole image, one format at a time (zxing-cpp 1.4 asserts when it
// sorts out a Code 128 among several results).
QStringList decoded(const QImage& rgb) {
    const QImage image = rgb.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of `image`, so that copy has to outlive both reads. The row
    // stride is passed because QImage pads rows to 4 bytes: 705 grey pixels take 708 bytes.
    ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                          int(image.bytesPerLine()));
    QStringList texts;
    for (ZXing::BarcodeFormat format : {ZXing::BarcodeFormat::Code128, ZXing::BarcodeFormat::QRCode}) {
        ZXing::DecodeHints hints;
        hints.setFormats(format);
        hints.setTryHarder(true);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        // A format that is not found adds nothing, so an unreadable code shows up as a shorter
        // list. The text is UTF-8 because of ZX_USE_UTF8, which is what fromStdString() expects.
        if (result.isValid())
            texts << QString::fromStdString(result.text());
    }
    // Sorted like the caller's expected list, so the order in which the formats are tried does not
    // matter.
    texts.sort();
    return texts;
}

// Much longer than a member number, so its QR code needs many more modules in the same square.
const QString kLongUrl = QStringLiteral("https://crescent.example.org/members/verify/"
                                        "CL-000417?tenant=crescent&branch=dhanmondi&issued=2026-12-16");
// Bengali letters mixed with ASCII: a QR code can carry them as UTF-8, Code 128 cannot.
const QString kBengali = QStringLiteral("সদস্য CL-000417 ঢাকা");

} // namespace

// One sandbox and one API object serve the whole run, while `init` resets their data before every
// test. Members are destroyed in reverse order, so the host with its page goes before the API the
// page points to, and the API before the sandbox it talks to.
class TestCardPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<OpacRouteHost> host;
    // Counts the calls of the back callback handed to the page in `makePage`.
    int backs = 0;

    // Shows a new page in a new host, replacing the previous one, and returns without waiting for
    // the card. Pointers to widgets of an earlier page are invalid after this call.
    CardPage* makePage(int width = 1400, Json branding = Json::object(), Json tenant = Json::object()) {
        host = std::make_unique<OpacRouteHost>();
        // The tests compare English texts, so the language must not depend on the machine.
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        auto* page = new CardPage(
            api.get(), [this] { ++backs; }, std::move(branding), std::move(tenant));
        host->setBase(page);
        host->resize(width, 900);
        host->show();
        return page;
    }
    // As `makePage`, but waits until the request has ended, whether in a card or in a failure.
    // Tests that care which one check status() themselves.
    CardPage* loadedPage(int width = 1400, Json branding = Json::object(), Json tenant = Json::object()) {
        CardPage* page = makePage(width, std::move(branding), std::move(tenant));
        // The macro returns without a value when it fails, which a function returning a pointer
        // does not allow, hence the lambda. After a timeout the failure is recorded, but this
        // function still goes on and returns the page.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(page->status() != CardPage::Status::Loading, 20000); }();
        test::settle();
        return page;
    }
    // Searches the current host and gives nullptr when nothing has that name and type. The default
    // type suits checks of a property or a size.
    template <typename T = QWidget> T* find(const QString& name) { return host->findChild<T*>(name); }
    // The marker makes a missing label fail the comparison with a readable value instead of
    // crashing on a null pointer.
    QString text(const QString& name) {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<absent>");
    }
    // Counts the card requests since the last clearRequests(), which `init` calls. The target is
    // compared whole, so requests for images are left out.
    int cardRequests() {
        int n = 0;
        for (const auto& r : box->requests())
            n += r.method == "GET" && r.target == "/v1/opac/card" ? 1 : 0;
        return n;
    }
    // Replaces the whole record of the member whose token `init` issues. Fields left out are
    // really absent from the reply, and the call has to come before the page loads.
    void setCard(const Json& card) {
        Json cards = box->data("cards");
        cards["m-417"] = card;
        box->setData("cards", cards);
    }

private Q_SLOTS:
    // Order matters here: the environment is isolated before anything reads settings, and the
    // sandbox must be running before its address can go into the configuration. A failed check in
    // this function makes Qt Test skip the test functions.
    void initTestCase() {
        test::isolateTestEnvironment();
        engine::setFeatureModuleFolder(qEnvironmentVariable("OPAC_BUILD_DIR") + QStringLiteral("/data"));
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        api = std::make_unique<OpacApi>();
        // Without the encoder no code could be drawn, so the run stops here with the cause rather
        // than in every later test.
        QVERIFY2(digitalCardEncoder(), "the barcode feature module did not load");
    }

    // Runs before each test function and each data row. The old page goes first, so it cannot
    // react while preferences, token and sandbox data are replaced beneath it.
    void init() {
        host.reset();
        opacPreferences().clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
        // Dropped so that an image fetched by an earlier test cannot make a later one look loaded.
        OpacImageLoader::instance().clear();
        box->clearRequests();
        box->clearFailures();
        box->setData("cards", Json{{"m-417",
                                    {{"name", "Ayesha Rahman"},
                                     {"memberNumber", "CL-000417"},
                                     {"barcodeValue", "CL-000417"},
                                     {"qrValue", "CL-000417"}}}});
        backs = 0;
    }

    // Each value decodes back from the drawn image at every scale, and inside the bars and the QR
    // square there is only black and white.
    void codesDecodeAtEveryScale_data() {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("qr");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<int>("width");
        // 528 is above the 440 px threshold, so the codes share a row. Both hold the same text,
        // which must therefore be read twice.
        QTest::newRow("member number, side by side") << "CL-000417"
                                                     << "CL-000417" << false << 528;
        // "ë" lies outside ASCII but inside Latin-1, so the barcode must bring it back unchanged.
        // At 380 px the codes are stacked.
        QTest::newRow("accented, stacked") << QStringLiteral("Zoë-417") << kLongUrl << false << 380;
        QTest::newRow("long url, full screen") << QStringLiteral("CL-000417") << kLongUrl << true << 620;
        // Without a barcode value the bars rect stays empty and one text is expected.
        QTest::newRow("bengali qr only") << QString() << kBengali << false << 300;
    }
    void codesDecodeAtEveryScale() {
        QFETCH(QString, barcode);
        QFETCH(QString, qr);
        QFETCH(bool, fullScreen);
        QFETCH(int, width);
        DigitalCardCodes codes(barcode, qr, fullScreen);
        QVERIFY(codes.barcodeEncoded() || barcode.isEmpty());
        QVERIFY(codes.qrEncoded());
        // Equal values are kept twice. In the first row the list is "CL-000417" two times, so one
        // readable code is not enough to pass.
        QStringList expected;
        if (!barcode.isEmpty())
            expected << barcode;
        expected << qr;
        expected.sort();
        // At 1.25 and 1.5 a logical pixel edge can fall inside a device pixel, which is where
        // smoothing would leave grey.
        for (qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            const Rendered r = render(codes, width, ratio);
            const QString at = QStringLiteral(" at ratio %1").arg(ratio);
            QCOMPARE_GE(r.image.width(), 1);
            if (!r.bars.isEmpty())
                QVERIFY2(greyPixels(r.image, r.bars) == 0,
                         qPrintable(QStringLiteral("grey in the bars") + at));
            QVERIFY2(greyPixels(r.image, r.qr) == 0, qPrintable(QStringLiteral("grey in the QR code") + at));
            QCOMPARE(decoded(r.image), expected);
        }
    }

    // A value Code 128 cannot hold is shown as its text; blank values are no code at all.
    void valuesWithoutACode() {
        // Having a value and being able to encode it are separate answers: here the first is true
        // and the second false.
        DigitalCardCodes bengali(kBengali, QString(), false);
        QVERIFY(bengali.hasBarcode());
        QVERIFY(!bengali.barcodeEncoded());
        // Digits are all within Code 128, so it is the length of 161 characters that is refused
        // here.
        DigitalCardCodes tooLong(QString(161, QLatin1Char('7')), QString(), false);
        QVERIFY(!tooLong.barcodeEncoded());
        DigitalCardCodes blank(QStringLiteral("   "), QStringLiteral("\t "), false);
        QVERIFY(!blank.hasBarcode());
        QVERIFY(!blank.hasQrCode());
        // With neither code there is nothing to lay out, and the widget asks for no height at any
        // width tried here.
        QCOMPARE(blank.heightForWidth(500), 0);
        DigitalCardCodes padded(QStringLiteral("  CL-1  "), QStringLiteral(" q "), false);
        QCOMPARE(padded.barcodeValue(), QStringLiteral("CL-1"));
        QCOMPARE(padded.qrValue(), QStringLiteral("q"));
    }

    void layoutAtTheThreshold() {
        // The switch is exact: 439 px still stacks the codes, 440 px puts them in a row.
        DigitalCardCodes both(QStringLiteral("CL-000417"), QStringLiteral("CL-000417"), false);
        QVERIFY(!both.geometryFor(439).sideBySide);
        QVERIFY(both.geometryFor(440).sideBySide);
        const auto row = both.geometryFor(440);
        QCOMPARE(row.qr.size(), QSize(126, 126));
        // In a row the barcode gets what the QR square and the 18 px gap leave: 440 - 18 - 126 =
        // 296 px.
        QCOMPARE(row.barcode.width(), 440 - 18 - 126);
        const auto column = both.geometryFor(439);
        QCOMPARE(column.barcode.width(), 439);
        // QRect::bottom() is the last row inside the rect, so 1 is added before the 14 px gap.
        QCOMPARE(column.qr.top(), column.barcode.bottom() + 1 + 14);
        // The bars keep their height and the value's line is not cut.
        QCOMPARE(column.bars.height(), 80);
        QVERIFY(column.barcode.height() >= 94);
        DigitalCardCodes full(QStringLiteral("CL-000417"), QStringLiteral("CL-000417"), true);
        QCOMPARE(full.geometryFor(620).qr.size(), QSize(280, 280));
        QCOMPARE(full.geometryFor(620).bars.height(), 150);
        // A lone QR code is not put in a row even at 600 px, and the height is exactly its 126 px
        // square.
        DigitalCardCodes qrOnly(QString(), QStringLiteral("CL-000417"), false);
        QVERIFY(!qrOnly.geometryFor(600).sideBySide);
        QCOMPARE(qrOnly.heightForWidth(600), 126);
    }

    void faceShowsTheCard() {
        setCard(Json{{"name", "Ayesha Rahman"},
                     {"memberNumber", "CL-000417"},
                     {"memberType", "  "},
                     {"membershipPlan", "Standard annual"},
                     {"libraryName", "Dhanmondi Branch"},
                     {"barcodeValue", " CL-000417 "},
                     {"qrValue", "https:/"
                                 "/x.example/v"}});
        CardPage* page = loadedPage(1400, Json::object(), Json{{"name", "Crescent Libraries"}});
        QCOMPARE(page->status(), CardPage::Status::Loaded);
        QCOMPARE(text("digital-card-title"), QStringLiteral("Crescent Libraries"));
        QCOMPARE(text("digital-card-subtitle"), QStringLiteral("Dhanmondi Branch"));
        QCOMPARE(text("digital-card-name"), QStringLiteral("Ayesha Rahman"));
        QCOMPARE(text("digital-card-member-number"), QStringLiteral("CL-000417"));
        // The blank `memberType` and the detail this card has no field for both come out as a
        // dash, while the plan between them is shown as sent.
        QStringList values;
        for (auto* label : host->findChildren<QLabel*>(QStringLiteral("digital-card-detail-value")))
            values << label->text();
        QCOMPARE(values, (QStringList{QStringLiteral("\u2014"), QStringLiteral("Standard annual"),
                                      QStringLiteral("\u2014")}));
        auto* codes = find<DigitalCardCodes>(QStringLiteral("digital-card-codes"));
        QVERIFY(codes);
        QCOMPARE(codes->barcodeValue(), QStringLiteral("CL-000417"));
        // The 620 px card leaves 620 - 56 - 36 = 528 px for the codes: side by side.
        QCOMPARE(find(QStringLiteral("digital-card-face"))->width(), 620);
        QVERIFY(codes->geometryFor(codes->width()).sideBySide);
        auto* button = find<QPushButton>(QStringLiteral("digital-card-full-screen"));
        QCOMPARE(button->text(), QStringLiteral("Show QR Code && Barcode")); // "&&": a plain "&"
        // In a narrow window the codes stand one above the other.
        host->resize(420, 900);
        // Polled, because the codes receive their new width through the layout after the window
        // has been resized.
        QTRY_VERIFY(!codes->geometryFor(codes->width()).sideBySide);

        button->click();
        QCOMPARE(host->routeCount(), 1);
        auto* full = qobject_cast<CardCodesPage*>(host->topRoute());
        QVERIFY(full);
        QCOMPARE(full->codes()->qrValue(), QStringLiteral("https://x.example/v"));
        QVERIFY(full->codes()->fullScreen());
        full->findChild<QToolButton*>(QStringLiteral("digital-card-full-screen-back"))->click();
        QTRY_COMPARE(host->routeCount(), 0);
        find<QToolButton>(QStringLiteral("digital-card-back"))->click();
        // Leaving the full-screen page must not call the page's own back callback: the count would
        // then be 2.
        QCOMPARE(backs, 1);
        // Neither the resize nor opening and closing the full-screen codes asks the backend for
        // the card again.
        QCOMPARE(cardRequests(), 1);
    }

    // Rows cover the ways a value can be missing: blank, absent and null must all count as no
    // code.
    void buttonNamesWhatItEnlarges_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("label"); // empty: no box and no button
        QTest::newRow("both") << R"({"barcodeValue":"A1","qrValue":"B2"})"
                              << "Show QR Code & Barcode";
        QTest::newRow("qr only") << R"({"barcodeValue":"  ","qrValue":"B2"})"
                                 << "Show QR Code";
        QTest::newRow("barcode only") << R"({"barcodeValue":"A1"})"
                                      << "Show Barcode";
        QTest::newRow("neither") << R"({"barcodeValue":null,"qrValue":" "})"
                                 << "";
    }
    void buttonNamesWhatItEnlarges() {
        QFETCH(QString, card);
        QFETCH(QString, label);
        setCard(Json::parse(card.toStdString()));
        loadedPage(800);
        auto* button = find<QPushButton>(QStringLiteral("digital-card-full-screen"));
        if (label.isEmpty()) {
            QVERIFY(!button);
            QVERIFY(!find(QStringLiteral("digital-card-codes-box")));
            return;
        }
        QVERIFY(button);
        // Qt reads a single "&" in a button text as a shortcut marker, so the button stores it
        // doubled. The replacement works on a copy and leaves the button alone.
        QCOMPARE(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")), label);
    }

    // No tenant name: the card's library name is title and subtitle; no name at all: a dash. A later
    // configuration changes the header without a second request.
    void lateConfigurationChangesTheHeaderOnly() {
        setCard(Json{{"name", "A"},
                     {"libraryName", "Dhanmondi Branch"},
                     {"photoUrl", "ftp:/"
                                  "/x/p.png"}});
        CardPage* page = loadedPage(900);
        QCOMPARE(text("digital-card-title"), QStringLiteral("Dhanmondi Branch"));
        QCOMPARE(text("digital-card-subtitle"), QStringLiteral("Dhanmondi Branch"));
        // The card's photo address has the scheme "ftp", and the photo widget is given no address
        // at all.
        QCOMPARE(find(QStringLiteral("digital-card-photo"))->property("imageUrl").toString(), QString());
        // The title is compared right after these two calls without waiting, so the header has to
        // change synchronously.
        page->setTenant(Json{{"name", "Crescent Libraries"}});
        page->setBranding(Json{{"logoUrl", "/storage/branding/crescent-logo.png"}});
        QCOMPARE(text("digital-card-title"), QStringLiteral("Crescent Libraries"));
        auto* logo = find(QStringLiteral("digital-card-logo"));
        QVERIFY(logo->property("imageUrl")
                    .toString()
                    .endsWith(QStringLiteral("/storage/branding/crescent-logo.png")));
        // The logo is looked up anew on each poll, so the check also holds if the widget is
        // replaced while the image arrives.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("digital-card-logo"))->property("imageLoaded").toBool(),
                                 20000);
        QCOMPARE(cardRequests(), 1);
    }

    // Any failure shows the fixed text until a retry succeeds; only the newest request counts.
    void failureAndRetry() {
        sandbox::Failure failure;
        failure.status = 500;
        // The failure applies to one request, so the retry gets the normal card without any
        // clean-up between.
        box->fail("GET", "/v1/opac/card", failure, 1);
        CardPage* page = loadedPage();
        QCOMPARE(page->status(), CardPage::Status::Failed);
        auto* error = find<ErrorState>(QStringLiteral("digital-card-error"));
        QVERIFY(error);
        QVERIFY(error->findChild<QLabel*>()->text().contains(
            QStringLiteral("Unable to load library information.")));
        error->findChild<QPushButton*>()->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->status(), CardPage::Status::Loaded, 20000);
        // The failed request and the retry: pressing the button sends exactly one more.
        QCOMPARE(cardRequests(), 2);
    }
};

// Supplies main() with an application object for the widgets. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCardPage)
#include "test_card_page.moc"

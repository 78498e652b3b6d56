// The image loader against the sandbox, and the eliding text widget.
#include "core/opac_platform.h"
#include "sandbox.h"
#include "test_support.h"
#include "widget_test_util.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <thread>

using namespace opac;
using sandbox::RecordedRequest;
using sandbox::Response;

namespace {

std::string pngOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

Response pictureReply(std::string body) {
    Response reply;
    reply.body = std::move(body);
    reply.contentType = "image/png";
    return reply;
}

} // namespace

class TestMedia : public QObject {
    Q_OBJECT
    std::unique_ptr<sandbox::Sandbox> box;

    QString url(const char* path) const { return QString::fromStdString(box->baseUrl()) + path; }

    // Loads and waits for the answer.
    QPixmap load(const QString& address, QSize size, QObject* context = nullptr) {
        std::optional<QPixmap> result;
        OpacImageLoader::instance().load(address, size, context, [&](const QPixmap& p) { result = p; });
        QElapsedTimer clock;
        clock.start();
        while (!result && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return result.value_or(QPixmap(1, 1)); // a time-out fails the caller's null check
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QString()});
        const std::string picture = pngOf({400, 600});
        box->route("GET", "/pictures/cover.png",
                   [picture](const RecordedRequest&, sandbox::Sandbox&) { return pictureReply(picture); });
        box->route("GET", "/pictures/slow.png", [picture](const RecordedRequest&, sandbox::Sandbox&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return pictureReply(picture);
        });
        box->route("GET", "/pictures/text.png",
                   [](const RecordedRequest&, sandbox::Sandbox&) { return pictureReply("not a picture"); });
        // A real picture followed by padding: it decodes when the whole body is read.
        const std::string padded = picture + std::string(3 * 1024 * 1024, '\0');
        box->route("GET", "/pictures/big.png",
                   [padded](const RecordedRequest&, sandbox::Sandbox&) { return pictureReply(padded); });
    }

    void init() {
        OpacImageLoader::instance().clear();
        OpacImageLoader::instance().setMaxBytes(kOpacImageMaxBytes);
        box->clearRequests();
    }

    // The picture is decoded to cover the asked size, never enlarged; a second ask is served from
    // memory; requests carry no OPAC header nor token.
    void decodesAtDrawnSizeAndCaches() {
        const QPixmap small = load(url("/pictures/cover.png"), {100, 100});
        QCOMPARE(small.size(), QSize(100, 150));
        const QPixmap full = load(url("/pictures/cover.png"), {800, 800});
        QCOMPARE(full.size(), QSize(400, 600));
        const int fetches = OpacImageLoader::instance().fetchCount();
        QVERIFY(!load(url("/pictures/cover.png"), {100, 100}).isNull());
        QCOMPARE(OpacImageLoader::instance().fetchCount(), fetches);
        const auto requests = box->requests();
        QCOMPARE(requests.size(), size_t(1));
        for (const auto& [name, value] : requests.front().headers) {
            QVERIFY2(name != "authorization" && name.rfind("x-opac-", 0) != 0, name.c_str());
        }
    }

    // Three widgets asking at once share one fetch; the answer for a widget that is gone is dropped.
    void sharesOneFetchAndDropsGoneWidgets() {
        int answered = 0;
        auto* gone = new QObject;
        QObject kept;
        OpacImageLoader::instance().load(url("/pictures/slow.png"), {50, 50}, gone,
                                         [&](const QPixmap&) { ++answered; });
        OpacImageLoader::instance().load(url("/pictures/slow.png"), {50, 50}, &kept, [&](const QPixmap& p) {
            QVERIFY(!p.isNull());
            ++answered;
        });
        OpacImageLoader::instance().load(url("/pictures/slow.png"), {80, 80}, &kept, [&](const QPixmap& p) {
            QCOMPARE(p.width(), 80);
            ++answered;
        });
        delete gone;
        QTRY_COMPARE_WITH_TIMEOUT(answered, 2, 5000);
        QTest::qWait(50);
        QCOMPARE(answered, 2);
        QCOMPARE(box->requests().size(), size_t(1));
    }

    void failuresGiveNullPictures_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("404") << url("/pictures/none.png");
        QTest::newRow("no image") << url("/pictures/text.png");
        QTest::newRow("file scheme") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("data scheme") << QStringLiteral("data:image/png;base64,AAAA");
        QTest::newRow("empty") << QString();
    }
    void failuresGiveNullPictures() {
        QFETCH(QString, address);
        OpacImageLoader::instance().setMaxBytes(1024 * 1024);
        QVERIFY(load(address, {100, 100}).isNull());
    }

    // A fetch started ahead serves the load that follows it; a known body is not fetched again;
    // the loader says when nothing is on its way any more.
    void prefetchServesTheLoad() {
        OpacImageLoader& loader = OpacImageLoader::instance();
        QSignalSpy idle(&loader, &OpacImageLoader::idle);
        loader.prefetch(url("/pictures/slow.png"));
        QVERIFY(loader.busy());
        QCOMPARE(load(url("/pictures/slow.png"), {100, 100}).size(), QSize(100, 150));
        QVERIFY(!loader.busy());
        QCOMPARE(idle.count(), 1);
        loader.prefetch(url("/pictures/slow.png"));
        loader.prefetch(QStringLiteral("file:///etc/hostname"));
        QVERIFY(!loader.busy());
        QCOMPARE(box->requests().size(), size_t(1));
        // The body is decoded at once for another size.
        std::optional<QPixmap> now;
        loader.load(url("/pictures/slow.png"), {50, 50}, nullptr, [&](const QPixmap& p) { now = p; });
        QVERIFY(now && now->width() == 50);
    }

    void capBoundsTheBody() {
        QVERIFY(!load(url("/pictures/big.png"), {100, 100}).isNull());
        OpacImageLoader::instance().clear();
        OpacImageLoader::instance().setMaxBytes(1024 * 1024);
        QVERIFY(load(url("/pictures/big.png"), {100, 100}).isNull());
    }

    void elidesAfterItsLines() {
        OpacElidedText text(QStringLiteral("A long title that needs several lines to be shown in full"), 2);
        text.resize(120, 100);
        QCOMPARE(text.visibleLines().size(), 2);
        QVERIFY(text.isElided());
        QVERIFY(text.visibleLines().last().endsWith(QChar(0x2026)));
        QCOMPARE(text.heightForWidth(120), 2 * text.fontMetrics().lineSpacing());

        // The one made to show its whole text does so while it is cut, as plain text, and not once
        // it fits.
        const QString markup =
            QStringLiteral("<b>A long title</b> that needs several lines to be shown in full");
        OpacElidedText* tipped = opacElidedWithTip(markup, 2, nullptr);
        const std::unique_ptr<OpacElidedText> owned(tipped);
        tipped->resize(120, 100);
        tipped->show();
        const auto hover = [tipped] {
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), tipped->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(tipped, &help);
        };
        hover();
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(test::plainOfRichText(QToolTip::text()), markup);
        tipped->setText(QStringLiteral("Short"));
        hover();
        QTRY_VERIFY(!QToolTip::isVisible());

        text.setText(QStringLiteral("Short"));
        QCOMPARE(text.visibleLines(), QStringList{QStringLiteral("Short")});
        QVERIFY(!text.isElided());

        // Markup stays text.
        text.setText(QStringLiteral("<b>x</b>"));
        QCOMPARE(text.visibleLines(), QStringList{QStringLiteral("<b>x</b>")});

        text.setText(QString());
        QCOMPARE(text.heightForWidth(120), 0);

        // One line: whatever the text and the width.
        OpacElidedText line(QStringLiteral("A long title that needs several lines to be shown in full"), 1);
        line.resize(60, 20);
        QCOMPARE(line.heightForWidth(60), line.fontMetrics().lineSpacing());
        QCOMPARE(line.visibleLines().size(), 1);
        QVERIFY(line.isElided());
        QCOMPARE(line.heightForWidth(0), 0);
        // A line break runs on in one line, and the text counts as cut.
        line.setText(QStringLiteral("First\nSecond"));
        line.resize(400, 20);
        QCOMPARE(line.visibleLines(), QStringList{QStringLiteral("First Second")});
        QVERIFY(line.isElided());
    }

    // A text of many thousand characters shows what a shorter text with the same start shows: the
    // cut that spares shaping all of it lies past what the lines hold.
    void longTextsShowWhatTheirStartShows() {
        const QFont font;
        const QStringList texts{QStringLiteral("word ").repeated(20000), QString(100000, QLatin1Char('W')),
                                QStringLiteral("\U0001F4DA").repeated(30000)};
        for (const QString& text : texts) {
            const QString start = text.left(1000);
            const QString oneLine = QFontMetrics(font).elidedText(text, Qt::ElideRight, 800);
            QCOMPARE(opacElideLines(text, font, 800, 1).lines, QStringList{oneLine.trimmed()});
            for (int lines : {1, 3}) {
                const OpacElidedLines whole = opacElideLines(text, font, 800, lines);
                QCOMPARE(whole.lines, opacElideLines(start, font, 800, lines).lines);
                QVERIFY(whole.elided);
                QCOMPARE(whole.lines.size(), lines);
                QVERIFY(whole.lines.last().endsWith(QChar(0x2026)));
            }
        }
    }
};

QTEST_MAIN(TestMedia)
#include "test_media.moc"

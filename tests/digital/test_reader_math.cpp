/*
 * Checks the pure arithmetic behind a PDF book reader: pairing pages into spreads, laying them
 * out, zooming, turning a leaf, scrolling, and telling local files from network sources. Qt Test
 * runs each slot ending in _data first and then calls the slot of the same name once per row, so
 * column names and types must match the QFETCH lines. The other slots compare directly with
 * numbers worked out by hand. The tests share no state, so they can run in any order or alone.
 */
#include "digital/digital_reader_math.h"

#include <QTest>

#include <cmath>

using namespace opac;

Q_DECLARE_METATYPE(opac::PdfBookSpread)

namespace {
// An absolute tolerance, because several expected values are 0 and the relative comparison
// QCOMPARE uses for doubles accepts nothing but an exact match there.
bool near(double a, double b) {
    return std::abs(a - b) < 1e-9;
}
} // namespace

class TestReaderMath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Page 1 stands alone, then an even page pairs with the odd one after it. Page 3 of 5
    // therefore gives 2 to 3, while page 4 of 4 has no partner and gives 4 to 4. Out-of-range
    // pages are clamped first: 7 of 6 becomes 6. A count of 0 gives 0 to 0, which is not a page.
    void spreads_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("cover alone") << 1 << 5 << 1 << 1;
        QTest::newRow("2 and 3 face") << 3 << 5 << 2 << 3;
        QTest::newRow("4 and 5 face") << 4 << 5 << 4 << 5;
        QTest::newRow("even count: last alone") << 4 << 4 << 4 << 4;
        QTest::newRow("past the end clamps") << 7 << 6 << 6 << 6;
        QTest::newRow("zero is the cover") << 0 << 6 << 1 << 1;
        QTest::newRow("negative is the cover") << -3 << 6 << 1 << 1;
        QTest::newRow("no pages") << 3 << 0 << 0 << 0;
        QTest::newRow("two pages") << 2 << 2 << 2 << 2;
    }
    void spreads() {
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(int, end);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(pdfBookSpreadForPage(page, count), (PdfBookSpread{start, end}));
    }

    // The target is the first page of the spread reached, not merely the neighbouring page. From
    // page 5 of 5, going back leaves spread 4 to 5, reaches page 3 and so answers 2. With nowhere
    // to go, or direction 0, the answer is the start of the current spread.
    void targets_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("target");
        QTest::newRow("forward 1 -> 2") << 1 << 1 << 5 << 2;
        QTest::newRow("forward 2 -> 4") << 2 << 1 << 5 << 4;
        QTest::newRow("forward from the last spread stays") << 4 << 1 << 5 << 4;
        QTest::newRow("back 4 -> 2") << 4 << -1 << 5 << 2;
        QTest::newRow("back 2 -> 1") << 2 << -1 << 5 << 1;
        QTest::newRow("back from the cover stays") << 1 << -1 << 5 << 1;
        QTest::newRow("3 pages: forward from 2 stays") << 2 << 1 << 3 << 2;
        QTest::newRow("odd page counts as its spread") << 5 << -1 << 5 << 2;
        QTest::newRow("no direction") << 3 << 0 << 5 << 2;
        QTest::newRow("no pages") << 1 << 1 << 0 << 0;
        QTest::newRow("one page") << 1 << 1 << 1 << 1;
    }
    void targets() {
        QFETCH(int, page);
        QFETCH(int, direction);
        QFETCH(int, count);
        QFETCH(int, target);
        QCOMPARE(pdfBookSpreadTarget(page, direction, count), target);
    }

    // The expected numbers come from an 8 unit margin, 4 units between facing pages and 16 between
    // spreads. A spread box is 600 + 4 + 600 = 1204 wide, the second starts at 8 + 1204 + 16 =
    // 1228, and the strip ends at 1228 + 1204 + 8 = 2440. The cover is centred in its box: 8 +
    // (1204 - 600) / 2 = 310.
    void strip() {
        const PdfBookSpreadLayout layout = layoutPdfBookSpreads({{600, 800}, {600, 800}, {600, 800}});
        QCOMPARE(layout.documentSize, QSizeF(2440, 816));
        QCOMPARE(layout.spreadRects, (QList<QRectF>{{8, 8, 1204, 800}, {1228, 8, 1204, 800}}));
        QCOMPARE(layout.pageRects,
                 (QList<QRectF>{{310, 8, 600, 800}, {1228, 8, 600, 800}, {1832, 8, 600, 800}}));
        // The index counts spreads from 0, so page 3 of 3 lies in the second one.
        QCOMPARE(pdfBookSpreadIndex(3, 3), 1);
        QVERIFY(layoutPdfBookSpreads({}).pageRects.isEmpty());
        // A default QSizeF is -1 by -1, so an empty document has an invalid size rather than a
        // zero one.
        QCOMPARE(layoutPdfBookSpreads({}).documentSize, QSizeF());

        // Mixed sizes: every page centred vertically against the tallest, the spread box as wide
        // as the widest spread.
        const auto mixed = layoutPdfBookSpreads({{400, 600}, {500, 800}, {300, 700}});
        QCOMPARE(mixed.spreadRects[0], QRectF(8, 8, 804, 800));
        QCOMPARE(mixed.pageRects[0], QRectF(8 + 202, 108, 400, 600));
        QCOMPARE(mixed.pageRects[2], QRectF(828 + 504, 58, 300, 700));

        // In a single column the gap between pages is 8, not 16: the second page starts at 8 + 800
        // + 8 = 816 and is centred across at 8 + (600 - 400) / 2 = 108.
        const auto column = layoutPdfPageColumn({{600, 800}, {400, 500}});
        QCOMPARE(column.documentSize, QSizeF(616, 1324));
        QCOMPARE(column.pageRects[1], QRectF(108, 816, 400, 500));
    }

    // An explicit zoom takes precedence over the fit setting. At 200% the spread needs 1204 * 2 +
    // 16 = 2424, which a view of 4000 can show but one of 1400 caps. A view smaller than the
    // margins still yields its own width, not a negative one.
    void visibleWidths_data() {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<bool>("fitWhole");
        QTest::addColumn<double>("zoom"); // 0: none
        QTest::addColumn<double>("width");
        // Fit whole page on a wide view: height binds, (900 - 16) / 800.
        QTest::newRow("fit page, wide") << QSizeF(1400, 900) << true << 0.0 << 1204 * (884.0 / 800) + 16;
        QTest::newRow("fit width") << QSizeF(1400, 900) << false << 0.0 << 1400.0;
        QTest::newRow("200% capped by the view") << QSizeF(1400, 900) << true << 2.0 << 1400.0;
        QTest::newRow("200% on a huge view") << QSizeF(4000, 900) << true << 2.0 << 1204 * 2.0 + 16;
        QTest::newRow("tiny view") << QSizeF(10, 10) << true << 0.0 << 10.0;
    }
    void visibleWidths() {
        QFETCH(QSizeF, view);
        QFETCH(bool, fitWhole);
        QFETCH(double, zoom);
        QFETCH(double, width);
        const auto z = zoom > 0 ? std::optional<double>(zoom) : std::nullopt;
        QVERIFY(near(pdfBookSpreadViewportWidth(view, QRectF(1228, 8, 1204, 800), fitWhole, z), width));
    }

    // The sheet shrinks to 0.96 halfway through the turn and is full size at both ends; progress
    // outside 0 to 1 is clamped. In the offset calls -1 means forward and 1 backward, the reverse
    // of pdfBookSpreadTarget.
    void turnMath() {
        QVERIFY(near(pdfPageTurnSheetScale(0), 1));
        QVERIFY(near(pdfPageTurnSheetScale(0.5), 0.96));
        QVERIFY(near(pdfPageTurnSheetScale(1), 1));
        QVERIFY(near(pdfPageTurnSheetScale(7), 1)); // clamped
        QVERIFY(near(pdfPageTurnAngle(-1, 0.5), -M_PI / 2));
        QVERIFY(near(pdfPageTurnAngle(1, 1), M_PI));
        QVERIFY(near(pdfPageTurnAngle(1, -2), 0));
        // Forward from the cover (single) to a spread: the leaf travels from the middle to L / 2.
        QVERIFY(near(pdfPageTurnHorizontalOffset(-1, true, false, 0, 600), 0));
        QVERIFY(near(pdfPageTurnHorizontalOffset(-1, true, false, 0.5, 600), 150));
        QVERIFY(near(pdfPageTurnHorizontalOffset(-1, true, false, 1, 600), 300));
        // Backward between two spreads stays at -L / 2; onto a single page it ends at -L.
        QVERIFY(near(pdfPageTurnHorizontalOffset(1, false, false, 0.5, 600), -300));
        QVERIFY(near(pdfPageTurnHorizontalOffset(1, false, true, 1, 600), -600));
    }

    // The 1000 visible units are centred in the 1400 wide image, leaving (1400 - 1000) / 2 = 200
    // on each side. The left page therefore starts at 200 and the right one at 200 + 500 = 700.
    // The resting page is the one that does not turn.
    void turnGeometry() {
        // Forward within two-page spreads: the right page of the from strip turns onto the left
        // page of the to strip.
        PdfTurnGeometry g = pdfTurnGeometry(1400, 1000, false, 1400, 1000, false, true);
        QCOMPARE(g.leafWidth, 500.0);
        QCOMPARE(g.fromLeafX, 700.0);
        QCOMPARE(g.restingX, 200.0);
        QCOMPARE(g.toLeafX, 200.0);
        QCOMPARE(g.toLeafWidth, 500.0);
        // Backward onto the cover: the left page turns, the to leaf is the whole single page.
        g = pdfTurnGeometry(1400, 1000, false, 1400, 2000, true, false);
        QCOMPARE(g.fromLeafX, 200.0);
        QCOMPARE(g.restingX, 700.0);
        QCOMPARE(g.toVisible, 1400.0); // clamped to the image
        QCOMPARE(g.toLeafX, 0.0);
        QCOMPARE(g.toLeafWidth, 1400.0);
    }

    // A step goes to the nearest preset strictly beyond the current zoom, so a fitted 0.62 moves
    // to 0.5 or 0.75 and 20 moves to 24. Beyond the lowest preset, 0.5, and the highest, 24, there
    // is no step.
    void zoomSteps_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("expected"); // 0: nothing happens
        QTest::newRow("1 in") << 1.0 << 1 << 1.25;
        QTest::newRow("1 out") << 1.0 << -1 << 0.75;
        QTest::newRow("fit 0.62 out") << 0.62 << -1 << 0.5;
        QTest::newRow("fit 0.62 in") << 0.62 << 1 << 0.75;
        QTest::newRow("0.5 out does nothing") << 0.5 << -1 << 0.0;
        QTest::newRow("0.3 out does nothing") << 0.3 << -1 << 0.0;
        QTest::newRow("0.3 in") << 0.3 << 1 << 0.5;
        QTest::newRow("24 in does nothing") << 24.0 << 1 << 0.0;
        QTest::newRow("20 in") << 20.0 << 1 << 24.0;
        QTest::newRow("24 out") << 24.0 << -1 << 16.0;
    }
    void zoomSteps() {
        QFETCH(double, zoom);
        QFETCH(int, direction);
        QFETCH(double, expected);
        const auto mode = pdfScaleStep(zoom, direction);
        if (expected == 0) {
            QVERIFY(!mode);
        } else {
            // QVERIFY returns from the slot on failure, so the dereference below is reached only
            // with a value.
            QVERIFY(mode);
            // A mode without a fixed scale becomes -1, which no row expects, so it fails the
            // comparison.
            QCOMPARE(pdfScaleFor(*mode).value_or(-1), expected);
        }
    }

    void labelsAndModes() {
        QCOMPARE(pdfScaleModeAt(0), PdfScaleMode::fitWidth);
        // Fit modes have no fixed scale, since theirs depends on the view.
        QVERIFY(!pdfScaleFor(PdfScaleMode::fitPage));
        QCOMPARE(pdfPresetLabel(PdfScaleMode::percent2400), QStringLiteral("2400%"));
        QCOMPARE(pdfPresetLabel(PdfScaleMode::percent75), QStringLiteral("75%"));
        QCOMPARE(pdfZoomPercentText(1.3749), QStringLiteral("137%"));
        QCOMPARE(pdfPageRangeLabel({2, 3}, 120), QString::fromUtf8("2\u2013"
                                                                   "3 / 120"));
        QCOMPARE(pdfPageRangeLabel({7, 7}, 120), QStringLiteral("7 / 120"));
    }

    // The track leaves 26 units at each end: of 800, 748 are usable, and 26 + 374 is their middle.
    // Positions within the ends clamp to 0 or 1.
    void scrollFraction() {
        QCOMPARE(pdfScrollTrackFraction(0, 800), 0.0);
        QCOMPARE(pdfScrollTrackFraction(800, 800), 1.0);
        QCOMPARE(pdfScrollTrackFraction(26 + 374, 800), 0.5);
        QCOMPARE(pdfScrollTrackFraction(30, 20), 1.0); // a view shorter than the track's ends
    }

    void sources_data() {
        QTest::addColumn<QUrl>("uri");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain file") << QUrl("file:///tmp/opac-m--1.pdf") << "cached_file"
                                    << "/tmp/opac-m--1.pdf";
        QTest::newRow("escaped") << QUrl("file:///tmp/my%20book.pdf") << "cached_file"
                                 << "/tmp/my book.pdf";
        QTest::newRow("upper-case scheme") << QUrl("FILE:///tmp/a.pdf") << "cached_file"
                                           << "/tmp/a.pdf";
        // Drive and host paths are expected in Windows form whatever platform runs the test, as
        // the rows are not conditional. The slash before the drive letter is dropped, and a host
        // becomes a UNC path.
        QTest::newRow("drive letter") << QUrl("file:///C:/Users/m/opac-1.pdf") << "cached_file"
                                      << "C:\\Users\\m\\opac-1.pdf";
        QTest::newRow("host") << QUrl("file://server/share/a.pdf") << "cached_file"
                              << "\\\\server\\share\\a.pdf";
        QTest::newRow("https") << QUrl("https://cdn.example/a.pdf") << "network"
                               << ""; // opened by URL
    }
    void sources() {
        QFETCH(QUrl, uri);
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QCOMPARE(digitalReaderSourceKind(uri), kind);
        // An empty path marks a row with no local file, where only the kind is checked.
        if (!path.isEmpty())
            QCOMPARE(digitalReaderLocalFilePath(uri), path);
    }
};

// Creates a QCoreApplication only, so the tests run without a display; widgets or pixmaps could
// not be used here.
QTEST_GUILESS_MAIN(TestReaderMath)
#include "test_reader_math.moc"

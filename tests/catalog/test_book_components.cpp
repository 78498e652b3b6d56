// The book card, the result row, the thumbnail, the status pill and the offline notice, drawn from
// one table of items, with covers from the sandbox.
#include "catalog/book_card.h"
#include "catalog/book_components.h"
#include "core/opac_platform.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace opac;

namespace {

// The colour expected of the card's badge. None stands for an invalid QColor, the value compared
// when the card has no badge.
enum class Tone { None, Primary, Error };
// The background and text colours expected of the row's pill. It is separate from Tone because
// card and row colour the same status by different rules: "AVAILABLE" is an error tone on the card
// and green on the row.
enum class Pair { Green, Amber, ErrorContainer, Secondary };

// Turns the item into text so that it fits a QString column of the table; cardAndRow parses it
// back.
QString card(const Json& item) {
    return QString::fromStdString(item.dump());
}

} // namespace

// Lets the enums be stored in the QVariant cells of the data table. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Tone)
Q_DECLARE_METATYPE(Pair)

class TestBookComponents : public QObject {
    Q_OBJECT
    std::unique_ptr<sandbox::Sandbox> box;
    // Shared by the widgets of all tests, which receive its address. They belong to windows local
    // to a test function and so are gone before this object is.
    OpacApi api;

    // A shown English page to put components in.
    std::unique_ptr<QWidget> page() {
        // Language and theme are set on the window before any component is built in it, so the
        // English texts and the light colours compared below hold from the start. The window owns
        // its layout and is returned hidden: the caller adds its widgets and calls show().
        auto window = std::make_unique<QWidget>();
        opacSetLanguageOn(window.get(), QStringLiteral("en"));
        window->setProperty(kOpacDarkProperty, false);
        new QVBoxLayout(window.get());
        return window;
    }

    // Looks for an exact path among the requests recorded since init() last cleared them.
    bool requested(const std::string& path) const {
        for (const auto& request : box->requests()) {
            if (request.path == path)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    // Runs once. The environment is isolated before anything else, and the base URL is read only
    // after the sandbox has started. If the start fails, QVERIFY leaves the function and Qt Test
    // skips the tests.
    void initTestCase() {
        test::isolateTestEnvironment();
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QString()});
    }

    // Qt Test calls this before each test function and each data row. Without the clearing, a
    // cover loaded by an earlier row could come from the image cache, and requested() would find
    // requests of earlier rows.
    void init() {
        OpacImageLoader::instance().clear();
        box->clearRequests();
    }

    void cardAndRow_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("cardTitle");
        QTest::addColumn<QString>("cardAuthors");
        QTest::addColumn<QString>("cardBadge");
        QTest::addColumn<Tone>("cardTone");
        QTest::addColumn<QString>("rowTitle");
        QTest::addColumn<QString>("rowAuthors");
        QTest::addColumn<QString>("rowLocation");
        QTest::addColumn<QString>("rowBadge");
        QTest::addColumn<Pair>("rowPair");

        // The card trims the title and the row keeps its spaces. Without availability data the
        // card has no badge, while the row says that the title is unavailable.
        QTest::newRow("no availability")
            << card({{"id", 1}, {"title", "  The Salt Road "}, {"authors", {"N. Chowdhury"}}})
            << "The Salt Road"
            << "N. Chowdhury"
            << "" << Tone::None << "  The Salt Road "
            << "N. Chowdhury"
            << "Not specified"
            << "Currently unavailable" << Pair::ErrorContainer;
        // The library name is trimmed for the row: " Olaya " becomes "Olaya".
        QTest::newRow("available") << card({{"id", 2},
                                            {"title", "T"},
                                            {"availability",
                                             {{"status", "available"}, {"library", " Olaya "}}}})
                                   << "T"
                                   << ""
                                   << "Available" << Tone::Primary << "T"
                                   << "Author not listed"
                                   << "Olaya"
                                   << "Available" << Pair::Green;
        // The code is shown as it came in both places. The row's colour ignores case and turns
        // green; the card's does not and falls to the error tone.
        QTest::newRow("Available in another case")
            << card({{"id", 3}, {"title", "T"}, {"availability", {{"status", "AVAILABLE"}}}}) << "T"
            << ""
            << "AVAILABLE" << Tone::Error << "T"
            << "Author not listed"
            << "Not specified"
            << "AVAILABLE" << Pair::Green;
        // Without a title both widgets show an empty one, not a substitute text as for authors and
        // location.
        QTest::newRow("digital available")
            << card({{"id", 4}, {"availability", {{"status", "digital_available"}}}}) << ""
            << ""
            << "Digital available" << Tone::Primary << ""
            << "Author not listed"
            << "Not specified"
            << "Digital available" << Pair::Green;
        // A code without a text of its own counts as an error on the card but gets the neutral
        // pair on the row.
        QTest::newRow("unknown code")
            << card({{"id", 5}, {"title", "T"}, {"availability", {{"status", "in_transit"}}}}) << "T"
            << ""
            << "in_transit" << Tone::Error << "T"
            << "Author not listed"
            << "Not specified"
            << "in_transit" << Pair::Secondary;
        // An empty status is not the same as a missing one: the row's label stays empty with the
        // neutral pair, where "no availability" above gives a text on the error container.
        QTest::newRow("empty status")
            << card({{"id", 6}, {"title", "T"}, {"availability", {{"status", ""}}}}) << "T"
            << ""
            << "" << Tone::None << "T"
            << "Author not listed"
            << "Not specified"
            << "" << Pair::Secondary;
        // The card joins the names as they are, so "Ann", two spaces and "Bo " become "Ann,   , Bo
        // ". The row trims each name and drops blank ones, which leaves "Ann, Bo".
        QTest::newRow("blank author between two")
            << card({{"id", 7}, {"title", "T"}, {"authors", {"Ann", "  ", "Bo "}}}) << "T"
            << "Ann,   , Bo "
            << "" << Tone::None << "T"
            << "Ann, Bo"
            << "Not specified"
            << "Currently unavailable" << Pair::ErrorContainer;
        // Markup in a title has to come through as plain characters in both widgets. The status
        // shows a third difference in colour: amber on the row, error on the card.
        QTest::newRow("reference only and markup title")
            << card({{"id", 8}, {"title", "<img src=x>"}, {"availability", {{"status", "reference_only"}}}})
            << "<img src=x>"
            << ""
            << "Reference only" << Tone::Error << "<img src=x>"
            << "Author not listed"
            << "Not specified"
            << "Reference only" << Pair::Amber;
    }
    void cardAndRow() {
        QFETCH(QString, item);
        const Json json = Json::parse(item.toStdString());
        auto window = page();
        // Both widgets are built from the same item, so one data row checks the card and the
        // result row side by side.
        auto* bookCard = new BookCard(json, &api, window.get());
        auto* row = new BookListTile(json, &api, window.get());
        window->layout()->addWidget(bookCard);
        window->layout()->addWidget(row);
        window->show();

        // QTEST compares the value with the column of that name in the current data row.
        QTEST(bookCard->titleText(), "cardTitle");
        QTEST(bookCard->authorsText(), "cardAuthors");
        QTEST(bookCard->badgeLabel(), "cardBadge");
        QFETCH(Tone, cardTone);
        const QColor expected = cardTone == Tone::Primary ? opacColorScheme(false).primary
                                : cardTone == Tone::Error ? opacColorScheme(false).error
                                                          : QColor();
        QCOMPARE(bookCard->badgeColor(), expected);
        // None of the items in the table has a cover URL, so the placeholder is expected at once,
        // with no waiting.
        QVERIFY(bookCard->showsPlaceholder());

        QTEST(row->titleText(), "rowTitle");
        QTEST(row->authorsText(), "rowAuthors");
        QTEST(row->locationText(), "rowLocation");
        QTEST(row->badgeLabel(), "rowBadge");
        // The row draws its texts: assistive technology reads them from its description.
        QCOMPARE(row->accessibleName(), row->titleText());
        QVERIFY(row->accessibleDescription().startsWith(row->authorsText()));
        // A code without a text of its own is shown as itself and said in words.
        auto said = [](const QString& badge) {
            return badge == QLatin1String("in_transit") ? QStringLiteral("In transit") : badge;
        };
        // For an empty label said() returns an empty text, and endsWith then holds for any
        // description; the check has weight for rows that have a badge.
        QVERIFY2(row->accessibleDescription().endsWith(said(row->badgeLabel())),
                 qPrintable(row->accessibleDescription()));
        QVERIFY2(bookCard->accessibleDescription().endsWith(said(bookCard->badgeLabel())),
                 qPrintable(bookCard->accessibleDescription()));
        QFETCH(Pair, rowPair);
        const OpacColorScheme light = opacColorScheme(false);
        const CatalogStatusColors colors = row->badgeColors();
        // Green and amber are fixed colours; the other two pairs come from the light scheme, which
        // fits because page() turns the dark property off.
        switch (rowPair) {
        case Pair::Green:
            QCOMPARE(colors.background, QColor::fromRgba(0xFFDFF6EE));
            QCOMPARE(colors.text, QColor::fromRgba(0xFF077856));
            break;
        case Pair::Amber:
            QCOMPARE(colors.background, QColor::fromRgba(0xFFFFEFD2));
            QCOMPARE(colors.text, QColor::fromRgba(0xFF9A5700));
            break;
        case Pair::ErrorContainer:
            QCOMPARE(colors.background, light.errorContainer);
            QCOMPARE(colors.text, light.onErrorContainer);
            break;
        case Pair::Secondary:
            QCOMPARE(colors.background, light.secondaryContainer);
            QCOMPARE(colors.text, light.onSecondaryContainer);
            break;
        }
    }

    void stars() {
        auto window = page();
        auto* rated =
            new BookCard({{"id", 1}, {"rating", {{"average", 2.5}, {"count", 3}}}}, &api, window.get());
        auto* unrated =
            new BookCard({{"id", 2}, {"rating", {{"average", 4.5}, {"count", 0}}}}, &api, window.get());
        // An average of 2.5 fills three stars, so halves round up. With a count of 0 the stars are
        // left out, however high the average is.
        QVERIFY(rated->showsStars());
        QCOMPARE(rated->filledStars(), 3);
        QVERIFY(!unrated->showsStars());
    }

    // The card draws its own stars from the start edge, and its cover once the picture is in.
    void drawnCard() {
        // Returns the mean x of all amber pixels from row fromY down, or -1 when there are none,
        // which the check for a positive centre then catches. A pixel counts with red above 200,
        // green from 121 to 189 and blue below 80. Hits at x = 10, 20 and 30 give 20.
        const auto amberCentre = [](const QImage& image, int fromY) {
            qint64 sum = 0;
            qint64 count = 0;
            for (int y = fromY; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.red() > 200 && c.green() > 120 && c.green() < 190 && c.blue() < 80) {
                        sum += x;
                        ++count;
                    }
                }
            }
            return count ? double(sum) / count : -1.0;
        };
        const Json item{{"id", 9},
                        {"title", "Cover"},
                        {"coverUrl", "storage/covers/1002.jpg"},
                        {"rating", {{"average", 2}, {"count", 4}}}};
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            OpacImageLoader::instance().clear(); // the cover comes after the first frame
            auto window = page();
            window->setLayoutDirection(direction);
            auto* bookCard = new BookCard(item, &api, window.get());
            bookCard->setFixedSize(158, 310);
            window->layout()->addWidget(bookCard);
            window->show();
            const QRect cover = bookCard->coverRect();
            // Taken right after show(), before the event loop has run and a cover could arrive, so
            // this is the colour of the placeholder at that point.
            const QColor loading = bookCard->grab().toImage().pixelColor(cover.center());
            QTRY_VERIFY_WITH_TIMEOUT(!bookCard->showsPlaceholder(), 5000);
            const QImage drawn = bookCard->grab().toImage();
            // The placeholder flag alone would not prove that the picture was painted; the changed
            // pixel in the middle of the cover does.
            QVERIFY(drawn.pixelColor(cover.center()) != loading);
            // Two filled stars of five: their amber leans to the start edge.
            const double centre = amberCentre(drawn, cover.bottom() + 1);
            QVERIFY(centre > 0);
            // The card is fixed at 158 px wide, so the stars must centre left of 79 in a
            // left-to-right layout and right of it in a right-to-left one.
            if (direction == Qt::LeftToRight)
                QVERIFY2(centre < bookCard->width() / 2.0, QByteArray::number(centre));
            else
                QVERIFY2(centre > bookCard->width() / 2.0, QByteArray::number(centre));
        }
    }

    void covers_data() {
        QTest::addColumn<QString>("coverUrl");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("requestedPath");
        // A relative path is resolved against the configured base URL, so its request reaches the
        // sandbox. An empty requestedPath in a row means that the URL is to be refused or is
        // absent; the 404 row does send a request but keeps the placeholder.
        QTest::newRow("relative path") << "storage/covers/1002.jpg" << true << "/storage/covers/1002.jpg";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/covers/1002.jpg" << false << "";
        QTest::newRow("none") << "" << false << "";
        QTest::newRow("404") << "storage/covers/missing.jpg" << false << "/storage/covers/missing.jpg";
    }
    void covers() {
        QFETCH(QString, coverUrl);
        QFETCH(bool, loads);
        QFETCH(QString, requestedPath);
        const Json item{{"id", 9}, {"title", "Cover"}, {"coverUrl", coverUrl.toStdString()}};
        auto window = page();
        auto* bookCard = new BookCard(item, &api, window.get());
        bookCard->setFixedSize(158, 310);
        auto* row = new BookListTile(item, &api, window.get());
        window->layout()->addWidget(bookCard);
        window->layout()->addWidget(row);
        window->show();
        // The row must have a cover URL exactly when a request is expected, so a scheme it does
        // not accept leaves the URL empty.
        QCOMPARE(row->coverUrl().isEmpty(), requestedPath.isEmpty());
        if (loads) {
            QTRY_VERIFY_WITH_TIMEOUT(!bookCard->showsPlaceholder(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(row->hasCoverImage(), 5000);
        } else if (!requestedPath.isEmpty()) {
            // The sandbox records the request before the widgets have dealt with the answer. The
            // further 100 ms give the 404 time to arrive, so that the placeholder checked below is
            // the one that remains after the failure.
            QTRY_VERIFY_WITH_TIMEOUT(requested(requestedPath.toStdString()), 5000);
            QTest::qWait(100);
        }
        if (!loads) {
            QVERIFY(bookCard->showsPlaceholder());
            QVERIFY(row->showsCoverIcon());
        }
        // Covers are fetched without the OPAC headers and the token.
        for (const auto& request : box->requests()) {
            for (const auto& [name, value] : request.headers)
                QVERIFY2(name != "authorization" && name.rfind("x-opac-", 0) != 0, name.c_str());
        }
    }

    // The pill moves under the texts below 520 px inside the padding.
    void rowBadgePlacement() {
        auto window = page();
        auto* row = new BookListTile({{"id", 1}, {"title", "T"}}, &api, window.get());
        window->layout()->addWidget(row);
        window->show();
        // The padding is the row's contents margins plus 24 px. With no margins it is 24, so a
        // width of 544 keeps the pill at the end and 543 moves it under the texts. The row is
        // shown first because Qt delivers resize events at once only to visible widgets.
        const int padding = row->width() - row->contentsRect().width() + 24;
        row->resize(520 + padding, 120);
        QVERIFY(row->badgeAtEnd());
        row->resize(519 + padding, 120);
        QVERIFY(!row->badgeAtEnd());
        // Widening again must bring the pill back, so the move is not one-way.
        row->resize(800, 120);
        QVERIFY(row->badgeAtEnd());
    }

    void offlineNotice() {
        // The notice gets its language from the constructor and has no page around it, so the
        // Arabic text cannot come from a parent's setting.
        OfflineCacheNotice notice(QStringLiteral("ar"));
        auto* text = notice.findChild<QLabel*>(QStringLiteral("offline-cache-notice-text"));
        QVERIFY(text);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(text->text().startsWith(QStringLiteral("يتم")));
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBookComponents)
#include "test_book_components.moc"

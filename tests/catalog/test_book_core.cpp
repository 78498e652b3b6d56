// The logic of the book cards and carousels: the new-arrivals filter, the card width, the stars and
// the arrow step.
#include "catalog/book_metrics.h"
#include "catalog/new_arrivals_filter.h"

#include <QTest>

using namespace opac;

// Needed for the NewArrivalCategory columns of the shownCategory table.
Q_DECLARE_METATYPE(NewArrivalCategory)

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

// The ids of a list, joined: "1,2".
QString ids(const Json& items) {
    QStringList out;
    for (const Json& item : items)
        out << jsonText(item, "id");
    return out.join(u',');
}

} // namespace

// The functions tested here are called with plain values and return plain values, so there is no
// fixture and no state between the tests.
class TestBookCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filters() {
        const Json items = parse(R"([{"id":1,"hasDigitalResource":true},{"id":2,"hasDigitalResource":"true"},
            {"id":3,"hasDigitalResource":1},{"id":4},"text",{"id":5,"hasDigitalResource":false},
            {"id":6,"hasDigitalResource":true}])");
        // Only the JSON value true makes a title digital; a missing or false flag, a text and a
        // number do not.
        QVERIFY(newArrivalIsDigital(items[0]));
        QVERIFY(!newArrivalIsDigital(items[1])); // a text is a book
        QVERIFY(!newArrivalIsDigital(items[2])); // so is the number 1
        QVERIFY(!newArrivalIsDigital(items[4]));
        QCOMPARE(ids(newArrivalsFor(items, NewArrivalCategory::ebooks)), QStringLiteral("1,6"));
        // The element that is not an object counts as a book.
        QCOMPARE(newArrivalsFor(items, NewArrivalCategory::books).size(), size_t(5));
        QVERIFY(newArrivalsHaveEbooks(items));
        QVERIFY(!newArrivalsHaveEbooks(parse(R"([{"id":2,"hasDigitalResource":"true"}])")));
        // A null value and an object in place of the list count as empty instead of failing.
        QVERIFY(!newArrivalsHaveEbooks(Json()));
        QCOMPARE(newArrivalsFor(Json::object(), NewArrivalCategory::books).size(), size_t(0));
    }

    void shownCategory_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<bool>("digitalLibrary");
        QTest::addColumn<NewArrivalCategory>("chosen");
        QTest::addColumn<bool>("showSwitch");
        QTest::addColumn<NewArrivalCategory>("shown");
        QTest::addColumn<QString>("shownIds");
        const QString both = R"([{"id":1},{"id":2,"hasDigitalResource":true},{"id":3},{"id":4},
            {"id":5,"hasDigitalResource":true}])";
        const QString ebooksOnly =
            R"([{"id":1,"hasDigitalResource":true},{"id":2,"hasDigitalResource":true}])";
        // The flag of title 2 is a text, so this list has no e-book and both ids are expected as
        // books.
        const QString booksOnly = R"([{"id":1},{"id":2,"hasDigitalResource":"true"}])";
        using C = NewArrivalCategory;
        QTest::newRow("both, books") << both << true << C::books << true << C::books << "1,3,4";
        QTest::newRow("both, e-books chosen") << both << true << C::ebooks << true << C::ebooks << "2,5";
        // The chosen category gives way when it has no titles: books is chosen, e-books are shown,
        // and the switch stays.
        QTest::newRow("e-books only") << ebooksOnly << true << C::books << true << C::ebooks << "1,2";
        QTest::newRow("e-books only, e-books chosen")
            << ebooksOnly << true << C::ebooks << true << C::ebooks << "1,2";
        QTest::newRow("books only, e-books kept as choice")
            << booksOnly << true << C::ebooks << false << C::books << "1,2";
        // With the digital library off nothing is filtered: the e-books 2 and 5 stay in the list,
        // under the category books.
        QTest::newRow("digital library off")
            << both << false << C::ebooks << false << C::books << "1,2,3,4,5";
        // An empty list has no books, so the category falls to e-books, yet the switch is hidden
        // because there are no e-books either.
        QTest::newRow("empty") << "[]" << true << C::books << false << C::ebooks << "";
    }
    void shownCategory() {
        QFETCH(QString, items);
        QFETCH(bool, digitalLibrary);
        QFETCH(NewArrivalCategory, chosen);
        const NewArrivalsView view =
            newArrivalsView(Json::parse(items.toStdString()), digitalLibrary, chosen);
        QTEST(view.showSwitch, "showSwitch");
        QTEST(view.category, "shown");
        QTEST(ids(view.items), "shownIds");
    }

    void cardWidth() {
        // Pairs on both sides of each step: 150 up to 699, 174 from 700, 166 from 1000 and 158
        // from 1400. The card width does not grow steadily with the space.
        const std::pair<int, int> table[] = {{1399, 166}, {1400, 158}, {999, 174},  {1000, 166},
                                             {699, 150},  {700, 174},  {3000, 158}, {0, 150}};
        for (auto [available, width] : table)
            QVERIFY2(bookSectionCardWidth(available) == width, qPrintable(QString::number(available)));
    }

    void filledStars() {
        struct Case {
            double average;
            std::int64_t count;
            int filled;
        };
        // Halves round up (2.5 gives 3, 2.49 gives 2) and the result stays within 0 and 5. A count
        // of zero or less gives no stars, whatever the average.
        const Case table[] = {{2.5, 3, 3},  {2.49, 3, 2}, {7, 3, 5},   {-1, 3, 0},
                              {-0.5, 2, 0}, {4.5, 0, 0},  {4.5, -2, 0}};
        for (const Case& c : table)
            QVERIFY2(bookCardFilledStars(c.average, c.count) == c.filled,
                     qPrintable(QString::number(c.average)));
    }

    void arrowStep() {
        // The arguments are the offset, the direction, the visible width and the largest offset. A
        // step is 82 per cent of the visible width but at least 240: 200 would give 164 and so
        // moves 240, while 1000 moves 820.
        QCOMPARE(bookSectionTarget(0, 1, 200, 5000), 240);
        QCOMPARE(bookSectionTarget(0, 1, 1000, 5000), 820);
        QCOMPARE(bookSectionTarget(0, -1, 1000, 5000), 0); // at the start it stays
        // 4900 + 820 would be 5720, so the target is held at the end, 5000.
        QCOMPARE(bookSectionTarget(4900, 1, 1000, 5000), 5000);
        QCOMPARE(bookSectionTarget(100, 1, 200, 0), 0); // nothing to scroll
    }
};

// No application object is created; the tested functions need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestBookCore)
#include "test_book_core.moc"

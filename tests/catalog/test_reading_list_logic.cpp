/*
 * Checks how loosely typed reading-list JSON is read and how request bodies are built, by calling
 * the functions directly with literal JSON. The slots itemCount and intValue run once per row of
 * the table filled by the slot of the same name ending in _data; the others hold their cases
 * inline. No state is shared, so the slots can run in any order.
 */
#include "catalog/reading_list_logic.h"

#include <QTest>

using opac::Json;

class TestReadingListLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itemCount_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<qint64>("count");
        QTest::newRow("text") << R"({"item_count": "7"})" << qint64(7);
        QTest::newRow("fraction dropped") << R"({"item_count": 2.9})" << qint64(2);
        // A negative number is not taken as a count; the length of the items array is used, here
        // 3.
        QTest::newRow("negative falls to items") << R"({"item_count": -1, "items": [1, 2, 3]})" << qint64(3);
        QTest::newRow("items_count when absent") << R"({"items_count": 5})" << qint64(5);
        QTest::newRow("items_count when null") << R"({"item_count": null, "items_count": 5})" << qint64(5);
        // An item_count that is present but unreadable blocks items_count, so the result is 0 and
        // not 5. Only an absent or null item_count lets items_count through.
        QTest::newRow("not numeric: no items_count")
            << R"({"item_count": "many", "items_count": 5})" << qint64(0);
        QTest::newRow("decimal text is no whole number")
            << R"({"item_count": "2.0", "items": [1]})" << qint64(1);
        QTest::newRow("nothing") << R"({})" << qint64(0);
    }
    void itemCount() {
        QFETCH(QString, list);
        QFETCH(qint64, count);
        QCOMPARE(opac::readingListItemCount(Json::parse(list.toStdString())), count);
    }

    void intValue_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("read");
        QTest::newRow("text") << R"("12")" << qint64(12);
        // -5 is the fallback that intValue passes in, so a row expecting -5 means the value was
        // refused. The text "2.0" is refused while the real 3.7 is cut to 3.
        QTest::newRow("decimal text") << R"("2.0")" << qint64(-5);
        QTest::newRow("null") << "null" << qint64(-5);
        QTest::newRow("real") << "3.7" << qint64(3);
        QTest::newRow("flag") << "true" << qint64(-5);
    }
    void intValue() {
        QFETCH(QString, value);
        QFETCH(qint64, read);
        QCOMPARE(opac::readingListWholeNumberOr(Json::parse(value.toStdString()), -5), read);
    }

    void itemsPage() {
        // Paging at the top level; the requested page stands in for a missing current page.
        auto page = opac::readShelfItemsPage(Json::parse(R"({"total": "12", "last_page": 0})"), 3);
        QCOMPARE(page.items.size(), 0u);
        QCOMPARE(page.page, 3);
        // A last page of 0 is raised to 1, so an empty list still has one page.
        QCOMPARE(page.lastPage, 1);
        QCOMPARE(page.total, 12);
        page = opac::readShelfItemsPage(
            Json::parse(
                R"({"data": [{"catalog_id": 1}, 7, {"catalog_id": 2}], "current_page": 2, "last_page": 2})"),
            3);
        // The bare 7 is no object and is dropped; with no total sent, the total is 2 and not 3.
        QCOMPARE(page.items.size(), 2u);
        QCOMPARE(page.page, 2);
        QCOMPARE(page.total, 2);
    }

    void containsCatalog() {
        const Json items = Json::parse(R"([
            {"id": 1, "contains_catalog": 0}, {"id": 2, "contains_catalog": "true"},
            {"id": 3, "contains_catalog": 1}, {"id": 4, "contains_catalog": "1"},
            {"id": 5, "contains_catalog": true}, {"id": 6}])");
        const bool expected[] = {false, false, true, true, true, false};
        for (size_t i = 0; i < items.size(); ++i)
            QCOMPARE(opac::shelfContainsCatalog(items[i]), expected[i]);
        // With two marked lists the first in reply order is the selected one.
        QCOMPARE(opac::shelfChoicesSelectedId(items).value_or(QString()), QStringLiteral("3"));
        QVERIFY(!opac::shelfChoicesSelectedId(Json::parse(R"([{"id": 1}])")));
        QCOMPARE(opac::shelfChoicesLastPage(Json::parse(R"({"pagination": {"lastPage": 0}})")), 1);
        QCOMPARE(opac::shelfChoicesLastPage(Json::parse(R"({"pagination": {"lastPage": 4.0}})")), 4);
    }

    void bodiesAndDirtiness() {
        // Comparing the dumped text pins key names, order and the null sent for an empty status.
        QCOMPARE(QString::fromStdString(opac::shelfCreateBody(QStringLiteral("Rivers"), {}).dump()),
                 QStringLiteral(R"({"name":"Rivers","readingStatus":null,"shared":false})"));
        // The list's sharing is sent back only when it is exactly true.
        QCOMPARE(QString::fromStdString(opac::shelfSaveBody(QStringLiteral("Club"), QStringLiteral("reading"),
                                                            Json::parse(R"({"is_shared": true})"))
                                            .dump()),
                 QStringLiteral(R"({"name":"Club","readingStatus":"reading","shared":true})"));
        QVERIFY(opac::shelfSaveBody({}, {}, Json::parse(R"({"is_shared": "true"})"))["shared"] ==
                Json(false));
        QVERIFY(!opac::shelfEditorHasChanges(QStringLiteral("  Club "), QStringLiteral("Club"), {}, {}));
        QVERIFY(opac::shelfEditorHasChanges(QStringLiteral("Club"), QStringLiteral("Club"),
                                            QStringLiteral("reading"), {}));
        // A status that is not known reads as empty, the same as having none.
        QCOMPARE(opac::readingListStatusValue(Json("unknown")), QString());
        QCOMPARE(opac::readingListStatusKey(Json("")), QStringLiteral("noReadingStatus"));
        QCOMPARE(opac::readingListStatusText(QStringLiteral("en"), Json("want_to_read")),
                 QStringLiteral("To read"));
    }
};

// The guiless main creates no QApplication, so no widget may be used here.
QTEST_GUILESS_MAIN(TestReadingListLogic)
#include "test_reading_list_logic.moc"

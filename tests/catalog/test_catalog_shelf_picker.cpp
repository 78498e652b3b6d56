#include "catalog/catalog_shelf_picker.h"
#include "catalog_test_fixture.h"
#include "core/opac_api.h"
#include "widget_test_util.h"
#include "widgets/opac_snack_bar.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QCoroSignal>

using namespace opac;
using sandbox::Json;

// Lets a test hold a callback until it opens the gate.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

class TestCatalogShelfPicker : public QObject {
    Q_OBJECT

    test::CatalogFixture fx;
    Json shelves;

    // A picker for title 1010 against the sandbox, as the title page makes it.
    CatalogShelfPicker* openPicker(test::PageWindow& w, CatalogShelfPicker::OnSelect onSelect = {},
                                   std::function<void()> onOpen = {}) {
        auto* base = w.show(new QWidget);
        auto* api = new OpacApi(base);
        auto* picker = new CatalogShelfPicker(
            [api](int page) { return api->catalogShelfChoices(QStringLiteral("1010"), page); },
            onSelect ? onSelect : CatalogShelfPicker::OnSelect([](QString, QWidget*) -> QCoro::Task<bool> {
                co_return true;
            }),
            onOpen, base);
        picker->show();
        return picker;
    }
    static QString errorText(CatalogShelfPicker* picker) {
        auto* label = picker->findChild<QLabel*>(QStringLiteral("catalog-shelf-picker-error"));
        return label && label->isVisibleTo(picker) ? label->text() : QString();
    }
    static QAbstractButton* choice(CatalogShelfPicker* picker, const char* id) {
        for (auto* button :
             picker->findChildren<QAbstractButton*>(QStringLiteral("shelf-choice-") + QLatin1String(id)))
            if (button->isVisibleTo(picker))
                return button;
        return nullptr;
    }
    static void escape(QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        test::settle();
    }
    // `count` lists for the member, the first holding title 1010.
    void setLists(int count) {
        Json lists = Json::array();
        for (int i = 1; i <= count; ++i)
            lists.push_back({{"id", i},
                             {"name", "List " + std::to_string(i)},
                             {"titles", i == 1 ? Json::array({1010}) : Json::array()}});
        fx.box->setData("shelves", Json{{"m-417", lists}});
    }

private Q_SLOTS:
    void initTestCase() { fx.start(); }
    void init() {
        fx.reset();
        if (shelves.is_null())
            shelves = fx.box->data("shelves");
        fx.box->setData("shelves", shelves);
    }

    // Unreadable JSON and a failed paging check say the lists are unavailable; a refusal and a
    // JSON reply that is no object are a generic failure. Retry starts at page 1.
    void failuresTellTheirKind_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("shown");
        const QString unavailable = QStringLiteral("Reading lists are unavailable. Please retry.");
        const QString failed = QStringLiteral("We could not update your reading list. Please try again.");
        QTest::newRow("paging check")
            << 200 << R"({"items": [], "pagination": {"page": 1, "perPage": 10, "total": 0, "lastPage": 1}})"
            << false << unavailable;
        QTest::newRow("not JSON") << 0 << QString() << true << unavailable;
        QTest::newRow("server error") << 500 << R"({"message": "down"})" << false << failed;
        QTest::newRow("no object") << 200 << "[1, 2]" << false << failed;
    }
    void failuresTellTheirKind() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, broken);
        QFETCH(QString, shown);
        sandbox::Failure failure{status, body.toStdString()};
        failure.brokenBody = broken;
        fx.box->fail("GET", "/v1/opac/shelves", failure);
        test::PageWindow w;
        auto* picker = openPicker(w);
        QTRY_COMPARE(errorText(picker), shown);
        picker->findChild<QAbstractButton*>(QStringLiteral("catalog-shelf-picker-retry"))->click();
        QTRY_VERIFY(choice(picker, "11"));
        QVERIFY(errorText(picker).isEmpty());
        QCOMPARE(picker->selectedShelfId().value_or(QString()), QStringLiteral("13"));
        QVERIFY(choice(picker, "13")->isChecked());
    }

    // A page past the end loads the last page once; the paging row then reads Page 2 of 2. A load
    // that a newer one overtook changes nothing.
    void pastTheEndAndStaleLoads() {
        QList<int> asked;
        int slowPage = 0;
        Gate gate;
        auto* base = new QWidget;
        test::PageWindow w;
        w.show(base);
        auto* picker = new CatalogShelfPicker(
            [&](int page) -> QCoro::Task<Json> {
                asked << page;
                if (page == slowPage)
                    co_await qCoro(&gate, &Gate::opened);
                co_return Json{{"items", Json::array({{{"id", page * 10},
                                                       {"name", "On page " + std::to_string(page)}}})},
                               {"pagination", {{"lastPage", 2}}}};
            },
            [](QString, QWidget*) -> QCoro::Task<bool> { co_return true; }, {}, base);
        picker->show();
        QTRY_VERIFY(!picker->loading());
        QCOMPARE(asked, QList<int>({1}));
        picker->findChild<QAbstractButton*>(QStringLiteral("catalog-shelf-picker-next"))->click();
        QTRY_VERIFY(choice(picker, "20"));
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("catalog-shelf-picker-page"))->text(),
                 QStringLiteral("Page 2 of 2"));

        // Page 3 of a list that shrank: page 2 instead, once.
        asked.clear();
        picker->loadPage(3);
        QTRY_VERIFY(!picker->loading());
        QCOMPARE(asked, QList<int>({3, 2}));
        QCOMPARE(picker->page(), 2);

        // The slow load of page 1 ends after the load of page 2 began: page 2 stays.
        asked.clear();
        slowPage = 1;
        picker->loadPage(1);
        picker->loadPage(2);
        QTRY_VERIFY(!picker->loading());
        Q_EMIT gate.opened();
        test::settle();
        QVERIFY(choice(picker, "20"));
        QVERIFY(!choice(picker, "10"));
        QCOMPARE(picker->page(), 2);
    }

    // While a choice is saved nothing closes the picker and every choice and page button is off;
    // the chosen list alone is marked afterwards. The selected list sends nothing.
    void busyRefusesEveryClose() {
        setLists(25);
        Gate gate;
        QStringList sent;
        test::PageWindow w;
        auto* picker = openPicker(w, [&](QString id, QWidget* context) -> QCoro::Task<bool> {
            sent << id;
            co_await qCoro(&gate, &Gate::opened);
            opacPlainSnackBar(context, QStringLiteral("Reading list saved."));
            co_return true;
        });
        QTRY_VERIFY(choice(picker, "1"));
        QVERIFY(choice(picker, "1")->isChecked());
        choice(picker, "1")->click();
        test::settle();
        QVERIFY(sent.isEmpty());

        choice(picker, "2")->click();
        test::settle();
        QCOMPARE(sent, QStringList{QStringLiteral("2")});
        QVERIFY(picker->busy());
        QVERIFY(picker->findChild<QWidget*>(QStringLiteral("shelf-choice-saving-2")));
        QVERIFY(!choice(picker, "3")->isEnabled());
        QVERIFY(
            !picker->findChild<QAbstractButton*>(QStringLiteral("catalog-shelf-picker-next"))->isEnabled());
        escape(picker);
        QTest::mouseClick(picker->barrier(), Qt::LeftButton, {}, QPoint(3, 3));
        picker->findChild<QAbstractButton*>(QStringLiteral("catalog-shelf-picker-close"))->click();
        picker->close();
        test::settle();
        QVERIFY(picker->isVisible());

        Q_EMIT gate.opened();
        QTRY_VERIFY(!picker->busy());
        test::settle();
        QVERIFY(choice(picker, "2")->isChecked());
        QVERIFY(!choice(picker, "1")->isChecked());
        QCOMPARE(picker->selectedShelfId().value_or(QString()), QStringLiteral("2"));
        // The snack bar of the choice shows inside the picker's own window.
        QVERIFY(OpacSnackBar::shownIn(picker->content()));
        QCOMPARE(OpacSnackBar::shownIn(picker->content())->window(), picker);
        QPointer<CatalogShelfPicker> alive(picker);
        escape(picker);
        QTRY_VERIFY(!alive || !alive->isVisible());
    }

    // Names far wider than the picker are cut to its width: the list never scrolls sideways, before
    // or after a pick (which moves the focus), and every choice starts at the list's edge.
    void longNamesStayInside() {
        auto* base = new QWidget;
        test::PageWindow w;
        w.show(base);
        auto* picker = new CatalogShelfPicker(
            [](int) -> QCoro::Task<Json> {
                Json items = Json::array();
                for (int i = 1; i <= 20; ++i)
                    items.push_back({{"id", i},
                                     {"name", "List " + std::to_string(i) + std::string(300, 'x')},
                                     {"contains_catalog", i == 1}});
                co_return Json{{"items", items}, {"pagination", {{"lastPage", 50'000'000'000LL}}}};
            },
            [](QString, QWidget*) -> QCoro::Task<bool> { co_return true; }, {}, base);
        picker->show();
        QTRY_VERIFY(choice(picker, "3"));
        test::settle();
        auto* scroll = picker->findChild<QScrollArea*>();
        const auto inside = [&] {
            QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
            QCOMPARE(scroll->horizontalScrollBar()->value(), 0);
            auto* third = choice(picker, "3");
            QCOMPARE(third->mapTo(scroll->viewport(), QPoint()).x(), 0);
            QVERIFY(third->text().endsWith(QChar(0x2026)));
            QVERIFY(test::shownToolTip(third).startsWith(QStringLiteral("List 3xxx")));
        };
        inside();
        choice(picker, "3")->setFocus();
        choice(picker, "3")->click();
        QTRY_VERIFY(!picker->busy());
        test::settle();
        QVERIFY(choice(picker, "3")->isChecked());
        inside();
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("catalog-shelf-picker-page"))->text(),
                 QStringLiteral("Page 1 of 50000000000"));
    }

    // With no lists the empty state's button closes the picker and opens the reading lists.
    void emptyOpensTheReadingLists() {
        setLists(0);
        int opened = 0;
        test::PageWindow w;
        QPointer<CatalogShelfPicker> picker = openPicker(w, {}, [&] { ++opened; });
        QTRY_VERIFY(
            picker->findChild<QAbstractButton*>(QStringLiteral("catalog-shelf-empty-open-reading-lists"))
                ->isVisibleTo(picker));
        QVERIFY(
            !picker->findChild<QWidget*>(QStringLiteral("catalog-shelf-picker-paging"))->isVisibleTo(picker));
        picker->findChild<QAbstractButton*>(QStringLiteral("catalog-shelf-empty-open-reading-lists"))
            ->click();
        QCOMPARE(opened, 1);
        QTRY_VERIFY(!picker || !picker->isVisible());
    }
};

QTEST_MAIN(TestCatalogShelfPicker)
#include "test_catalog_shelf_picker.moc"

// The title page over the sandbox: what the header shows for each kind of reply, the layouts by
// width, the view ping, and the hold, rating and share actions.
#include "catalog/book_components.h"
#include "catalog/book_section.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/catalog_detail_widgets.h"
#include "catalog/catalog_shelf_picker.h"
#include "core/opac_platform.h"
#include "digital/digital_document_reader.h"
#include "fake_plugins.h"
#include "opac_build_settings.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_reader_route.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QClipboard>
#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace opac;

namespace {

// A title reply with the given fields over a plain physical title.
QString reply(Json fields) {
    Json base{{"title", "Monsoon Ledger"},
              {"authors", Json::array({"Imran Hossain"})},
              {"availability", {{"status", "available"}, {"availableCopies", 2}}},
              {"actions", {{"canHold", true}, {"canRate", true}}},
              {"rating", {{"average", 4.5}, {"count", 2}}},
              {"copies", Json::array({{{"libraryName", "Dhanmondi Branch"}, {"status", "available"}}})}};
    // Replaces whole top-level values and merges nothing below them: giving actions with canHold
    // alone also removes canRate. A field given as null stays in the reply as null.
    for (auto& [key, value] : fields.items())
        base[key] = value;
    return QString::fromStdString(base.dump());
}

} // namespace

// Drives the real title page against a local HTTP sandbox, with a fake platform for storage,
// sharing and file choice. The platform and the api last for the whole run, while init() makes a
// new sandbox for each test. A test usually prepares the sandbox, signs in if it needs a member,
// calls open(), clicks, and then checks both the widgets and the requests the sandbox recorded.
class TestCatalogDetailPage : public QObject {
    Q_OBJECT
    std::unique_ptr<test::FakePlatform> platform;
    // Members are destroyed in reverse order, so the host with its pages goes first, then the api,
    // the sandbox and the platform. Keep this order, as pages hold the api and the registrar
    // belongs to the platform.
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<OpacRouteHost> host;

    // Puts a token issued by the sandbox straight into the fake secure storage, without a login
    // request. It needs the sandbox that init() makes, and it has to run before the open() whose
    // page should belong to the member.
    void signIn() {
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
    }

    // Serves `json` as every title's reply.
    void serve(const QString& json) {
        // The body is parsed once and copied into the handler, because the handler is called long
        // after this method and its argument are gone.
        const sandbox::Json body = sandbox::Json::parse(json.toStdString());
        box->route("GET", "/v1/opac/catalog/:id", [body](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
            return sandbox::Response::json(200, body);
        });
    }

    // Opens a title in a new host and waits for its first load. Assigning the new host destroys
    // the previous one, so pointers taken from an earlier page must not be used after a second
    // call. The result is null if the title page did not become the top route.
    CatalogDetailPage* open(const QString& id, int width = 1100) {
        host = std::make_unique<OpacRouteHost>();
        // The tests compare English texts, so the language is fixed before the page is made.
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        host->setBase(new QWidget);
        host->resize(width, 900);
        host->show();
        openCatalogTitle(host->widget(0), api.get(), id);
        auto* page = qobject_cast<CatalogDetailPage*>(host->topRoute());
        // The outcome of the wait is dropped on purpose: a page that is still loading after 5
        // seconds is returned as it is, and the calling test decides whether that is a failure.
        if (page)
            (void)QTest::qWaitFor([page] { return !page->isLoading(); }, 5000);
        test::settle();
        return page;
    }

    // Counts what the sandbox received since it was made or since clearRequests(), by exact method
    // and path. Paths that end in a changing part need countPrefix() instead.
    int count(const std::string& method, const std::string& path) const {
        int n = 0;
        for (const auto& request : box->requests())
            n += request.method == method && request.path == path ? 1 : 0;
        return n;
    }

    // Gives null when the page has no such child, which the tests use to show that a part is
    // absent. Look a part up again after a reload, since the page may have made it anew.
    template <typename T> static T* find(QWidget* page, const char* key) {
        return page->findChild<T*>(QString::fromLatin1(key));
    }

    // The requests whose path begins with `prefix`.
    int countPrefix(const std::string& method, const std::string& prefix) const {
        int n = 0;
        // rfind with position 0 can match only at the very start of the path, which makes it a
        // "begins with" test.
        for (const auto& request : box->requests())
            n += request.method == method && request.path.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    DigitalDocumentReaderPage* reader() const {
        return host ? qobject_cast<DigitalDocumentReaderPage*>(host->topRoute()) : nullptr;
    }

    // Gives an empty text when no bar is shown, so QTRY_COMPARE can poll it until the expected
    // message turns up.
    static QString snack(QWidget* page) {
        OpacSnackBar* bar = OpacSnackBar::shownIn(page);
        return bar ? bar->message() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        pagestyle::alignLeadingLabelsToLayoutStart(); // as the program's root does
        platform = std::make_unique<test::FakePlatform>();
        // The platform keeps a pointer into this object, so the fake platform has to live as long
        // as tests run. That is why it is made once here and not in init().
        OpacPlatform::setRegistrar(&platform->registrar);
        api = std::make_unique<OpacApi>();
        // As the program's root does.
        opacSetReaderMaker(&DigitalDocumentReaderPage::make);
    }

    void init() {
        // The old pages go before their sandbox is replaced, so that none of them is left talking
        // to a server that has gone.
        host.reset();
        box = std::make_unique<sandbox::Sandbox>(); // fresh sample data
        QVERIFY(box->start());
        // Each sandbox has its own address, known once it has started. The api was made before any
        // sandbox existed, so the configuration is what leads it to the current one.
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        // Each test starts signed out, and signIn() is the way to change that.
        platform->secureStorage.values.clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
    }

    void cleanup() { host.reset(); }

    // Each row gives a reply, the object names that must and must not exist on the page, the badge
    // text and the author line. An empty author line stands for a page without that widget.
    void header_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("authors");
        const QStringList buttons{"catalog-hold", "catalog-read", "catalog-download"};
        QTest::newRow("physical with pickup")
            << reply({{"pickupLibraries",
                       Json::array({{{"libraryName", "Dhanmondi Branch"}, {"availableCopies", 2}},
                                    {{"libraryName", "Olaya Branch"}, {"availableCopies", 0}}})}})
            << QStringList{"catalog-hold", "catalog-pickup-line"}
            << QStringList{"catalog-read", "catalog-download", "catalog-restricted-notice",
                           "catalog-reference-only"}
            << "Available \u00b7 2"
            << "Imran Hossain";
        // A digital resource takes the place of the physical offer: the pickup library in the
        // reply is not shown. canHold is the number 1 here and not true, and no hold button is
        // expected.
        QTest::newRow("digital, both allowed, pickup ignored")
            << reply({{"digitalResourceId", "dr-1"},
                      {"actions", {{"canHold", 1}}},
                      {"digitalAccess", {{"streamAllowed", true}, {"downloadAllowed", true}}},
                      {"pickupLibraries", Json::array({{{"libraryName", "Dhanmondi Branch"}}})}})
            << QStringList{"catalog-read", "catalog-download"}
            << QStringList{"catalog-hold", "catalog-pickup-line", "catalog-restricted-notice"}
            << "Available \u00b7 2"
            << "Imran Hossain";
        // The resource id may be a number. A permission has to be a real boolean, though:
        // downloadAllowed as the text "true" gives no download button.
        QTest::newRow("digital, stream only")
            << reply({{"digitalResourceId", 7},
                      {"digitalAccess", {{"streamAllowed", true}, {"downloadAllowed", "true"}}}})
            << QStringList{"catalog-read"} << QStringList{"catalog-download", "catalog-restricted-notice"}
            << "Available \u00b7 2"
            << "Imran Hossain";
        // A resource that may not be streamed, and whose downloadAllowed is absent, brings the
        // notice in place of both buttons.
        QTest::newRow("restricted") << reply({{"digitalResourceId", "dr-2"},
                                              {"digitalAccess", {{"streamAllowed", false}}}})
                                    << QStringList{"catalog-restricted-notice"}
                                    << QStringList{"catalog-read", "catalog-download"} << "Available \u00b7 2"
                                    << "Imran Hossain";
        // Permission without a resource has nothing to open, so neither the button nor the notice
        // appears. The null availability also shows the fallback badge with a count of 0.
        QTest::newRow("stream allowed without a resource")
            << reply({{"digitalAccess", {{"streamAllowed", true}}}, {"availability", nullptr}})
            << QStringList{} << QStringList{"catalog-read", "catalog-restricted-notice"}
            << "Currently unavailable \u00b7 0"
            << "Imran Hossain";
        // The status alone is enough to hide the pickup line, even though this reply has no
        // digital resource.
        QTest::newRow("digital available status hides pickup")
            << reply({{"availability", {{"status", "digital_available"}, {"availableCopies", 1}}},
                      {"pickupLibraries", Json::array({{{"libraryName", "Dhanmondi Branch"}}})}})
            << QStringList{} << QStringList{"catalog-pickup-line"} << "Digital available \u00b7 1"
            << "Imran Hossain";
        QTest::newRow("reference only")
            << reply({{"availability", {{"status", "reference_only"}}}, {"authors", "Al-Harbi, Layla,"}})
            << QStringList{"catalog-reference-only", "catalog-ask-librarian"} << QStringList{}
            << "Reference only \u00b7 0"
            << "Layla Al-Harbi";
        // The status is compared with its exact letters. With a capital R it is an unknown status:
        // the reference-only parts stay away and the badge prints the raw word.
        QTest::newRow("reference only, capital first letter")
            << reply({{"availability", {{"status", "Reference_only"}}}, {"authors", nullptr}})
            << QStringList{}
            << QStringList{"catalog-reference-only", "catalog-ask-librarian", "catalog-authors"}
            << "Reference_only \u00b7 0"
            << "";
        QTest::newRow("contributors")
            << reply({{"contributors", Json::array({{{"name", "Imran Hossain"}, {"role", "author"}},
                                                    {{"name", "Sadia Kabir"}, {"role", "translator"}}})}})
            << QStringList{"catalog-contributors"} << QStringList{} << "Available \u00b7 2"
            << "Imran Hossain";
        // The contributors line leaves out people whose role is author, as they are named above
        // it. When nobody else remains there is no line. The null actions also take the hold
        // button away.
        QTest::newRow("only authors as contributors")
            << reply({{"contributors", Json::array({{{"name", "Imran Hossain"}, {"role", "author"}}})},
                      {"actions", nullptr}})
            << QStringList{} << QStringList{"catalog-contributors", "catalog-hold"} << "Available \u00b7 2"
            << "Imran Hossain";
    }

    void header() {
        QFETCH(QString, json);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QString, badge);
        QFETCH(QString, authors);
        serve(json);
        // The id does not matter here, because serve() answers each title id with the row's reply.
        CatalogDetailPage* page = open(QStringLiteral("1002"));
        QVERIFY(page);
        QVERIFY(!page->showsError());
        for (const QString& key : shown)
            QVERIFY2(page->findChild<QWidget*>(key), qPrintable(key));
        for (const QString& key : hidden)
            QVERIFY2(!page->findChild<QWidget*>(key), qPrintable(key));
        QCOMPARE(find<CatalogStatusBadge>(page, "catalog-status-badge")->label(), badge);
        // A page without an author line is read as an empty text, so one comparison covers both
        // cases. The row that needs the widget to be absent lists it among its hidden names.
        auto* authorLine = find<OpacElidedText>(page, "catalog-authors");
        QCOMPARE(authorLine ? authorLine->text() : QString(), authors);
        // Save to shelf and share are always there.
        QVERIFY(find<QPushButton>(page, "catalog-shelf-trigger"));
        QVERIFY(find<QPushButton>(page, "catalog-share"));
        // The lines are optional, so their texts are checked only where they exist. Whether they
        // must exist is settled by the lists above. A pickup branch with no copies stays in the
        // line, with a 0.
        if (auto* line = find<OpacElidedText>(page, "catalog-contributors"))
            QCOMPARE(line->text(), QStringLiteral("Sadia Kabir (translator)"));
        if (auto* line = find<OpacElidedText>(page, "catalog-pickup-line"))
            QCOMPARE(line->text(), QStringLiteral("Dhanmondi Branch (2) \u00b7 Olaya Branch (0)"));
    }

    void sampleTitleShowsItsSections() {
        // The member is needed for the stars, which are active only for someone who may rate.
        signIn();
        CatalogDetailPage* page = open(QStringLiteral("1030"));
        QVERIFY(page && page->detail());
        QCOMPARE(find<OpacElidedText>(page, "catalog-title")->text(),
                 QStringLiteral("Letters to a Young Translator"));
        QCOMPARE(find<OpacElidedText>(page, "catalog-contributors")->text(),
                 QStringLiteral("Sadia Kabir (translator)"));
        QVERIFY(find<QWidget>(page, "catalog-copies"));
        // The related titles can join after the load has ended, so they are waited for, while the
        // other parts are looked up directly.
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(page, "catalog-related-titles"), 5000);
        // The whole list is compared, so an extra label, a missing one or a change of order fails
        // the test.
        QCOMPARE(find<CatalogMetadataGrid>(page, "catalog-metadata-grid")->shownLabels(),
                 (QStringList{"Publisher", "Publication year", "Edition", "Language", "Material type",
                              "Format", "ISBN"}));
        QCOMPARE(find<CatalogRatingSummary>(page, "catalog-rating")->starsActive(), true);
        // A digital title lists no copies.
        page = open(QStringLiteral("1007"));
        QVERIFY(find<QLabel>(page, "catalog-no-copies"));
    }

    // A reply may list any number of related titles (100,000 small ones fit the body cap): the page
    // keeps and draws a strip's worth, never a card for each.
    void aLongListOfRelatedTitlesKeepsAStripsWorth() {
        signIn();
        // The reply is written as text, and ids run from r0 to r99999. Only the entries after the
        // first begin with a comma, which keeps the list valid JSON.
        std::string body = R"({"id":"1030","catalogId":"1030","title":"Many neighbours","relatedTitles":[)";
        for (int i = 0; i < 100000; ++i)
            body += (i ? ",{\"id\":\"r" : "{\"id\":\"r") + std::to_string(i) + "\",\"title\":\"t\"}";
        body += "]}";
        // Used here to send an exact body, not to fail: the status is 200. The setting is passed
        // with -1 and taken off again by clearFailures() at the end.
        box->fail("GET", "/v1/opac/catalog/1030", sandbox::Failure{200, body}, -1);
        CatalogDetailPage* page = open(QStringLiteral("1030"));
        QVERIFY(page);
        // open() gives up waiting after 5 seconds, which a body of this size may exceed, so the
        // test goes on waiting by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 30000);
        QVERIFY2(page->detail(), page->showsError() ? "the load failed" : "no reply");
        // The limit applies to the stored reply as well as to the cards: detail() itself holds the
        // shortened list, so the long one does not stay in memory with the page.
        QCOMPARE(jsonList(*page->detail(), "relatedTitles").size(), CatalogDetailPage::kRelatedTitlesShown);
        QTRY_VERIFY_WITH_TIMEOUT(find<BookSection>(page, "catalog-related-titles"), 5000);
        QVERIFY(std::size_t(find<BookSection>(page, "catalog-related-titles")->cards().size()) <=
                CatalogDetailPage::kRelatedTitlesShown);
        box->clearFailures();
    }

    // The related titles close the page. On a page that runs past the first screen they join once
    // that screen is drawn, below it: the first frame's parts keep their places and the page stays
    // at its top. A page that fits has them in its first frame.
    void relatedTitlesJoinBelowTheFirstScreen_data() {
        // The column "later" tells whether the related titles should still be missing when the
        // header card is first painted. At 900 px the page is longer than the window, at 2400 px
        // it fits.
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("later");
        QTest::newRow("longer than the screen") << 900 << true;
        QTest::newRow("fits the screen") << 2400 << false;
    }
    void relatedTitlesJoinBelowTheFirstScreen() {
        QFETCH(int, height);
        QFETCH(bool, later);
        // What the first frame of the header card showed.
        struct FirstFrame : QObject {
            // An event filter on the application that takes one snapshot, at the first paint event
            // of the header card. The event is seen before the card handles it, so the positions
            // are those the first frame is drawn with. Later paints are ignored because "seen" is
            // already set.
            bool seen = false;
            bool withRelated = false;
            QRect header;
            QPoint copies;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (!seen && event->type() == QEvent::Paint &&
                    watched->objectName() == u"catalog-header-card") {
                    auto* card = static_cast<QWidget*>(watched);
                    QWidget* window = card->window();
                    seen = true;
                    withRelated =
                        window->findChild<QWidget*>(QStringLiteral("catalog-related-titles")) != nullptr;
                    header = QRect(card->mapTo(window, QPoint()), card->size());
                    if (auto* list = window->findChild<QWidget*>(QStringLiteral("catalog-copies")))
                        copies = list->mapTo(window, QPoint());
                }
                // Returning false passes the event on. Returning true would stop the widgets from
                // being painted.
                return false;
            }
        } first;
        qApp->installEventFilter(&first);
        // The filter is a local object, so it has to leave the application on each way out,
        // including the early return of a failed check. Installing it before the host exists makes
        // sure that the first paint is not missed.
        const auto remove = qScopeGuard([&first] { qApp->removeEventFilter(&first); });
        // The steps of open() are repeated here because open() fixes the height at 900 and this
        // test needs to choose it.
        host = std::make_unique<OpacRouteHost>();
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        host->setBase(new QWidget);
        host->resize(1100, height);
        host->show();
        openCatalogTitle(host->widget(0), api.get(), QStringLiteral("1030"));
        auto* page = qobject_cast<CatalogDetailPage*>(host->topRoute());
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(first.seen, 5000);
        QCOMPARE(first.withRelated, !later);
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(page, "catalog-related-titles"), 5000);
        auto* related = find<QWidget>(page, "catalog-related-titles");
        // Being found is not enough: the section must also be visible and laid out before its
        // position means something.
        QTRY_VERIFY_WITH_TIMEOUT(related->isVisible() && related->height() > 0, 5000);
        test::settle();
        auto* card = find<QWidget>(page, "catalog-header-card");
        // The snapshot was taken in the coordinates of the card's window, which is this host, so
        // the two rectangles can be compared directly. Equal values show that the late part pushed
        // nothing aside.
        QCOMPARE(QRect(card->mapTo(host.get(), QPoint()), card->size()), first.header);
        QCOMPARE(find<QWidget>(page, "catalog-copies")->mapTo(host.get(), QPoint()), first.copies);
        auto* scroll = find<QScrollArea>(page, "catalog-detail-scroll");
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        // A top edge at or beyond the viewport's height means that no pixel of the section lies in
        // the first screen.
        if (later)
            QVERIFY(related->mapTo(scroll->viewport(), QPoint()).y() >= scroll->viewport()->height());

        // Tab runs in the order the page shows its parts: the stars under the title, the actions,
        // the copies, then the related titles.
        QStringList order;
        // The focus chain is a ring through the whole window, so the walk ends when it comes back
        // to the page. Widgets outside the page, hidden ones and those that Tab does not reach are
        // passed over.
        for (QWidget* next = page->nextInFocusChain(); next != page; next = next->nextInFocusChain()) {
            if (page->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisible())
                order << next->objectName();
        }
        const auto at = [&order](const char* name) { return order.indexOf(QString::fromLatin1(name)); };
        // indexOf gives -1 for a missing name. The first position must be at least 0 and each
        // later one greater than the one before, so a missing part fails the chain as surely as a
        // wrong order.
        QVERIFY2(at("catalog-rating-star-1") >= 0 &&
                     at("catalog-rating-star-1") < at("catalog-shelf-trigger") &&
                     at("catalog-shelf-trigger") < at("catalog-copies-table") &&
                     at("catalog-copies-table") < at("book-section-previous"),
                 qPrintable(order.join(QLatin1Char(' '))));
    }

    void widths() {
        serve(reply({{"copies", Json::array({{{"libraryName", "A"}}, {{"libraryName", "B"}}})}}));
        CatalogDetailPage* page = open(QStringLiteral("1"), 1100);
        auto* card = find<QWidget>(page, "catalog-header-card");
        // The header's rule is on the card's inner width (26 px of padding on each side here).
        card->resize(759 + 52, card->height());
        // The card is resized directly, without the window. 811 px leave 759 inside the padding,
        // one too few for the wide header, and 812 leave exactly 760. The results are read at
        // once, because a visible widget gets its resize event within the call to resize().
        QCOMPARE(page->headerIsWide(), false);
        QCOMPARE(find<QWidget>(page, "catalog-cover")->size(), QSize(180, 250));
        card->resize(760 + 52, card->height());
        QCOMPARE(page->headerIsWide(), true);
        QCOMPARE(find<QWidget>(page, "catalog-cover")->size(), QSize(260, 380));

        // The copies by their own width: cards up to 699 px, the table from 700.
        const Json copies = Json::array({{{"libraryName", "A"}}, {{"libraryName", "B"}}});
        // A new list is made for each width, so the second result does not depend on having
        // switched over from the first.
        for (const auto& [width, table] : {std::pair{699, false}, std::pair{700, true}}) {
            CatalogCopiesTable list(copies, QStringLiteral("en"));
            list.resize(width, 300);
            list.show();
            test::settle();
            QCOMPARE(list.showsTable(), table);
        }
        // A location that a column's first, narrow width would wrap keeps its row as high as the others.
        const Json longLocation = Json::array(
            {{{"libraryName", "A"}, {"location", "Adult fiction"}},
             {{"libraryName", "B"}, {"location", "Non-fiction, second floor, east wing, shelves 12 to 14"}}});
        CatalogCopiesTable list(longLocation, QStringLiteral("en"));
        list.resize(1100, 300);
        list.show();
        test::settle();
        // Row 1 holds the long location and row 0 the short one. At 1100 px the list is well past
        // the 700 where the table takes over, and the text has room for one line.
        QCOMPARE(list.table()->rowHeight(1), list.table()->rowHeight(0));
    }

    // The header card grows to what its details column holds, whatever the page width and direction:
    // the grid's second row and the action row lie inside the card's padding.
    // The same with a title, subtitle, author, publisher and branch of 5,000 characters, with and
    // without spaces: the card keeps to the page, the title to a few lines, and nothing overlaps.
    void headerCardHoldsItsContent_data() {
        // Twelve rows: two widths, two languages and three kinds of text. 1400 px gives the wide
        // header and 800 the narrow one. An empty longText means that the sample title is used
        // unchanged.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("longText");
        // 5,000 characters without a blank offer no place to break a line. The second text has the
        // same length, as "word " is five characters repeated 1,000 times, but can wrap.
        const QString unbroken(5000, QLatin1Char('W'));
        const QString words = QStringLiteral("word ").repeated(1000);
        for (int width : {1400, 800}) {
            for (const char* language : {"en", "ar"}) {
                QTest::addRow("%d %s", width, language)
                    << width << QString::fromLatin1(language) << QString();
                QTest::addRow("%d %s, unbroken texts", width, language)
                    << width << QString::fromLatin1(language) << unbroken;
                QTest::addRow("%d %s, texts in words", width, language)
                    << width << QString::fromLatin1(language) << words;
            }
        }
    }
    // Where a label's text is drawn: the columns between its first and last inked pixel.
    static std::pair<int, int> inkedColumns(QWidget* label) {
        // The corner pixel is taken as the background, which holds as long as the text does not
        // reach the corner. If nothing is drawn the result is the image width and -1, so a caller
        // that asks for last > first also catches an empty label.
        const QImage image = label->grab().toImage();
        const QRgb background = image.pixel(0, 0);
        int first = image.width(), last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return {first, last};
    }

    void headerCardHoldsItsContent() {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(QString, longText);
        // The theme belongs to the whole application, so the guard takes it off again even when a
        // check returns early. Otherwise later tests would be laid out with it.
        opacApplyApplicationTheme(opacColorScheme(false));
        const auto restore = qScopeGuard([] { opacRestoreDesktopTheme(); });
        signIn();
        if (!longText.isEmpty()) {
            // data() is changed in a local value and handed back with setData() before the page is
            // opened. Only title 1044 gets the long texts, so the rest of the sample stays
            // ordinary.
            sandbox::Json titles = box->data("titles");
            const std::string text = longText.toStdString();
            for (sandbox::Json& title : titles["items"]) {
                if (title["id"] != 1044)
                    continue;
                for (const char* key : {"title", "subtitle", "publisher", "series"})
                    title[key] = text;
                title["authors"] = sandbox::Json::array({text});
                // The branch name is long in the first copy, which carries the same strain into
                // the parts that list copies.
                title["copies"][0]["libraryName"] = text;
            }
            box->setData("titles", titles);
        }
        host = std::make_unique<OpacRouteHost>();
        opacSetLanguageOn(host.get(), language);
        // The direction is set along with the language, since this test host is built by hand and
        // both decide on which side the texts start.
        host->setLayoutDirection(language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        host->setBase(new QWidget);
        host->resize(width, 705);
        host->show();
        openCatalogTitle(host->widget(0), api.get(), QStringLiteral("1044"));
        auto* page = qobject_cast<CatalogDetailPage*>(host->topRoute());
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 5000);
        test::settle();
        auto* card = find<QWidget>(page, "catalog-header-card");
        auto* details = find<QWidget>(page, "catalog-details");
        QVERIFY(card && details);
        QCOMPARE(page->headerIsWide(), width == 1400);
        // The Latin title and author line start where the layout starts, on the right in Arabic.
        for (const char* key : {"catalog-title", "catalog-authors"}) {
            auto* label = find<QWidget>(page, key);
            const auto [first, last] = inkedColumns(label);
            QVERIFY2(last > first, key);
            // Compares the empty space on the two sides. In a label 400 px wide with ink from
            // column 10 to 150 the right side has 249 free and the left 10, so the text starts at
            // the left.
            const bool atRight = label->width() - 1 - last < first;
            // A long text fills its line from side to side, so the side is checked only for the
            // ordinary title.
            QVERIFY2(!longText.isEmpty() || atRight == (language == u"ar"), key);
        }
        // The card keeps to the page, and the title to a few lines.
        auto* scroll = find<QScrollArea>(page, "catalog-detail-scroll");
        QVERIFY2(
            card->width() <= scroll->viewport()->width(),
            qPrintable(
                QStringLiteral("card %1 px wide in %2").arg(card->width()).arg(scroll->viewport()->width())));
        auto* title = find<QWidget>(page, "catalog-title");
        // Three line heights is the limit. It holds for the 5,000 character titles too, which
        // would otherwise push the rest of the header far down.
        QVERIFY2(title->height() <= 3 * title->fontMetrics().lineSpacing(),
                 qPrintable(QStringLiteral("title %1 px high").arg(title->height())));
        // The details follow each other down the column without overlapping.
        int below = 0;
        QString previous;
        // Walks the column in layout order. Items that are not widgets, such as spacing, and
        // hidden widgets take no part in the check.
        for (int i = 0; i < details->layout()->count(); ++i) {
            QWidget* item = details->layout()->itemAt(i)->widget();
            if (!item || !item->isVisibleTo(card))
                continue;
            QVERIFY2(item->y() >= below, qPrintable(QStringLiteral("%1 at %2 overlaps %3, down to %4")
                                                        .arg(item->objectName())
                                                        .arg(item->y())
                                                        .arg(previous)
                                                        .arg(below)));
            // bottom() is the last row inside the rectangle, so one is added. An item at y 0 with
            // a height of 40 has its bottom at 39, and the next one may start at 40.
            below = item->geometry().bottom() + 1;
            previous = item->objectName();
        }
        // Every tile and button is whole: inside each widget above it, up to the card's padding.
        const QMargins padding = card->layout()->contentsMargins();
        // The search goes down through all levels. Widgets without an object name are left out, as
        // a failure message could not say which one was meant.
        for (QWidget* child : details->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(card) || child->objectName().isEmpty())
                continue;
            const QRect shape(child->mapTo(card, QPoint(0, 0)), child->size());
            // Starts from the card without its padding and is cut down by each parent on the way
            // up. A child can lie inside the card and still be clipped by a narrow parent, and
            // testing against the card alone would miss that.
            QRect room = card->rect().marginsRemoved(padding);
            for (QWidget* above = child->parentWidget(); above != card; above = above->parentWidget())
                room &= QRect(above->mapTo(card, QPoint(0, 0)), above->size());
            QVERIFY2(room.contains(shape), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6,%7 %8x%9")
                                                          .arg(child->objectName())
                                                          .arg(shape.x())
                                                          .arg(shape.y())
                                                          .arg(shape.width())
                                                          .arg(shape.height())
                                                          .arg(room.x())
                                                          .arg(room.y())
                                                          .arg(room.width())
                                                          .arg(room.height())));
        }
    }

    void viewPing() {
        // Not signed in: no view.
        open(QStringLiteral("1004"));
        // Gives a wrongly sent view the time to arrive before it is counted.
        test::settle();
        QCOMPARE(count("POST", "/v1/opac/catalog/1004/view"), 0);

        signIn();
        CatalogDetailPage* page = open(QStringLiteral("1004"));
        QTRY_COMPARE(count("POST", "/v1/opac/catalog/1004/view"), 1);
        // The sandbox must also have stored the view under the member whose token signIn() issued,
        // not just received a request.
        QTRY_VERIFY(box->data("catalog_activity")["viewed"]["m-417"].size() == 1);

        // A hold reloads the title; the reload sends no view, and a 500 then shows the offline copy.
        box->fail("GET", "/v1/opac/catalog/1004", sandbox::Failure{500, "{\"message\":\"down\"}"});
        // The first load is already over, so the 500 set above meets the reload that follows the
        // hold. The title from the first load is what the page can fall back on.
        QTest::mouseClick(find<QPushButton>(page, "catalog-hold"), Qt::LeftButton);
        QTRY_COMPARE(snack(page), QStringLiteral("Hold placed successfully."));
        QTRY_VERIFY(!page->isLoading());
        QTRY_VERIFY(count("GET", "/v1/opac/catalog/1004") >= 2);
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("offline-cache-notice")));
        // Still one view after two loads: the ping belongs to opening the page, not to loading its
        // data.
        QCOMPARE(count("POST", "/v1/opac/catalog/1004/view"), 1);
    }

    void errorAndRetry() {
        // The failure answers the first load only. The retry then gets the sample title, which is
        // why the test can end with a detail on the page.
        box->fail("GET", "/v1/opac/catalog/1005", sandbox::Failure{404, "{\"message\":\"gone\"}"});
        CatalogDetailPage* page = open(QStringLiteral("1005"));
        QVERIFY(page->showsError());
        // Takes the first push button on the page, whatever its name. This relies on the retry
        // being the first one while the error is shown.
        QTest::mouseClick(page->findChild<QPushButton*>(), Qt::LeftButton);
        QTRY_VERIFY(!page->isLoading() && page->detail());
    }

    // An id that cannot name a path sends nothing and fails like any load, with its retry.
    void unsendableIdShowsTheError() {
        // A single or double dot is a relative step in a URL path, so it would change the address
        // instead of naming a title.
        for (const QString& id : {QStringLiteral("."), QStringLiteral("..")}) {
            // The two ids share one sandbox, so the record is emptied to count the requests of
            // this id alone.
            box->clearRequests();
            CatalogDetailPage* page = open(id);
            QTRY_VERIFY(page->showsError());
            QVERIFY(find<QPushButton>(page, "opac-error-state-retry"));
            QCOMPARE(countPrefix("GET", "/v1/opac/catalog"), 0);
        }
    }

    // Fields of another type than a text are absent, never their JSON on screen.
    void wrongTypedFieldsAreAbsent() {
        // The title is an object and the description a list. If either were turned into text, a
        // brace or a bracket would show up in one of the labels searched below.
        serve(reply({{"title", {{"x", Json::array({1, 2})}}}, {"description", Json::array({"a"})}}));
        CatalogDetailPage* page = open(QStringLiteral("1002"));
        QVERIFY(!page->showsError());
        for (const QLabel* label : page->findChildren<QLabel*>())
            QVERIFY2(!label->text().contains(QLatin1Char('{')) && !label->text().contains(QLatin1Char('[')),
                     qPrintable(label->text()));
        // A description of the wrong type leads to the same sentence as a missing one.
        QCOMPARE(find<QLabel>(page, "catalog-about-text")->text(),
                 QStringLiteral("The library has not added a description for this title yet."));
    }

    void holdBusyAndRefused() {
        signIn();
        CatalogDetailPage* page = open(QStringLiteral("1004"));
        // Status 0 with a delay does not fail the request: the hold still succeeds, only 400 ms
        // later. This keeps the busy state on screen long enough to look at it.
        box->fail("POST", "/v1/opac/catalog/1004/holds",
                  sandbox::Failure{0, {}, std::chrono::milliseconds(400)});
        auto* hold = find<QPushButton>(page, "catalog-hold");
        QTest::mouseClick(hold, Qt::LeftButton);
        // Checked right after the click, with no wait between, so the button has to be disabled
        // within the click itself. That keeps a second click from sending another hold.
        QVERIFY(!hold->isEnabled());
        QCOMPARE(hold->text(), QStringLiteral("Placing hold\u2026"));
        QCOMPARE(hold->iconSize(), QSize(16, 16)); // the progress ring in place of the icon
        QTRY_COMPARE(snack(page), QStringLiteral("Hold placed successfully."));
        QTRY_VERIFY(!page->isLoading());
        // The button is looked up again because the page has been loaded anew after the hold, and
        // the old pointer may belong to a part that was replaced.
        hold = find<QPushButton>(page, "catalog-hold");
        QVERIFY(hold->isEnabled());
        // Nothing is set to fail here. The sandbox refuses because the first hold exists, and the
        // page must show that reason and free the button again.
        QTest::mouseClick(hold, Qt::LeftButton);
        QTRY_COMPARE(snack(page), QStringLiteral("You already have a hold on this title."));
        QTRY_VERIFY(find<QPushButton>(page, "catalog-hold")->isEnabled());
    }

    void holdAfterThePageClosed() {
        signIn();
        CatalogDetailPage* page = open(QStringLiteral("1004"));
        // The delay keeps the answer on its way while the page is closed below.
        box->fail("POST", "/v1/opac/catalog/1004/holds",
                  sandbox::Failure{0, {}, std::chrono::milliseconds(300)});
        QTest::mouseClick(find<QPushButton>(page, "catalog-hold"), Qt::LeftButton);
        // The base widget is fetched first because it outlives the page, and it is where a stray
        // message would appear.
        QWidget* base = host->widget(0);
        opacCloseRoute(page);
        QTRY_COMPARE(count("POST", "/v1/opac/catalog/1004/holds"), 1);
        // Longer than the 300 ms delay, so the answer has had time to come back before the test
        // looks for what it might have caused.
        QTest::qWait(400);
        QCOMPARE(OpacSnackBar::shownIn(base), nullptr);
        // One GET is the first load. A second would mean that the finished hold reloaded a page
        // that had been closed.
        QCOMPARE(count("GET", "/v1/opac/catalog/1004"), 1);
    }

    void rating() {
        signIn();
        CatalogDetailPage* page = open(QStringLiteral("1004"));
        box->fail("PUT", "/v1/opac/catalog/1004/rating",
                  sandbox::Failure{0, {}, std::chrono::milliseconds(300)});
        // A QPointer turns null when its object is deleted, so the check after the click can tell
        // whether the button still exists without touching freed memory.
        const QPointer<QToolButton> clicked = find<QToolButton>(page, "catalog-rating-star-4");
        QTest::mouseClick(clicked, Qt::LeftButton);
        // The stars are made again for the saving state, but the clicked one outlives its click:
        // a tool button still writes to itself after its click handlers have returned.
        QVERIFY(clicked);
        QVERIFY(page->savingRating());
        // The stars are locked while the rating is being saved, so a second value cannot be sent
        // before the first is answered.
        QVERIFY(!find<QToolButton>(page, "catalog-rating-star-1")->isEnabled());
        QVERIFY(find<QLabel>(page, "catalog-rating-saving"));
        QTRY_COMPARE(snack(page), QStringLiteral("Your rating was saved."));
        QTRY_VERIFY(!page->isLoading() && !page->savingRating());
        // Read after the reload, so the 4 comes from the server's new reply and not just from the
        // click.
        QVERIFY((*page->detail())["rating"]["mine"] == Json(4));
        QCOMPARE(box->lastRequest("PUT", "/v1/opac/catalog/1004/rating")->body,
                 std::string("{\"rating\":4}"));

        // Without canRate the stars do nothing.
        page = open(QStringLiteral("1004"));
        // Emptying the storage ends the session. The title opened next is loaded without a member,
        // and its stars must be disabled.
        platform->secureStorage.values.clear();
        page = open(QStringLiteral("1004"));
        QVERIFY(!find<QToolButton>(page, "catalog-rating-star-1")->isEnabled());
    }

    void share() {
        CatalogDetailPage* page = open(QStringLiteral("1004"));
        platform->share.answer = engine::ShareResult::Shared;
        // A known text on the clipboard makes an unwanted copy visible: after a successful share
        // it must still be there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(find<QPushButton>(page, "catalog-share"), Qt::LeftButton);
        test::settle();
        // The shared address is made from the public web base and the title id, not from the api
        // address that the page loads from.
        QCOMPARE(platform->share.shared.last(),
                 QString::fromUtf8(build::kWebBaseUrl) + QStringLiteral("/catalog/1004"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(snack(page), QString());

        // When the system cannot share, the same address goes to the clipboard and the member is
        // told so.
        platform->share.answer = engine::ShareResult::Unavailable;
        QTest::mouseClick(find<QPushButton>(page, "catalog-share"), Qt::LeftButton);
        QTRY_COMPARE(snack(page), QStringLiteral("Share link copied."));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString::fromUtf8(build::kWebBaseUrl) + QStringLiteral("/catalog/1004"));
    }

    void readOpensTheReaderUntilItCloses_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("format");
        // 1032 is open to members; 1010 is lent (its format served in capitals here).
        QTest::newRow("open to members") << "1032"
                                         << "/v1/opac/digital/resources/dr-1032/open"
                                         << "epub";
        QTest::newRow("lent") << "1010"
                              << "/v1/opac/digital/resources/dr-1010/borrow"
                              << "pdf";
    }

    void readOpensTheReaderUntilItCloses() {
        QFETCH(QString, id);
        QFETCH(QString, start);
        QFETCH(QString, format);
        signIn();
        // Only the lent title gets a made-up reply, which names the format in capitals. The reader
        // must still get "pdf", because isPdf() depends on it.
        if (id == QLatin1String("1010")) {
            serve(reply({{"title", "Stars Above the Empty Quarter"},
                         {"digitalResourceId", "dr-1010"},
                         {"digitalAccess", {{"streamAllowed", true}, {"format", "PDF"}}}}));
        }
        CatalogDetailPage* page = open(id);
        auto* read = find<QPushButton>(page, "catalog-read");
        QVERIFY(read);
        QTest::mouseClick(read, Qt::LeftButton);
        QTRY_VERIFY(reader());
        // The two kinds of title start differently, by open or by borrow, and then follow the same
        // path: a loan, a grant for it, and the reader.
        QCOMPARE(count("POST", start.toStdString()), 1);
        // The sandbox is new for each test, so the first loan is dl-1.
        const auto grant = box->lastRequest("POST", "/v1/opac/digital/loans/dl-1/grant");
        QVERIFY(grant);
        QCOMPARE(grant->body, std::string("{\"purpose\":\"stream\"}"));
        QCOMPARE(reader()->format, format);
        QCOMPARE(reader()->isPdf(), format == QLatin1String("pdf"));
        // The last part of the path is the token, which changes with each grant. It is cut off to
        // compare the folder, and then only its length of 64 is checked.
        QCOMPARE(reader()->uri.path().section(u'/', 0, -2), QStringLiteral("/v1/opac/digital/access"));
        QCOMPARE(reader()->uri.path().section(u'/', -1).size(), 64);
        QCOMPARE(reader()->findChild<QLabel*>(QStringLiteral("reader-title"))->text(),
                 jsonText(*page->detail(), "title"));

        // The title page stays busy beneath the reader.
        read = find<QPushButton>(page, "catalog-read");
        // The button is looked up again before this check and must stay disabled, so the page
        // below cannot start a second loan while the reader is open.
        QVERIFY(!read->isEnabled());
        QCOMPARE(read->text(), QStringLiteral("Working..."));
        QCOMPARE(read->iconSize(), QSize(16, 16));

        // Progress is clamped and sent with its position only.
        for (double progress : {-5.0, 140.0, 42.5}) {
            // Each report is finished before the next begins, which fixes the order of the
            // recorded bodies. Of the three values, -5 becomes 0, 140 becomes 100, and 42.5 passes
            // unchanged.
            QCoro::Task<void> report = reader()->onProgress(progress, QStringLiteral("3"));
            QTRY_VERIFY(report.isReady());
        }
        QStringList bodies;
        for (const auto& request : box->requests())
            if (request.path == "/v1/opac/digital/loans/dl-1/progress" && request.method == "PUT")
                bodies << QString::fromStdString(request.body);
        // Whole bodies are compared, so an added field, such as a status, would fail here.
        QCOMPARE(bodies, (QStringList{"{\"progress\":0.0,\"position\":\"3\"}",
                                      "{\"progress\":100.0,\"position\":\"3\"}",
                                      "{\"progress\":42.5,\"position\":\"3\"}"}));

        // The reader's back control closes it; the page is free again.
        QTest::mouseClick(reader()->findChild<QToolButton*>(QStringLiteral("reader-back")), Qt::LeftButton);
        // The page is waiting for the reader to end. Only when it closes does the busy state go,
        // and the title page must be the top route again without having been opened anew.
        QTRY_VERIFY(!page->accessingDigital());
        QCOMPARE(host->topRoute(), page);
        QVERIFY(find<QPushButton>(page, "catalog-read")->isEnabled());
        QCOMPARE(find<QPushButton>(page, "catalog-read")->text(), QStringLiteral("Read now"));
        // Its icon again, beside the text (the gap before the text is part of the icon).
        QCOMPARE(find<QPushButton>(page, "catalog-read")->iconSize(), QSize(18 + kOpacIconTextGap - 4, 18));
        // Lent content is fetched only by the reader, with a plain GET that carries none of the
        // backend's headers.
        QVERIFY(countPrefix("GET", "/v1/opac/digital/access/") <= 1);
        for (const auto& request : box->requests()) {
            // Only fetches of the content are looked at. The other requests go to the backend and
            // may carry its headers.
            if (request.method != "GET" || request.path.rfind("/v1/opac/digital/access/", 0) != 0)
                continue;
            QVERIFY(!request.header("authorization"));
            QVERIFY(!request.header("x-opac-tenant"));
        }
    }

    // The switches change what the sandbox answers. The number is how many grants may be asked
    // for: none if the loan has no id, and one if the grant itself turns out to be unusable.
    void unusableLoanOrGrant_data() {
        QTest::addColumn<QString>("switches");
        QTest::addColumn<int>("grants");
        QTest::newRow("loan without id") << "{\"loanWithoutId\":true}" << 0;
        QTest::newRow("grant with neither address") << "{\"grant\":\"none\"}" << 1;
    }

    void unusableLoanOrGrant() {
        QFETCH(QString, switches);
        QFETCH(int, grants);
        signIn();
        box->setData("digital_switches", sandbox::Json::parse(switches.toStdString()));
        CatalogDetailPage* page = open(QStringLiteral("1007"));
        QTest::mouseClick(find<QPushButton>(page, "catalog-read"), Qt::LeftButton);
        // Both cases end in the same message, and the page must become free again without a reader
        // having been opened.
        QTRY_COMPARE(snack(page), QStringLiteral("Unable to open this digital resource."));
        QTRY_VERIFY(!page->accessingDigital());
        QCOMPARE(reader(), nullptr);
        QCOMPARE(countPrefix("POST", "/v1/opac/digital/loans/"), grants);
        // A missing id put into the path would leave two slashes in a row. This makes sure that no
        // such request was sent.
        QCOMPARE(count("POST", "/v1/opac/digital/loans//grant"), 0);
    }

    void accessUrlGrantOpensThatAddress() {
        signIn();
        // The grant now carries a complete address instead of a path. The check below compares
        // just its beginning, since the rest is up to the sandbox.
        box->setData("digital_switches", sandbox::Json{{"grant", "accessUrl"}});
        CatalogDetailPage* page = open(QStringLiteral("1007"));
        QTest::mouseClick(find<QPushButton>(page, "catalog-read"), Qt::LeftButton);
        QTRY_VERIFY(reader());
        QCOMPARE(reader()->uri.toString().left(int(box->baseUrl().size())),
                 QString::fromStdString(box->baseUrl()));
        QVERIFY(page->accessingDigital());
        // Closes the reader from code and not by its back button. The title page must notice the
        // end of the route either way.
        opacCloseRoute(reader());
        QTRY_VERIFY(!page->accessingDigital());
    }

    void download() {
        signIn();
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("saved.epub"));
        CatalogDetailPage* page = open(QStringLiteral("1007"));

        // Saved: the sample EPUB's bytes, fetched without the client's headers.
        platform->fileSelector.answers.enqueue(target);
        // The fake file selector takes its answers from a queue, so the target has to be queued
        // before the click that asks for it.
        QTest::mouseClick(find<QPushButton>(page, "catalog-download"), Qt::LeftButton);
        QVERIFY(!find<QPushButton>(page, "catalog-download")->isEnabled());
        QTRY_COMPARE(snack(page), QStringLiteral("Download saved."));
        // The suggested name is built from the title and the format, before the member has chosen
        // a place.
        QCOMPARE(platform->fileSelector.suggestedNames.last(), QStringLiteral("Desert Arithmetic.epub"));
        // The saved file is opened only after the message has appeared, when it should be
        // complete. The sample comes from the build folder, which the environment variable
        // OPAC_BUILD_DIR must name.
        QFile saved(target),
            sample(qEnvironmentVariable("OPAC_BUILD_DIR") + QStringLiteral("/samples/sample.epub"));
        QVERIFY(saved.open(QIODevice::ReadOnly) && sample.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), sample.readAll());
        const auto grant = box->lastRequest("POST", "/v1/opac/digital/loans/dl-1/grant");
        QCOMPARE(grant->body, std::string("{\"purpose\":\"download\"}"));
        for (const auto& request : box->requests()) {
            if (request.path.rfind("/v1/opac/digital/access/", 0) != 0)
                continue;
            QVERIFY(!request.header("authorization"));
            // Looks at each header name, so any header with this prefix fails the test, not only
            // the tenant's.
            for (const auto& [name, value] : request.headers)
                QVERIFY2(name.rfind("x-opac-", 0) != 0, name.c_str());
        }
        QTRY_VERIFY(find<QPushButton>(page, "catalog-download")->isEnabled());

        // Cancelled: the borrow and the grant went out, the content did not; no message.
        OpacSnackBar::shownIn(page)->close();
        box->clearRequests();
        // The queue is empty this time, which the fake selector treats as a choice the member
        // cancelled.
        QTest::mouseClick(find<QPushButton>(page, "catalog-download"), Qt::LeftButton);
        QTRY_VERIFY(!page->accessingDigital());
        // The record was emptied before the click, so these counts belong to the second round
        // alone. It has its own loan, dl-2, because the first download already took dl-1.
        QCOMPARE(count("POST", "/v1/opac/digital/resources/dr-1007/borrow"), 1);
        QCOMPARE(count("POST", "/v1/opac/digital/loans/dl-2/grant"), 1);
        QCOMPARE(countPrefix("GET", "/v1/opac/digital/access/"), 0);
        test::settle();
        // The bar from the first download may still be on its way out, so its old text is
        // accepted. What must not appear is a new message.
        QVERIFY(snack(page).isEmpty() || snack(page) == QStringLiteral("Download saved."));
        QVERIFY(find<QPushButton>(page, "catalog-download")->isEnabled());

        // 404: the member is told it cannot be opened, the log says why, the earlier file stays.
        test::clearLog();
        // The path is given without the token, which is not known beforehand, and the failure
        // still meets the request for the content. The same target is queued again, so a failed
        // download that touched the file would show.
        box->fail("GET", "/v1/opac/digital/access/", sandbox::Failure{404, "{\"message\":\"gone\"}"});
        platform->fileSelector.answers.enqueue(target);
        QTest::mouseClick(find<QPushButton>(page, "catalog-download"), Qt::LeftButton);
        QTRY_COMPARE(snack(page), QStringLiteral("Unable to open this digital resource."));
        QTRY_VERIFY(!test::logTexts().filter(QStringLiteral("Digital catalog access")).isEmpty());
        QVERIFY(!test::logTexts().filter(QStringLiteral("Unable to download this title.")).isEmpty());
        // Closed and opened again so that reading starts at the beginning and sees the file as it
        // now is on disk.
        saved.close();
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The sample is still open and was read to its end above. Without going back to the start
        // it would give no bytes and the comparison would fail.
        sample.seek(0);
        QCOMPARE(saved.readAll(), sample.readAll());
    }

    void sameReadingListTwiceSendsOnePost() {
        signIn();
        // The delay keeps the first save unfinished while the second is asked for.
        box->fail("POST", "/v1/opac/shelves/301/items",
                  sandbox::Failure{0, {}, std::chrono::milliseconds(300)});
        CatalogDetailPage* page = open(QStringLiteral("1004"));
        QTest::mouseClick(find<QPushButton>(page, "catalog-shelf-trigger"), Qt::LeftButton);
        auto* picker = page->findChild<CatalogShelfPicker*>();
        QVERIFY(picker);
        // A QCoro task starts running when it is called, so the first save is already under way
        // when the next line asks for the same list again.
        QCoro::Task<bool> first = picker->onSelect(QStringLiteral("301"), picker);
        QCoro::Task<bool> second = picker->onSelect(QStringLiteral("301"), picker);
        // The second call is turned away at once, without waiting for the first, and its result is
        // false. The first still ends with true, and the sandbox sees one request.
        QVERIFY(second.isReady());
        QCOMPARE(QCoro::waitFor(second), false);
        QCOMPARE(QCoro::waitFor(first), true);
        QCOMPARE(count("POST", "/v1/opac/shelves/301/items"), 1);
        QCOMPARE(box->lastRequest("POST", "/v1/opac/shelves/301/items")->body,
                 std::string("{\"catalogId\":\"1004\"}"));
        // The message is looked for in the picker and not on the title page, because the picker is
        // still open above it. The click that follows closes it.
        QTRY_COMPARE(snack(picker), QStringLiteral("Reading list saved."));
        QTest::mouseClick(picker->findChild<QAbstractButton*>(QStringLiteral("catalog-shelf-picker-close")),
                          Qt::LeftButton);
    }
};

// Starts with a full QApplication, which widgets and the clipboard need. The moc file included
// after it is required because the class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_MAIN(TestCatalogDetailPage)
#include "test_catalog_detail_page.moc"

// The home page and its carousels over the sandbox: cached then fresh sections, the offline notice,
// refresh and retry, the member's blocks, and the arrows of a carousel.
#include "catalog/book_card.h"
#include "catalog/book_section.h"
#include "catalog/home_page.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/error_state.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

using namespace opac;
using sandbox::Failure;

// The tests share one sandbox server and one API client, so what a test leaves behind (stored
// preferences, a token, planned failures, logged requests) would reach the next one. init
// therefore resets them before each test function and each data row. A usual test plans a failure,
// builds a page with makePage, waits for a phase of its request and then looks child widgets up by
// object name.
class TestHomePage : public QObject {
    Q_OBJECT
    test::FakePlatform platform;
    // Made in initTestCase rather than with the class, so that the server starts only after the
    // test environment is isolated.
    std::unique_ptr<sandbox::Sandbox> box;
    OpacApi api;

    // The fixed 1200 by 900 size decides which sections lie below the first screen. The page is
    // handed a pointer to api, and its account callback writes to accountOpened, so it must be
    // destroyed before this object; the unique_ptr in each test sees to that.
    std::unique_ptr<HomePage> makePage() {
        auto page = std::make_unique<HomePage>(
            &api, [this] { ++accountOpened; }, [] {});
        page->resize(1200, 900);
        page->show();
        return page;
    }

    // Counts exact matches of the path, whatever the method, since the last clearRequests. A path
    // that was not requested gives 0.
    int count(const std::string& path) const {
        int n = 0;
        for (const auto& request : box->requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    // Stores an offline copy of /home as a successful visit would.
    void keepCopy() { test::await(api.get(QStringLiteral("/home"))); }

    // isVisibleTo asks about the widget and its parents up to the page, not about the screen. A
    // name without a widget gives false, so a negated check holds both for a hidden block and for
    // one that was not built.
    static bool visible(const QWidget* page, const char* name) {
        const auto* widget = page->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(page);
    }

    // Raised by the callback that makePage passes to the page, and set back to 0 by init.
    int accountOpened = 0;

private Q_SLOTS:
    void initTestCase() {
        // The order matters: isolation comes before anything can touch settings, and the config
        // comes last because the base URL is taken from the running sandbox.
        test::isolateTestEnvironment();
        OpacPlatform::setRegistrar(&platform.registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QString()});
    }

    // Qt Test calls this before each test function and each data row. Clearing the preferences
    // also drops the tenant, which is why it is written again at once. The token makes each test
    // start signed in; a test that needs a visitor removes it before building the page.
    void init() {
        opacPreferences().clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        platform.secureStorage.values.insert(QStringLiteral("opac_token"),
                                             QString::fromStdString(box->issueToken("m-417")));
        box->clearFailures();
        box->clearRequests();
        OpacImageLoader::instance().clear();
        accountOpened = 0;
    }

    // No copy: a gap while waiting, then the sections; the member's blocks from their own requests.
    void firstStartThenSections() {
        // A status of 0 without the last flag only delays the request: the real reply still comes,
        // as the answered phase below shows. The 300 ms leave time to look at the waiting state.
        box->fail("GET", "/v1/opac/home", Failure{0, {}, std::chrono::milliseconds(300)});
        auto page = makePage();
        // Also stops waiting once the phase has moved on, so a page that left the waiting state
        // too early fails at the next check instead of running into the timeout here.
        QTRY_VERIFY(count("/v1/opac/home") == 1 || page->homeRequest().phase != HomeRequest::Phase::waiting);
        QVERIFY(visible(page.get(), "home-waiting"));
        QVERIFY(!visible(page.get(), "home-sections"));
        QTRY_COMPARE_WITH_TIMEOUT(page->homeRequest().phase, HomeRequest::Phase::answered, 5000);
        QVERIFY(!visible(page.get(), "home-waiting"));
        QVERIFY(!visible(page.get(), "offline-cache-notice"));
        auto* arrivals = page->findChild<NewArrivalsSection*>();
        QVERIFY(arrivals->isVisibleTo(page.get()));
        QVERIFY(!arrivals->section()->cards().isEmpty());
        QVERIFY(arrivals->showsSwitch()); // the sample library offers e-books
        QCOMPARE(arrivals->shownCategory(), NewArrivalCategory::books);
        // The member's blocks have a request of their own that may end after the home request, so
        // it gets its own wait. The pointer is tested first because it can be null, as it stays
        // for a visitor.
        QTRY_VERIFY(page->personalisedRequest() &&
                    page->personalisedRequest()->phase == HomeRequest::Phase::answered);
        auto* recent = page->findChild<BookSection*>(QStringLiteral("home-section-recentlyViewed"));
        QCOMPARE(recent->cards().size(), 3);
        OPAC_COMPARE_JSON(recent->cards().front()->item["id"], Json(1012));
        // Covers are fetched without the OPAC headers and the token.
        QTRY_VERIFY_WITH_TIMEOUT(OpacImageLoader::instance().fetchCount() > 0, 5000);
        // The wait above ends with the first fetch; this pause lets more cover requests arrive, so
        // the loop checks more than one where it can.
        QTest::qWait(200);
        int covers = 0;
        for (const auto& request : box->requests()) {
            // rfind with position 0 can only match at the start, so this is a prefix test. A path
            // such as /v1/opac/home gives npos and is skipped, which matters because the API
            // requests do carry the token.
            if (request.path.rfind("/storage/", 0) != 0)
                continue;
            ++covers;
            for (const auto& [name, value] : request.headers)
                QVERIFY2(name != "authorization" && name.rfind("x-opac-", 0) != 0, name.c_str());
        }
        // Without this the test would pass on an empty log, since the loop would have checked
        // nothing.
        QVERIFY(covers > 0);
    }

    // Sections that start below the first screen get their cards just after it, the page stays
    // where it was, and Tab runs section by section, each heading's controls before its cards,
    // whichever reply came first.
    void sectionsBelowTheFirstScreen() {
        auto page = makePage();
        QTRY_COMPARE_WITH_TIMEOUT(page->homeRequest().phase, HomeRequest::Phase::answered, 5000);
        // The sections as they should follow each other on the page, which is also the order Tab
        // should take.
        const QStringList order{"new-arrivals-section",     "home-section-popular",
                                "home-section-staffPicks",  "home-section-digitalResources",
                                "home-section-recommended", "home-section-recentlyViewed"};
        QList<BookSection*> sections;
        // A name may belong to a BookSection or to a wrapper around one. When the cast gives null,
        // the BookSection inside the named widget is taken, so the checks below can treat all
        // entries alike.
        for (const QString& name : order) {
            auto* widget = page->findChild<QWidget*>(name);
            sections << (qobject_cast<BookSection*>(widget) ? qobject_cast<BookSection*>(widget)
                                                            : widget->findChild<BookSection*>());
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(sections.begin(), sections.end(),
                        [](BookSection* section) { return !section->cards().isEmpty(); }),
            5000);
        auto* scroll = page->findChild<QScrollArea*>();
        // Checked after every section has its cards: filling the late sections must not have
        // scrolled the page.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        // The cards in the order Tab reaches them, and each section's arrow just before its cards.
        QList<BookCard*> reached;
        auto* start = page->findChild<QWidget*>(QStringLiteral("home-refresh"));
        // The focus chain is a ring, so the walk ends when it comes back to the refresh button. It
        // also passes widgets that take no focus; only the cards are collected.
        for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
            if (auto* card = qobject_cast<BookCard*>(w))
                reached << card;
        }
        QList<BookCard*> expected;
        for (BookSection* section : sections) {
            expected << section->cards();
            auto* next = section->findChild<QWidget*>(QStringLiteral("book-section-next"));
            // The next widget that Tab stops at: the strip and its viewport, which take no focus, may
            // sit between them in the chain, as the order the widgets were made leaves it.
            QWidget* after = next->nextInFocusChain();
            // Qt::TabFocus is a single bit that StrongFocus and WheelFocus contain too, so widgets
            // with those policies also count as a stop.
            while (!(after->focusPolicy() & Qt::TabFocus))
                after = after->nextInFocusChain();
            QCOMPARE(after, section->cards().front());
        }
        // Compares pointers in order, so a missing card, a card outside these sections or two
        // swapped sections would each fail.
        QCOMPARE(reached, expected);
    }

    // A copy and an unreachable backend: the copy at once without the notice, then the marked copy.
    void copyThenOfflineNotice() {
        // The copy must be stored before the failure is planned, or this request would meet the
        // failure itself and leave nothing to show.
        keepCopy();
        // The last flag makes the request fail after the delay instead of being answered. The 300
        // ms are the window in which the copy must already be shown without the notice.
        box->fail("GET", "/v1/opac/home", Failure{0, {}, std::chrono::milliseconds(300), true});
        auto page = makePage();
        // Answered here means answered from the copy, as the network request is still pending.
        // Only when that request fails does the notice appear, while the sections stay.
        QTRY_COMPARE(page->homeRequest().phase, HomeRequest::Phase::answered);
        QVERIFY(!visible(page.get(), "offline-cache-notice"));
        QVERIFY(visible(page.get(), "home-sections"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(page.get(), "offline-cache-notice"), 5000);
        QVERIFY(visible(page.get(), "home-sections"));
    }

    // Both rows start from a successful visit; they differ in whether its stored copy is still
    // there when the refresh fails.
    void refreshFails_data() {
        QTest::addColumn<bool>("withCopy");
        QTest::newRow("with a copy") << true;
        QTest::newRow("without a copy") << false;
    }
    void refreshFails() {
        QFETCH(bool, withCopy);
        auto page = makePage();
        QTRY_COMPARE_WITH_TIMEOUT(page->homeRequest().phase, HomeRequest::Phase::answered, 5000);
        // The offline copy is kept in the preferences, so clearing them removes it. The comma
        // makes both calls one statement under the if: the tenant lives in the same store and has
        // to be put back. The token is in the secure storage and stays.
        if (!withCopy)
            opacPreferences().clear(),
                opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        box->fail("GET", "/v1/opac/home", Failure{0, {}, std::chrono::milliseconds(200), true});
        QTest::keyClick(page.get(), Qt::Key_F5);
        // Checked without a wait, as F5 has to start the request within the key event. A refresh
        // goes through the waiting state even when a copy exists, unlike the opening of a page,
        // which shows the copy at once.
        QCOMPARE(page->homeRequest().phase, HomeRequest::Phase::waiting);
        QVERIFY(visible(page.get(), "home-waiting"));
        // Waits for the end of the request, whichever way it goes; the branches below tell the two
        // outcomes apart.
        QTRY_VERIFY_WITH_TIMEOUT(page->homeRequest().phase != HomeRequest::Phase::waiting, 5000);
        if (withCopy) {
            QVERIFY(visible(page.get(), "offline-cache-notice"));
            QVERIFY(visible(page.get(), "home-sections"));
        } else {
            QCOMPARE(page->homeRequest().phase, HomeRequest::Phase::failed);
            auto* error = page->findChild<ErrorState*>();
            QVERIFY(error && error->isVisibleTo(page.get()));
            QCOMPARE(error->findChild<QLabel*>(QStringLiteral("opac-error-state-message"))->text(),
                     QStringLiteral("Unable to load library information."));
            // Its retry asks again.
            box->clearFailures();
            error->findChild<QAbstractButton*>(QStringLiteral("opac-error-state-retry"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(page->homeRequest().phase, HomeRequest::Phase::answered, 5000);
            // Uses the pointer found before the retry, so the page must hide its error view on
            // success and not delete it.
            QVERIFY(!error->isVisibleTo(page.get()));
        }
    }

    // Only the newest home request may change the block.
    void newerRequestWins() {
        auto page = makePage();
        QTRY_COMPARE_WITH_TIMEOUT(page->homeRequest().phase, HomeRequest::Phase::answered, 5000);
        // Meant for the first refresh alone. The 50 ms pause lets that request reach the sandbox
        // and take the failure before the second refresh is sent, which then gets the real reply.
        box->fail("GET", "/v1/opac/home",
                  Failure{500, R"({"message":"slow"})", std::chrono::milliseconds(400)});
        page->refresh();
        QTest::qWait(50);
        page->refresh(); // answers first, with the real reply
        QTRY_COMPARE_WITH_TIMEOUT(page->homeRequest().phase, HomeRequest::Phase::answered, 5000);
        // The slow 500 is due about 400 ms after the first refresh. Waiting 600 ms past the second
        // answer makes sure it has arrived, so an outdated reply that could still change the phase
        // would be seen.
        QTest::qWait(600);
        QCOMPARE(page->homeRequest().phase, HomeRequest::Phase::answered);
    }

    // The token has to go before the page is built. The 100 ms after the home answer give a
    // wrongly sent member request time to show up in the log, which init emptied, so a count of 0
    // speaks for this page alone.
    void signedOutSendsNoMemberRequests() {
        platform.secureStorage.values.remove(QStringLiteral("opac_token"));
        auto page = makePage();
        QTRY_COMPARE_WITH_TIMEOUT(page->homeRequest().phase, HomeRequest::Phase::answered, 5000);
        QTest::qWait(100);
        QVERIFY(!page->attentionRequest());
        QVERIFY(!page->personalisedRequest());
        QCOMPARE(count("/v1/opac/attention"), 0);
        QCOMPARE(count("/v1/opac/discovery/personalized"), 0);
        QVERIFY(!visible(page.get(), "home-attention"));
        QVERIFY(!visible(page.get(), "home-personalised"));
    }

    // A 401 ends the session in the client; the page keeps the copy it shows.
    void rejectedSessionKeepsTheCopy() {
        // Stored while the session is still accepted. The page then opens from this copy and the
        // 401 comes 200 ms later.
        keepCopy();
        box->fail("GET", "/v1/opac/home",
                  Failure{401, R"({"message":"Unauthenticated."})", std::chrono::milliseconds(200)});
        auto page = makePage();
        QTRY_COMPARE(page->homeRequest().phase, HomeRequest::Phase::answered);
        // The removed token is the outward sign that the client has handled the 401. The pause
        // after it gives the page time to react wrongly before the phase is checked again.
        QTRY_VERIFY_WITH_TIMEOUT(!platform.secureStorage.values.contains(QStringLiteral("opac_token")), 5000);
        QTest::qWait(100);
        QCOMPARE(page->homeRequest().phase, HomeRequest::Phase::answered);
        QVERIFY(visible(page.get(), "home-sections"));
        // A rejected session is not an unreachable library, so the copy stays without the offline
        // mark, unlike in copyThenOfflineNotice.
        QVERIFY(!visible(page.get(), "offline-cache-notice"));
    }

    // The sample member's overdue loan and fines take the warning look; the hold the bell; a click
    // opens the account.
    void attentionTypes() {
        auto page = makePage();
        QTRY_VERIFY_WITH_TIMEOUT(page->attentionRequest() &&
                                     page->attentionRequest()->phase == HomeRequest::Phase::answered,
                                 5000);
        QTRY_VERIFY(visible(page.get(), "home-attention"));
        QStringList looks;
        // Walks the numbered cards until a name finds nothing, so the comparison below also checks
        // how many there are: 0 and 1 give warning, 2 gives bell, and 3 ends the loop. An icon
        // without the property reads as false and counts as a bell.
        for (int i = 0; auto* card = page->findChild<QWidget*>(QStringLiteral("home-attention-%1").arg(i));
             ++i)
            looks << (card->findChild<QLabel*>(QStringLiteral("home-attention-icon"))
                              ->property("opacWarning")
                              .toBool()
                          ? QStringLiteral("warning")
                          : QStringLiteral("bell"));
        QCOMPARE(looks, (QStringList{"warning", "warning", "bell"}));
        auto* title = page->findChild<QWidget*>(QStringLiteral("home-attention-0"))
                          ->findChild<OpacElidedText*>(QStringLiteral("home-attention-title"));
        QVERIFY(title && !title->text().isEmpty());
        QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("home-attention-2")), Qt::LeftButton);
        QCOMPARE(accountOpened, 1);
    }

    // Colours made when the page is built follow a switch of the theme: the warning cards' texts,
    // the books/e-books switch, the arrows and the refresh button.
    void themeSwitch() {
        auto page = makePage();
        QTRY_VERIFY_WITH_TIMEOUT(visible(page.get(), "home-attention-0"), 5000);
        QTRY_VERIFY(visible(page.get(), "new-arrivals-switch"));
        auto* title = page->findChild<OpacElidedText*>(QStringLiteral("home-attention-title"));
        auto* segments = page->findChild<QWidget*>(QStringLiteral("new-arrivals-switch"));
        auto* next = page->findChild<QAbstractButton*>(QStringLiteral("book-section-next"));
        auto* refresh = page->findChild<QAbstractButton*>(QStringLiteral("home-refresh"));
        // Draws the button's icon and returns its first fully opaque pixel. Half-transparent edge
        // pixels are passed over because their colour may be rounded. An icon without an opaque
        // pixel gives 0, which equals no scheme colour, since rgb() always has full alpha.
        auto glyphColor = [](const QAbstractButton* button) {
            const QImage image = button->icon().pixmap(button->iconSize()).toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        return QColor(image.pixel(x, y)).rgb();
            return QRgb(0);
        };
        // Dark and then light, so at least one round is a real change whichever theme the page was
        // built in.
        for (const bool dark : {true, false}) {
            const OpacColorScheme scheme = opacColorScheme(dark);
            page->setProperty(kOpacDarkProperty, dark);
            opacApplyApplicationTheme(scheme);
            QCOMPARE(title->color(), scheme.onErrorContainer);
            QVERIFY(segments->styleSheet().contains(scheme.onSurface.name()));
            QCOMPARE(glyphColor(next), scheme.onSurface.rgb());
            QCOMPARE(glyphColor(refresh), scheme.onSurface.rgb());
        }
        // The theme belongs to the whole application, so it is put back for the tests that follow.
        opacRestoreDesktopTheme();
        // The switch's rounded outer edges follow the layout direction (style sheets do not mirror).
        QVERIFY(segments->styleSheet().contains(QStringLiteral("\"first\"] { border-top-left-radius")));
        // In a right-to-left layout the first segment sits on the right, so its rounding must move
        // from the left corners to the right ones. The page has to rewrite the style sheet when
        // the direction changes.
        page->setLayoutDirection(Qt::RightToLeft);
        QVERIFY(segments->styleSheet().contains(QStringLiteral("\"first\"] { border-top-right-radius")));
    }

    // A direction of 1 moves towards the end, -1 towards the start. The step is no fixed share of
    // the width: 200 px moves 240, more than the strip itself, while 1000 px moves 820. At
    // position 0 a move to the left stays at 0 instead of going negative.
    void arrows_data() {
        QTest::addColumn<int>("stripWidth");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("animate");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("200 px strip") << 200 << 1 << true << 0 << 240;
        QTest::newRow("1000 px strip") << 1000 << 1 << true << 0 << 820;
        QTest::newRow("left at the start") << 1000 << -1 << true << 0 << 0;
        QTest::newRow("back from 820") << 1000 << -1 << false << 820 << 0;
        QTest::newRow("animations off") << 1000 << 1 << false << 0 << 820;
    }
    void arrows() {
        QFETCH(int, stripWidth);
        QFETCH(int, direction);
        QFETCH(bool, animate);
        QFETCH(int, from);
        QFETCH(int, to);
        // Forty items should make the content long enough that the end of the scroll range does
        // not shorten the step.
        Json items = Json::array();
        for (int i = 0; i < 40; ++i)
            items.push_back({{"id", i}, {"title", "T"}});
        QWidget window;
        auto* section = new BookSection(QStringLiteral("S"), items, &api, nullptr, false, {}, &window);
        section->resize(stripWidth, 400);
        window.resize(stripWidth, 400);
        window.show();
        QScrollBar* bar = section->strip()->horizontalScrollBar();
        // The expected steps belong to these exact widths, so the viewport must not lose any to a
        // frame or a scroll bar.
        QCOMPARE(section->strip()->viewport()->width(), stripWidth);
        bar->setValue(from);
        // A setting for the whole process, switched on again below so that later rows and tests
        // start with animations.
        opacSetAnimationsEnabled(animate);
        QCoro::Task<> move = section->_move(direction);
        // The coroutine runs up to its first suspension when called. With animations off the bar
        // must already be at its target here, before anything is awaited.
        if (!animate)
            QCOMPARE(bar->value(), to); // at once
        // With animations on, the target is reached only when the task ends, so the last
        // comparison has to wait for it.
        test::await(std::move(move));
        opacSetAnimationsEnabled(true);
        QCOMPARE(bar->value(), to);
    }

    // The strip and its position outlast new items.
    void sectionKeepsItsStrip() {
        Json items = Json::array();
        for (int i = 0; i < 30; ++i)
            items.push_back({{"id", i}});
        QWidget window;
        auto* section = new BookSection(QStringLiteral("S"), items, &api, nullptr, false, {}, &window);
        section->resize(800, 400);
        window.show();
        QScrollArea* strip = section->strip();
        strip->horizontalScrollBar()->setValue(500);
        // The same items again, so the scroll range still has room for 500. The next checks show
        // that the scroll area is kept and only its contents are renewed; a rebuilt one would
        // start at 0.
        section->setItems(items);
        QCOMPARE(section->strip(), strip);
        QCOMPARE(strip->horizontalScrollBar()->value(), 500);
        section->setItems(Json::array());
        QVERIFY(!section->isVisibleTo(&window)); // nothing at all, heading included
    }
};

QTEST_MAIN(TestHomePage)
#include "test_home_page.moc"

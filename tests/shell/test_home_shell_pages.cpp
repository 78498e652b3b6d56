/*
 * Feeds small JSON values to the helpers and widgets behind the contact and about pages, then
 * checks the lists, URLs, labels and clicks that come out. The table-driven tests parse one JSON
 * text per row and compare plain values, while the page tests show real widgets, let them settle
 * and look up children by object name. One fake platform is registered before the first test and
 * shared by the rest, so the URLs it records stay until a test clears them.
 */
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "fake_plugins.h"
#include "opac_build_settings.h"
#include "opac_test_util.h"
#include "shell/brand_contact_page.h"
#include "shell/opac_about_page.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_tile_grid.h"

#include <QAbstractButton>
#include <QDate>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace opac;

namespace {

// Flattens the links to one text in list order, so a failed comparison prints it whole: A with x
// and B with y give "A=x;B=y". An empty list gives an empty text, which is what the rows without
// links expect.
QString pairs(const QList<std::pair<QString, QString>>& links) {
    QStringList out;
    for (const auto& [name, url] : links)
        out << name + QLatin1Char('=') + url;
    return out.join(QLatin1Char(';'));
}

} // namespace

class TestHomeShellPages : public QObject {
    Q_OBJECT

    std::unique_ptr<opac::test::FakePlatform> platform;

private Q_SLOTS:
    // Qt Test runs this once, before the other slots. The registrar is handed over by address, so
    // the platform is held in a member that lives as long as the test object.
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        platform = std::make_unique<opac::test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
    }

    void socialLinks_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("links");
        QTest::newRow("object drops blank and null")
            << R"({"Facebook":"https://fb.example/lib","X":"  ","Mastodon":null})"
            << "Facebook=https://fb.example/lib";
        // The first two elements carry no name and are numbered instead. The padded href comes out
        // trimmed, and the third is dropped for its empty url although it has a name.
        QTest::newRow("list elements")
            << R"(["https://a.example", {"href":" https://b.example "}, {"network":"Blog","url":""}])"
            << "Link 1=https://a.example;Link 2=https://b.example";
        QTest::newRow("named element") << R"([{"url":"https://c.example","name":"Instagram"}])"
                                       << "Instagram=https://c.example";
        // The later url for A replaces the first but keeps its place ahead of B. Plain appending
        // would give three entries, and removing A before adding it again would put B first.
        QTest::newRow("same name keeps its first place")
            << R"([{"url":"https://1.example","network":"A"},{"url":"https://2.example","network":"B"},)"
               R"({"url":"https://3.example","network":"A"}])"
            << "A=https://3.example;B=https://2.example";
        // A bare string is valid JSON but neither an object nor a list, so it yields no link even
        // though it holds a web address.
        QTest::newRow("a text") << "\"https://d.example\""
                                << "";
        QTest::newRow("null") << "null"
                              << "";
    }
    void socialLinks() {
        QFETCH(QString, value);
        QFETCH(QString, links);
        QCOMPARE(pairs(opacSocialLinks(Json::parse(value.toStdString()))), links);
    }

    // Links are built from their parts and only web addresses are opened.
    void contactLinks() {
        // The social links must come out in the order written here: Site, Feed and Files are items
        // 4, 5 and 6 below. Sorting by name would put Feed first.
        const Json branding = Json{{"contact",
                                    {{"address", " 1 River Road "},
                                     {"email", " help@lib.example?attach=/etc/passwd "},
                                     {"phone", " +880 1234 "},
                                     {"website", "javascript:alert(1)"}}},
                                   {"socialLinks",
                                    {{"Site", "www.lib.example"},
                                     {"Feed", "https://lib.example/feed"},
                                     {"Files", "file:///etc/passwd"}}}};
        const QList<OpacContactItem> items = opacContactItems(branding, QStringLiteral("en"));
        QStringList kinds;
        for (const auto& item : items)
            kinds << item.kind;
        // Entries whose link cannot be opened are still listed. This check also guards the
        // indexing below, because QCOMPARE leaves the test when the list is shorter.
        QCOMPARE(kinds, (QStringList{"address", "email", "phone", "website", "social", "social", "social"}));
        QCOMPARE(items[0].value, QStringLiteral("1 River Road"));
        QVERIFY(items[0].url.isEmpty());
        QCOMPARE(items[1].value, QStringLiteral("help@lib.example?attach=/etc/passwd"));
        QCOMPARE(items[1].url.scheme(), QStringLiteral("mailto"));
        // The question mark belongs to the address and stays in the path. If it began a query, a
        // mail program could read "attach" as a field of the message.
        QVERIFY(!items[1].url.hasQuery());
        QCOMPARE(items[1].url.path(), QStringLiteral("help@lib.example?attach=/etc/passwd"));
        QCOMPARE(items[2].url.toString(), QStringLiteral("tel:+880 1234"));
        QVERIFY(items[3].url.isEmpty());
        QCOMPARE(items[3].value, QStringLiteral("javascript:alert(1)"));
        QVERIFY(items[4].url.isEmpty()); // no scheme: shown, not opened
        QCOMPARE(items[5].url, QUrl(QStringLiteral("https://lib.example/feed")));
        QVERIFY(items[6].url.isEmpty());
        QCOMPARE(items[6].label, QStringLiteral("Social link"));
    }

    void contactPage() {
        BrandContactPage page(
            Json{{"contact", {{"email", "help@lib.example"}, {"website", "https://lib.example"}}}}, {});
        page.resize(720 + 40, 600);
        page.show();
        opac::test::settle();
        auto* grid = page.findChild<OpacTileGrid*>(QStringLiteral("contact-grid"));
        QVERIFY(grid);
        // Both sides of the threshold: 720 pixels hold two columns, one pixel less holds one.
        QCOMPARE(grid->columnsFor(720), 2);
        QCOMPARE(grid->columnsFor(719), 1);
        // The launcher is shared between tests, so it is emptied to count just the two clicks
        // below.
        platform->urlLauncher.launched.clear();
        page.findChild<QAbstractButton*>(QStringLiteral("contact-tile-email-0"))->click();
        page.findChild<QAbstractButton*>(QStringLiteral("contact-tile-website-1"))->click();
        opac::test::settle();
        QCOMPARE(platform->urlLauncher.launched, (QList<QUrl>{QUrl(QStringLiteral("mailto:help@lib.example")),
                                                              QUrl(QStringLiteral("https://lib.example"))}));

        // A blank text, a null and an empty list all count as no contact, which leaves the page
        // with its notice.
        BrandContactPage empty(
            Json{{"contact", {{"email", "  "}, {"phone", nullptr}}}, {"socialLinks", Json::array()}}, {});
        empty.show();
        opac::test::settle();
        QVERIFY(empty.findChild<QWidget*>(QStringLiteral("contact-unavailable")));
    }

    void backTooltipFollowsThePageLanguage() {
        // The page is made before it stands in the shell; its back tooltip speaks the shell's language.
        QWidget host;
        opacSetLanguageOn(&host, QStringLiteral("ar"));
        // Made without a parent, the page cannot know the host's language yet. From setParent() on
        // the host owns it and deletes it.
        auto* page = new OpacAboutPage({}, Json::object(), Json::object(), Json::object(), {}, {});
        page->setParent(&host);
        page->resize(800, 600);
        host.show();
        opac::test::settle();
        auto* back = page->findChild<QAbstractButton*>(QStringLiteral("about-page-back"));
        QVERIFY(back);
        QCOMPARE(back->toolTip(),
                 OpacStrings::get(QStringLiteral("ar"), QStringLiteral("backButtonTooltip")));
        // Rules out a lookup that falls back to English, which would satisfy the comparison above
        // on both sides.
        QVERIFY(back->toolTip() != QStringLiteral("Back"));
    }

    void aboutUsage_data() {
        QTest::addColumn<QString>("features");
        QTest::addColumn<QStringList>("keys");
        const QStringList four{"search", "currentLoans", "holds", "readingRoom"};
        QTest::newRow("no flag") << "{}" << four;
        // Only a JSON boolean turns the feature on; the text "true" leaves the four basic keys.
        QTest::newRow("flag as text") << R"({"digitalLibrary":"true"})" << four;
        // The extra key goes in before readingRoom rather than at the end, and the list comparison
        // checks that order.
        QTest::newRow("flag") << R"({"digitalLibrary":true})"
                              << QStringList{"search", "currentLoans", "holds", "digitalLibrary",
                                             "readingRoom"};
    }
    void aboutUsage() {
        QFETCH(QString, features);
        QFETCH(QStringList, keys);
        QCOMPARE(OpacAboutPage::usageKeys(Json::parse(features.toStdString())), keys);
    }

    void aboutPage() {
        // Declared before the page because the page's callback holds a reference to it.
        int library = 0;
        OpacAboutPage page({}, Json{{"contact", {{"email", " help@lib.example "}, {"phone", ""}}}},
                           Json{{"name", "  "}}, Json::object(), [&library] { ++library; }, {});
        page.resize(800, 900);
        page.show();
        opac::test::settle();
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("about-app-name"))->text(),
                 QStringLiteral("Korrin Vellora OPAC"));
        // findChild() also finds hidden children, so a blank name must leave the label out
        // altogether.
        QVERIFY(!page.findChild<QLabel*>(QStringLiteral("about-tenant-name")));
        const QString version =
            QString::fromUtf8(build::kVersion) + QLatin1Char('+') + QString::fromUtf8(build::kBuildNumber);
        QCOMPARE(page.versionText(), version);
        // The invisible marks U+2066 and U+2069 keep the version in left-to-right order inside
        // right-to-left text. versionText() comes without them.
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("about-version"))->text(),
                 QStringLiteral("Version: ") + QChar(0x2066) + version + QChar(0x2069)); // isolated
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("about-log-path"))->text(), OpacDiagnostics::file());
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("about-support-email"))->text(),
                 QStringLiteral("help@lib.example"));
        QVERIFY(!page.findChild<QLabel*>(QStringLiteral("about-support-phone")));
        QVERIFY(!page.findChild<QAbstractButton*>(QStringLiteral("about-open-contact")));
        page.findChild<QAbstractButton*>(QStringLiteral("about-open-hours"))->click();
        QCOMPARE(library, 1);
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("about-copyright"))
                    ->text()
                    .contains(QString::number(QDate::currentDate().year())));
        auto* cards = page.findChild<OpacTileGrid*>(QStringLiteral("about-cards"));
        // Two tiles of 372 take 744 of the 760 pixels and leave 16 between them; at 759 the grid
        // falls back to one column.
        QCOMPARE(cards->tileWidthFor(760), 372);
        QCOMPARE(cards->columnsFor(759), 1);

        // Latin texts in a right-to-left page sit at its start edge, the right one, as the rest.
        page.setLayoutDirection(Qt::RightToLeft);
        opac::test::settle();
        for (const char* key : {"about-app-name", "about-log-path", "about-support-email"}) {
            auto* label = page.findChild<QLabel*>(QLatin1String(key));
            // In a right-to-left widget Qt swaps left and right alignment unless AlignAbsolute is
            // set, so AlignRight alone would put the text on the left.
            QVERIFY2(label->alignment() & Qt::AlignRight && label->alignment() & Qt::AlignAbsolute, key);
        }
        page.setLayoutDirection(Qt::LeftToRight);
        // Read without settling first, so the labels must be realigned while setLayoutDirection()
        // runs.
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("about-app-name"))->alignment() & Qt::AlignLeft);
    }
};

QTEST_MAIN(TestHomeShellPages)
#include "test_home_shell_pages.moc"

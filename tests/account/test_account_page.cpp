/*
 * Drives the account page, its lists and its password dialog through clicks and keys against a
 * sandbox server, and checks both what is shown and which requests went out. The sandbox is
 * started once and its GET /account route is replaced by a handler that answers from two fields,
 * which the tests set before they open or refresh a page. A mutex guards these fields, because
 * handler and test both use them. Most checks after a load wait with the QTRY macros, which keep
 * the event loop turning. The state is reset before each test, as many checks compare exact
 * request counts.
 */
#include "../catalog/catalog_test_fixture.h"
#include "account/account_page.h"
#include "account/account_password_dialog.h"
#include "account/account_records_page.h"
#include "account/opac_account_link.h"
#include "shell/home_shell.h"
#include "widget_test_util.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_snack_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

using namespace opac;
using sandbox::Json;
using sandbox::RecordedRequest;
using sandbox::Response;

class TestAccountPage : public QObject {
    Q_OBJECT

    test::CatalogFixture fx;
    // What GET /account answers, the first `slowReplies` of them after 800 ms.
    std::mutex mutex;
    Json accountReply;
    int slowReplies = 0;

    // Sets the reply and the slow count together, so the handler can't see one without the other.
    // Leaving out the count also clears slow replies that an earlier call left unused.
    void answerAccount(Json reply, int slow = 0) {
        std::lock_guard lock(mutex);
        accountReply = std::move(reply);
        slowReplies = slow;
    }
    // The list lengths 3, 2, 4 and 1 all differ, so a count shown at the wrong place is noticed.
    static Json account(const Json& extra = Json::object()) {
        Json reply = {
            {"member", {{"name", "Ayesha Rahman"}, {"memberNumber", "CL-000417"}}},
            {"loans", Json::array({Json::object(), Json::object(), Json::object()})},
            {"holds", Json::array({Json::object(), Json::object()})},
            {"loanHistory", Json::array({Json::object(), Json::object(), Json::object(), Json::object()})},
            {"fines",
             {{"outstandingMinor", 1999}, {"currencyCode", "USD"}, {"transactions", Json::array({1})}}}};
        // Replaces top-level keys whole and does not merge below them: an extra member with just a
        // name drops the member number.
        reply.update(extra);
        return reply;
    }

    // Skips hidden widgets of the same name and returns null when none is visible. Visibility is
    // judged relative to the parent, so the parent itself need not be on screen.
    template <typename T = QWidget> static T* shown(QWidget* parent, const QString& name) {
        for (auto* child : parent->findChildren<T*>(name))
            if (child->isVisibleTo(parent))
                return child;
        return nullptr;
    }
    // The page shows texts in two kinds of widget, so both are tried. The marker for a missing one
    // lets a test expect absence with the same comparison as a text.
    static QString textOf(QWidget* parent, const QString& name) {
        if (auto* label = shown<QLabel>(parent, name))
            return label->text();
        auto* elided = shown<OpacElidedText>(parent, name);
        return elided ? elided->text() : QStringLiteral("<none>");
    }
    // Replies that reached the client: "API GET /account" and the like (the log masks what follows
    // "password", so the line is told by its status).
    static int completed(const char* request) {
        int n = 0;
        // A line counts only when it begins with the request and also carries a status, which
        // leaves out lines logged without a result.
        for (const QString& line : test::logTexts())
            n += line.startsWith(QLatin1String(request)) && line.contains(QLatin1String(" status=")) ? 1 : 0;
        return n;
    }
    // Counts requests as the server received them, whether or not their reply has come back;
    // completed() tells the latter.
    size_t gets(const std::string& path) const { return fx.requests("GET", path).size(); }
    // The API object belongs to the window and not to the page, so it is still there when a test
    // deletes the page with a request under way.
    AccountPage* open(test::PageWindow& w, std::function<void()> onOpenCard = {}) {
        return w.show(new AccountPage(new OpacApi(&w.window), std::move(onOpenCard)));
    }

private Q_SLOTS:
    void initTestCase() {
        fx.start();
        // Can be set only after start(), since it goes through the fixture's sandbox. The handler
        // reads the fields on each request, so a new answer needs no new route.
        fx.box->route("GET", "/v1/opac/account", [this](const RecordedRequest&, sandbox::Sandbox&) {
            Json reply;
            bool slow = false;
            {
                // The lock covers just the copy and the countdown. Holding it through the sleep
                // below would block answerAccount and a second request, and the newer reply could
                // no longer overtake the older one.
                std::lock_guard lock(mutex);
                reply = accountReply;
                slow = slowReplies > 0;
                // Each slow reply uses up one count, so with a count of 1 the first request is
                // slow and the next one is quick.
                slowReplies -= slow ? 1 : 0;
            }
            if (slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
            return Response::json(200, reply);
        });
    }
    // Qt Test calls this before every test function and again for each data row, so changes one
    // test makes to the reply do not reach the next.
    void init() {
        fx.reset();
        answerAccount(account());
    }

    // The counts of the top-level lists and of the fines' transactions; the loan-history link only
    // for the JSON true, its count computed all the same.
    void countsAndHistoryLink_data() {
        // The value is JSON text, which lets a row give the boolean true and the text "true". The
        // empty string means that the key is left out altogether.
        QTest::addColumn<QString>("historyEnabled");
        QTest::addColumn<bool>("link");
        QTest::newRow("absent") << "" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("text true") << "\"true\"" << false;
        QTest::newRow("true") << "true" << true;
    }
    void countsAndHistoryLink() {
        QFETCH(QString, historyEnabled);
        QFETCH(bool, link);
        answerAccount(historyEnabled.isEmpty()
                          ? account()
                          : account({{"historyEnabled", Json::parse(historyEnabled.toStdString())}}));
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("account-overview")));
        QCOMPARE(textOf(page, "account-metric-loans-value"), QStringLiteral("3"));
        QCOMPARE(textOf(page, "account-metric-holds-value"), QStringLiteral("2"));
        QCOMPARE(textOf(page, "account-metric-outstanding-value"), QStringLiteral("$19.99"));
        QCOMPARE(textOf(page, "account-link-loans-count"), QStringLiteral("3"));
        QCOMPARE(textOf(page, "account-link-holds-count"), QStringLiteral("2"));
        QCOMPARE(textOf(page, "account-link-transactions-count"), QStringLiteral("1"));
        // Without the link its count widget is missing as well, hence the marker. With it the
        // count is 4, the length of loanHistory in the default account.
        QCOMPARE(textOf(page, "account-link-loan-history-count"), link ? QStringLiteral("4") : "<none>");
        // No card action, no card button; the password button always.
        QVERIFY(!shown(page, QStringLiteral("account-open-card")));
        QVERIFY(shown(page, QStringLiteral("account-change-password")));
    }

    // A link tile rises by a pixel and takes its tint while hovered or focused, easing in over
    // 150 ms on its surface; it settles back when both have gone.
    void linkTileLook() {
        // The tile stands in a window of its own, without a page or server, since only its look is
        // tested.
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* tile = new OpacAccountNavTile(
            QStringLiteral("tile"), QStringLiteral("Holds"), QStringLiteral("2"), [] {}, &host);
        column->addWidget(tile);
        host.resize(400, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QWidget* surface = tile->findChild<QWidget*>(QStringLiteral("opac-account-nav-tile-surface"));
        QCOMPARE(surface, tile->surface());
        // Position and colour at rest are taken before the tile is hovered, as later checks
        // compare against them.
        const int restingTop = surface->y();
        const QColor resting =
            surface->grab().toImage().pixelColor(surface->width() / 2, surface->height() / 2);
        // Switched on so that the change takes time; the next check needs a value still on its
        // way.
        opacSetAnimationsEnabled(true);
        tile->_setHovered(true);
        // Right after the hover the look is still below 1, which shows that it eases in and does
        // not jump.
        QVERIFY(tile->activeLook() < 1);
        QTRY_COMPARE_WITH_TIMEOUT(tile->activeLook(), 1.0, 5000);
        QTRY_COMPARE(surface->y(), restingTop - 1);
        QVERIFY(surface->grab().toImage().pixelColor(surface->width() / 2, surface->height() / 2) != resting);
        // Focus is set before the hover ends, so the tile is active throughout. The check that
        // follows does not wait: a look that had begun to fade would be below 1.
        tile->_setFocused(true);
        tile->_setHovered(false); // still focused: still active
        QCOMPARE(tile->activeLook(), 1.0);
        tile->_setFocused(false);
        QTRY_COMPARE_WITH_TIMEOUT(tile->activeLook(), 0.0, 5000);
        QTRY_COMPARE(surface->y(), restingTop);
    }

    // Only the newest load counts: the first reply, slower, lands last and changes nothing. Any
    // failure, a reply without member included, shows the fixed text; retry loads again.
    void newestReplyAndFailures() {
        // The first request gets the older name and is held for 800 ms; the second is answered at
        // once with the newer name.
        answerAccount(account({{"member", {{"name", "Older reply"}}}}), 1);
        test::PageWindow w;
        auto* page = open(w);
        // The first request must have arrived before the answer is swapped, or it too would carry
        // the newer name.
        QTRY_COMPARE(gets("/account"), size_t(1));
        answerAccount(account({{"member", {{"name", "Newer reply"}}}}));
        page->refresh();
        QTRY_COMPARE(textOf(page, "account-member-name"), QStringLiteral("Newer reply"));
        // The older reply lands now, and changes nothing.
        QTRY_COMPARE_WITH_TIMEOUT(completed("API GET /account"), 2, 10000);
        test::settle();
        QCOMPARE(textOf(page, "account-member-name"), QStringLiteral("Newer reply"));
        // Exactly two requests: dropping the outdated reply must not cause another load.
        QCOMPARE(gets("/account"), size_t(2));

        // Both replies arrive with status 200 but can't be used: in the first the member is
        // missing, in the second it is a text and not an object.
        for (const Json& broken : {Json{{"fines", 3}}, Json{{"member", "Ayesha"}}}) {
            answerAccount(broken);
            page->refresh();
            QTRY_VERIFY(shown(page, QStringLiteral("account-error")));
            QVERIFY(!shown(page, QStringLiteral("account-overview")));
        }
        // The server's own message is put into the failure so that the loop below can prove it is
        // not shown.
        fx.box->fail("GET", "/v1/opac/account", sandbox::Failure{500, R"({"message":"Server says no"})"});
        page->refresh();
        QTRY_VERIFY(shown(page, QStringLiteral("account-error")));
        bool fixedText = false;
        // Each label of the error state is checked for the server's text, and one of them must
        // hold the fixed sentence.
        for (auto* label : shown(page, QStringLiteral("account-error"))->findChildren<QLabel*>()) {
            QVERIFY(!label->text().contains(QLatin1String("Server says no")));
            fixedText = fixedText || label->text() == QLatin1String("Unable to load library information.");
        }
        QVERIFY(fixedText);
        // The good answer is set before the click, because retry sends its request right away.
        answerAccount(account());
        shown<QAbstractButton>(page, QStringLiteral("opac-error-state-retry"))->click();
        QTRY_VERIFY(shown(page, QStringLiteral("account-overview")));
    }

    // A member's name, status, type, plan, e-mail and home library of 5,000 characters, with and without
    // spaces, at both layouts and in both directions: nothing reaches past the card, the name and the home
    // library keep to two lines, and their whole text stays in the accessible name.
    void longTextsKeepToTheCard_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("longText");
        // Two widths, two languages and two texts make eight rows. The run of W offers no place to
        // break a line, while the other text can wrap at its spaces; both are 5000 characters
        // long.
        for (int width : {1400, 800}) {
            for (const char* language : {"en", "ar"}) {
                QTest::addRow("%d %s, unbroken", width, language)
                    << width << QString::fromLatin1(language) << QString(5000, QLatin1Char('W'));
                QTest::addRow("%d %s, in words", width, language)
                    << width << QString::fromLatin1(language) << QStringLiteral("word ").repeated(1000);
            }
        }
    }
    void longTextsKeepToTheCard() {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(QString, longText);
        const std::string text = longText.toStdString();
        Json member = {
            {"memberNumber", "CL-000417"}, {"memberSince", "2025-03-14"}, {"expiryDate", "2027-03-13"}};
        // All six fields get the long text at once, so one that pushes its neighbours aside is
        // noticed as well.
        for (const char* key : {"name", "status", "membershipPlan", "memberType", "email", "libraryName"})
            member[key] = text;
        answerAccount(account({{"member", member}}));
        test::PageWindow w(language, {width, 900});
        // The window stands alone here, so the direction is set by hand to match the language.
        w.window.setLayoutDirection(language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("account-overview")));
        // Lets the layout finish before widths and heights are measured.
        test::settle();
        // The helper gives back a text about the first widget that sticks out, so the empty string
        // means that none does, and a failure says where to look.
        QCOMPARE(test::firstWidgetPastItsSides(page), QString());
        // The profile rail stays within the window's height, its lines each kept to a few.
        QVERIFY(shown(page, QStringLiteral("account-profile-rail"))->height() <= 900);
        auto* status = shown<QLabel>(page, QStringLiteral("account-member-status"));
        // The status label holds a text already cut to its width, so the drawn text is measured
        // here and the full one is looked for in the accessible name.
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->contentsRect().width());
        QCOMPARE(status->accessibleName(), longText);
        for (const char* key : {"account-member-name", "account-vital-value-homeLibrary"}) {
            auto* line = shown<OpacElidedText>(page, QString::fromLatin1(key));
            QVERIFY2(line && line->height() <= 2 * line->fontMetrics().lineSpacing(), key);
            // Being elided proves that the text was really too long, so the height check above did
            // not pass on a short one.
            QVERIFY2(line->isElided() && line->accessibleName() == longText, key);
        }
    }

    // A list opens in place and loads itself; its back button, Alt+Left and the mouse's back button
    // close it; none of it asks for the account again, and each opening loads the list afresh.
    void listsOpenAndCloseWithoutReload() {
        // The link to the loan history exists only with this flag, and the loop below clicks it.
        answerAccount(account({{"historyEnabled", true}}));
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("account-metric-loans")));
        QTest::mouseClick(shown(page, QStringLiteral("account-metric-loans")), Qt::LeftButton);
        // Checked without waiting: the list opens within the click itself, and only its records
        // come later.
        QVERIFY(page->openRecords() && page->openRecords()->kind == QLatin1String("loans"));
        QCOMPARE(page->openRecords()->title, QStringLiteral("Current loans"));
        QTRY_COMPARE(gets("/loans"), size_t(1));
        QVERIFY(!shown(page, QStringLiteral("account-overview")));
        // Waits for the list's own reply, so that the back button closes a list that has finished
        // loading.
        QTRY_VERIFY(page->openRecords()->records().done);
        test::settle(); // the loaded list shows once the event loop turns
        shown<QAbstractButton>(page, QStringLiteral("account-records-back"))->click();
        QVERIFY(!page->openRecords());
        QTRY_VERIFY(shown(page, QStringLiteral("account-overview")));

        // The loans come last although they were opened above, so this opening must send a second
        // request instead of showing the earlier records again.
        const std::pair<const char*, const char*> links[] = {{"account-link-holds", "/holds"},
                                                             {"account-link-loan-history", "/loan-history"},
                                                             {"account-link-loans", "/loans"}};
        int closing = 0;
        for (const auto& [link, path] : links) {
            // Waits for this opening's own request: the loans were asked for once before.
            const size_t before = gets(path);
            QTest::mouseClick(shown(page, QLatin1String(link)), Qt::LeftButton);
            QTRY_VERIFY(page->openRecords() && gets(path) > before);
            // Takes turns between the two ways back: holds close by Alt+Left, the loan history by
            // the mouse button and the loans by Alt+Left.
            if (closing++ % 2 == 0) {
                QTest::keyClick(page->openRecords(), Qt::Key_Left, Qt::AltModifier);
            } else {
                QTest::mouseClick(page, Qt::BackButton);
            }
            QVERIFY(!page->openRecords());
            QTRY_VERIFY(shown(page, QLatin1String(link)));
        }
        // One request came from the metric tile and one from the link, so reopening a list does
        // load it again.
        QCOMPARE(gets("/loans"), size_t(2));
        // A back request with no list open does nothing.
        QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(shown(page, QStringLiteral("account-overview")));
        // One request over the whole test: opening and closing four lists left the account as
        // first loaded.
        QCOMPARE(gets("/account"), size_t(1));
    }

    // A configuration that arrives after the account keeps the page (one GET /account of its own)
    // and brings the card button.
    void lateConfiguration() {
        // Late enough that the overview is shown first, on a loaded machine and under the
        // sanitizers too.
        constexpr int kLateMs = 3000 * test::kBuildSlowdown;
        // Only the delay matters here, as the configuration must still arrive in the end. It is
        // set before the shell is built, so that the shell's request meets it.
        fx.box->fail("GET", "/v1/opac/configuration",
                     sandbox::Failure{0, {}, std::chrono::milliseconds(kLateMs)});
        // Uses the whole shell and not a bare page, because it is the shell that offers the card
        // page and reacts to the late configuration.
        HomeShell shell([](const QString&) {}, [] {}, [] {});
        shell.resize(1400, 900);
        shell.show();
        shell._selectDestination(destination::kAccount);
        // Becomes null if the shell deletes the page, so a page rebuilt for the new configuration
        // fails the later comparison and does not leave a dangling pointer.
        QPointer<AccountPage> page = qobject_cast<AccountPage*>(shell.currentPage());
        QVERIFY(page);
        QTRY_VERIFY(shown(page, QStringLiteral("account-overview")));
        // The button must be missing at first, or its later appearance would prove nothing.
        QVERIFY(!shown(page, QStringLiteral("account-open-card")));
        const size_t accountLoads = gets("/account");
        // The limit is the delay plus ten seconds, so it grows along with the slowdown factor of
        // the build.
        QTRY_VERIFY_WITH_TIMEOUT(shown(page, QStringLiteral("account-open-card")), kLateMs + 10000);
        QCOMPARE(shell.currentPage(), page.data());
        QCOMPARE(gets("/account"), accountLoads);
        shown<QAbstractButton>(page, QStringLiteral("account-open-card"))->click();
        // The button leads to the card through the shell's own history, as choosing it in the
        // shell would.
        QCOMPARE(shell.state().history.current, destination::kCard);
    }

    // Strength depends on the new password alone, while submitting looks at all three entries. The
    // two are separate, so a weak password may still be sent.
    void passwordRules_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("strength");
        QTest::addColumn<bool>("canSubmit");
        // The new password is fine, and the empty current one alone prevents sending.
        QTest::newRow("no current password") << ""
                                             << "abcdefg1"
                                             << "abcdefg1"
                                             << "passwordMedium" << false;
        // One character short of the minimum of eight: rated weak although it has letters and a
        // digit, and it can't be sent.
        QTest::newRow("seven characters") << "old"
                                          << "abcdef1"
                                          << "abcdef1"
                                          << "passwordWeak" << false;
        // Eight characters with letters and a digit are the shortest entry here that rates medium.
        QTest::newRow("letters and a digit") << "old"
                                             << "abcdefg1"
                                             << "abcdefg1"
                                             << "passwordMedium" << true;
        QTest::newRow("letters only") << "old"
                                      << "abcdefgh"
                                      << "abcdefgh"
                                      << "passwordWeak" << true;
        QTest::newRow("digits only") << "old"
                                     << "12345678"
                                     << "12345678"
                                     << "passwordWeak" << true;
        QTest::newRow("twelve, no symbol") << "old"
                                           << "abcdefghij12"
                                           << "abcdefghij12"
                                           << "passwordMedium" << true;
        // Strong takes twelve characters as well as letters, digits and a symbol. The row before
        // has the length but no symbol, and the two after have all kinds but only nine and eleven
        // characters.
        QTest::newRow("twelve, all kinds") << "old"
                                           << "abcdefghi1!x"
                                           << "abcdefghi1!x"
                                           << "passwordStrong" << true;
        QTest::newRow("nine, all kinds") << "old"
                                         << "abcdefg1!"
                                         << "abcdefg1!"
                                         << "passwordMedium" << true;
        QTest::newRow("eleven, all kinds") << "old"
                                           << "abcdefgh1!x"
                                           << "abcdefgh1!x"
                                           << "passwordMedium" << true;
        // Only ASCII letters and digits count as such: what is left here is 4567 and a symbol, so
        // the rating is weak. The length rule is met all the same.
        QTest::newRow("non-ASCII letters") << "old"
                                           << "ধানমন্ডি১২৩4567!"
                                           << "ধানমন্ডি১২৩4567!"
                                           << "passwordWeak" << true;
        // The confirmation must match exactly, including case.
        QTest::newRow("case differs") << "old"
                                      << "Abcdefg1"
                                      << "abcdefg1"
                                      << "passwordMedium" << false;
        // The current password is not trimmed, so a single blank is an entry like any other.
        QTest::newRow("blank current counts") << " "
                                              << "abcdefg1"
                                              << "abcdefg1"
                                              << "passwordMedium" << true;
    }
    void passwordRules() {
        QFETCH(QString, current);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, strength);
        QFETCH(bool, canSubmit);
        QCOMPARE(opacPasswordStrengthKey(password), strength);
        QCOMPARE(opacPasswordCanSubmit(current, password, confirmation), canSubmit);
    }

    // Through the keyboard: Enter moves from field to field and submits only while the entries can
    // be sent; messages appear only after a submit. The POST carries the three entries as typed
    // under their snake_case keys, the backend's refusal shows in a snack bar, and no entry reaches
    // the log.
    void changePasswordDialog() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("account-change-password")));
        shown<QAbstractButton>(page, QStringLiteral("account-change-password"))->click();
        QTRY_VERIFY(OpacPasswordDialog::current());
        OpacPasswordDialog* dialog = OpacPasswordDialog::current();
        auto* current = dialog->findChild<QLineEdit*>(QStringLiteral("password-field-current"));
        auto* fresh = dialog->findChild<QLineEdit*>(QStringLiteral("password-field-new"));
        auto* confirm = dialog->findChild<QLineEdit*>(QStringLiteral("password-field-confirm"));
        auto* submit = dialog->findChild<QAbstractButton*>(QStringLiteral("password-dialog-submit"));
        // Focus arrives once the dialog's window is active, so this waits; the later moves by
        // Enter are checked at once.
        QTRY_COMPARE(QApplication::focusWidget(), current);
        QCOMPARE(current->echoMode(), QLineEdit::Password);
        QVERIFY(!submit->isEnabled());

        // The blanks at both ends are there on purpose and must reach the server unchanged.
        QTest::keyClicks(current, QStringLiteral(" reading-2026 "));
        QTest::keyClick(current, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), fresh);
        QTest::keyClicks(fresh, QStringLiteral("short1"));
        QCOMPARE(textOf(dialog, "password-helper-new"),
                 QStringLiteral("Password strength: Weak. Use at least 8 characters."));
        // Enter moves on even though the entry is too short; the rules hold back the submit and
        // not the way through the fields.
        QTest::keyClick(fresh, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), confirm);
        // It differs from the first entry and is too short too, so the submit further down has two
        // messages to show.
        QTest::keyClicks(confirm, QStringLiteral("short2"));
        QTest::keyClick(confirm, Qt::Key_Return);
        QCOMPARE(OpacPasswordDialog::current(), dialog); // still open: cannot be sent
        for (const char* field : {"current", "new", "confirm"})
            QVERIFY(!shown(dialog, QStringLiteral("password-message-") + QLatin1String(field)));
        // Calls the slot directly, since neither the disabled button nor Enter can submit these
        // entries. This is what brings up the messages.
        dialog->_submit();
        QCOMPARE(textOf(dialog, "password-message-new"), QStringLiteral("Use at least 8 characters."));
        QCOMPARE(textOf(dialog, "password-message-confirm"), QStringLiteral("The passwords do not match."));
        QVERIFY(!shown(dialog, QStringLiteral("password-message-current")));
        QCOMPARE(OpacPasswordDialog::current(), dialog);

        shown<QAbstractButton>(dialog, QStringLiteral("password-toggle-new"))->click();
        QCOMPARE(fresh->echoMode(), QLineEdit::Normal);
        // The new password has a trailing blank, is 14 characters long and meets the rules, so the
        // button becomes enabled without another submit.
        fresh->setText(QStringLiteral("New pass 2027 "));
        confirm->setText(QStringLiteral("New pass 2027 "));
        QVERIFY(submit->isEnabled());
        QTest::keyClick(confirm, Qt::Key_Return);
        QTRY_COMPARE(fx.requests("POST", "/account/password").size(), size_t(1));
        QVERIFY(Json::parse(fx.requests("POST", "/account/password").back().body) ==
                (Json{{"current_password", " reading-2026 "},
                      {"password", "New pass 2027 "},
                      {"password_confirmation", "New pass 2027 "}}));
        // The sandbox refuses because the current password typed above is not the right one for
        // its sample member. The message is shown on the page.
        QTRY_VERIFY(OpacSnackBar::shownIn(page));
        QCOMPARE(OpacSnackBar::shownIn(page)->message(),
                 QStringLiteral("The current password is incorrect."));
        QCOMPARE(OpacSnackBar::shownIn(page)->kind(), OpacSnackBar::Kind::Plain);
        // Looks for parts of the passwords without the blanks at their ends, so a trimmed copy in
        // the log would be found too.
        for (const QString& line : test::logTexts()) {
            QVERIFY2(!line.contains(QLatin1String("New pass")) &&
                         !line.contains(QLatin1String("reading-2026")),
                     qPrintable(line));
        }
        QCOMPARE(gets("/account"), size_t(1)); // the overview is not loaded again
    }

    // A reply without message shows an empty snack bar; a page gone before the reply shows none.
    void passwordReplies() {
        // Fills in the least that can be sent: any current password and two equal new ones of
        // eight characters with letters and a digit.
        const auto submitOnce = [](AccountPage* page) {
            shown<QAbstractButton>(page, QStringLiteral("account-change-password"))->click();
            QTRY_VERIFY(OpacPasswordDialog::current());
            OpacPasswordDialog* dialog = OpacPasswordDialog::current();
            dialog->findChild<QLineEdit*>(QStringLiteral("password-field-current"))
                ->setText(QStringLiteral("x"));
            for (const char* field : {"password-field-new", "password-field-confirm"})
                dialog->findChild<QLineEdit*>(QLatin1String(field))->setText(QStringLiteral("abcdefg1"));
            dialog->_submit();
        };
        {
            test::PageWindow w;
            auto* page = open(w);
            QTRY_VERIFY(shown(page, QStringLiteral("account-change-password")));
            // Status 200 with an empty object is a success without a message, and the snack bar
            // must still appear, with an empty text.
            fx.box->fail("POST", "/v1/opac/account/password", sandbox::Failure{200, "{}"});
            submitOnce(page);
            QTRY_VERIFY(OpacSnackBar::shownIn(page));
            QCOMPARE(OpacSnackBar::shownIn(page)->message(), QString());
        }
        // The first window is gone by now, together with its snack bar, so nothing from it can
        // disturb the check at the end.
        test::PageWindow w;
        QPointer<AccountPage> page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("account-change-password")));
        // The delay leaves time to delete the page between the sending and the reply.
        fx.box->fail("POST", "/v1/opac/account/password",
                     sandbox::Failure{200, R"({"message":"Changed"})", std::chrono::milliseconds(400)});
        submitOnce(page);
        // The count includes the request of the first half, as both belong to one test. Deleting
        // the page before the second has arrived would test nothing.
        QTRY_COMPARE(fx.requests("POST", "/account/password").size(), size_t(2));
        delete page.data();
        // Waits for the reply to reach the client, since only then could a snack bar appear. The
        // log is the one sign left once the page is gone.
        QTRY_COMPARE_WITH_TIMEOUT(completed("API POST /account/password"), 2, 10000);
        test::settle();
        QVERIFY(!OpacSnackBar::shownIn(&w.window));
    }
};

// The tests create widgets and read the focus, so they need a full QApplication, unlike the tests
// of the plain functions.
QTEST_MAIN(TestAccountPage)
#include "test_account_page.moc"

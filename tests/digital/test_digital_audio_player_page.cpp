// The audio page's rules on a fake player, with the progress reports going to the sandbox.
#include "core/opac_platform.h"
#include "digital/digital_audio_player_page.h"
#include "fake_audio_backend.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/error_state.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_select_field.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace opac;
using sandbox::Json;

// Lets a JSON value be a column of a data-driven test and be fetched from it.
Q_DECLARE_METATYPE(Json)

namespace {

// Must name the same loan id as audioLoan(), or no save would be found.
const char* kProgressPath = "/v1/opac/digital/loans/dl-301/progress";

// The loan most tests open. Its position of 0 means that no resume seek is made, so any seek
// recorded later comes from the test's own action.
Json audioLoan() {
    Json loan = Json::object();
    loan["id"] = "dl-301";
    loan["title"] = "Tones of the River";
    loan["coverUrl"] = nullptr;
    loan["position"] = "0";
    loan["type"] = "audiobook";
    loan["format"] = "wav";
    return loan;
}

} // namespace

// The platform, sandbox and API client live for the whole run, while the player record, the route
// host and the page are new for each test. The page is watched from three sides: its widgets, the
// calls recorded by the fake player, and the requests logged by the sandbox.
class TestDigitalAudioPlayerPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<OpacRouteHost> host;
    std::shared_ptr<test::FakeAudio> audio;
    QPointer<DigitalAudioPlayerPage> page;
    // The time the program sees. It stands still unless advance() moves it, so the ten-second rule
    // can be tested without waiting.
    QDateTime now;

    // Opens the page as a route and waits until it plays (or shows its error).
    void open(Json loan = audioLoan(),
              QUrl uri = QUrl(QStringLiteral("file:///tmp/opac-m-417--dl-301.wav"))) {
        host = std::make_unique<OpacRouteHost>();
        host->setBase(new QWidget);
        host->resize(1000, 900);
        host->show();
        // The factory captures this copy, so each backend it makes keeps the record of its own
        // test even after init() has put a new one into the member.
        auto shared = audio;
        page = new DigitalAudioPlayerPage(api.get(), std::move(loan), std::move(uri), [shared](QString*) {
            return std::make_unique<test::FakeAudioBackend>(shared);
        });
        host->push(page);
        // A play that fails is counted as well, so this wait can end before the error is visible.
        // Tests of failures wait for the error themselves.
        QTRY_VERIFY(audio->plays > 0 || error());
        test::settle();
    }
    // Looks at visibility and not just at existence, so a view that is present but hidden counts
    // as no error. It can be asked before a host exists.
    bool error() const {
        auto* view = host ? host->findChild<ErrorState*>(QStringLiteral("digital-audio-error")) : nullptr;
        return view && view->isVisible();
    }
    // Gives null when nothing under the host has this name. The host must exist, so open() has to
    // come first.
    template <typename T = QWidget> T* find(const QString& name) { return host->findChild<T*>(name); }
    QString clock() { return find<QLabel>(QStringLiteral("digital-audio-clock"))->text(); }
    // A failed check leaves only this helper; the calling test is marked as failed but goes on
    // with its next line.
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        button->click();
    }
    // Picks an entry the way a user does, by opening the menu and clicking a row. Rows count from
    // 0, so index 2 of the sleep menu is "30 min".
    void choose(const QString& select, int index) {
        OpacSelectField* field = find<OpacCompactSelect>(select)->field();
        QTest::mouseClick(field->trigger(), Qt::LeftButton);
        QVERIFY(field->isMenuOpen());
        field->itemRow(index)->click();
        test::settle();
    }
    // Searches anew on each call, so null means that no sleep timer is set at the moment.
    QTimer* sleepTimer() { return find<QTimer>(QStringLiteral("digital-audio-sleep-timer")); }
    // Counts what has reached the sandbox. Requests travel asynchronously, so an expected save has
    // to be waited for, and its absence is checked only after a short pause.
    std::vector<sandbox::RecordedRequest> progressPuts() {
        std::vector<sandbox::RecordedRequest> puts;
        for (const auto& request : box->requests())
            if (request.method == "PUT" && request.path == kProgressPath)
                puts.push_back(request);
        return puts;
    }
    // Moves only the program's clock. Nothing is triggered by it: a save that has become due goes
    // out with the next position report.
    void advance(int seconds) { now = now.addSecs(seconds); }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        // Reads the member at each call, so a new value from init() or advance() takes effect at
        // once.
        OpacPlatform::setClock([this] { return now; });
        api = std::make_unique<OpacApi>();
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
    }

    // A page that closes saves once more, when its total is known: wait for it, so that it does not
    // land in the next test.
    void cleanup() {
        // Both values are taken before the host goes, because afterwards the page pointer is null
        // and the closing save may already be in the log.
        const size_t before = progressPuts().size();
        // No save is expected when the test has closed the page itself or when no load has given a
        // total. With one save logged and a page still open, for example, the wait ends at two.
        const bool saves = page && audio->duration > 0;
        host.reset();
        if (saves)
            QTRY_COMPARE(progressPuts().size(), before + 1);
    }

    // Runs before each data row too. The new record brings back the total of 180 s, zero counts
    // and no errors, so a test changes only what it needs before it calls open().
    void init() {
        audio = std::make_shared<test::FakeAudio>();
        now = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
        box->clearRequests();
        box->clearFailures();
    }

    // A seek is expected only for a position above zero: 754.25 s, as number or text, becomes
    // 754250 ms. Zero, a missing value and text that is no number start at the beginning without
    // an error.
    void resumesAtTheSavedPosition_data() {
        QTest::addColumn<Json>("position"); // null: no position at all
        QTest::addColumn<QList<qint64>>("seeks");
        QTest::newRow("0") << Json(0) << QList<qint64>{};
        QTest::newRow("missing") << Json() << QList<qint64>{};
        QTest::newRow("not a number") << Json("abc") << QList<qint64>{};
        QTest::newRow("754.25") << Json(754.25) << QList<qint64>{754'250};
        QTest::newRow("as text") << Json("754.25") << QList<qint64>{754'250};
    }
    void resumesAtTheSavedPosition() {
        QFETCH(Json, position);
        QFETCH(QList<qint64>, seeks);
        Json loan = audioLoan();
        // Removes the default, so that the row with a null value really opens a loan without this
        // key.
        loan.erase("position");
        if (!position.is_null())
            loan["position"] = position;
        open(loan);
        QCOMPARE(audio->loads, QList<QUrl>{QUrl(QStringLiteral("file:///tmp/opac-m-417--dl-301.wav"))});
        QCOMPARE(audio->seeks, seeks);
        // Playing starts in each row, whether or not a seek came before it.
        QCOMPARE(audio->plays, 1);
        QVERIFY(!error());
        QCOMPARE(find<QAbstractButton>(QStringLiteral("digital-audio-play"))->toolTip(),
                 QStringLiteral("Pause"));
    }

    // Targets are held between 0 and the total: 7 - 15 gives 0, and 175 + 15 gives 180 instead of
    // 190. With the total unknown there is no upper end, so 50 + 15 stays 65.
    void skipsStayInsideTheBook_data() {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("button");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("savedPosition"); // empty: nothing saved
        QTest::newRow("back 15 at 0:07")
            << qint64(180'000) << qint64(7'000) << "digital-audio-back15" << qint64(0) << "0.0";
        QTest::newRow("forward 15 five seconds before the end")
            << qint64(180'000) << qint64(175'000) << "digital-audio-forward15" << qint64(180'000) << "180.0";
        QTest::newRow("forward 15, total unknown")
            << qint64(0) << qint64(50'000) << "digital-audio-forward15" << qint64(65'000) << QString();
    }
    void skipsStayInsideTheBook() {
        QFETCH(qint64, duration);
        QFETCH(qint64, at);
        QFETCH(QString, button);
        QFETCH(qint64, target);
        QFETCH(QString, savedPosition);
        audio->durationAfterLoad = duration;
        open();
        // Set without a report, so the page is not told and saves nothing. That the last row
        // arrives at 65 s shows that a skip starts from the player's own position.
        audio->position = at;
        box->clearRequests();
        click(button);
        // Until a seek is recorded this yields -1, which is no row's target.
        QTRY_COMPARE(audio->seeks.value(0, -1), target);
        if (savedPosition.isEmpty()) {
            // Gives an unwanted save time to reach the sandbox before the count is checked.
            test::settle();
            QTest::qWait(50);
            QCOMPARE(progressPuts().size(), size_t(0));
            return;
        }
        // Saved right after the skip, though the last save was moments ago.
        QTRY_COMPARE(progressPuts().size(), size_t(1));
        const Json body = Json::parse(progressPuts()[0].body);
        // Compared as text, because the form matters as well: whole seconds keep one decimal, as
        // in "180.0".
        QCOMPARE(QString::fromStdString(body["position"].get<std::string>()), savedPosition);
    }

    // Hours appear from 3600 s on, so 59:59 is the last total without them. 3725 s is 1 h, 2 min
    // and 5 s, and the position of 65.4 s drops its fraction and shows as 01:05.
    void clockAndSeekBar_data() {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("clock");
        QTest::newRow("65 s") << qint64(65'000) << qint64(0) << "00:00 / 01:05";
        QTest::newRow("3725 s") << qint64(3'725'000) << qint64(65'400) << "01:05 / 1:02:05";
        QTest::newRow("59:59") << qint64(3'599'000) << qint64(3'599'000) << "59:59 / 59:59";
        QTest::newRow("one hour") << qint64(3'600'000) << qint64(0) << "00:00 / 1:00:00";
        QTest::newRow("total unknown") << qint64(0) << qint64(0) << "00:00 / 00:00";
    }
    void clockAndSeekBar() {
        QFETCH(qint64, duration);
        QFETCH(qint64, position);
        QFETCH(QString, clock);
        audio->durationAfterLoad = duration;
        open();
        audio->report(position);
        QCOMPARE(this->clock(), clock);
        auto* bar = find<QSlider>(QStringLiteral("digital-audio-seek"));
        QCOMPARE(bar->isEnabled(), duration > 0);
        // The bar counts milliseconds. Without a total it is disabled and keeps a range up to 1,
        // so that its maximum is never 0.
        QCOMPARE(bar->maximum(), duration > 0 ? int(duration) : 1);
        QCOMPARE(bar->value(), int(position));
        // The first report saves at once, but only when the total is known.
        QTRY_COMPARE(progressPuts().size(), size_t(duration > 0 ? 1 : 0));
    }

    void speedChoices() {
        open();
        OpacSelectField* field = find<OpacCompactSelect>(QStringLiteral("digital-audio-speed"))->field();
        QStringList labels;
        for (const OpacSelectItem& item : field->items())
            labels << item.text;
        QCOMPARE(labels, QStringList({"0.5x", "0.75x", "1.0x", "1.25x", "1.5x", "2.0x", "3.0x"}));
        // The field's object name ends in the chosen value, which is how the tests read the
        // current choice.
        QCOMPARE(field->objectName(), QStringLiteral("opac-compact-select-1.0"));
        QCOMPARE(field->accessibleName(), QStringLiteral("Playback speed"));
        // Index 4 is "1.5x"; the player must get the factor 1.5, not the label or the index.
        choose(QStringLiteral("digital-audio-speed"), 4);
        QCOMPARE(audio->speeds, QList<double>{1.5});
        QTRY_COMPARE(find<OpacCompactSelect>(QStringLiteral("digital-audio-speed"))->field()->objectName(),
                     QStringLiteral("opac-compact-select-1.5"));
        // The next report carries the new speed.
        audio->report(10'000);
        QTRY_COMPARE(progressPuts().size(), size_t(1));
        QVERIFY(Json::parse(progressPuts()[0].body)["metadata"]["speed"] == Json(1.5));
    }

    // At most one sleep timer exists at a time. Choosing a time replaces it, "Sleep off" removes
    // it, and when it fires the page pauses the player.
    void sleepTimerChoices() {
        open();
        OpacSelectField* field = find<OpacCompactSelect>(QStringLiteral("digital-audio-sleep"))->field();
        QStringList labels;
        for (const OpacSelectItem& item : field->items())
            labels << item.text;
        QCOMPARE(labels, QStringList({"Sleep off", "15 min", "30 min", "45 min", "60 min"}));

        choose(QStringLiteral("digital-audio-sleep"), 2); // 30 min
        QVERIFY(sleepTimer() && sleepTimer()->isActive());
        QCOMPARE(sleepTimer()->interval(), 30 * 60 * 1000);
        choose(QStringLiteral("digital-audio-sleep"), 0); // off cancels it
        test::settle();
        QVERIFY(!sleepTimer());

        choose(QStringLiteral("digital-audio-sleep"), 2);
        // Becomes null when the timer is deleted, which shows that the next choice removes the old
        // timer and does not just add a second one.
        QPointer<QTimer> thirty = sleepTimer();
        choose(QStringLiteral("digital-audio-sleep"), 1); // 15 after 30 starts again from 15
        QVERIFY(!thirty);
        QCOMPARE(host->findChildren<QTimer*>(QStringLiteral("digital-audio-sleep-timer")).size(), 1);
        QCOMPARE(sleepTimer()->interval(), 15 * 60 * 1000);
        QVERIFY(sleepTimer()->isActive());

        // Fires the timer by hand in place of waiting 15 minutes.
        QMetaObject::invokeMethod(sleepTimer(), "timeout");
        QCOMPARE(audio->pauses, 1);
        QVERIFY(!audio->playing);
        QCOMPARE(find<QAbstractButton>(QStringLiteral("digital-audio-play"))->toolTip(),
                 QStringLiteral("Play"));
        // The choice stays shown after the timer has fired.
        QCOMPARE(find<OpacCompactSelect>(QStringLiteral("digital-audio-sleep"))->field()->objectName(),
                 QStringLiteral("opac-compact-select-15"));
    }

    // Reports come at 0, 5, 9 and 10 s of the program's clock, and only the first and last are
    // saved. The last one lies earlier in the book than the others, so the rule goes by elapsed
    // time and not by how far the listener has got.
    void progressIsSavedEveryTenSeconds() {
        open();
        audio->report(75'500); // the first report saves at once
        QTRY_COMPARE(progressPuts().size(), size_t(1));
        advance(5);
        audio->report(80'500);
        advance(4);
        audio->report(84'500);
        test::settle();
        QTest::qWait(50);
        QCOMPARE(progressPuts().size(), size_t(1));
        advance(1);
        audio->report(75'000);
        QTRY_COMPARE(progressPuts().size(), size_t(2));

        const auto puts = progressPuts();
        const Json first = Json::parse(puts[0].body);
        QVERIFY(first["position"] == Json("75.5"));
        QVERIFY(first["metadata"]["duration"] == Json(180.0));
        QVERIFY(first["metadata"]["speed"] == Json(1.0));
        // The progress is a percentage of the total, here 75.5 of 180 s, about 41.94.
        QCOMPARE(first["progress"].get<double>(), 75.5 / 180 * 100);
        QVERIFY(Json::parse(puts[1].body)["position"] == Json("75.0"));
        // The save has to carry the stored token of the signed-in member.
        QCOMPARE(puts[0].header("authorization").value_or(""),
                 "Bearer " +
                     platform->secureStorage.values.value(QStringLiteral("opac_token")).toStdString());
        // The sandbox keeps it on the loan (its log has the request before its handler has run).
        QTRY_VERIFY(box->data("digital_loans")["loans"]["dl-301"]["position"] == Json("75.0"));
    }

    // Without a total neither a report nor the closing of the page saves anything, though the
    // player is still released.
    void nothingIsSavedWhileTheTotalIsUnknown() {
        audio->durationAfterLoad = 0;
        open();
        audio->report(5'000);
        // More than ten seconds, so the interval would allow a save and only the unknown total
        // holds it back.
        advance(11);
        audio->report(16'000);
        opacCloseRoute(page);
        QTRY_VERIFY(!page);
        QVERIFY(audio->released);
        QTest::qWait(50);
        QCOMPARE(progressPuts().size(), size_t(0));
    }

    // The closing save ignores the ten-second rule, as the clock has not moved since the first
    // save. It takes the position from the player at that moment, so 42.25 s is sent and not the
    // 20 s last reported.
    void closingSavesAndReleases() {
        open();
        choose(QStringLiteral("digital-audio-sleep"), 1);
        audio->report(20'000);
        QTRY_COMPARE(progressPuts().size(), size_t(1));
        audio->position = 42'250; // moved on since the last report
        opacCloseRoute(page);
        QTRY_VERIFY(!page);
        QVERIFY(audio->released);
        // Release has dropped the listener, so a late report cannot reach the deleted page.
        QVERIFY(!audio->onPosition);
        QTRY_COMPARE(progressPuts().size(), size_t(2));
        QVERIFY(Json::parse(progressPuts()[1].body)["position"] == Json("42.25"));
        QVERIFY(host->findChildren<QTimer*>(QStringLiteral("digital-audio-sleep-timer")).isEmpty());
    }

    // The first three rows let one step of the fake player fail. The last two use schemes the page
    // turns down itself, so the player is never asked to load.
    void failuresShowTheErrorState_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("failing"); // load, seek, play, or empty
        QTest::addColumn<int>("loads");
        QTest::newRow("source fails to load") << "file:///tmp/a.wav"
                                              << "load" << 1;
        QTest::newRow("resume seek fails") << "file:///tmp/a.wav"
                                           << "seek" << 1;
        QTest::newRow("playback fails") << "http://127.0.0.1:9/a.wav"
                                        << "play" << 1;
        QTest::newRow("ftp source is not played") << "ftp://files.example/a.wav"
                                                  << "" << 0;
        QTest::newRow("data source is not played") << "data:audio/wav;base64,AAAA"
                                                   << "" << 0;
    }
    void failuresShowTheErrorState() {
        QFETCH(QString, uri);
        QFETCH(QString, failing);
        QFETCH(int, loads);
        Json loan = audioLoan();
        // Above zero so that a resume seek takes place; at 0 the row with the failing seek would
        // simply play.
        loan["position"] = 12;
        (failing == "load"   ? audio->loadError
         : failing == "seek" ? audio->seekError
                             : audio->playError) = failing.isEmpty() ? QString() : QStringLiteral("boom");
        open(loan, QUrl(uri));
        QTRY_VERIFY(error());
        QVERIFY(!find(QStringLiteral("digital-audio-content"))->isVisible());
        QVERIFY(find<ErrorState>(QStringLiteral("digital-audio-error"))
                    ->findChild<QLabel*>()
                    ->text()
                    .contains(QStringLiteral("Unable to load library information.")));
        QCOMPARE(audio->loads.size(), loads);
        if (failing.isEmpty())
            return;
        // Retry prepares again and plays.
        audio->loadError = audio->seekError = audio->playError = QString();
        // Differs between rows, because a failed play was already counted: the playback row goes
        // from 1 to 2, the load and seek rows from 0 to 1.
        const int played = audio->plays;
        click(QStringLiteral("opac-error-state-retry"));
        QTRY_COMPARE(audio->plays, played + 1);
        // Retry does not continue at the step that failed. It loads the source a second time and
        // seeks to the 12 s again before it plays.
        QCOMPARE(audio->loads.size(), 2);
        QCOMPARE(audio->seeks.last(), qint64(12'000));
        QTRY_VERIFY(!error());
        QVERIFY(find(QStringLiteral("digital-audio-content"))->isVisible());
    }

    // Builds the host and page itself, because open() would supply a working fake. No load ever
    // sets a total in the record, so cleanup() expects no closing save.
    void aMissingPlayerShowsTheErrorState() {
        host = std::make_unique<OpacRouteHost>();
        host->setBase(new QWidget);
        host->show();
        int asked = 0;
        page = new DigitalAudioPlayerPage(api.get(), audioLoan(), QUrl(QStringLiteral("file:///tmp/a.wav")),
                                          [&asked](QString* error) -> std::unique_ptr<AudioBackend> {
                                              ++asked;
                                              *error = QStringLiteral("no module");
                                              return nullptr;
                                          });
        host->push(page);
        QTRY_VERIFY(error());
        click(QStringLiteral("opac-error-state-retry"));
        // Retry asks the factory for a player again instead of keeping the first refusal, and
        // shows the error again when there is still none.
        QTRY_COMPARE(asked, 2);
        QVERIFY(error());
    }
};

QTEST_MAIN(TestDigitalAudioPlayerPage)
#include "test_digital_audio_player_page.moc"

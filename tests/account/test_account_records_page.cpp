#include "../catalog/catalog_test_fixture.h"
#include "account/account_record_surface.h"
#include "account/account_records_page.h"
#include "account/loan_history_row.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_data_pagination.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace opac;
using sandbox::Json;
using sandbox::RecordedRequest;
using sandbox::Response;

class TestAccountRecordsPage : public QObject {
    Q_OBJECT

    test::CatalogFixture fx;
    Json records;
    std::vector<QDate> pickerAnswers; // the date picker's next answers, in order
    std::vector<std::tuple<QDate, QDate, QDate>> pickerCalls;
    Json historyReply; // set before each page load; read by the sandbox's thread

    template <typename T = QWidget> static T* shown(QWidget* parent, const QString& name) {
        for (auto* child : parent->findChildren<T*>(name))
            if (child->isVisibleTo(parent))
                return child;
        return nullptr;
    }
    static QString textOf(QWidget* parent, const QString& name) {
        if (auto* elided = shown<OpacElidedText>(parent, name))
            return elided->text();
        auto* label = shown<QLabel>(parent, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QAbstractButton* button(QWidget* page, const QString& name) {
        return shown<QAbstractButton>(page, name);
    }
    QStringList targets(const std::string& method, const std::string& path) const {
        QStringList out;
        for (const auto& r : fx.box->requests())
            if (r.method == method && r.path == "/v1/opac" + path)
                out << QString::fromStdString(r.target);
        return out;
    }
    // After a load the page's new rows show once the event loop turns: tests settle before looking.
    AccountRecordsPage* open(test::PageWindow& w, const QString& kind) {
        auto* page =
            w.show(new AccountRecordsPage(new OpacApi(&w.window), kind, QStringLiteral("Records"), [] {}));
        if (!QTest::qWaitFor([page] { return page->records().done; }, 10000))
            qWarning("the list did not load");
        test::settle();
        return page;
    }
    void setHolds(const char* items, const char* history) {
        fx.box->updateData("account_records", [&](Json& data) {
            data["m-417"]["holds"] = Json::parse(items);
            data["m-417"]["holdHistory"] = Json::parse(history);
        });
    }

private Q_SLOTS:
    void initTestCase() {
        fx.start();
        records = fx.box->data("account_records");
        AccountRecordsPage::setDatePickerForTesting([this](QDate initial, QDate first, QDate last) {
            pickerCalls.emplace_back(initial, first, last);
            std::optional<QDate> answer;
            if (!pickerAnswers.empty()) {
                answer = pickerAnswers.front();
                pickerAnswers.erase(pickerAnswers.begin());
            }
            return answer;
        });
    }
    void init() {
        fx.reset();
        fx.box->setData("account_records", records);
        pickerAnswers.clear();
        pickerCalls.clear();
        OpacPlatform::setClock({});
    }

    // Near midnight the clock's UTC day and the member's day differ: the picker ends on the local
    // day, the one its calendar marks as today, and that day is the one sent. (Run in New York too,
    // where 04:30 UTC is the evening before.)
    void pickerDayIsTheLocalDay() {
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-17T04:30:00Z"), Qt::ISODate);
        OpacPlatform::setClock([now] { return now; });
        const QDate local = now.toLocalTime().date();
        test::PageWindow w(QStringLiteral("en"));
        auto* page = open(w, QStringLiteral("loanHistory"));
        pickerAnswers = {local};
        button(page, "loan-history-to")->click();
        QTRY_VERIFY(page->records().done && page->historyQuery().to);
        OpacPlatform::setClock({});
        QCOMPARE(pickerCalls.size(), size_t(1));
        QCOMPARE(std::get<0>(pickerCalls.front()), local);
        QCOMPARE(std::get<2>(pickerCalls.front()), local);
        QCOMPARE(*page->historyQuery().to, local);
        QVERIFY(targets("GET", "/loan-history")
                    .last()
                    .endsWith(QStringLiteral("to=") + local.toString(Qt::ISODate)));
    }

    // The loan-history requests, in an Arabic window (the dates go out in ASCII digits): a page, a
    // page size (back to page 1), an end date, a start date after it (ignored), a start date, a
    // status chip (dates kept) and clearing the dates.
    void loanHistoryTargets() {
        const QDate today = QDateTime::currentDateTime().date();
        test::PageWindow w(QStringLiteral("ar"));
        auto* page = open(w, QStringLiteral("loanHistory"));
        auto* pager = shown<OpacDataPagination>(page, QStringLiteral("loan-history-pagination"));
        QVERIFY(pager);
        QVERIFY(!button(page, "loan-history-clear-dates")->isEnabled());
        Q_EMIT pager->pageChanged(3);
        QTRY_VERIFY(page->records().done);
        test::settle();
        Q_EMIT shown<OpacDataPagination>(page, QStringLiteral("loan-history-pagination"))->perPageChanged(20);
        QTRY_VERIFY(page->records().done);
        test::settle();

        pickerAnswers = {QDate(2024, 3, 5), QDate(2024, 3, 6), QDate(2024, 3, 1)};
        button(page, "loan-history-to")->click();
        QTRY_VERIFY(page->records().done && page->historyQuery().to);
        test::settle();
        button(page, "loan-history-from")->click();
        test::settle();
        QVERIFY(!page->historyQuery().from); // after the end: ignored
        button(page, "loan-history-from")->click();
        QTRY_VERIFY(page->records().done && page->historyQuery().from);
        test::settle();
        QVERIFY(button(page, "loan-history-clear-dates")->isEnabled());
        button(page, "loan-history-status-returned")->click();
        QTRY_VERIFY(page->records().done);
        test::settle();
        button(page, "loan-history-clear-dates")->click();
        QTRY_VERIFY(page->records().done);
        test::settle();
        QVERIFY(!button(page, "loan-history-clear-dates")->isEnabled());

        const QString base = QStringLiteral("/v1/opac/loan-history?");
        QCOMPARE(targets("GET", "/loan-history"),
                 (QStringList{base + "status=all&page=1&perPage=10", base + "status=all&page=3&perPage=10",
                              base + "status=all&page=1&perPage=20",
                              base + "status=all&page=1&perPage=20&to=2024-03-05",
                              base + "status=all&page=1&perPage=20&from=2024-03-01&to=2024-03-05",
                              base + "status=returned&page=1&perPage=20&from=2024-03-01&to=2024-03-05",
                              base + "status=returned&page=1&perPage=20"}));
        // The picker opens on the end's own date, else the other end's, else today; 1900 to today.
        QCOMPARE(pickerCalls.size(), size_t(3));
        QCOMPARE(pickerCalls[0], std::make_tuple(today, QDate(1900, 1, 1), today));
        QCOMPARE(std::get<0>(pickerCalls[1]), QDate(2024, 3, 5));
        QCOMPARE(std::get<0>(pickerCalls[2]), QDate(2024, 3, 5));
    }

    // Transactions: the outstanding balance in the pill, a credit with its minus sign and "Payment";
    // a member without records sees "0" and the empty text, also for transactions.
    void transactionsFullAndEmpty() {
        {
            test::PageWindow w;
            auto* page = open(w, QStringLiteral("transactions"));
            QCOMPARE(textOf(page, "account-records-count"), QStringLiteral("BDT\u00A0150.50"));
            QVERIFY(textOf(page, "account-record-amount-9003").startsWith(QStringLiteral("\u2212BDT")));
            QCOMPARE(textOf(page, "account-record-detail-9003"), QStringLiteral("2026-11-28 \u00B7 Payment"));
        }
        fx.platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                                 QString::fromStdString(fx.box->issueToken("m-982")));
        for (const char* kind : {"transactions", "loans", "holds"}) {
            test::PageWindow w;
            auto* page = open(w, QLatin1String(kind));
            QCOMPARE(textOf(page, "account-records-count"), QStringLiteral("0"));
            bool empty = false;
            for (auto* label : page->findChildren<QLabel*>())
                empty = empty || label->text() == QLatin1String("No records are available.");
            QVERIFY2(empty, kind);
        }
        // The empty text is whole at every width, in both directions.
        for (const auto& [language, width] :
             {std::pair{"en", 1200}, std::pair{"ar", 420}, std::pair{"en", 260}}) {
            test::PageWindow w(QString::fromLatin1(language), QSize(width, 700));
            auto* page = open(w, QStringLiteral("loanHistory"));
            auto* label = shown<QLabel>(page, QStringLiteral("account-records-empty"));
            QVERIFY2(label, language);
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), language);
        }
    }

    // Which buttons a hold offers (only the JSON true counts; no id, no actions); a pause under way
    // disables every row's buttons and marks its own; ids go into one path segment.
    void holdActions() {
        setHolds(
            R"([{"id": 1, "status": "queued", "actions": {"canPause": true, "canCancel": true}}, {"id": 2, "status": "queued", "actions": {"canPause": 1, "canCancel": true}}, {"id": 3, "status": "queued", "actions": {"canPause": "true"}}, {"id": 4, "status": "queued"}, {"id": "", "status": "queued", "actions": {"canCancel": true}}, {"id": "7/../9", "status": "queued", "actions": {"canPause": true}}])",
            "[]");
        test::PageWindow w;
        auto* page = open(w, QStringLiteral("holds"));
        const auto actionsOf = [page](const QString& id) {
            QStringList keys;
            for (const char* key : {"pause", "resume", "cancel", "delete"})
                if (button(page, QStringLiteral("account-hold-%1-action-%2").arg(QLatin1String(key), id)))
                    keys << QLatin1String(key);
            return keys;
        };
        QCOMPARE(actionsOf("1"), (QStringList{"pause", "cancel"}));
        QCOMPARE(actionsOf("2"), (QStringList{"cancel"}));
        QCOMPARE(actionsOf("3"), QStringList());
        QCOMPARE(actionsOf("4"), QStringList());
        QCOMPARE(actionsOf(""), QStringList());

        fx.box->fail("PUT", "/v1/opac/holds/1/pause",
                     sandbox::Failure{200, "{}", std::chrono::milliseconds(500)});
        button(page, "account-hold-pause-action-1")->click();
        QCOMPARE(page->busyRecordId(), std::optional<QString>(QStringLiteral("1")));
        test::settle();
        QCOMPARE(button(page, "account-hold-pause-action-1")->text(), QStringLiteral("Working..."));
        QCOMPARE(button(page, "account-hold-cancel-action-1")->text(), QStringLiteral("Working..."));
        for (auto* other : page->findChildren<QAbstractButton*>())
            if (other->objectName().startsWith(QLatin1String("account-hold-")) && other->isVisibleTo(page))
                QVERIFY2(!other->isEnabled(), qPrintable(other->objectName()));
        // The reply without message: an empty snack bar, then the list again.
        QTRY_VERIFY(OpacSnackBar::shownIn(page));
        QCOMPARE(OpacSnackBar::shownIn(page)->message(), QString());
        QTRY_COMPARE(targets("GET", "/holds").size(), 2);
        QTRY_VERIFY(!page->busyRecordId() && page->records().done);
        test::settle();
        QVERIFY(button(page, "account-hold-cancel-action-2")->isEnabled());

        button(page, "account-hold-pause-action-7/../9")->click();
        // One segment, as sent (the sandbox's path is decoded; its target is not).
        QTRY_COMPARE(targets("PUT", "/holds/7/../9/pause"), QStringList{"/v1/opac/holds/7%2F..%2F9/pause"});
        QTRY_VERIFY(!page->busyRecordId());
        QCOMPARE(OpacSnackBar::shownIn(page)->message(), QStringLiteral("Your hold is paused."));
        QTRY_COMPARE(targets("GET", "/holds").size(), 3);
        QTRY_VERIFY(page->records().done);
        test::settle();

        // Refused: the backend's message, the list as it was, the buttons back.
        fx.box->fail("DELETE", "/v1/opac/holds/2", sandbox::Failure{422, R"({"message":"Not now."})"});
        button(page, "account-hold-cancel-action-2")->click();
        QTRY_VERIFY(!page->busyRecordId());
        QCOMPARE(OpacSnackBar::shownIn(page)->message(), QStringLiteral("Not now."));
        QCOMPARE(targets("DELETE", "/holds/2"), QStringList{"/v1/opac/holds/2"});
        QCOMPARE(targets("GET", "/holds").size(), 3);
        test::settle();
        QVERIFY(button(page, "account-hold-cancel-action-2")->isEnabled());
    }

    // Deleting cancelled hold 42 drops it from the history without asking for the list again and
    // logs both lines; a failed deletion logs the failure's type and says so.
    void deleteCancelledHold() {
        setHolds(
            R"([{"id": 1, "status": "queued"}])",
            R"([{"id": 42, "title": "Salt Road", "status": "cancelled", "actions": {"canDelete": true}}, {"id": "43", "status": "cancelled", "actions": {"canDelete": true}}])");
        test::PageWindow w;
        auto* page = open(w, QStringLiteral("holds"));
        button(page, "account-hold-delete-action-42")->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        QVERIFY(!page->busyRecordId()); // not while the question is open
        OpacConfirmationDialog::current()->cancelButton()->click();
        test::settle();
        QVERIFY(targets("DELETE", "/holds/42/history").isEmpty());

        button(page, "account-hold-delete-action-42")->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        QTRY_VERIFY(!page->busyRecordId() && !shown(page, QStringLiteral("account-record-42")));
        QCOMPARE(targets("DELETE", "/holds/42/history").size(), 1);
        QCOMPARE(targets("GET", "/holds").size(), 1);
        QVERIFY(shown(page, QStringLiteral("account-record-43")));
        QCOMPARE(OpacSnackBar::shownIn(page)->message(),
                 QStringLiteral("The cancelled hold was deleted from your Holds page."));
        QTRY_VERIFY(test::logTexts().contains(QStringLiteral("Cancelled hold deletion completed id=42")));
        QVERIFY(test::logTexts().contains(QStringLiteral("Cancelled hold deletion requested id=42")));

        fx.box->fail("DELETE", "/v1/opac/holds/43/history", sandbox::Failure{500, R"({"message":"down"})"});
        button(page, "account-hold-delete-action-43")->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        QTRY_VERIFY(test::logTexts().contains(
            QStringLiteral("Cancelled hold deletion failed id=43 error=OpacException")));
        QTRY_VERIFY(!page->busyRecordId());
        QCOMPARE(OpacSnackBar::shownIn(page)->message(),
                 QStringLiteral("The cancelled hold could not be deleted. Try again."));
        QTRY_VERIFY(shown(page, QStringLiteral("account-record-43")));
    }

    // A renewal asks first, then posts; the message names the days; the list loads again. A page
    // closed while the renewal runs shows nothing.
    void renewal() {
        {
            test::PageWindow w;
            auto* page = open(w, QStringLiteral("loans"));
            QVERIFY(!button(page, "account-renew-action-5102")); // canRenew false
            button(page, "account-renew-action-5101")->click();
            QTRY_VERIFY(OpacConfirmationDialog::current());
            QVERIFY(!page->busyRecordId());
            OpacConfirmationDialog::current()->confirmButton()->click();
            QTRY_VERIFY(OpacSnackBar::shownIn(page));
            QCOMPARE(OpacSnackBar::shownIn(page)->message(),
                     QStringLiteral("Item \"Monsoon Ledger\" was renewed successfully for 14 days."));
            QCOMPARE(targets("POST", "/loans/5101/renew").size(), 1);
            QTRY_COMPARE(targets("GET", "/loans").size(), 2);
        }
        test::PageWindow w;
        QPointer<AccountRecordsPage> page = open(w, QStringLiteral("loans"));
        fx.box->fail("POST", "/v1/opac/loans/5103/renew",
                     sandbox::Failure{0, {}, std::chrono::milliseconds(400)});
        button(page, "account-renew-action-5103")->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        QTRY_COMPARE(targets("POST", "/loans/5103/renew").size(), 1);
        delete page.data();
        QTRY_VERIFY_WITH_TIMEOUT(
            test::logTexts().contains(QStringLiteral("API POST /loans/5103/renew completed status=200")),
            10000);
        test::settle();
        QVERIFY(!OpacSnackBar::shownIn(&w.window));
        QCOMPARE(targets("GET", "/loans").size(), 3);
    }

    // Fifty loans come in whole, the rows past the first screenful a frame later; a reload while
    // they still come leaves only its own rows. In Arabic, where shaped titles wrapped early.
    void longListsComeInWhole() {
        test::PageWindow w(QStringLiteral("ar"));
        auto* page = open(w, QStringLiteral("loanHistory"));
        AccountRecordsPage::HistoryChange change;
        change.perPage = 50;
        page->_updateHistoryQuery(change);
        QTRY_VERIFY(page->records().done);
        page->_reload();
        QTRY_VERIFY(page->records().done);
        const auto rows = [page] {
            QSet<QString> ids;
            int count = 0;
            for (auto* row : page->findChildren<OpacAccountRecordSurface*>()) {
                if (row->isVisibleTo(page) && row->objectName().startsWith(QLatin1String("loan-history-"))) {
                    ids.insert(row->objectName());
                    ++count;
                }
            }
            return ids.size() == count ? count : -1;
        };
        QTRY_COMPARE(rows(), 50);
        QTest::qWait(100);
        QCOMPARE(rows(), 50);
        // The short titles keep to one line beside their chips (a wrapping label guessed a narrow width).
        test::settle();
        for (auto* row : page->findChildren<OpacLoanHistoryRow*>()) {
            if (row->isVisibleTo(page)) {
                QVERIFY2(row->titleLines().size() == 1, qPrintable(row->entry().title));
                QVERIFY(!row->identifierShown().isEmpty());
            }
        }
    }

    // A history row draws its own texts: at any width they stay inside it (a long identifier or date
    // line is cut, the title keeps its room beside the chip), the dates wrap as a whole, right to left
    // mirrors every part, and assistive technology reads what is drawn.
    void historyRowLayout() {
        const QString longText(5000, QLatin1Char('x'));
        OpacLoanHistoryEntry entry{QStringLiteral("Monsoon Ledger"),
                                   QStringLiteral("Rafiq Islam"),
                                   QStringLiteral("Barcode: 3100007118"),
                                   {QStringLiteral("Issued: 04/12/2026 19:00"),
                                    QStringLiteral("Due: 25/12/2026 19:00"),
                                    QStringLiteral("Currently issued")},
                                   QString()};
        OpacLoanHistoryEntry huge{longText, longText, longText, {longText}, QString()};
        test::PageWindow w;
        for (const auto& [which, texts] : {std::pair{"plain", entry}, std::pair{"long", huge}}) {
            for (int width : {1000, 420, 200}) {
                for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                    OpacLoanHistoryRow row(texts, &w.window);
                    row.setLayoutDirection(direction);
                    row.resize(width, row.heightForWidth(width));
                    const QString where = QStringLiteral("%1 at %2, %3")
                                              .arg(QLatin1String(which))
                                              .arg(width)
                                              .arg(direction == Qt::RightToLeft ? "rtl" : "ltr");
                    QVERIFY2(row.minimumSizeHint().width() <= 200, qPrintable(where));
                    QVERIFY2(!row.titleLines().isEmpty() && row.titleLines().size() <= 2, qPrintable(where));
                    QVERIFY2(row.authorLines().size() <= 2, qPrintable(where));
                    const QFontMetrics metrics(row.font());
                    for (const QString& line : row.factsShown() + row.authorLines())
                        QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(where));
                    QVERIFY2(metrics.horizontalAdvance(row.identifierShown()) <= qMax(0, width / 2),
                             qPrintable(where));
                    // The cover at the start edge.
                    const QRect cover = row.thumbnailRect();
                    QVERIFY2(direction == Qt::LeftToRight ? cover.left() < width / 2
                                                          : cover.right() > width / 2,
                             qPrintable(where));
                    QCOMPARE(row.accessibleName(), texts.title);
                }
            }
        }
        OpacLoanHistoryRow row(entry, &w.window);
        row.resize(1000, row.heightForWidth(1000));
        QCOMPARE(row.titleLines(), QStringList{entry.title});
        QCOMPARE(row.identifierShown(), entry.identifier);
        QCOMPARE(row.factsShown(), entry.facts);
        QVERIFY(row.accessibleDescription().contains(entry.authors));
        QVERIFY(row.accessibleDescription().contains(entry.identifier));
        QVERIFY(row.accessibleDescription().contains(entry.facts.last()));
        // At 420 the three dates take two lines, so the row is taller.
        QVERIFY(row.heightForWidth(420) > row.heightForWidth(1000));
    }

    // A row takes its highlighted look while the pointer is over it or the keyboard focus is inside it,
    // changing over 120 ms (at once with animations off); of the two the latest report wins.
    void rowHighlight() {
        test::PageWindow w;
        auto* page = open(w, QStringLiteral("loans"));
        auto* row = shown<OpacAccountRecordSurface>(page, QStringLiteral("account-record-5101"));
        auto* renew = button(page, "account-renew-action-5101");
        QVERIFY(row && renew);
        const auto border = [row] {
            const QImage image = row->grab().toImage();
            return image.pixelColor(image.width() / 2, 0);
        };
        const QColor normalBorder = border();
        opacSetAnimationsEnabled(true);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(row, &enter);
        QVERIFY(row->highlighted());
        QVERIFY(row->highlightLook() < 1); // on its way, not there at once
        QTRY_COMPARE_WITH_TIMEOUT(row->highlightLook(), 1.0, 5000);
        QVERIFY(border() != normalBorder);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        QTRY_COMPARE_WITH_TIMEOUT(row->highlightLook(), 0.0, 5000);
        QCOMPARE(border(), normalBorder);

        opacSetAnimationsEnabled(false);
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        renew->setFocus(Qt::TabFocusReason);
        QVERIFY(row->highlighted());
        QCOMPARE(row->highlightLook(), 1.0);
        QApplication::sendEvent(row, &leave); // the pointer leaves after the focus came: it wins
        QVERIFY(!row->highlighted());
        button(page, "account-records-back")->setFocus(Qt::TabFocusReason);
        QApplication::sendEvent(row, &enter);
        QVERIFY(row->highlighted());
        opacSetAnimationsEnabled(true);
    }

    // The paging bar shows unless the last page is 1 and the total fits the page; snake_case paging
    // is read too. (Last: it replaces the loan-history route.)
    void pagingBar() {
        fx.box->route("GET", "/v1/opac/loan-history", [this](const RecordedRequest&, sandbox::Sandbox&) {
            return Response::json(200, historyReply);
        });
        const std::tuple<const char*, bool, QString> rows[] = {
            {R"({"items": [], "pagination": {"currentPage": 1, "lastPage": 1, "perPage": 10, "total": 10}})",
             false, "10"},
            {R"({"items": [], "pagination": {"currentPage": 1, "lastPage": 1, "perPage": 10, "total": 11}})",
             true, "11"},
            {R"({"items": [{"id": 1}], "pagination": {"current_page": 2, "last_page": 3, "per_page": 10, "total": 25}})",
             true, "25"},
        };
        for (const auto& [body, bar, count] : rows) {
            historyReply = Json::parse(body);
            test::PageWindow w;
            auto* page = open(w, QStringLiteral("loanHistory"));
            QCOMPARE(bool(shown(page, QStringLiteral("loan-history-pagination"))), bar);
            QCOMPARE(textOf(page, "account-records-count"), count);
        }
        bool pageOf = false;
        test::PageWindow w;
        auto* page = open(w, QStringLiteral("loanHistory"));
        for (auto* label : shown(page, QStringLiteral("loan-history-pagination"))->findChildren<QLabel*>())
            pageOf = pageOf || label->text() == QLatin1String("Page 2 of 3");
        QVERIFY(pageOf);
        QVERIFY(shown(page, QStringLiteral("loan-history-1")));
    }
};

QTEST_MAIN(TestAccountRecordsPage)
#include "test_account_records_page.moc"

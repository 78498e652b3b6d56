// The shelf's rules without a screen: columns, paging numbers, progress, the keys the cache is tidied
// by, the loan made by "Read now" on an open resource, and where content is handed on.
#include "digital/digital_shelf.h"

#include <QTest>

using opac::Json;

// The slots share no state, so they can run alone or in any order, and a slot with a _data twin
// runs once per row.
class TestDigitalShelf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnsFollowTheWidth() {
        // The widths come in pairs around each threshold, such as 379 and 380, so that moving one
        // by a single pixel fails. Loans gain a column at 520, 780 and 1100, resources at 380, 600
        // and 900.
        const QList<std::tuple<int, int, int>> rows{
            // width, loan columns, resource columns
            {300, 1, 1}, {379, 1, 1}, {380, 1, 2}, {519, 1, 2}, {520, 2, 2},  {599, 2, 2},  {600, 2, 3},
            {779, 2, 3}, {780, 3, 3}, {899, 3, 3}, {900, 3, 4}, {1099, 3, 4}, {1100, 4, 4}, {2000, 4, 4}};
        for (const auto& [width, loans, resources] : rows) {
            QCOMPARE(opac::digitalLoanColumns(width), loans);
            QCOMPARE(opac::digitalResourceColumns(width), resources);
        }
    }

    void pagingAndProgressAreRead() {
        // A reply without pagination and one that gives 0 both count as one page, so paging has a
        // page to show. Numbers are accepted as text ("3") and as a floating value (2.0) too.
        QCOMPARE(opac::digitalLoanReplyLastPage(Json::object()), 1);
        QCOMPARE(opac::digitalLoanReplyLastPage(Json::parse(R"({"pagination":{"lastPage":0}})")), 1);
        QCOMPARE(opac::digitalLoanReplyLastPage(Json::parse(R"({"pagination":{"lastPage":"3"}})")), 3);
        QCOMPARE(opac::digitalLoanReplyPage(Json::parse(R"({"pagination":{"page":2.0}})")), 2);
        // The percentage is held between 0 and 100 and keeps its fraction: 130 becomes 100, -4
        // becomes 0 and 42.5 stays. Numeric text is read, while other text and a missing field
        // give 0.
        const QList<std::pair<const char*, double>> progress{
            {R"({"progress":130})", 100},  {R"({})", 0},
            {R"({"progress":-4})", 0},     {R"({"progress":"55"})", 55},
            {R"({"progress":"most"})", 0}, {R"({"progress":42.5})", 42.5}};
        for (const auto& [loan, percent] : progress)
            QCOMPARE(opac::digitalLoanProgress(Json::parse(loan)), percent);
    }

    void inactiveLoansOfBothSectionsAreKeyed() {
        const Json active = Json::parse(R"([{"id":1,"memberId":42,"status":"active"},
                                            {"id":"2","memberId":"42","status":"Active"}])");
        const Json history = Json::parse(R"([{"id":"3","memberId":"42","status":"returned"},
                                             {"id":"7/1","memberId":"42"}])");
        // A key is the member's id, "::" and the loan's id. The status has to be exactly "active"
        // to be left out: loan 1 is, loan 2 with "Active" is keyed, and so is loan 7/1, which has
        // no status.
        QCOMPARE(opac::digitalInactiveLoanKeys(active, history),
                 (QSet<QString>{"42::2", "42::3", "42::7/1"}));
        // Replies that are not lists give an empty set.
        QCOMPARE(opac::digitalInactiveLoanKeys(Json::object(), Json()), QSet<QString>{});
    }

    void readNowOnAnOpenResourceMakesAnActiveLoan() {
        // The id, member and expiry come from the loan, the title, type and format from the
        // resource, and the status "x" is replaced by "active". canCache ends up false because
        // offlineCacheAllowed is the text "true" here and not a boolean.
        const Json loan = opac::digitalLoanFromOpenedResource(
            Json::parse(R"({"id":"dl-9","memberId":"m-1","expiresAt":"2030-01-01T00:00:00Z","status":"x"})"),
            Json::parse(R"({"id":"dr-1","title":"T","type":"ebook","format":"EPUB","canStream":true,
                            "offlineCacheAllowed":"true"})"));
        QVERIFY(loan == Json::parse(R"({"id":"dl-9","memberId":"m-1","expiresAt":"2030-01-01T00:00:00Z",
            "status":"active","title":"T","type":"ebook","format":"EPUB",
            "actions":{"canRead":true,"canCache":false}})"));
    }

    void contentIsHandedOnByTheFirstRuleThatApplies_data() {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<int>("handOff");
        using H = opac::DigitalHandOff;
        // The download rows show that the purpose is looked at first, even when the page is gone.
        // For streams, the built-in reader or player needs the page still shown, and audio needs
        // the player as well; what is left goes to the system handler.
        QTest::newRow("pdf read") << "stream"
                                  << "pdf" << false << true << true << int(H::Reader);
        QTest::newRow("epub, page gone") << "stream"
                                         << "epub" << false << false << true << int(H::SystemHandler);
        QTest::newRow("pdf download") << "download"
                                      << "pdf" << false << true << true << int(H::Download);
        QTest::newRow("download, page gone") << "download"
                                             << "mp3" << true << false << true << int(H::Download);
        QTest::newRow("audio, player") << "stream"
                                       << "mp3" << true << true << true << int(H::AudioPlayer);
        QTest::newRow("audio, no player") << "stream"
                                          << "mp3" << true << true << false << int(H::SystemHandler);
        QTest::newRow("audio, page gone") << "stream"
                                          << "wav" << true << false << true << int(H::SystemHandler);
        QTest::newRow("other format") << "stream"
                                      << "html" << false << true << true << int(H::SystemHandler);
    }
    void contentIsHandedOnByTheFirstRuleThatApplies() {
        QFETCH(QString, purpose);
        QFETCH(QString, format);
        QFETCH(bool, audio);
        QFETCH(bool, shown);
        QFETCH(bool, builtIn);
        QFETCH(int, handOff);
        // The enum is compared as an int, which is the type of the data column.
        QCOMPARE(int(opac::digitalHandOffFor(purpose, format, audio, shown, builtIn)), handOff);
    }

    void audioLoansAndFormatsForOutsidePrograms() {
        // Either the type or the format is enough to make a loan audio, in any letter case.
        QVERIFY(opac::digitalLoanIsAudio(Json::parse(R"({"type":"AudioBook","format":"zip"})")));
        QVERIFY(opac::digitalLoanIsAudio(Json::parse(R"({"type":"ebook","format":"M4A"})")));
        QVERIFY(!opac::digitalLoanIsAudio(Json::parse(R"({"type":"ebook","format":"pdf"})")));
        // The format has to match a permitted name as a whole, in any case: "pdf.exe" is refused
        // although it starts with one, and so is an empty format.
        for (const char* format : {"pdf", "EPUB", "mp3", "m4a", "aac", "ogg", "wav"})
            QVERIFY2(opac::digitalFormatMayOpenOutside(QString::fromLatin1(format)), format);
        for (const char* format : {"exe", "html", "bin", "", "pdf.exe", "sh"})
            QVERIFY2(!opac::digitalFormatMayOpenOutside(QString::fromLatin1(format)), format);
    }

    void loanPathsKeepTheIdInOneSegment() {
        // The slashes inside the id are percent-encoded and the suffix is not. Left raw, "7/../1"
        // could resolve to the path of loan 1.
        QCOMPARE(opac::digitalLoanPath(QStringLiteral("7/../1"), QStringLiteral("/grant")),
                 QStringLiteral("/digital/loans/7%2F..%2F1/grant"));
    }
};

QTEST_MAIN(TestDigitalShelf)
#include "test_digital_shelf.moc"

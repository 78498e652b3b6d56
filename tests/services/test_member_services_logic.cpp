/*
 * Checks the rules of the member services and the join form that need no window: which services
 * are offered, how a request is described, what the delete, application and join bodies contain,
 * and which error keys the entries give. Replies come from literal JSON and results are compared
 * as values or dumped text, so no server takes part. The larger tables sit in slots ending in
 * _data, whose rows the slot of the same name fetches one at a time. Only the request key carries
 * state, so its test sends a sequence of payloads through one object.
 */
#include "services/join_library.h"
#include "services/member_services.h"

#include <QTest>
#include <QUuid>

using opac::Json;
using opac::MemberServiceApplication;

// QTest keeps row values as QVariants, so the struct must be a known metatype before
// applications_data can use it as a column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(MemberServiceApplication)

namespace {
// Comparing dumped text makes the order of the keys, and the difference between null, an empty
// text and a missing key, part of what is expected.
QString dump(const Json& value) {
    return QString::fromStdString(value.dump());
}
const char* kReply = R"({"capabilities":{"enquiry":true,"title_request":"true","readingRoom":true},)"
                     R"("libraries":[{"id":"dhanmondi","name":"Dhanmondi"}]})";
// The two countries differ only in the case of their iso, so a lookup that ignores case gives
// another name than an exact one.
const char* kSettings = R"({"default_country_iso":" BD ","countries":[)"
                        R"({"iso":"BD","name":"Bangladesh","dialing_code":"+880"},)"
                        R"({"iso":"bd","name":"Bangladesh lower","dialing_code":"+880"}]})";
} // namespace

class TestMemberServicesLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offered() {
        const Json reply = Json::parse(kReply);
        QVERIFY(opac::memberServiceOffered(reply, "enquiry"));
        QVERIFY(!opac::memberServiceOffered(reply, "title_request")); // a text is not the JSON true
        QVERIFY(opac::memberServiceOffered(reply, "readingRoom"));
        QVERIFY(!opac::memberServiceOffered(reply, "readingroom")); // keys compare exactly
        QVERIFY(!opac::memberServiceOffered(reply, "clearance"));
        // The capability is true here, so the empty library list alone withdraws the offer.
        const Json noLibraries = Json::parse(R"({"capabilities":{"enquiry":true},"libraries":[]})");
        QVERIFY(!opac::memberServiceOffered(noLibraries, "enquiry"));
        QVERIFY(!opac::memberServiceOffered(Json::object(), "enquiry"));

        // The total of the pagination wins over the two items of the page; without a pagination
        // the items are counted.
        QCOMPARE(opac::memberServiceRequestCount(Json::parse(R"({"items":[1,2],"pagination":{"total":45}})")),
                 QStringLiteral("45"));
        QCOMPARE(opac::memberServiceRequestCount(Json::parse(R"({"items":[1,2]})")), QStringLiteral("2"));
    }

    void requestTexts_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typeKey");
        QTest::addColumn<QString>("statusKey");
        QTest::addColumn<QString>("code");
        // The code is the id without hyphens, cut to six characters and raised to upper case:
        // 3f2a-9c1b-77 becomes 3f2a9c1b77, then 3F2A9C.
        QTest::newRow("subject, type")
            << R"({"id":"3f2a-9c1b-77","subject":"Maps","type":"enquiry","status":"in_review"})"
            << "Maps"
            << "askLibrarian"
            << "serviceStatusInReview"
            << "3F2A9C";
        // A numeric id is read as text, and one shorter than six characters is used whole. With no
        // type the source chooses the type key, and the capitalised status ends at the unknown
        // key.
        QTest::newRow("details title, source")
            << R"({"id":42,"details":{"title":"Gitanjali"},"source":"clearance","status":"Resolved"})"
            << "Gitanjali"
            << "serviceClearance"
            << "serviceStatusUnknown"
            << "42";
        // The title stays empty when neither field is there; the wording shown instead is left to
        // the caller.
        QTest::newRow("neither, unknown type") << R"({"id":"ab-c","type":"events","status":"cancelled"})"
                                               << ""
                                               << "services"
                                               << "serviceStatusCancelled"
                                               << "ABC";
        QTest::newRow("no id cannot be deleted") << R"({"status":null})"
                                                 << ""
                                                 << "services"
                                                 << "serviceStatusUnknown"
                                                 << "";
        QTest::newRow("camel-case type") << R"({"id":"x","type":"readingRoom","status":"submitted"})"
                                         << ""
                                         << "serviceStudySpace"
                                         << "serviceStatusSubmitted"
                                         << "X";
    }
    void requestTexts() {
        QFETCH(QString, request);
        QFETCH(QString, title);
        QFETCH(QString, typeKey);
        QFETCH(QString, statusKey);
        QFETCH(QString, code);
        const Json r = Json::parse(request.toStdString());
        QCOMPARE(opac::memberServiceRequestTitle(r), title);
        QCOMPARE(opac::memberServiceRequestTypeKey(r), typeKey);
        QCOMPARE(opac::memberServiceStatusKey(opac::jsonText(r, "status")), statusKey);
        QCOMPARE(opac::memberServiceConfirmationCode(r), code);
    }

    // The blanks around the typed code go, but its case is not raised to 3F2A9C. Source and
    // revision are copied from the request, while the id stays out of the body.
    void deleteBodyKeepsTheTypedCase() {
        const Json request = Json::parse(R"({"id":"3f2a-9c1b-77","source":"enquiry","revision":3})");
        QCOMPARE(dump(opac::memberServiceDeleteBody(request, " 3f2a9c ")),
                 QStringLiteral(R"({"source":"enquiry","revision":3,"confirmation":"3f2a9c"})"));
    }

    void applications_data() {
        QTest::addColumn<MemberServiceApplication>("application");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("payload");
        // Library and message are filled, so the blank subject alone keeps this from being ready.
        // The payload can be built all the same, with the subject trimmed to an empty text.
        QTest::newRow("enquiry with a blank subject")
            << MemberServiceApplication{"enquiry", QString("b1"), "   ", "", "", "", "Help"} << false
            << R"({"type":"enquiry","libraryId":"b1","subject":"","message":"Help"})";
        // The "x" sits in the title, which an enquiry does not use, so it must not reach the
        // payload.
        QTest::newRow("enquiry")
            << MemberServiceApplication{"enquiry", QString("b1"), " Maps ", "x", "", "", " Why? "} << true
            << R"({"type":"enquiry","libraryId":"b1","subject":"Maps","message":"Why?"})";
        // The title is enough; author, identifier and message are still sent, as empty texts.
        QTest::newRow("title only")
            << MemberServiceApplication{"title_request", QString("b2"), "", " Gitanjali ", "", "", ""} << true
            << R"({"type":"title_request","libraryId":"b2","title":"Gitanjali","author":"","identifier":"","message":""})";
        // A missing library blocks the application and is written as null, not left out.
        QTest::newRow("no library") << MemberServiceApplication{"clearance", std::nullopt, "", "", "", "", ""}
                                    << false << R"({"type":"clearance","libraryId":null,"message":""})";
        QTest::newRow("clearance needs a library only")
            << MemberServiceApplication{"clearance", QString("b1"), "", "", "", "", ""} << true
            << R"({"type":"clearance","libraryId":"b1","message":""})";
    }
    void applications() {
        QFETCH(MemberServiceApplication, application);
        QFETCH(bool, ready);
        QFETCH(QString, payload);
        QCOMPARE(opac::memberServiceApplicationReady(application), ready);
        QCOMPARE(dump(opac::memberServiceApplicationPayload(application)), payload);
        if (ready)
            QVERIFY(opac::memberServiceApplicationDirty(application));
    }

    void requestKeyFollowsThePayload() {
        // One object serves all the calls below, since it has to remember the last payload to
        // decide whether its key still holds.
        opac::MemberServiceRequestKey key;
        MemberServiceApplication a{"title_request", QString("b1"), "", "Gitanjali", "", "", ""};
        const Json first = key.keyed(opac::memberServiceApplicationPayload(a));
        const QString firstKey = QString::fromStdString(first["requestKey"].get<std::string>());
        // 36 characters are the 32 hex digits and 4 hyphens of a UUID, so the braces that QUuid
        // adds by default must be gone.
        QCOMPARE(firstKey.size(), 36);
        QCOMPARE(QUuid::fromString(firstKey).version(), QUuid::Random);
        QCOMPARE(first.size(), opac::memberServiceApplicationPayload(a).size() + 1);

        // Sent again unchanged, or with blanks around an entry: the same key.
        QVERIFY(key.keyed(opac::memberServiceApplicationPayload(a))["requestKey"] == first["requestKey"]);
        a.title = "  Gitanjali ";
        QVERIFY(key.keyed(opac::memberServiceApplicationPayload(a))["requestKey"] == first["requestKey"]);
        // A changed entry or library: a new key.
        a.author = "Tagore";
        const Json changed = key.keyed(opac::memberServiceApplicationPayload(a));
        QVERIFY(changed["requestKey"] != first["requestKey"]);
        a.libraryId = QString("b2");
        // Compared with the key just before, not the first, so the change of library alone has to
        // account for the new one.
        QVERIFY(key.keyed(opac::memberServiceApplicationPayload(a))["requestKey"] != changed["requestKey"]);
    }

    void joinCountry() {
        const Json settings = Json::parse(kSettings);
        // The default " BD " is trimmed and lowered to "bd" before it is used.
        const QString iso = opac::joinLibraryCountryIso(std::nullopt, settings);
        QCOMPARE(iso, QStringLiteral("bd"));
        opac::JoinLibraryForm form;
        form.countryIso = iso;
        // "bd" matches the second entry exactly; a lookup ignoring case would stop at the first
        // and give "Bangladesh".
        QCOMPARE(opac::jsonText(opac::joinLibraryBody(form, settings["countries"]), "country"),
                 QStringLiteral("Bangladesh lower"));
        // A chosen country is kept across loads; without a default the first iso is taken as given.
        QCOMPARE(opac::joinLibraryCountryIso(QString("sa"), settings), QStringLiteral("sa"));
        QCOMPARE(opac::joinLibraryCountryIso(std::nullopt, Json::parse(R"({"countries":[{"iso":" SA "}]})")),
                 QStringLiteral(" SA "));
        QCOMPARE(opac::joinLibraryCountryIso(std::nullopt, Json::object()), QString());
        // Left empty by a load without countries, the next load with some still takes the first.
        QCOMPARE(opac::joinLibraryCountryIso(QString(), Json::parse(R"({"countries":[{"iso":" SA "}]})")),
                 QStringLiteral(" SA "));
    }

    void joinBody() {
        // No country has the iso "zz", so all three country fields become null. The other entries
        // lose their blanks, but both passwords keep theirs, as blanks may be part of a password.
        const opac::JoinLibraryForm form{" Ayesha ", " a@b.example ", " 01711 ", "      ",   "      ",
                                         "",         " Hi ",          "zz",      "dhanmondi"};
        QCOMPARE(dump(opac::joinLibraryBody(form, Json::parse(R"([{"iso":"bd"}])"))),
                 QStringLiteral(
                     R"({"name":"Ayesha","email":"a@b.example","phone":"01711","dialing_code":null,)"
                     R"("country":null,"country_iso":null,"library_id":"dhanmondi","password":"      ",)"
                     R"("password_confirmation":"      ","address":"","message":"Hi","terms":true})"));
    }

    void joinChecks() {
        // An empty result means no error; otherwise the result is the key of a text. Blanks around
        // the address are ignored, blanks inside it are not.
        QCOMPARE(opac::joinLibraryEmailError(" a@b.example "), QString());
        QCOMPARE(opac::joinLibraryEmailError("a@b"), QStringLiteral("validEmail"));
        QCOMPARE(opac::joinLibraryEmailError("a b@c.example"), QStringLiteral("validEmail"));
        // Six blanks pass because the length is taken untrimmed; the five digits below fall one
        // short of the minimum.
        QCOMPARE(opac::joinLibraryPasswordError("      "), QString());
        QCOMPARE(opac::joinLibraryPasswordError("12345"), QStringLiteral("passwordLength"));
        QCOMPARE(opac::joinLibraryConfirmError("secret1", "secret1 "), QStringLiteral("passwordMismatch"));
        QCOMPARE(opac::joinLibraryConfirmError("secret1", "secret1"), QString());
        QCOMPARE(opac::joinLibraryRequiredError("  "), QStringLiteral("requiredField"));
    }
};

// Runs on a QCoreApplication, so no test added here may create a widget.
QTEST_GUILESS_MAIN(TestMemberServicesLogic)
#include "test_member_services_logic.moc"

/*
 * Checks how the JSON helpers turn reply bodies into texts, numbers, flags and lists, and above
 * all what they give for values of the wrong kind. Each test sends its input through
 * parseJsonObject, so a change there can break several of them at once. The table-driven tests
 * come in pairs: QtTest first calls the slot ending in _data to fill the rows, then runs its
 * partner once for each row.
 */
#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QTest>

#include <limits>

using opac::Json;

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForm_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << R"({"v":12})"
                                 << "12";
        QTest::newRow("real keeps its form") << R"({"v":14.0})"
                                             << "14.0";
        QTest::newRow("true") << R"({"v":true})"
                              << "true";
        QTest::newRow("text") << R"({"v":"abc"})"
                              << "abc";
        // Null and a missing key both give the empty text, so a caller of jsonText cannot tell
        // them apart.
        QTest::newRow("null") << R"({"v":null})"
                              << "";
        QTest::newRow("missing") << R"({})"
                                 << "";
        // A list or an object where a text belongs is absent, never its JSON text on screen.
        QTest::newRow("object") << R"({"v":{"x":[1,2]}})"
                                << "";
        QTest::newRow("list") << R"({"v":["a"]})"
                              << "";
    }
    void textForm() {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(opac::jsonText(opac::parseJsonObject(json.toStdString()), "v"), text);
    }

    // The list of records a page shows: missing or null reads as empty, a stray entry is left for the
    // reader to skip, anything else is a reply that cannot be read.
    void replyLists_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("size"); // -1: unreadable
        QTest::newRow("records") << R"({"items":[{"id":1},{"id":2}]})" << 2;
        QTest::newRow("empty") << R"({"items":[]})" << 0;
        QTest::newRow("missing") << R"({})" << 0;
        QTest::newRow("null") << R"({"items":null})" << 0;
        // One object beside a text is enough here for the list to be accepted, and the size 2
        // counts the stray "x" as well.
        QTest::newRow("a stray entry") << R"({"items":[{"id":1},"x"]})" << 2;
        QTest::newRow("an object") << R"({"items":{"id":1}})" << -1;
        QTest::newRow("a text") << R"({"items":"none"})" << -1;
        // A list that has entries but no object among them is refused, while the empty list above
        // simply means no records.
        QTest::newRow("texts only") << R"({"items":["a","b"]})" << -1;
        QTest::newRow("numbers only") << R"({"items":[1]})" << -1;
    }
    void replyLists() {
        QFETCH(QString, json);
        QFETCH(int, size);
        const Json reply = opac::parseJsonObject(json.toStdString());
        // A negative size marks the rows that must throw; it is never compared with a real size.
        if (size < 0) {
            QVERIFY_THROWS_EXCEPTION(opac::OpacFormatException, opac::opacReplyObjects(reply, "items"));
        } else {
            QCOMPARE(int(opac::opacReplyObjects(reply, "items").size()), size);
        }
    }

    void flagsCountOnlyJsonTrue() {
        auto o = opac::parseJsonObject(R"({"a":true,"b":1,"c":"true","d":false})");
        QVERIFY(opac::jsonFlag(o, "a"));
        // Nothing is converted: the number 1 and the text "true" read as false, just like a real
        // false or a missing key.
        QVERIFY(!opac::jsonFlag(o, "b"));
        QVERIFY(!opac::jsonFlag(o, "c"));
        QVERIFY(!opac::jsonFlag(o, "d"));
        QVERIFY(!opac::jsonFlag(o, "missing"));
    }

    void integerPartAndEmptyContainers() {
        auto o = opac::parseJsonObject(R"({"i":7,"r":7.9,"s":"42","bad":"x","l":null,"m":[1]})");
        QCOMPARE(opac::jsonInt(o, "i"), 7);
        // The fraction is cut off, not rounded (7.9 gives 7), and digits in a text are read as a
        // number.
        QCOMPARE(opac::jsonInt(o, "r"), 7);
        QCOMPARE(opac::jsonInt(o, "s"), 42);
        QCOMPARE(opac::jsonInt(o, "bad", -1), -1);
        // max is 2^63 - 1, the largest std::int64_t, and over is one more. A plain cast of over
        // would wrap to -9223372036854775808, so numbers beyond the range must give the caller's
        // fallback.
        auto big = opac::parseJsonObject(
            R"({"max":9223372036854775807,"over":9223372036854775808,"top":18446744073709551615})");
        QCOMPARE(opac::jsonInt(big, "max"), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(opac::jsonInt(big, "over", -1), -1);
        QCOMPARE(opac::jsonInt(big, "top", -1), -1);
        QVERIFY(opac::jsonList(o, "l").empty());
        QCOMPARE(opac::jsonList(o, "m").size(), size_t(1));
        QVERIFY(opac::jsonObject(o, "m").empty());
        // A list at the top and a text that does not parse both come back empty, without an
        // exception.
        QVERIFY(opac::parseJsonObject("[1,2]").empty());
        QVERIFY(opac::parseJsonObject("not json").empty());
    }

    // A body is JSON only when nothing but white space follows its value; the library's reader stops
    // at a NUL byte as if the text ended there.
    void onlyWhiteSpaceAfterTheValue_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("json");
        QTest::newRow("white space around") << QByteArray(" \t{\"a\":1}\r\n ") << true;
        // The length is given by hand because a QByteArray made from a bare literal ends at its
        // first NUL. Here 3 digits, the NUL and 7 letters make 11 bytes.
        QTest::newRow("a NUL and more") << QByteArray("123\0garbage", 11) << false;
        QTest::newRow("an object, a NUL and more") << QByteArray("{\"a\":1}\0{\"a\":2}", 15) << false;
        QTest::newRow("a NUL at the end") << QByteArray("{\"a\":1}\0", 8) << false;
        // JSON allows control characters inside a text only in escaped form, so a raw NUL is
        // refused here too.
        QTest::newRow("a NUL inside a text") << QByteArray("{\"a\":\"x\0y\"}", 11) << false;
        QTest::newRow("a second value") << QByteArray("{\"a\":1} {}") << false;
    }
    void onlyWhiteSpaceAfterTheValue() {
        QFETCH(QByteArray, text);
        QFETCH(bool, json);
        const std::string_view view(text.constData(), std::size_t(text.size()));
        bool parsed = true;
        try {
            opac::opacParseJson(view);
        } catch (const Json::parse_error&) {
            parsed = false;
        }
        QCOMPARE(parsed, json);
        // The one valid row holds a member, so an empty result can only mean that the bytes were
        // refused.
        QCOMPARE(opac::parseJsonObject(view).empty(), !json);
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"

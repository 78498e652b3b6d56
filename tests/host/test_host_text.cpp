// The strict UTF-16 to UTF-8 conversion of the entry arguments.
#include "linux_host_platform.h"
#include "utf8_conversion.h"

#include <QTest>

#include <string>
#include <vector>

using Args = std::vector<std::string>;
// QTest stores column values as QVariant, so both string types must be known to the meta-type
// system before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(std::u16string)
Q_DECLARE_METATYPE(std::string)

namespace {

class HostTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toUtf8_data() {
        QTest::addColumn<std::u16string>("wide");
        QTest::addColumn<std::string>("utf8");
        QTest::newRow("a") << std::u16string(u"a") << std::string("a");
        QTest::newRow("b") << std::u16string(u"b") << std::string("b");
        QTest::newRow("empty") << std::u16string() << std::string();
        // Three bytes for each character: U+09AC splits into the bits 0000, 100110 and 101100,
        // which gives E0 A6 AC.
        QTest::newRow("bengali") << std::u16string(u"\u09AC\u0987")
                                 << std::string("\xE0\xA6\xAC\xE0\xA6\x87");
        QTest::newRow("arabic and latin-1")
            << std::u16string(u"\u0643\u00E9") << std::string("\xD9\x83\xC3\xA9");
        QTest::newRow("surrogate pair") << std::u16string(u"\U0001F4DA") << std::string("\xF0\x9F\x93\x9A");
        // One unpaired surrogate empties the whole result. The x and y around it are not kept, and
        // no replacement character appears.
        QTest::newRow("unpaired high surrogate")
            << std::u16string{u'x', char16_t(0xD83D), u'y'} << std::string();
        QTest::newRow("unpaired high at end") << std::u16string{u'x', char16_t(0xD83D)} << std::string();
        QTest::newRow("unpaired low surrogate") << std::u16string{char16_t(0xDC9A), u'y'} << std::string();
    }
    void toUtf8() {
        QFETCH(std::u16string, wide);
        QFETCH(std::string, utf8);
        // Each row goes through both overloads: the string with its own length, then the pointer
        // that is read up to its terminator. A row with an embedded null would therefore give two
        // different inputs.
        QCOMPARE(opac::host::toUtf8(wide), utf8);
        QCOMPARE(opac::host::toUtf8(wide.c_str()), utf8);
    }

    // The cast picks the pointer overload, as a bare nullptr does not name the type.
    void nullIsEmpty() { QCOMPARE(opac::host::toUtf8(static_cast<const char16_t*>(nullptr)), std::string()); }

    // The program path is never an argument; an invalid one is empty and the others keep their place.
    void argumentsKeepTheirPositions() {
        // ED A0 BD would decode to U+D83D, a high surrogate, and C0 AF to the slash that one byte
        // can hold. In f the lead byte E0 announces two more bytes, but only one follows.
        std::string a = "prog", b = "a", c = "\xED\xA0\xBD" /* an encoded surrogate */, d = "b",
                    e = "\xC0\xAF" /* overlong */, f = "\xE0\xA6", g = "\xE0\xA6\xAC";
        char* argv[] = {a.data(), b.data(), c.data(), d.data(), e.data(), f.data(), g.data()};
        const Args expected = {"a", "", "b", "", "", "\xE0\xA6\xAC"};
        QCOMPARE(opac::host::entryArgumentsFromArgv(7, argv), expected);
        // With a count of 1 there is only the program path, so the list is empty although argv
        // holds more entries.
        QCOMPARE(opac::host::entryArgumentsFromArgv(1, argv), Args());
    }
};

} // namespace

QTEST_GUILESS_MAIN(HostTextTest)
#include "test_host_text.moc"

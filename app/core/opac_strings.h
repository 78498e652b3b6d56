#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

namespace opac {

// Texts of the program's own screens in English, Bengali and Arabic.
//
// A key is looked up in the account table, then the main table of the language, then both again in
// English; a key found nowhere is returned as it is. Any code other than "en", "bn" and "ar" therefore
// reads English. The tables are resources of this library, read once on first use.
class OpacStrings {
public:
    // `languageCode` is the stored language choice ("en", "bn", "ar" or any other text). Never fails.
    static QString get(const QString& languageCode, const QString& key);

    // The language code of a stored choice: "bn-BD" and "bn_BD" give "bn", " AR " gives "ar".
    static QString languageCode(const QString& stored);
};

// Marks a literal key that goes through a page's own one-argument look-up, so that the key check
// of the test suite sees it: `_text(opacKey("renew"))`.
inline QString opacKey(const char* key) {
    return QString::fromLatin1(key);
}

// Replaces every occurrence of each {placeholder} by its value, as plain text.
QString opacFill(QString text, std::initializer_list<std::pair<QString, QString>> values);

// Replaces only the first occurrence of each placeholder (the account overview's `daysRemaining`
// and `borrowedThisYear`).
QString opacFillFirst(QString text, std::initializer_list<std::pair<QString, QString>> values);

// A backend code in words, for a code that has no text of its own: every "_" becomes a blank and
// the first character is upper-cased ("in_transit" gives "In transit").
QString opacCodeInWords(QString code);

} // namespace opac

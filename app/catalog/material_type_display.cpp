/*
 * Brings a code to a lower-case key with underscores, gives three known types their translated
 * text and builds the label of every other type from the code's own words, whatever the language.
 */
#include "catalog/material_type_display.h"

#include "core/opac_strings.h"

#include <QRegularExpression>

namespace opac {

QString materialTypeDisplayLabel(const QString& code, const QString& languageCode) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression runs(QStringLiteral("[\\s-]+"));
    QString key = trimmed.toLower().replace(runs, QStringLiteral("_"));
    // "E-Book" has become "e_book" here; both longer spellings join "ebook" so that one lookup
    // serves them.
    if (key == QLatin1String("e_book") || key == QLatin1String("electronic_book"))
        key = QStringLiteral("ebook");
    if (key == QLatin1String("book"))
        return OpacStrings::get(languageCode, QStringLiteral("materialTypeBook"));
    if (key == QLatin1String("ebook"))
        return OpacStrings::get(languageCode, QStringLiteral("materialTypeEbook"));
    if (key == QLatin1String("conference_proceeding"))
        return OpacStrings::get(languageCode, QStringLiteral("materialTypeConferenceProceeding"));
    QStringList words;
    // The pattern leaves underscores alone, so "audio__cd" still holds an empty piece; skipping it
    // gives "Audio Cd" with one space.
    for (const QString& piece : key.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words.append(piece.left(1).toUpper() + piece.mid(1));
    return words.join(QLatin1Char(' '));
}

} // namespace opac

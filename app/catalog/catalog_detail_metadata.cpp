/*
 * Turns the loosely typed fields of a title's reply into the texts and numbers the title page
 * draws. Fields are read through their text form, so numbers and strings are handled alike, and
 * what cannot be read becomes an empty text or 0 instead of an error.
 */
#include "catalog/catalog_detail_metadata.h"

#include <QLocale>
#include <QRegularExpression>

namespace opac {

QString CatalogDetailMetadata::_firstText(std::initializer_list<const Json*> values) {
    for (const Json* value : values) {
        const QString text = jsonText(*value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

CatalogDetailMetadata CatalogDetailMetadata::fromPayload(const Json& reply) {
    const auto at = [&reply](const char* key) { return &jsonMember(reply, key); };
    CatalogDetailMetadata m;
    m.publisher = _firstText({at("publisher")});
    m.publication = _firstText({at("publicationDate"), at("publicationYear")});
    m.edition = _firstText({at("edition")});
    m.language = _firstText({at("language")});
    m.materialType = _firstText({at("materialType")});
    m.format = _firstText({at("format")});
    m.series = _firstText({at("series")});
    m.isbn = _firstText({at("isbn13"), at("isbn10")});
    return m;
}

bool catalogMetadataValueShown(const QString& value) {
    const QString trimmed = value.trimmed();
    return !trimmed.isEmpty() && trimmed != QStringLiteral("—") && trimmed != QStringLiteral("â€”");
}

// A closing comma or semicolon marks an inverted name. "Doe, Jane," loses its last comma, splits
// into two parts and becomes "Jane Doe"; "Doe, Jane" has no closing mark and stays as it is, and
// so does a name with one part or three.
QString catalogDetailAuthors(const Json& value) {
    Json entries = value.is_array() ? value : Json::array({value});
    static const QRegularExpression closing(QStringLiteral("[,;]\\s*$"));
    static const QRegularExpression trailing(QStringLiteral("[,;\\s]+$"));
    QStringList names;
    for (const Json& entry : entries) {
        const QString trimmed = jsonText(entry).trimmed();
        const bool invert = closing.match(trimmed).hasMatch();
        QString cleaned = trimmed;
        cleaned.remove(trailing);
        if (cleaned.isEmpty())
            continue;
        QStringList parts;
        for (const QString& part : cleaned.split(QLatin1Char(','))) {
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
        }
        names.append(invert && parts.size() == 2 ? parts[1] + QLatin1Char(' ') + parts[0] : cleaned);
    }
    return names.join(QStringLiteral(", "));
}

double catalogRatingAverage(const Json& value) {
    if (value.is_number())
        return value.get<double>();
    bool ok = false;
    const double parsed = jsonText(value).trimmed().toDouble(&ok);
    return ok ? parsed : 0.0;
}

QString catalogRatingAverageText(double average) {
    QString text = QString::number(average, 'g', QLocale::FloatingPointShortest);
    // A whole number prints without a point, so 4 becomes "4.0". Exponents are left alone, and the
    // test for "n" keeps "nan" and "inf" from getting a fraction.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

// A value of 3.5 gives three full stars, a half fourth and an empty fifth.
CatalogStar catalogStarFor(double value, int index) {
    if (value >= index)
        return CatalogStar::Full;
    if (value >= index - 0.5)
        return CatalogStar::Half;
    return CatalogStar::Empty;
}

} // namespace opac

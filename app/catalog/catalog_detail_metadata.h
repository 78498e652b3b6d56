#pragma once

#include "core/opac_json.h"

#include <QString>

// What the title page shows of a title's reply: its eight bibliographic fields, its authors line,
// and its rating average and stars.
namespace opac {

struct CatalogDetailMetadata {
    QString publisher;
    QString publication;
    QString edition;
    QString language;
    QString materialType;
    QString format;
    QString series;
    QString isbn;

    static CatalogDetailMetadata fromPayload(const Json& reply);
    // The first value whose text form is not blank, trimmed; empty when all are blank.
    static QString _firstText(std::initializer_list<const Json*> values);
};

// A metadata grid entry is shown unless its value is blank or an em dash (also one read as
// Windows-1252 text).
bool catalogMetadataValueShown(const QString& value);

// The authors line: "Surname, Given," becomes "Given Surname"; names joined by ", ". A value that is
// no list counts as a list of itself.
QString catalogDetailAuthors(const Json& value);

// The rating average of a reply: a number as it is, a text holding one read as a real, else 0.
double catalogRatingAverage(const Json& value);

// The average as the shortest text that reads back the same, always with a fraction ("4.0").
QString catalogRatingAverageText(double average);

enum class CatalogStar { Empty, Half, Full };
// Star `index` (1 to 5) for a shown value: full from index, half from index - 0.5.
CatalogStar catalogStarFor(double value, int index);

} // namespace opac

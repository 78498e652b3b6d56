#pragma once

#include <QString>

namespace opac {

// The display label of a material-type code in a language: "E-Book", "e book" and "Electronic Book"
// give the e-book text, "journal_article" gives "Journal Article", "DVD" gives "Dvd".
QString materialTypeDisplayLabel(const QString& code, const QString& languageCode);

} // namespace opac

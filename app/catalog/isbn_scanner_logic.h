#pragma once

#include <QList>
#include <QString>

#include <optional>

// What the ISBN scanner makes of a code it read. No widgets.
namespace opac {

// The code with every character removed that is not a digit, "X" or "x".
QString normalizeIsbn(const QString& text);
// What one detection of the camera gives: the first barcode's text, normalised, when it has 10 or 13
// characters; none otherwise (no barcode, no text, another length).
std::optional<QString> isbnFromDetection(const QList<std::optional<QString>>& barcodes);

} // namespace opac

/*
 * Turns the barcode texts of one detection into an ISBN candidate: isbnFromDetection() strips the
 * first text through normalizeIsbn() and then judges it by length alone.
 */
#include "catalog/isbn_scanner_logic.h"

namespace opac {

QString normalizeIsbn(const QString& text) {
    QString isbn;
    isbn.reserve(text.size());
    for (const QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('X') ||
            c == QLatin1Char('x'))
            isbn.append(c);
    }
    return isbn;
}

std::optional<QString> isbnFromDetection(const QList<std::optional<QString>>& barcodes) {
    if (barcodes.isEmpty() || !barcodes.first())
        return std::nullopt;
    const QString isbn = normalizeIsbn(*barcodes.first());
    // "0-306-40615-2" leaves 10 characters and passes; a 12-digit code gives none.
    if (isbn.size() == 10 || isbn.size() == 13)
        return isbn;
    return std::nullopt;
}

} // namespace opac

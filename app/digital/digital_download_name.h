#pragma once

#include <QString>

namespace opac {

// The suggested file name of a saved digital title: the title with the characters that file names
// cannot hold replaced by "_" and trimmed (or `fallbackName` when nothing is left), and the
// extension of its format: epub, an audio format's own, else pdf.
QString digitalDownloadFileName(const QString& title, const QString& format, const QString& fallbackName);

} // namespace opac

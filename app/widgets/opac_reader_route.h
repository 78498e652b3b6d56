#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The digital reader as a page that a subsystem beneath the digital library opens (the title page
// reads its lent content): the root says how the reader is made, the page asks for it here and pushes
// it with opacPushRoute. The feature folders so include only the ones beneath them.
namespace opac {

// Where the reader reports the page or chapter shown: a progress in percent and a position; the
// reader neither waits for nor handles the result.
using OpacReadingReport = std::function<QCoro::Task<void>(double progress, QString position)>;
// Makes the reader of `uri` (its format "pdf", "epub" ...) as a new page without a parent.
using OpacReaderMaker =
    std::function<QWidget*(QString title, QString format, QUrl uri, OpacReadingReport report)>;

void opacSetReaderMaker(OpacReaderMaker maker);
// The reader's page, for a route; null while no maker is set.
QWidget* opacMakeReader(QString title, QString format, QUrl uri, OpacReadingReport report);

} // namespace opac

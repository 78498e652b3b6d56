/*
 * Holds one process-wide maker function, so that code opening a reader needs no knowledge of how
 * it is built.
 */
#include "widgets/opac_reader_route.h"

#include <utility>

namespace opac {

namespace {

// Constructed on first use, empty until set.
OpacReaderMaker& readerMaker() {
    static OpacReaderMaker maker;
    return maker;
}

} // namespace

void opacSetReaderMaker(OpacReaderMaker maker) {
    readerMaker() = std::move(maker);
}

QWidget* opacMakeReader(QString title, QString format, QUrl uri, OpacReadingReport report) {
    const OpacReaderMaker& maker = readerMaker();
    return maker ? maker(std::move(title), std::move(format), std::move(uri), std::move(report)) : nullptr;
}

} // namespace opac

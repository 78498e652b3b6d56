/*
 * Puts a DigitalReaderFrame into a page widget that fills its route, passing it the document's
 * details, the progress callback and a way to close that route.
 */
#include "digital/digital_document_reader.h"

#include "core/opac_display.h"
#include "digital/digital_reader_frame.h"
#include "widgets/opac_page_context.h"

#include <QVBoxLayout>

#include <utility>

namespace opac {

// The parameters are moved into members of the same name, so the body must read them through
// `this->`; the bare names are the emptied parameters.
DigitalDocumentReaderPage::DigitalDocumentReaderPage(QString title, QString format, QUrl uri,
                                                     OnProgress onProgress, QWidget* parent)
    : QWidget(parent), title(std::move(title)), format(std::move(format)), uri(std::move(uri)),
      onProgress(std::move(onProgress)) {
    setObjectName(QStringLiteral("digital-document-reader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame holds the reader's state: header, layouts, PDF or EPUB view, keys and reports.
    _frame = new DigitalReaderFrame(
        opacOutsideText(this->title), this->format, this->uri, this->onProgress, [this] { close(); }, this);
    layout->addWidget(_frame);
    // Focus given to the page lands on the frame, which handles the keys.
    setFocusProxy(_frame);
}

// The page is made without a parent, so whoever receives it must take ownership.
QWidget* DigitalDocumentReaderPage::make(QString title, QString format, QUrl uri, OnProgress onProgress) {
    return new DigitalDocumentReaderPage(std::move(title), std::move(format), std::move(uri),
                                         std::move(onProgress));
}

bool DigitalDocumentReaderPage::isPdf() const {
    return format.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

void DigitalDocumentReaderPage::close() {
    opacCloseRoute(this);
}

} // namespace opac

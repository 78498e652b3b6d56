#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <stdexcept>

namespace opac {

class DigitalReaderFrame;

// The in-app reader of a lent PDF or EPUB, opened as a full-screen route; its back control and Escape
// close the route it stands in. It always opens at the first page or chapter and reports the page or
// chapter shown through `onProgress`. Its frame (digital_reader_frame.h) holds the header, the two
// reading layouts, the PDF view with zoom, book spreads and the page turn, and the EPUB view.
class DigitalDocumentReaderPage : public QWidget {
    Q_OBJECT
public:
    // Given a progress in percent and a position; the reader neither waits for nor handles the result.
    using OnProgress = std::function<QCoro::Task<void>(double progress, QString position)>;

    DigitalDocumentReaderPage(QString title, QString format, QUrl uri, OnProgress onProgress,
                              QWidget* parent = nullptr);

    const QString title;
    const QString format;
    const QUrl uri;
    const OnProgress onProgress;

    // "pdf" in any letter case shows the PDF view; every other format the EPUB view.
    bool isPdf() const;
    DigitalReaderFrame* frame() const { return _frame; }

private:
    void close();
    DigitalReaderFrame* _frame = nullptr;
};

// A download that the server refused (status outside 200-299); its message is the caller's text.
class DigitalDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asks the member where to save the content at `uri` (suggesting a name made from `title` and
// `format`, or `fallbackName`) and saves it there: a web address through the hardened download path
// (no OPAC headers), a file address from that local file. Gives the path, or none when the member
// cancelled (nothing is fetched then). A refused download throws DigitalDownloadError with
// `failureMessage`; transport, read and write failures reach the caller as they are. The chosen
// path is left as it was by a failed download.
QCoro::Task<std::optional<QString>> saveDigitalDownload(QUrl uri, QString title, QString format,
                                                        QString failureMessage, QString fallbackName);

} // namespace opac

#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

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
    // The reader as the route layer makes it for the pages of other subsystems (opacSetReaderMaker).
    static QWidget* make(QString title, QString format, QUrl uri, OnProgress onProgress);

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

} // namespace opac

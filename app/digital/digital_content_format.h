#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Whether downloaded bytes are the format they claim: an error page answered with status 200, or a
// file cut short, is not kept as a book. Fed the body as it arrives; only its first and last bytes
// are kept.
namespace opac {

class DigitalContentSignature {
public:
    explicit DigitalContentSignature(QString format);
    void add(QByteArrayView bytes);
    // True for a format without a known signature. PDF: "%PDF-" first and "%%EOF" in the last 1024
    // bytes; EPUB: a zip whose first entry is "mimetype" and whose end record is there; MP3, AAC,
    // M4A, OGG and WAV: the header of one of these audio formats.
    bool matches() const;

private:
    QString _format;
    QByteArray _head;
    QByteArray _tail;
};

// The whole body at once.
bool digitalContentMatchesFormat(const QString& format, QByteArrayView bytes);

} // namespace opac

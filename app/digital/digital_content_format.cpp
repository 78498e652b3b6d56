#include "digital/digital_content_format.h"

#include <QStringList>

#include <algorithm>

namespace opac {

namespace {

constexpr qsizetype kHeadBytes = 64;
// A zip's end record (22 bytes) follows its comment, which may be up to 65535 bytes long.
constexpr qsizetype kTailBytes = 22 + 65535;
constexpr qsizetype kPdfEofWindow = 1024;

unsigned char at(const QByteArray& bytes, qsizetype i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
}

bool isId3(const QByteArray& head) {
    return head.startsWith("ID3");
}

bool isMpegAudioFrame(const QByteArray& head) {
    return at(head, 0) == 0xFF && (at(head, 1) & 0xE0) == 0xE0;
}

bool isAdts(const QByteArray& head) {
    return at(head, 0) == 0xFF && (at(head, 1) & 0xF6) == 0xF0;
}

bool isIsoMedia(const QByteArray& head) {
    return head.size() >= 8 && head.mid(4, 4) == "ftyp";
}

bool isEpub(const QByteArray& head, const QByteArray& tail) {
    // The local header of the first entry: its name length at 26, its name at 30.
    if (!head.startsWith("PK\x03\x04") || head.size() < 38)
        return false;
    const int nameLength = at(head, 26) | (at(head, 27) << 8);
    return nameLength == 8 && head.mid(30, 8) == "mimetype" && tail.contains("PK\x05\x06");
}

} // namespace

DigitalContentSignature::DigitalContentSignature(QString format) : _format(format.trimmed().toLower()) {}

void DigitalContentSignature::add(QByteArrayView bytes) {
    if (_head.size() < kHeadBytes)
        _head += bytes.first(std::min<qsizetype>(bytes.size(), kHeadBytes - _head.size()));
    if (bytes.size() >= kTailBytes) {
        _tail = bytes.last(kTailBytes).toByteArray();
        return;
    }
    _tail += bytes;
    if (_tail.size() > kTailBytes)
        _tail.remove(0, _tail.size() - kTailBytes);
}

bool DigitalContentSignature::matches() const {
    const QByteArray& tail = _tail;
    if (_format == QLatin1String("pdf"))
        return _head.startsWith("%PDF-") && tail.right(kPdfEofWindow).contains("%%EOF");
    if (_format == QLatin1String("epub"))
        return isEpub(_head, tail);
    // Audio: any of the audio formats' own headers. A loan's format names the codec it was sold as,
    // not always the container it comes in; what must not pass is a page or a file of another kind.
    static const QStringList audio{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                   QStringLiteral("ogg"), QStringLiteral("wav")};
    if (audio.contains(_format))
        return isId3(_head) || isMpegAudioFrame(_head) || isAdts(_head) || _head.startsWith("ADIF") ||
               isIsoMedia(_head) || _head.startsWith("OggS") ||
               (_head.startsWith("RIFF") && _head.mid(8, 4) == "WAVE");
    return true;
}

bool digitalContentMatchesFormat(const QString& format, QByteArrayView bytes) {
    DigitalContentSignature signature(format);
    signature.add(bytes);
    return signature.matches();
}

} // namespace opac

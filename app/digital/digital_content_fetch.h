#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <stdexcept>

// Lent content read whole: a file URI from disk, any other URI with a plain GET that carries none of
// the backend's headers (the plain network manager).
namespace opac {

// The content held in memory is capped: a lent PDF or EPUB larger than this is refused.
inline constexpr qint64 kDigitalContentMaxBytes = 512LL * 1024 * 1024;
// No byte for this long ends the download.
inline constexpr int kDigitalContentInactivityMs = 60000;

// The server answered outside 200..299.
class DigitalContentStatusError : public std::runtime_error {
public:
    explicit DigitalContentStatusError(int status)
        : std::runtime_error("HTTP status " + std::to_string(status)), status(status) {}
    int status;
};

// Throws DigitalContentStatusError, or std::runtime_error for a transport failure or an unreadable file.
QCoro::Task<QByteArray> fetchDigitalContent(QUrl uri);

} // namespace opac

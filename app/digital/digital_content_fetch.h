#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <stdexcept>

// Lent content read whole: a file URI from disk, any other URI with a plain GET that carries none of
// the backend's headers (the plain network manager).
namespace opac {

// The server answered outside 200..299.
class DigitalContentStatusError : public std::runtime_error {
public:
    explicit DigitalContentStatusError(int status)
        : std::runtime_error("HTTP status " + std::to_string(status)), status(status) {}
    int status;
};

// The body is not the format it claims (an error page with status 200, a file cut short).
class DigitalContentFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fetched under the content download rule (opacContentDownloadLimits: size cap, inactivity, rate
// floor, exact length); a fetched body must match `format` (DigitalContentSignature). A local file is
// read as it is, under the same size cap. Throws DigitalContentStatusError, DigitalContentFormatError,
// or std::runtime_error for a transport failure, a broken limit or an unreadable file.
QCoro::Task<QByteArray> fetchDigitalContent(QUrl uri, QString format);

} // namespace opac

#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace opac {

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

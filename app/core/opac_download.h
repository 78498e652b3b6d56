#pragma once

#include "opac_reply_limits.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <stdexcept>

// The one download path for every file that comes from the network (installers, lent content saved
// by the member, offline copies): the plain network manager (no OPAC headers, no cookies, no
// redirect to a less safe scheme), http and https only, streamed chunk by chunk into a QSaveFile
// that is opened only once a 2xx status has arrived and committed only after the whole body.
namespace opac {

class OpacDownloadError : public std::runtime_error {
public:
    enum class Kind {
        Scheme,           // the address is not http or https; nothing was sent
        Status,           // the answer's status is outside 200-299; no file was opened
        InsecureRedirect, // a redirect to a less safe address was refused
        Network,          // no answer at all (refused, unreachable, TLS failure)
        Interrupted,      // the body stopped after a 2xx status (cut, reset, idle or too slow) or
                          // does not have its announced length
        TooLarge,         // more bytes than the caller's limit
        File,             // the file cannot be created, written or committed
    };

    OpacDownloadError(Kind kind, QString detail, int status = 0);
    Kind kind() const { return _kind; }
    int status() const { return _status; }
    const QString& detail() const { return _detail; }

private:
    Kind _kind;
    QString _detail;
    int _status;
};

struct OpacDownloadRequest {
    QUrl url;
    // The final path; its folder is created (with missing parents) when the file is opened. An
    // earlier file there is replaced only by a committed download.
    QString targetPath;
    // Size cap, longest wait for the next byte and the rate floor; the whole download has no time
    // limit. A body shorter or longer than its Content-Length fails too.
    OpacReplyLimits limits = opacContentDownloadLimits();

    // Once the 2xx status is known and the file is open: the announced length, or -1.
    std::function<void(qint64 contentLength)> onStarted;
    // Each chunk, in order, after it was written to the file (a digest feeds on these).
    std::function<void(QByteArrayView chunk)> onChunk;
    // After the last byte was written and flushed, before the file is committed; whatever it throws
    // discards the file and reaches the caller unchanged.
    std::function<void()> beforeCommit;
};

// Downloads into `targetPath`; gives the path once the file is committed. Throws OpacDownloadError,
// or whatever a hook throws; after a failure nothing of this download is left on disk.
QCoro::Task<QString> opacDownloadToFile(OpacDownloadRequest request);

} // namespace opac

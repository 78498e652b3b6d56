/*
 * Streams one HTTP reply into a file that appears under its final name after a successful commit.
 * The coroutine checks the address, starts the request and waits for a Transfer, which is driven
 * by the reply's signals: arriving bytes are checked, written and handed to the hooks, and the end
 * of the reply leads to the closing checks and the commit. Errors, including those thrown by
 * hooks, are stored as an exception pointer, because they arise inside signal handlers, and are
 * rethrown in the coroutine. The first failure stored in fail() stays the reported one.
 */
#include "opac_download.h"

#include "opac_platform.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

#include <exception>
#include <memory>
#include <optional>

namespace opac {

namespace {

// Upper bound of one read, and so of the block handed to onChunk; a read may return less.
constexpr qint64 kChunkSize = 64 * 1024;

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// Drives one reply: the file is opened at the first byte of a 2xx answer, every chunk is written
// and handed to the hooks, and `done` is emitted once the reply has finished.
class Transfer : public QObject {
    Q_OBJECT
public:
    Transfer(OpacDownloadRequest& request, QNetworkReply* reply)
        : _request(request), _reply(reply), _watch(reply, request.limits) {
        connect(reply, &QNetworkReply::readyRead, this, &Transfer::receive);
        connect(reply, &QNetworkReply::finished, this, &Transfer::finish);
    }

    // Emitted once; `failure` holds what went wrong, else the file is committed.
    std::exception_ptr failure;

Q_SIGNALS:
    void done();

private:
    // Gives 0 while no HTTP status is known, which complete() uses to tell a missing answer from a
    // broken one.
    int status() const { return _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    // Keeps the first failure, since the abort it triggers ends the reply with an error of its
    // own. Called from complete(), where the reply has already finished, it just records the error
    // and cancels the file.
    void fail(std::exception_ptr error) {
        if (!failure)
            failure = std::move(error);
        if (_file)
            _file->cancelWriting();
        // Finishing the reply comes back through `finish`, which reports the first failure. Queued:
        // aborting from inside the reply's own signal upsets its error reporting.
        if (_reply->isRunning())
            QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    // Can be called repeatedly: once the file is open it returns true at once, so onStarted runs a
    // single time. On false the failure is already recorded. An exception from onStarted is caught
    // by the callers, receive() and complete().
    bool open() {
        if (_file)
            return true;
        const QFileInfo target(_request.targetPath);
        if (!QDir().mkpath(target.absolutePath())) {
            fail(std::make_exception_ptr(
                OpacDownloadError(OpacDownloadError::Kind::File,
                                  QStringLiteral("cannot create the folder %1").arg(target.absolutePath()))));
            return false;
        }
        _file = std::make_unique<QSaveFile>(_request.targetPath);
        if (!_file->open(QIODevice::WriteOnly)) {
            const QString reason = _file->errorString();
            // QSaveFile that failed to open is dropped, so a non-null `_file` means an open one to
            // the rest of the class.
            _file.reset();
            fail(std::make_exception_ptr(OpacDownloadError(OpacDownloadError::Kind::File, reason)));
            return false;
        }
        if (_request.onStarted) {
            const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
            _request.onStarted(length.isValid() ? length.toLongLong() : -1);
        }
        return true;
    }

    void receive() {
        // More bytes may be announced before the queued abort runs; they must reach neither the
        // file nor the hooks.
        if (failure)
            return;
        const int code = status();
        if (code >= 300 && code <= 399) {
            // The body of a redirect that is followed or refused; `finish` tells which.
            _reply->readAll();
            return;
        }
        if (!isSuccess(code)) {
            fail(std::make_exception_ptr(
                OpacDownloadError(OpacDownloadError::Kind::Status, QString::number(code), code)));
            return;
        }
        // Hooks may throw, and an exception must not travel through Qt's signal delivery, so it is
        // stored here and rethrown in the coroutine.
        try {
            if (!open())
                return;
            while (_reply->bytesAvailable() > 0) {
                const QByteArray chunk = _reply->read(kChunkSize);
                if (chunk.isEmpty())
                    break;
                // Counted before writing, so the chunk that crosses the limit is not written. With
                // a limit of 100000, chunks of 65536 and 34464 bytes are accepted and one byte
                // more fails; a limit of 0 switches the check off.
                _received += chunk.size();
                if (_request.limits.maxBytes > 0 && _received > _request.limits.maxBytes) {
                    fail(std::make_exception_ptr(
                        OpacDownloadError(OpacDownloadError::Kind::TooLarge,
                                          QStringLiteral("The reply is larger than %1 and was not accepted.")
                                              .arg(opacByteSizeText(_request.limits.maxBytes)))));
                    return;
                }
                if (_file->write(chunk) != chunk.size()) {
                    fail(std::make_exception_ptr(
                        OpacDownloadError(OpacDownloadError::Kind::File, _file->errorString())));
                    return;
                }
                if (_request.onChunk)
                    _request.onChunk(QByteArrayView(chunk));
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // Runs after a normal end and after an abort alike. The failure is tested a second time
    // because the receive() call for the last bytes can set it.
    void finish() {
        if (!failure) {
            // Bytes that arrived together with the end.
            if (_reply->bytesAvailable() > 0)
                receive();
        }
        if (!failure)
            complete();
        else if (_file)
            _file->cancelWriting();
        // Destroying an uncommitted QSaveFile removes its temporary file, so the disk is settled
        // before `done` resumes the coroutine.
        _file.reset();
        Q_EMIT done();
    }

    // The order of the checks decides the reported kind. A refused redirect has a 3xx status and
    // would otherwise count as Status. A 404 also sets a network error, so the status goes first.
    // An abort by the watch shows up as a cancelled operation, so the watch is asked before the
    // general error.
    void complete() {
        using Kind = OpacDownloadError::Kind;
        const QNetworkReply::NetworkError error = _reply->error();
        const int code = status();
        if (error == QNetworkReply::InsecureRedirectError) {
            failure = std::make_exception_ptr(
                OpacDownloadError(Kind::InsecureRedirect, _reply->errorString(), code));
            return;
        }
        if (code != 0 && !isSuccess(code)) {
            failure = std::make_exception_ptr(OpacDownloadError(Kind::Status, QString::number(code), code));
            return;
        }
        if (const QString why = _watch.failure(); !why.isEmpty()) {
            // Idle, too slow or too large: the watch aborted the reply.
            failure = std::make_exception_ptr(
                OpacDownloadError(_watch.tooLarge() ? Kind::TooLarge : Kind::Interrupted, why, code));
            return;
        }
        if (error != QNetworkReply::NoError) {
            const Kind kind = code != 0 ? Kind::Interrupted : Kind::Network;
            failure = std::make_exception_ptr(OpacDownloadError(kind, _reply->errorString(), code));
            return;
        }
        // Catches a body whose length is wrong although the reply itself reported no error.
        if (const QString why = opacBodyLengthFailure(_reply, _received); !why.isEmpty()) {
            failure = std::make_exception_ptr(OpacDownloadError(Kind::Interrupted, why, code));
            return;
        }
        try {
            if (!open())
                return; // an empty body still makes an (empty) file
            // Buffered bytes are forced out first, so a write error such as a full disk stops the
            // download before beforeCommit runs.
            if (!_file->flush()) {
                fail(std::make_exception_ptr(OpacDownloadError(Kind::File, _file->errorString())));
                return;
            }
            // If the hook throws, the commit below is skipped and fail() cancels the file, leaving
            // an earlier file at the target as it was.
            if (_request.beforeCommit)
                _request.beforeCommit();
            if (!_file->commit()) {
                failure = std::make_exception_ptr(OpacDownloadError(Kind::File, _file->errorString()));
                return;
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // Refers to the request held in the coroutine's frame, which must outlive this object;
    // `_reply` is likewise borrowed, not owned.
    OpacDownloadRequest& _request;
    QNetworkReply* _reply;
    OpacReplyWatch _watch;
    std::unique_ptr<QSaveFile> _file;
    qint64 _received = 0;
};

} // namespace

// The base class is initialised before the members, so `detail` is copied into the what() text
// before it is moved away.
OpacDownloadError::OpacDownloadError(Kind kind, QString detail, int status)
    : std::runtime_error(detail.toStdString()), _kind(kind), _detail(std::move(detail)), _status(status) {}

QCoro::Task<QString> opacDownloadToFile(OpacDownloadRequest request) {
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw OpacDownloadError(OpacDownloadError::Kind::Scheme,
                                QStringLiteral("not an http or https address: %1").arg(scheme));

    QNetworkRequest networkRequest(request.url);
    // Declared before `transfer` so that it is destroyed after it: the transfer and its watch hold
    // the bare reply pointer.
    const OpacReplyPtr reply(opacPlainNetwork().get(networkRequest));
    Transfer transfer(request, reply.get());
    if (!reply->isFinished())
        co_await qCoro(&transfer, &Transfer::done);
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    co_return request.targetPath;
}

} // namespace opac

#include "opac_download.moc"

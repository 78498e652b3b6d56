#include "digital/digital_content_fetch.h"

#include "core/opac_platform.h"
#include "core/opac_reply_limits.h"
#include "core/opac_run_away.h"
#include "digital/digital_content_format.h"
#include "digital/digital_reader_math.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

namespace opac {

QCoro::Task<QByteArray> fetchDigitalContent(QUrl uri, QString format) {
    const OpacReplyLimits limits = opacContentDownloadLimits();
    if (digitalReaderSourceKind(uri) == QLatin1String("cached_file")) {
        // On a pool thread: a book of hundreds of MB takes longer to read than a frame.
        auto bytes = std::make_shared<QByteArray>();
        co_await opacRunAway([bytes, path = digitalReaderLocalFilePath(uri), cap = limits.maxBytes] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read " + file.fileName().toStdString() + ": " +
                                         file.errorString().toStdString());
            if (cap > 0 && file.size() > cap)
                throw std::runtime_error("the content is too large");
            *bytes = file.readAll();
        });
        co_return std::move(*bytes);
    }
    const QString scheme = uri.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw std::runtime_error("unsupported content address");
    QNetworkRequest request(uri);
    // Redirects stay on http and https; no header of the backend is ever set here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const OpacReplyPtr reply(opacPlainNetwork().get(request));
    const OpacReplyWatch watch(reply.get(), limits);
    // The body is taken as it arrives, a piece per turn of the event loop: copied out whole at the
    // end, a book of hundreds of MB held the window. What would pass the size limit stays in the
    // reply, where the watch sees it.
    auto body = std::make_shared<QByteArray>();
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, body, cap = limits.maxBytes] {
        const qint64 available = raw->bytesAvailable();
        if (available <= 0 || (cap > 0 && body->size() + available > cap))
            return;
        const qsizetype held = body->size();
        body->resize(held + available);
        body->resize(held + std::max<qint64>(0, raw->read(body->data() + held, available)));
    });
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299))
        throw DigitalContentStatusError(status);
    if (const QString why = watch.failure(); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    if (limits.maxBytes > 0 && body->size() + reply->bytesAvailable() > limits.maxBytes)
        throw std::runtime_error("the content is too large");
    body->append(reply->readAll());
    if (const QString why = opacBodyLengthFailure(reply.get(), body->size()); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    if (!digitalContentMatchesFormat(format, *body))
        throw DigitalContentFormatError("the content is not a " + format.toStdString() + " file");
    co_return std::move(*body);
}

} // namespace opac

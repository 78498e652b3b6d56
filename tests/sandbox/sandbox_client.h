#pragma once

#include "sandbox.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>

#include <optional>

// A plain Qt client for talking to the sandbox in its own tests.
namespace opac::sandbox::test {

struct Reply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;

    Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
};

// One manager per call: Qt resends a request once when a reused connection closes, which would
// hide a dropped connection.
inline Reply send(const QString& method, const QUrl& url, const QByteArray& body = {},
                  const QList<std::pair<QByteArray, QByteArray>>& headers = {},
                  const std::optional<QSslConfiguration>& ssl = std::nullopt) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (ssl)
        request.setSslConfiguration(*ssl);
    QNetworkReply* reply = manager.sendCustomRequest(request, method.toLatin1(), body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(15000);
    Reply result{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->readAll()};
    reply->deleteLater();
    return result;
}

inline QUrl url(const Sandbox& sandbox, const QString& pathAndQuery) {
    return QUrl(QString::fromStdString(sandbox.baseUrl()) + pathAndQuery);
}

} // namespace opac::sandbox::test

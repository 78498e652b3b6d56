/*
 * Fetches pictures by URL, decodes them for the size they are drawn at and paints them cropped to
 * their target. A request tries the decoded pictures first, then the encoded bodies, and last the
 * table of running fetches, where it joins the waiters for its URL or starts a new reply. When a
 * reply ends, its body is cached and then decoded once per size waited for. Caches and table are
 * shared without a lock, so calls belong on the thread that runs the loader's event loop.
 */
#include "widgets/opac_image_loader.h"

#include "core/opac_platform.h"
#include "core/opac_reply_limits.h"
#include "widgets/opac_page_style.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace opac {

namespace {

// Decoded pictures: 50 covers at twice their drawn size are about 15 MB; room for several pages.
constexpr int kPictureCacheKb = 96 * 1024;
constexpr int kBodyCacheKb = 24 * 1024;
// Pictures larger than this many pixels are not decoded at all.
constexpr qint64 kMaxSourcePixels = 40'000'000;
constexpr qint64 kReadBufferBytes = 256 * 1024;

// Rounds down to whole KB but never below 1: a 300-byte body costs 1, since an entry of cost 0
// would not count towards the cache limit.
int costKb(qint64 bytes) {
    return static_cast<int>(qMax<qint64>(1, bytes / 1024));
}

} // namespace

OpacImageLoader& OpacImageLoader::instance() {
    // Never deleted: a static object's destructor would destroy the cached pixmaps after the
    // application object is gone.
    static OpacImageLoader* loader = new OpacImageLoader;
    return *loader;
}

OpacImageLoader::OpacImageLoader(QObject* parent) : QObject(parent) {
    _pictures.setMaxCost(kPictureCacheKb);
    _bodies.setMaxCost(kBodyCacheKb);
}

QString OpacImageLoader::key(const QString& url, QSize pixelSize) {
    // Gives "120x180|" followed by the URL. The URL is appended, not passed through arg(), so a
    // "%1" inside it is not taken for a place marker.
    return QStringLiteral("%1x%2|").arg(pixelSize.width()).arg(pixelSize.height()) + url;
}

QPixmap OpacImageLoader::cached(const QString& url, QSize pixelSize) const {
    const QPixmap* picture = _pictures.object(key(url, pixelSize));
    return picture ? *picture : QPixmap();
}

void OpacImageLoader::clear() {
    _pictures.clear();
    _bodies.clear();
}

void OpacImageLoader::load(const QString& url, QSize pixelSize, QObject* context,
                           std::function<void(const QPixmap&)> done) {
    if (!done)
        return;
    const QUrl address(url);
    if (url.isEmpty() || !pagestyle::isWebUrl(address)) {
        done(QPixmap());
        return;
    }
    if (const QPixmap* picture = _pictures.object(key(url, pixelSize))) {
        done(*picture);
        return;
    }
    // The cache owns `body`; decode() inserts only into `_pictures`, so the pointer stays valid
    // while it is read.
    if (const QByteArray* body = _bodies.object(url)) {
        // Known body (or a known failure: an empty body), decoded at this size now.
        done(body->isEmpty() ? QPixmap() : decode(url, *body, pixelSize));
        return;
    }
    // A null QPointer cannot tell "no context given" from "context destroyed", so the flag records
    // which it was.
    Waiter waiter{pixelSize, QPointer<QObject>(context), context != nullptr, std::move(done)};
    auto running = _fetches.find(url);
    if (running != _fetches.end()) {
        running->waiters.append(std::move(waiter));
        return;
    }
    // The entry has to exist before startFetch(), which puts the watch into it and whose handlers
    // look it up.
    _fetches.insert(url, Fetch{{}, {std::move(waiter)}, nullptr});
    startFetch(url, address);
}

void OpacImageLoader::prefetch(const QString& url) {
    const QUrl address(url);
    if (url.isEmpty() || !pagestyle::isWebUrl(address) || _bodies.contains(url) || _fetches.contains(url))
        return;
    // No waiters yet: finish() then only caches the body, unless a load() has joined meanwhile.
    _fetches.insert(url, Fetch{});
    startFetch(url, address);
}

void OpacImageLoader::startFetch(const QString& url, const QUrl& address) {
    ++_fetchCount;
    QNetworkRequest request(address);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = opacPlainNetwork().get(request);
    // The cap is checked as the body is read; an unbounded read buffer would take in an endless
    // body between two checks, whatever the cap.
    reply->setReadBufferSize(kReadBufferBytes);
    _fetches[url].watch = std::make_shared<OpacReplyWatch>(
        reply, OpacReplyLimits{std::chrono::seconds(15), std::chrono::seconds(60), _maxBytes});
    // A declared length over the cap ends the reply before its body is collected; a missing or
    // understated one is caught by the count in readyRead.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > _maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, url, reply] {
        auto fetch = _fetches.find(url);
        if (fetch == _fetches.end())
            return;
        fetch->body += reply->readAll();
        // abort() can run finish() at once, which removes the entry, so `fetch` must not be used
        // after it.
        if (fetch->body.size() > _maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { finish(url, reply); });
}

void OpacImageLoader::finish(const QString& url, QNetworkReply* reply) {
    reply->deleteLater();
    // Taken out before any callback runs: a `done` that asks for the same URL again must not join
    // a fetch that has already ended.
    Fetch fetch = _fetches.take(url);
    if (reply->error() == QNetworkReply::NoError)
        fetch.body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool complete = reply->error() == QNetworkReply::NoError && fetch.body.size() <= _maxBytes;
    if (!complete)
        fetch.body.clear();
    // Only an answer of 400 or above is remembered as a failure. A timeout, a lost connection or a
    // body over the cap leaves no entry, so the next load() asks the network again.
    if (complete)
        _bodies.insert(url, new QByteArray(fetch.body), costKb(fetch.body.size()));
    else if (status >= 400)
        _bodies.insert(url, new QByteArray, 1); // the server said no: do not ask again for a while
    deliver(url, fetch.body, fetch.waiters);
    // A callback in deliver() may have started another fetch; idle() then waits for that one.
    if (_fetches.isEmpty())
        Q_EMIT idle();
}

void OpacImageLoader::deliver(const QString& url, const QByteArray& body, const QList<Waiter>& waiters) {
    // The context is tested just before each call, as an earlier callback may have destroyed a
    // later waiter's widget.
    for (const Waiter& waiter : waiters) {
        // Replies for a widget that is gone are dropped.
        if (waiter.hadContext && !waiter.context)
            continue;
        waiter.done(body.isEmpty() ? QPixmap() : decode(url, body, waiter.pixelSize));
    }
}

QPixmap OpacImageLoader::decode(const QString& url, const QByteArray& body, QSize pixelSize) {
    const QString cacheKey = key(url, pixelSize);
    // Several waiters of one size share the picture decoded for the first of them.
    if (const QPixmap* picture = _pictures.object(cacheKey))
        return *picture;
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Read from the image's header, so the pixel limit applies before memory for the pixels is
    // taken.
    const QSize source = reader.size();
    if (source.isValid() && qint64(source.width()) * source.height() > kMaxSourcePixels)
        return {};
    if (source.isValid() && pixelSize.isValid() && !pixelSize.isEmpty()) {
        // Covering the drawn size, never enlarged.
        const qreal scale = qMin<qreal>(1.0, qMax(qreal(pixelSize.width()) / source.width(),
                                                  qreal(pixelSize.height()) / source.height()));
        if (scale < 1.0)
            reader.setScaledSize(QSize(qMax(1, int(std::ceil(source.width() * scale))),
                                       qMax(1, int(std::ceil(source.height() * scale)))));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    auto* picture = new QPixmap(QPixmap::fromImage(image));
    // Copied before the insert, because the cache deletes at once an entry that costs more than
    // its whole limit: 40 million pixels of 4 bytes are about 156000 KB against 98304.
    const QPixmap result = *picture;
    _pictures.insert(cacheKey, picture, costKb(qint64(image.sizeInBytes())));
    return result;
}

void opacLoadForWidget(QWidget* widget, const QString& url, QSize& askedFor,
                       std::function<void(const QPixmap&)> done) {
    opacLoadForWidget(widget, url, widget->size() * widget->devicePixelRatioF(), askedFor, std::move(done));
}

void opacLoadForWidget(QWidget* widget, const QString& url, QSize pixels, QSize& askedFor,
                       std::function<void(const QPixmap&)> done) {
    if (url.isEmpty() || pixels.isEmpty() || pixels == askedFor)
        return;
    // Set before load(), which may answer at once; the callback would otherwise see another size
    // and drop the picture. The URL is not compared, so a caller with a new URL at the same size
    // has to reset `askedFor` first.
    askedFor = pixels;
    // `askedFor` belongs to the widget, and the answer never comes after the widget is gone.
    OpacImageLoader::instance().load(url, pixels, widget,
                                     [&askedFor, pixels, done = std::move(done)](const QPixmap& p) {
                                         if (pixels == askedFor)
                                             done(p);
                                     });
}

void opacDrawCovering(QPainter& painter, const QRectF& target, const QPixmap& pixmap) {
    if (pixmap.isNull() || target.isEmpty())
        return;
    const QSizeF source = pixmap.deviceIndependentSize();
    // A 200x300 pixmap for a 100x100 target is scaled to 100x150, so `factor` is 2 and the cut
    // starts at (0, 50) and measures 200x200.
    const QSizeF scaled = source.scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    // The part of the picture that fills the target, in the pixmap's own pixels.
    const qreal factor = pixmap.width() / scaled.width();
    const QRectF cut((scaled.width() - target.width()) / 2 * factor,
                     (scaled.height() - target.height()) / 2 * factor, target.width() * factor,
                     target.height() * factor);
    painter.drawPixmap(target, pixmap, cut);
}

} // namespace opac

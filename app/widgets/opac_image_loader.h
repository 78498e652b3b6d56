#pragma once

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QNetworkReply;
class QPainter;
class QUrl;
class QWidget;

namespace opac {

class OpacReplyWatch;

// The largest image body read from the network; longer bodies are aborted. A host that sends
// nothing for 15 s, or takes more than 60 s in all, is cut off too.
inline constexpr qint64 kOpacImageMaxBytes = 8 * 1024 * 1024;

// The one loader of pictures shown by URL (covers, avatars, brand images). Every fetch goes through
// the plain network manager (no OPAC headers, no cookies), only for http and https URLs; a URL asked
// for by several widgets at once is fetched once; the image is decoded at the size it is drawn at;
// decoded pictures and the encoded bodies stay in bounded memory caches.
class OpacImageLoader : public QObject {
    Q_OBJECT
public:
    static OpacImageLoader& instance();

    // Asks for the picture at `url`, decoded to cover `pixelSize` (device pixels; an empty size keeps
    // the picture's own size) without ever enlarging it. `done` runs once with the picture, or with a
    // null pixmap when the URL is not http(s), the load fails or the body is no image. It runs at once
    // when the picture is cached, else later on the UI thread, and never after `context` is gone.
    void load(const QString& url, QSize pixelSize, QObject* context,
              std::function<void(const QPixmap&)> done);

    // Starts fetching `url` (as load() would, http(s) only) without decoding it, unless its body is
    // known or on its way: a widget about to be drawn asks early, and its load() then shares the
    // fetch or decodes the body at once.
    void prefetch(const QString& url);

    // Whether a fetch is under way; idle() follows the end of the last one.
    bool busy() const { return !_fetches.isEmpty(); }

    // The cached picture for the URL and size, or a null pixmap.
    QPixmap cached(const QString& url, QSize pixelSize) const;

    // Empties both caches (benchmarks and tests start cold); fetches under way still finish.
    void clear();
    // Test seams: the body cap and the number of network fetches started so far.
    void setMaxBytes(qint64 bytes) { _maxBytes = bytes; }
    qint64 maxBytes() const { return _maxBytes; }
    int fetchCount() const { return _fetchCount; }

Q_SIGNALS:
    void idle();

private:
    explicit OpacImageLoader(QObject* parent = nullptr);

    struct Waiter {
        QSize pixelSize;
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void(const QPixmap&)> done;
    };
    struct Fetch {
        QByteArray body;
        QList<Waiter> waiters;
        std::shared_ptr<OpacReplyWatch> watch; // silent or endless hosts are cut off
    };

    void startFetch(const QString& url, const QUrl& address);
    void finish(const QString& url, QNetworkReply* reply);
    void deliver(const QString& url, const QByteArray& body, const QList<Waiter>& waiters);
    QPixmap decode(const QString& url, const QByteArray& body, QSize pixelSize);
    static QString key(const QString& url, QSize pixelSize);

    QHash<QString, Fetch> _fetches;
    QCache<QString, QPixmap> _pictures;  // cost in KB
    QCache<QString, QByteArray> _bodies; // cost in KB
    qint64 _maxBytes = kOpacImageMaxBytes;
    int _fetchCount = 0;
};

// Asks for `url` at `widget`'s size times its device pixel ratio, unless `askedFor` already holds that
// size (the widget's own member, remembered here); `done` runs only for the latest size asked for.
void opacLoadForWidget(QWidget* widget, const QString& url, QSize& askedFor,
                       std::function<void(const QPixmap&)> done);
// The same for a picture drawn in a part of `widget`, `pixelSize` device pixels large.
void opacLoadForWidget(QWidget* widget, const QString& url, QSize pixelSize, QSize& askedFor,
                       std::function<void(const QPixmap&)> done);

// Draws `pixmap` into `target` so that it covers it, centred and cropped.
void opacDrawCovering(QPainter& painter, const QRectF& target, const QPixmap& pixmap);

} // namespace opac

#include "digital_cache.h"

#include "core/opac_diagnostics.h"
#include "core/opac_json.h"
#include "core/opac_platform.h"
#include "core/opac_private_folder.h"
#include "core/opac_reply_limits.h"
#include "core/opac_run_away.h"
#include "digital/digital_content_format.h"
#include "plugins.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#endif

namespace opac {

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kHeaderSize = kNonceSize + kTagSize;
constexpr int kKeySize = 32;
constexpr qint64 kChunk = 256 * 1024;
// What the network may hold for us before we read it: the content never sits whole in memory.
constexpr qint64 kReadBuffer = 1024 * 1024;
// Between two pieces of a large file the event loop gets a turn.
constexpr qint64 kYieldEvery = 16 * 1024 * 1024;
// How much of a copy is written before it is handed to the disk.
constexpr qint64 kWritebackEvery = 4 * 1024 * 1024;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

const char* kCacheFailed = "Digital content could not be cached.";

QString safe(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                          u == u'_' || u == u'-';
        if (!keep)
            c = u'_';
    }
    return out;
}

QString extensionOf(const QString& format) {
    return safe(format.isEmpty() ? QStringLiteral("bin") : format).toLower();
}

// The instant of a stored expiry, or invalid.
QDateTime readExpiry(const Json& metadata) {
    return QDateTime::fromString(jsonText(metadata, "expiresAt"), Qt::ISODateWithMs);
}

Json readMetadata(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the digital cache metadata cannot be read");
    Json metadata = opacParseJson(file.readAll().toStdString());
    if (!metadata.is_object())
        throw std::runtime_error("the digital cache metadata is no JSON object");
    return metadata;
}

// A new file for the whole of an entry or a copy: owner-only, replaced only by a commit.
std::unique_ptr<QSaveFile> openPrivate(const QString& path) {
    auto file = std::make_unique<QSaveFile>(path);
    // Unbuffered: a write that the disk refuses (no space left) fails in writeAll() with the
    // system's reason. Through Qt's buffer the refusal came from a flush that had written part of
    // it, which names no reason ("Unknown error"); the pieces are large enough not to need one.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error(
            ("cannot write " + QFileInfo(path).fileName() + ": " + file->errorString()).toStdString());
    // Before the commit, so that the file never shows with wider rights.
    if (!file->setPermissions(kOwnerFile))
        throw std::runtime_error("cannot make the file private");
    return file;
}

void commit(QSaveFile& file) {
    if (!file.commit())
        throw std::runtime_error(
            ("cannot write " + QFileInfo(file.fileName()).fileName() + ": " + file.errorString())
                .toStdString());
}

// Starts the disk's writing of what `file` holds past `handedOver`, without waiting for it: the
// commit's flush then finds most of a large copy already on its way, instead of writing all of it
// after the whole decryption. Only a hint; the commit reports what could not be written.
void startWriteback(QSaveFile& file, qint64& handedOver) {
#if defined(Q_OS_LINUX)
    if (!file.flush())
        return;
    const qint64 end = file.pos();
    if (end > handedOver && file.handle() >= 0) {
        ::sync_file_range(file.handle(), handedOver, end - handedOver, SYNC_FILE_RANGE_WRITE);
        handedOver = end;
    }
#else
    Q_UNUSED(file);
    Q_UNUSED(handedOver);
#endif
}

// A write may take only part of what it is given (the disk filled up meanwhile): the rest is asked
// for again, and the write that takes nothing says why.
void writeAll(QIODevice* out, const char* data, qint64 size) {
    while (size > 0) {
        const qint64 written = out->write(data, size);
        if (written <= 0)
            throw std::runtime_error("cannot write: " + out->errorString().toStdString());
        data += written;
        size -= written;
    }
}

const EVP_CIPHER* gcm() {
    // One cipher serves the whole process.
    static const EVP_CIPHER* cipher = EVP_aes_256_gcm();
    return cipher;
}

struct CipherContext {
    CipherContext() : ctx(EVP_CIPHER_CTX_new()) {
        if (!ctx)
            throw std::runtime_error("no cipher context");
    }
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    EVP_CIPHER_CTX* ctx;
};

using CipherUpdate = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);

// Runs `data` through the cipher in pieces and writes what comes out.
void pump(EVP_CIPHER_CTX* ctx, CipherUpdate step, QIODevice* out, QByteArray& buffer, const char* data,
          qint64 size) {
    while (size > 0) {
        const int piece = int(qMin<qint64>(size, kChunk));
        if (buffer.size() < piece + 16)
            buffer.resize(piece + 16);
        int written = 0;
        if (step(ctx, reinterpret_cast<unsigned char*>(buffer.data()), &written,
                 reinterpret_cast<const unsigned char*>(data), piece) != 1)
            throw std::runtime_error("the cipher failed");
        writeAll(out, buffer.constData(), written);
        data += piece;
        size -= piece;
    }
}

void checkKeyAndNonce(const QByteArray& key, const QByteArray& nonce) {
    if (key.size() != kKeySize || nonce.size() != kNonceSize)
        throw std::runtime_error("bad key or nonce size");
}

} // namespace

struct DigitalCacheEncryptor::Cipher : CipherContext {};
struct DigitalCacheDecryptor::Cipher : CipherContext {};

DigitalCacheEncryptor::DigitalCacheEncryptor(QIODevice* out, const QByteArray& key, const QByteArray& nonce)
    : _cipher(std::make_unique<Cipher>()), _out(out) {
    checkKeyAndNonce(key, nonce);
    if (EVP_EncryptInit_ex(_cipher->ctx, gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1)
        throw std::runtime_error("the cipher cannot start");
    writeAll(_out, nonce.constData(), nonce.size());
    const QByteArray placeholder(kTagSize, '\0');
    writeAll(_out, placeholder.constData(), placeholder.size());
}

DigitalCacheEncryptor::~DigitalCacheEncryptor() = default;

void DigitalCacheEncryptor::update(const char* data, qint64 size) {
    pump(_cipher->ctx, EVP_EncryptUpdate, _out, _buffer, data, size);
}

QByteArray DigitalCacheEncryptor::finish() {
    unsigned char rest[16];
    int written = 0;
    if (EVP_EncryptFinal_ex(_cipher->ctx, rest, &written) != 1)
        throw std::runtime_error("encryption failed");
    writeAll(_out, reinterpret_cast<const char*>(rest), written);
    QByteArray tag(kTagSize, '\0');
    if (EVP_CIPHER_CTX_ctrl(_cipher->ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        throw std::runtime_error("no authentication tag");
    return tag;
}

DigitalCacheDecryptor::DigitalCacheDecryptor(QIODevice* out, const QByteArray& key, const QByteArray& nonce,
                                             const QByteArray& tag)
    : _cipher(std::make_unique<Cipher>()), _out(out) {
    checkKeyAndNonce(key, nonce);
    if (tag.size() != kTagSize)
        throw std::runtime_error("bad tag size");
    if (EVP_DecryptInit_ex(_cipher->ctx, gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_CIPHER_CTX_ctrl(_cipher->ctx, EVP_CTRL_GCM_SET_TAG, kTagSize,
                            const_cast<char*>(tag.constData())) != 1)
        throw std::runtime_error("the cipher cannot start");
}

DigitalCacheDecryptor::~DigitalCacheDecryptor() = default;

void DigitalCacheDecryptor::update(const char* data, qint64 size) {
    pump(_cipher->ctx, EVP_DecryptUpdate, _out, _buffer, data, size);
}

void DigitalCacheDecryptor::updateInPlace(char* data, qint64 size) {
    // GCM is a stream mode: the output of a piece is as long as its input, so it can overwrite it.
    for (qint64 at = 0; at < size;) {
        const int piece = int(qMin<qint64>(size - at, std::numeric_limits<int>::max() / 2));
        auto* bytes = reinterpret_cast<unsigned char*>(data + at);
        int written = 0;
        if (EVP_DecryptUpdate(_cipher->ctx, bytes, &written, bytes, piece) != 1 || written != piece)
            throw std::runtime_error("the cipher failed");
        writeAll(_out, data + at, written);
        at += piece;
    }
}

bool DigitalCacheDecryptor::finish() {
    unsigned char rest[16];
    int written = 0;
    if (EVP_DecryptFinal_ex(_cipher->ctx, rest, &written) != 1)
        return false;
    writeAll(_out, reinterpret_cast<const char*>(rest), written);
    return true;
}

const QString DigitalCache::kKeyName = QStringLiteral("xlbx.vpdbbdn-pcmib-ixu.d3");

DigitalCache& DigitalCache::instance() {
    static DigitalCache cache;
    return cache;
}

QString DigitalCache::cacheFolder() const {
    return OpacDiagnostics::directory() + QStringLiteral("/digital-cache");
}

QString DigitalCache::privateFolder() const {
    return opacUserTemporaryFolder(QStringLiteral("vellora-opac"));
}

QString DigitalCache::temporaryFolder() const {
    return _run->path(privateFolder());
}

DigitalCache::DigitalCache() : _run(std::make_shared<OpacRunFolder>()) {}

DigitalCache::~DigitalCache() = default;

QCoro::Task<void> DigitalCache::purgeAll() {
    const QString folder = _cacheFolderMade();
    if (!QDir(folder).removeRecursively())
        throw std::runtime_error("the digital cache folder cannot be deleted");
    co_await clearTemporary();
}

namespace {

void deleteCopiesIn(const QString& folder) {
    QDir dir(folder);
    if (!dir.isReadable())
        throw std::runtime_error("the private temporary folder cannot be listed");
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("opac-*")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.fileName().startsWith(QLatin1String("opac-")))
            QFile::remove(file.filePath()); // a copy that cannot be deleted waits for the next clean-up
    }
}

} // namespace

QCoro::Task<void> DigitalCache::clearTemporary() {
    // Our own copies, those an earlier version left directly in the private folder, and the folders
    // of runs that have ended; a copy another running instance has open stays. On a pool thread:
    // each lock file taken or probed is synced to disk, which a busy disk makes take long.
    const QString parent = privateFolder();
    std::function<void()> work = [run = _run, parent] {
        deleteCopiesIn(run->make(parent));
        deleteCopiesIn(parent);
        run->sweepOrphans(parent);
    };
    co_await opacRunAway(std::move(work));
}

QString DigitalCache::baseName(const QString& loanId, const QString& memberId) {
    return safe(memberId) + QStringLiteral("--") + safe(loanId);
}

QString DigitalCache::_cacheFolderMade() const {
    // Its file names carry member and loan ids: nobody else may list it.
    const QString folder = cacheFolder();
    opacEnsurePrivateFolder(folder, "the digital cache folder");
    return folder;
}

QByteArray DigitalCache::_nonce() {
    if (_nonceSource)
        return _nonceSource(kNonceSize);
    QByteArray nonce(kNonceSize, '\0');
    QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
    return nonce;
}

QCoro::Task<QByteArray> DigitalCache::_key() {
    engine::SecureStoragePlugin& store = OpacPlatform::secureStorage();
    // A store that cannot be read fails here and writes nothing: a new key would orphan every entry.
    std::optional<QString> stored = co_await store.read(kKeyName);
    if (!stored) {
        QByteArray bytes(kKeySize, '\0');
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        const QString text = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        co_await store.write(kKeyName, text);
        stored = text;
    }
    auto decoded = QByteArray::fromBase64Encoding(
        stored->toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.size() != kKeySize)
        throw std::runtime_error("the digital cache key in the secure store is no 32-byte key");
    co_return decoded.decoded;
}

QCoro::Task<void> DigitalCache::cache(QUrl uri, QDateTime expiresAt, QString format, QString loanId,
                                      QString memberId) {
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || uri.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        throw std::runtime_error("lent content is fetched only from http and https addresses");
    QByteArray key = co_await _key();
    const QString base = baseName(loanId, memberId);
    const QString folder = _cacheFolderMade();
    const QByteArray nonce = _nonce();

    QNetworkRequest request(uri);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(opacPlainNetwork().get(request),
                                                                   [](QNetworkReply* r) {
                                                                       r->disconnect();
                                                                       r->deleteLater();
                                                                   });
    reply->setReadBufferSize(kReadBuffer);
    // Size cap, inactivity and rate floor: the rule of every content download.
    const OpacReplyLimits limits = opacContentDownloadLimits();
    const OpacReplyWatch watch(reply.get(), limits);

    // The content is encrypted as it arrives, never before a 2xx status is known.
    struct Stream {
        std::unique_ptr<QSaveFile> file;
        std::unique_ptr<DigitalCacheEncryptor> cipher;
        std::exception_ptr failure;
        bool refused = false;
        bool tooLarge = false;
        qint64 received = 0;
        DigitalContentSignature signature;
    };
    auto stream =
        std::make_shared<Stream>(Stream{{}, {}, {}, false, false, 0, DigitalContentSignature(format)});
    const QString binPath = folder + QLatin1Char('/') + base + QStringLiteral(".bin");
    auto start = [stream, binPath, &key, nonce] {
        if (stream->file)
            return;
        stream->file = openPrivate(binPath);
        stream->cipher = std::make_unique<DigitalCacheEncryptor>(stream->file.get(), key, nonce);
    };
    auto receive = [stream, start, r = reply.get(), max = limits.maxBytes] {
        if (stream->failure || stream->refused || stream->tooLarge || !r->isOpen())
            return;
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status <= 399) {
            r->readAll(); // the body of a redirect
            return;
        }
        if (status < 200 || status > 299) {
            stream->refused = true;
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        try {
            start();
            QByteArray piece;
            while (!(piece = r->read(kChunk)).isEmpty()) {
                stream->received += piece.size();
                if (max > 0 && stream->received > max) {
                    stream->tooLarge = true;
                    QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
                    return;
                }
                stream->signature.add(QByteArrayView(piece));
                stream->cipher->update(piece.constData(), piece.size());
            }
        } catch (...) {
            stream->failure = std::current_exception();
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), receive);
    if (!reply->isFinished())
        co_await reply.get();
    receive(); // what came with the end

    auto discard = [&] {
        if (stream->file)
            stream->file->cancelWriting();
        OPENSSL_cleanse(key.data(), size_t(key.size()));
    };
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (stream->refused || (status != 0 && (status < 200 || status > 299))) {
        discard();
        co_await OpacDiagnostics::log(QStringLiteral("Digital cache failed for loan ") + loanId);
        throw std::runtime_error(kCacheFailed);
    }
    if (stream->failure) {
        discard();
        std::rethrow_exception(stream->failure);
    }
    // Once the content has begun, a body that breaks off, grows too large, comes too slowly, is not
    // as long as announced, or is not the format it claims (an error page, a file cut short) is never
    // kept as the loan's copy.
    const bool began = status >= 200 && status <= 299;
    QString broken = stream->tooLarge ? QStringLiteral("larger than allowed") : watch.failure();
    if (broken.isEmpty() && began && reply->error() != QNetworkReply::NoError)
        broken = QString::fromLatin1(
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    if (broken.isEmpty() && began)
        broken = opacBodyLengthFailure(reply.get(), stream->received);
    if (broken.isEmpty() && began && !stream->signature.matches())
        broken = QStringLiteral("not a %1 file").arg(format);
    if (!broken.isEmpty()) {
        discard();
        co_await OpacDiagnostics::log(QStringLiteral("Digital cache failed for loan ") + loanId);
        throw std::runtime_error(kCacheFailed);
    }
    if (reply->error() != QNetworkReply::NoError) {
        discard();
        // The error text would carry the address, whose token grants the content: only the kind.
        const char* kind = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        throw std::runtime_error(std::string("the lent content could not be downloaded: ") +
                                 (kind ? kind : "error"));
    }
    try {
        start(); // an empty body still makes an entry
        const QByteArray tag = stream->cipher->finish();
        if (!stream->file->seek(kNonceSize))
            throw std::runtime_error("cannot write the authentication tag");
        writeAll(stream->file.get(), tag.constData(), tag.size());
        commit(*stream->file);
    } catch (...) {
        discard();
        throw;
    }
    OPENSSL_cleanse(key.data(), size_t(key.size()));

    Json metadata = Json::object();
    metadata["memberId"] = memberId.toStdString();
    metadata["loanId"] = loanId.toStdString();
    metadata["expiresAt"] = expiresAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
    metadata["format"] = format.toStdString();
    const std::string text = metadata.dump();
    std::unique_ptr<QSaveFile> json = openPrivate(folder + QLatin1Char('/') + base + QStringLiteral(".json"));
    writeAll(json.get(), text.data(), qint64(text.size()));
    commit(*json);
    co_await OpacDiagnostics::log(QStringLiteral("Digital content cached securely for loan ") + loanId);
}

QCoro::Task<std::optional<QUrl>> DigitalCache::materialize(QString loanId, QString memberId) {
    const QString base = baseName(loanId, memberId);
    const QString stem = cacheFolder() + QLatin1Char('/') + base;
    if (!QFileInfo::exists(stem + QStringLiteral(".bin")) ||
        !QFileInfo::exists(stem + QStringLiteral(".json")))
        co_return std::nullopt;
    const Json metadata = readMetadata(stem + QStringLiteral(".json"));
    const QDateTime expiry = readExpiry(metadata);
    QFile bin(stem + QStringLiteral(".bin"));
    if (!expiry.isValid() || expiry <= OpacPlatform::now() || bin.size() <= kHeaderSize) {
        co_await purgeLoan(loanId, memberId);
        co_return std::nullopt;
    }
    if (!bin.open(QIODevice::ReadOnly))
        throw std::runtime_error("the digital cache entry cannot be read");
    const QByteArray nonce = bin.read(kNonceSize);
    const QByteArray tag = bin.read(kTagSize);
    if (nonce.size() != kNonceSize || tag.size() != kTagSize)
        throw std::runtime_error("the digital cache entry cannot be read");
    QByteArray key = co_await _key();

    const QString folder = _run->make(privateFolder());
    const QString copyPath = folder + QStringLiteral("/opac-") + base + QLatin1Char('.') +
                             extensionOf(jsonText(metadata, "format"));
    std::unique_ptr<QSaveFile> copy = openPrivate(copyPath);
    bool authentic = false;
    try {
        DigitalCacheDecryptor cipher(copy.get(), key, nonce, tag);
        QByteArray piece(int(kChunk), Qt::Uninitialized);
        qint64 sinceYield = 0;
        qint64 sinceWriteback = 0;
        qint64 handedOver = 0;
        for (;;) {
            const qint64 got = bin.read(piece.data(), kChunk);
            if (got < 0)
                throw std::runtime_error("the digital cache entry cannot be read");
            if (got == 0)
                break;
            cipher.updateInPlace(piece.data(), got);
            sinceWriteback += got;
            if (sinceWriteback >= kWritebackEvery) {
                sinceWriteback = 0;
                startWriteback(*copy, handedOver);
            }
            sinceYield += got;
            if (sinceYield >= kYieldEvery) {
                sinceYield = 0;
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            }
        }
        authentic = cipher.finish();
    } catch (...) {
        copy->cancelWriting();
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        throw;
    }
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (!authentic) {
        // Nothing of a forged or damaged content is left; the next access downloads it anew.
        copy->cancelWriting();
        copy.reset();
        bin.close();
        co_await OpacDiagnostics::log(QStringLiteral("Digital cache integrity check failed for loan ") +
                                      loanId);
        co_await purgeLoan(loanId, memberId);
        throw DigitalCacheIntegrityError("the cached content of the loan does not authenticate");
    }
    commit(*copy);
    co_await OpacDiagnostics::log(QStringLiteral("Digital content opened from secure cache for loan ") +
                                  loanId);
    co_return QUrl::fromLocalFile(copyPath);
}

void DigitalCache::_deleteTemporary(const QString& base) const {
    const QString folder = temporaryFolder();
    if (!QFileInfo(folder).isDir())
        return; // no copy was ever made
    QDir dir(folder);
    if (!dir.isReadable())
        throw std::runtime_error("the private temporary folder cannot be listed");
    const QString prefix = QStringLiteral("opac-") + base + QLatin1Char('.');
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (file.fileName().startsWith(prefix))
            QFile::remove(file.filePath());
    }
}

QCoro::Task<void> DigitalCache::clearMaterialized(QString loanId, QString memberId) {
    _deleteTemporary(baseName(loanId, memberId));
    co_return;
}

void DigitalCache::clearMaterializedLater(QString loanId, QString memberId, std::chrono::milliseconds after) {
    // The application object is the timer's context: it outlives every page.
    QTimer::singleShot(int(std::clamp<qint64>(after.count(), 0, std::numeric_limits<int>::max())),
                       QCoreApplication::instance(), [this, loanId, memberId] {
                           opacLaunch(clearMaterialized(loanId, memberId), QStringLiteral("Platform"));
                       });
}

QCoro::Task<void> DigitalCache::purgeLoan(QString loanId, QString memberId) {
    const QString base = baseName(loanId, memberId);
    const QString stem = cacheFolder() + QLatin1Char('/') + base;
    for (const QString& path : {stem + QStringLiteral(".bin"), stem + QStringLiteral(".json")}) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw std::runtime_error("the digital cache entry cannot be deleted");
    }
    _deleteTemporary(base);
    co_await OpacDiagnostics::log(QStringLiteral("Digital cache removed for loan ") + loanId);
}

void DigitalCache::_deleteMetadataPair(const QString& metadataPath) const {
    QString dataPath = metadataPath;
    dataPath.replace(dataPath.size() - 5, 5, QStringLiteral(".bin"));
    QFile::remove(metadataPath);
    QFile::remove(dataPath);
}

QCoro::Task<void> DigitalCache::reconcile(QSet<QString> inactiveKeys) {
    const QString folder = _cacheFolderMade();
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    const QDateTime now = OpacPlatform::now();
    for (const QFileInfo& file : files) {
        const QString path = file.filePath();
        bool removePair = false;
        try {
            const Json metadata = readMetadata(path);
            const QString memberId = jsonText(metadata, "memberId");
            const QString loanId = jsonText(metadata, "loanId");
            const QDateTime expiry = readExpiry(metadata);
            const bool ids = !memberId.isEmpty() && !loanId.isEmpty();
            if (ids && expiry.isValid() && now < expiry &&
                !inactiveKeys.contains(memberId + QStringLiteral("::") + loanId))
                continue;
            if (ids)
                co_await purgeLoan(loanId, memberId);
            else
                removePair = true;
        } catch (...) {
            removePair = true; // one entry never stops the tidy-up
        }
        if (removePair)
            _deleteMetadataPair(path);
    }
}

} // namespace opac

// The offline cache's reader: an entry on disk (metadata and encrypted content) opened with the key
// of the secure store. Whatever the files hold, it refuses or hands out exactly the content that
// was sealed under that key; a refused entry leaves no decrypted copy behind.
//
// The first byte chooses how the rest becomes an entry:
//   bit 0 clear: the rest is the content file as it is (nonce, tag, ciphertext);
//   bit 0 set:   the rest is sealed here under the key, then changed as bits 2-4 say (0: not at all);
//   bit 1 set:   the metadata is the rest up to its first NUL byte (the entry is what follows),
//                else a valid, unexpired metadata object.
#include "core/opac_diagnostics.h"
#include "core/opac_json.h"
#include "core/opac_platform.h"
#include "digital/digital_cache.h"

#include "fake_plugins.h"
#include "fuzz_support.h"
#include "opac_test_util.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <openssl/evp.h>

using namespace opac;

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

const QDateTime kNow(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc());
const QString kMember = QStringLiteral("42");

QByteArray key() {
    QByteArray bytes(32, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// AES-256-GCM straight from OpenSSL, apart from the cache's own streams: the sealed entry of
// `content` under `nonce`, laid out as the cache lays it out.
QByteArray seal(const QByteArray& content, const QByteArray& nonce) {
    const QByteArray k = key();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(kNonceSize + kTagSize + content.size(), '\0');
    int written = 0;
    auto u = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
    auto* cipherText = reinterpret_cast<unsigned char*>(out.data()) + kNonceSize + kTagSize;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(k), u(nonce)) == 1 &&
              EVP_EncryptUpdate(ctx, cipherText, &written, u(content), int(content.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, cipherText + written, &written) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPAC_FUZZ_CHECK(ok);
    out.replace(0, kNonceSize, nonce);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    OPAC_FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QStringList decryptedCopies(DigitalCache& cache) {
    return QDir(cache.temporaryFolder()).entryList({QStringLiteral("opac-*")}, QDir::Files | QDir::Hidden);
}

test::FakePlatform* gPlatform = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::isolate();
    fuzz::application();
    gPlatform = new test::FakePlatform();
    gPlatform->secureStorage.values.insert(
        DigitalCache::kKeyName, QString::fromLatin1(key().toBase64(QByteArray::Base64UrlEncoding)));
    OpacPlatform::setRegistrar(&gPlatform->registrar);
    OpacPlatform::setClock([] { return kNow; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    QByteArray rest = fuzz::bytes(data + 1, size - 1);
    const bool sealed = mode & 1;
    const int change = (mode >> 2) & 7;

    QByteArray metadata;
    QString loanId = QStringLiteral("7");
    if (mode & 2) {
        const qsizetype end = rest.indexOf('\0');
        metadata = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QByteArray() : rest.mid(end + 1);
        const QString named = jsonText(parseJsonObject(metadata.toStdString()), "loanId");
        if (!named.isEmpty())
            loanId = named; // the ids come from the shelf's reply
    } else {
        const Json fresh = {{"memberId", kMember.toStdString()},
                            {"loanId", loanId.toStdString()},
                            {"expiresAt", kNow.addSecs(3600).toString(Qt::ISODateWithMs).toStdString()},
                            {"format", "pdf"}};
        metadata = QByteArray::fromStdString(fresh.dump());
    }

    QByteArray entry = rest;
    const QByteArray content = rest;
    bool authentic = false;
    if (sealed) {
        entry = seal(content, rest.left(kNonceSize).leftJustified(kNonceSize, '\0', true));
        const qsizetype at = entry.isEmpty() ? 0 : qsizetype(std::size_t(content.size()) * 31 % entry.size());
        switch (change) {
        case 0:
            authentic = true;
            break;
        case 1: // one bit of the nonce, the tag or the ciphertext
            entry[at] = char(entry[at] ^ (1 << (content.size() % 8)));
            break;
        case 2: // the last byte gone
            entry.chop(1);
            break;
        case 3: // a byte more
            entry.append(char(mode));
            break;
        case 4: // the tag of another entry
            entry.replace(kNonceSize, kTagSize,
                          seal(content + 'x', entry.left(kNonceSize)).mid(kNonceSize, kTagSize));
            break;
        default: // the ciphertext cut short at the tag
            entry.truncate(kNonceSize + kTagSize + content.size() / 2);
            break;
        }
    }

    DigitalCache& cache = DigitalCache::instance();
    const QString base = DigitalCache::baseName(loanId, kMember);
    OPAC_FUZZ_CHECK(!base.contains(QLatin1Char('/')) && !base.contains(QLatin1Char('\\')));
    QDir().mkpath(cache.cacheFolder());
    const QString stem = cache.cacheFolder() + QLatin1Char('/') + base;
    if (!writeFile(stem + QStringLiteral(".json"), metadata) ||
        !writeFile(stem + QStringLiteral(".bin"), entry)) {
        QFile::remove(stem + QStringLiteral(".json"));
        QFile::remove(stem + QStringLiteral(".bin"));
        return 0; // a name this file system cannot hold
    }

    std::optional<QUrl> copy;
    bool refused = false;
    try {
        copy = test::await(cache.materialize(loanId, kMember));
    } catch (const std::exception&) {
        refused = true; // unreadable metadata or content that does not authenticate
    }

    if (copy) {
        OPAC_FUZZ_CHECK(copy->isLocalFile());
        const QString path = copy->toLocalFile();
        OPAC_FUZZ_CHECK(QFileInfo(path).absolutePath() ==
                        QFileInfo(cache.temporaryFolder()).absoluteFilePath());
        OPAC_FUZZ_CHECK(QFileInfo(path).fileName().startsWith(QStringLiteral("opac-")));
        const QByteArray handedOut = readFile(path);
        // Sealed here and unchanged, or (in the raw mode) sealed under the key all the same.
        if (sealed)
            OPAC_FUZZ_CHECK(authentic && handedOut == content);
        else
            OPAC_FUZZ_CHECK(entry.size() > kNonceSize + kTagSize &&
                            seal(handedOut, entry.left(kNonceSize)) == entry);
    } else {
        OPAC_FUZZ_CHECK(decryptedCopies(cache).isEmpty());
        // An authentic, unexpired entry with content is never refused.
        if (sealed && authentic && !(mode & 2) && !content.isEmpty())
            fuzz::fail(refused ? "an authentic entry was refused" : "an authentic entry was not found",
                       __FILE__, __LINE__);
    }

    test::await(cache.purgeLoan(loanId, kMember));
    test::await(cache.clearTemporary());
    OPAC_FUZZ_CHECK(!QFileInfo::exists(stem + QStringLiteral(".bin")));
    // The log of integrity failures is not what is fuzzed; it starts afresh.
    OpacDiagnostics::_resetForTesting();
    QFile::remove(OpacDiagnostics::file());
    OpacDiagnostics::_resetForTesting();
    return 0;
}

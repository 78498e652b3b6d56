/*
 * Builds a certificate authority in memory and a server certificate signed by it, using OpenSSL.
 * The CA pair has to come first: its key signs both certificates, and its certificate supplies the
 * issuer name and key identifier of the server's. A failed check throws; keys and certificates are
 * then released by their smart pointers, while the raw OpenSSL objects are freed by hand before
 * the check that follows their use.
 */
#include "certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace opac::sandbox {

namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("sandbox certificates: ") + what);
}

KeyPtr makeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void setRandomSerial(X509* cert) {
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "serial");
    bytes[0] &= 0x7f; // keep it positive
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(number != nullptr, "serial");
    // Given an existing integer, the call writes into it, so the certificate keeps owning its
    // serial and nothing is left to free.
    ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
    check(serial != nullptr, "serial");
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    // "hash" is computed from the subject's public key and "keyid:always" reads the issuer's key
    // identifier, so both must be set before this runs.
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // The certificate stores a copy, so `ext` is freed whatever the outcome; -1 appends.
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(added == 1, "extension");
}

// A null `issuer` makes a self-signed CA certificate; `issuerKey` must then be the same key as
// `key`.
X509Ptr makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
    X509Ptr cert(X509_new());
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    setRandomSerial(cert.get());
    // An hour back covers small clock differences between the test and the server.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "validity");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600) != nullptr, "validity");
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Vellora Sandbox"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // A self-signed certificate copies its own subject as issuer, so the name entries must already
    // be in place.
    X509* signer = issuer ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");
    if (!issuer) {
        // pathlen:0 lets this CA sign end certificates but no further CA.
        addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
        addExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
    }
    // The signature covers every field set above, so it comes last. X509_sign returns the
    // signature's size, hence the test for > 0.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string toPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(bio != nullptr, "PEM");
    const bool written = PEM_write_bio_X509(bio, cert) == 1;
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text is copied before BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem = written && size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
    BIO_free(bio);
    check(!pem.empty(), "PEM");
    return pem;
}

} // namespace

Certificates makeCertificates() {
    Certificates result;
    result.caKey = makeKey();
    result.caCert = makeCert(result.caKey.get(), "Vellora Sandbox CA", nullptr, result.caKey.get());
    result.serverKey = makeKey();
    result.serverCert =
        makeCert(result.serverKey.get(), "127.0.0.1", result.caCert.get(), result.caKey.get());
    result.caPem = toPem(result.caCert.get());
    return result;
}

} // namespace opac::sandbox

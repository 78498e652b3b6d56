#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace opac::sandbox {

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// A throw-away certificate authority and the server certificate it signed for 127.0.0.1 and
// localhost, made fresh for every HTTPS sandbox.
struct Certificates {
    KeyPtr caKey;
    X509Ptr caCert;
    KeyPtr serverKey;
    X509Ptr serverCert;
    std::string caPem;
};

// Throws std::runtime_error when OpenSSL fails.
Certificates makeCertificates();

} // namespace opac::sandbox

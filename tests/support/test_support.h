#pragma once

#include <QByteArray>
#include <QString>

namespace opac::test {

// Gives the test its own settings, data and temporary folders (never the developer's). Call first
// in main or initTestCase.
void isolateTestEnvironment();

// Trusts the certificate authority (PEM) for every TLS connection of the process, as a test of an
// https-only path needs for the HTTPS sandbox; certificate errors are never ignored.
void trustCertificateAuthority(const QByteArray& pem);

// How many times slower the code runs in this build: a limit of time a test checks (the window
// answering within 100 ms) is multiplied by it. AddressSanitizer makes everything two to three times
// slower.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OPAC_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef OPAC_TEST_ADDRESS_SANITIZER
inline constexpr int kBuildSlowdown = 3;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

} // namespace opac::test

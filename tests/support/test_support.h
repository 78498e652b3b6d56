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

// For a test whose rows are shared among several runs (OPAC_TEST_SHARD="k/n" in its environment):
// whether the row about to run, counted over the whole program in the order of running, is this
// run's (rows k, k + n, k + 2n ...). Without the variable every row is. Call once at the start of
// each row of such a test, and skip the row when it is another run's.
bool takesNextRow();

} // namespace opac::test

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

} // namespace opac::test

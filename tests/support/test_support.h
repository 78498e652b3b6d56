#pragma once

#include <QString>

namespace opac::test {

// Gives the test its own settings, data and temporary folders (never the developer's). Call first
// in main or initTestCase.
void isolateTestEnvironment();

} // namespace opac::test

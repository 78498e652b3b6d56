#pragma once

// The shared test helpers live in tests/support.
#include "opac_test_util.h"

#include <QTimer>

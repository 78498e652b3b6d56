// Precompiled for the programs (tests, benchmarks, tools): the widget set and Qt Test.
#pragma once
#include "opac_pch_gui.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

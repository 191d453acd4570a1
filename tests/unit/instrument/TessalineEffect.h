// Tessaline behind its effect record, as the instrument tests create it.
#pragma once

#include "unit/instrument/InstrumentFixture.h"

namespace testing_instrument {

using TessalineEffect = tessaline::test::Instrument;
using tessaline::test::versionOnlyHost;

} // namespace testing_instrument

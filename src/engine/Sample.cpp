// Sample has no out-of-line code; this unit keeps the core library non-empty on its own.
#include "engine/Sample.h"

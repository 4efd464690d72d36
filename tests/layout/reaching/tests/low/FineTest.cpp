#include "low/Fine.h"
#include "shared/Fixture.h"

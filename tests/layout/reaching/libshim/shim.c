#include "shim.h"
#include "low/Fine.h"

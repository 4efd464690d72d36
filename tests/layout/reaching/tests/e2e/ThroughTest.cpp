#include <high/High.h>
#include "low/Fine.h"

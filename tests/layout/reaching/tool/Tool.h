#pragma once
#include "low/Fine.h"
#include "high/High.h"

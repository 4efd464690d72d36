#include "tool/Tool.h"

/*
 * Defines the empty struct Low between two project header includes.
 */
#pragma once

#include <high/High.h>
struct Low {};
#include "tool/Tool.h"

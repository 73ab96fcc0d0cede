// The names of the framework's result codes: one table of code and name pairs, searched from
// the first row, so that a code shared by several names always gives the first of them.
#pragma once

#include <cstdint>

// The name of the first row with the code (a constant text, not owned by the caller), or
// null when no row has it. QZR_OK is not a row.
const char* QZErrorCodeToString(uint32_t ulCode);

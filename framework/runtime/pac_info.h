// Parsing of proxy auto-configuration answers ("PROXY host:port; DIRECT").
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"
#include "framework/runtime/simple_list.h"

enum : uint32_t {
    PAC_DIRECT = 1,
    PAC_PROXY = 2,
};

// One choice of an answer; host is a copy from new[] (null for a direct connection).
struct PACEntry {
    uint32_t type;
    char* host;
    uint32_t port;
};

// Splits text (changed in place) at ";" and appends one PACEntry per token at the tail of
// list, made when null. The caller owns the list, the entries and their host texts.
QZRESULT ParsePACInfo(char* text, CQZSimpleList*& list);

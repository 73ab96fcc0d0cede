// Log lines of the bandwidth manager and its records: source name "asm/qzsm", category "BAND"
// for registration and "TRAN" for the rest.
#pragma once

#include "framework/runtime/qz_log.h"

#define QZSM_LOG(category, ...)                                                                    \
    do {                                                                                           \
        QZLog_Set_FileAndLine("asm/qzsm", __LINE__);                                               \
        QZLog2(QZLogFuncArea(category), __VA_ARGS__);                                              \
    } while (0)

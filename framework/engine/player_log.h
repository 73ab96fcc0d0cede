// The player's log lines: the source name "qzplay" with the line, under a four-character
// category ("CORE", "TRAN", "TRIK"), at the second level, or at the first.
#pragma once

#include "framework/runtime/qz_log.h"

#define QZPLAYER_LOG(area, ...) \
    (QZLog_Set_FileAndLine("qzplay", __LINE__), QZLog2(QZLogFuncArea(area), __VA_ARGS__))

#define QZPLAYER_LOG1(area, ...) \
    (QZLog_Set_FileAndLine("qzplay", __LINE__), QZLog1(QZLogFuncArea(area), __VA_ARGS__))

// Log lines of the source side: the source base under the source name "qzsrc", the buffer
// manager under "buffmgr" and the per-stream buffering state under "qzbufstate", each with
// the line.
#pragma once

#include "framework/runtime/qz_log.h"

#define QZSOURCE_LOG(area, ...) \
    (QZLog_Set_FileAndLine("qzsrc", __LINE__), QZLog2(QZLogFuncArea(area), __VA_ARGS__))

#define BUFFMGR_LOG4(category, ...) (QZLog_Set_FileAndLine("buffmgr", __LINE__), QZLog4(category, __VA_ARGS__))

#define QZBUFSTATE_LOG4(category, ...) \
    (QZLog_Set_FileAndLine("qzbufstate", __LINE__), QZLog4(category, __VA_ARGS__))

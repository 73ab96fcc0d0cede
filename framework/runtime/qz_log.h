// The framework's diagnostic logging. Messages go to the writer of a log plug-in, loaded once
// per process by QZEnableLogging; without a writer every call returns at once, which is the
// state of this system (nothing offers the module access the plug-in would be opened with).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/runtime/qz_log_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Loads the log plug-in through the module access object of the context's class factory;
// nothing without a context, when an access object exists already, or when the factory
// makes none.
void QZEnableLogging(IUnknown* pContext);
// Releases the writer, the log system's context and the log system (closing it first with
// bCloseFirst), then the module access object.
void QZDisableLogging(bool bCloseFirst);
// Installs the writer that log calls go to, as loading the plug-in does (null clears it).
void QZInstallLogWriter(IQZTInternalLogWriter* pWriter);
// Installs the context that learns each message's source file and line, as loading the
// plug-in does (null clears it).
void QZInstallLogSystemContext(IQZTLogSystemContext* pContext);
bool QZLoggingEnabled();
void QZLog_Set_FileAndLine(const char* pszFile, int32_t lLine);

// Levels 1, 2, 4 and 8 under the category; the writer's result, QZR_OK without a writer.
QZRESULT QZLog1(uint32_t ulCategory, const char* pszFormat, ...);
QZRESULT QZLog2(uint32_t ulCategory, const char* pszFormat, ...);
QZRESULT QZLog3(uint32_t ulCategory, const char* pszFormat, ...);
QZRESULT QZLog4(uint32_t ulCategory, const char* pszFormat, ...);
// The dumps' texts hold "%lu": their 32-bit values are passed widened to unsigned long.
QZRESULT QZLogHdrProp(uint32_t ulLevel, uint32_t ulCategory, const char* pszFormat, ...)
    __attribute__((format(printf, 3, 4)));

// One line with the packet's time, stream, rule, flags and size (and RTP time).
void QZLogPacket(uint32_t ulLevel, uint32_t ulCategory, const char* pszName, IQZPacket* pPacket);
// A title line, then one line per integer, string and buffer property, names padded to the
// longest; values of properties named "password" (any case) are masked.
void QZLogHeader(uint32_t ulLevel, uint32_t ulCategory, const char* pszTitle, IQZValues* pValues);

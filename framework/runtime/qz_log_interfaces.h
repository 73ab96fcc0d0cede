// What a log plug-in offers: the module access through which it would be opened, its log
// system, and the writer that receives the framework's log messages. No component of this
// system implements them; tests install writers of their own.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZDllAccess = {0xFB8FFF24, 0x90F8, 0x49E6, {0xA8, 0x3A, 0xAE, 0xB5, 0x13, 0xDC, 0xD7, 0x32}};
inline constexpr GUID IID_IQZTLogSystem = {0x320058F5, 0xB704, 0x4284, {0xA8, 0x45, 0xCE, 0x29, 0x71, 0xFC, 0xCB, 0x28}};
inline constexpr GUID IID_IQZTLogSystemContext = {0x80D536F2, 0xF9B6, 0x44BB, {0x84, 0x90, 0xAD, 0xA3, 0xCA, 0x10, 0x6B, 0x85}};
inline constexpr GUID IID_IQZTInternalLogWriter = {0x27AC96CF, 0x9797, 0x4E84, {0x94, 0x91, 0x80, 0x75, 0xAC, 0x6E, 0x6F, 0x61}};

// Log levels (EQZTLogCode) are bit values.
enum EQZTLogCode : uint32_t {
    QZLOG_LEVEL1 = 1,
    QZLOG_LEVEL2 = 2,
    QZLOG_LEVEL3 = 4,
    QZLOG_LEVEL4 = 8,
};

// A category (EQZTLogFuncArea) of four ASCII characters, the first most significant.
constexpr uint32_t QZLogFuncArea(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

// Opens a loadable module and looks up its entries.
class IQZDllAccess : public IUnknown {
public:
    virtual QZRESULT Open(const char* pszName, uint32_t ulModuleType) = 0;
    virtual QZRESULT Close() = 0;
    virtual void* GetSymbol(const char* pszName) = 0;
    virtual bool IsOpen() = 0;

protected:
    ~IQZDllAccess() = default;
};

// The log module's entry: stores a new log system with one reference for the caller.
using QZCreateLogSystemFunc = QZRESULT (*)(IUnknown** ppLogSystem);

class IQZTLogSystem : public IUnknown {
public:
    virtual QZRESULT Close() = 0;

protected:
    ~IQZTLogSystem() = default;
};

class IQZTLogSystemContext : public IUnknown {
public:
    // The source file and line of the message that follows.
    virtual QZRESULT SetFileAndLine(const char* pszFile, int32_t lLine) = 0;
    // An object offering IQZTInternalLogWriter, with one reference for the caller.
    virtual QZRESULT GetLogWriter(IUnknown** ppWriter) = 0;

protected:
    ~IQZTLogSystemContext() = default;
};

// Takes calls from any thread. Formats follow the framework's conventions ("l" is 32-bit).
class IQZTInternalLogWriter : public IUnknown {
public:
    virtual bool IsEnabled() = 0;
    virtual QZRESULT LogMessage(const char* pszSource, uint32_t ulLevel, uint32_t ulCategory, int32_t lValue,
                                const char* pszFormat, va_list args) = 0;

protected:
    ~IQZTInternalLogWriter() = default;
};

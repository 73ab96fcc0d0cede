// What a file object may offer beside IQZFileObject: 64-bit reads and seeks with the file size,
// an asynchronous stat, advice on how it prefers to be read and the status of a pending open;
// and the thread-safety bits an object declares to its callers.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileObject2 = {0x0000020C, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileStat = {0x0000020D, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileStatResponse = {0x0000020E, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZAdvise = {0x0000020F, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZThreadSafeMethods = {0x00000127, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZPendingStatus = {0x971F113F, 0x7993, 0x49A7, {0x9C, 0xF5, 0x1E, 0x64, 0xD3, 0x2E, 0x47, 0xD6}};

// Advise's answer of a file object that is best read front to back (HTTP 1.0 and the like).
inline constexpr QZRESULT QZR_ADVISE_PREFER_LINEAR = 0x0004008D;
// What Advise is asked about.
inline constexpr uint32_t QZ_ADVISE_LINEAR = 1;

// The 64-bit twin of IQZFileObject's reads and seeks, answered through the same response.
class IQZFileObject2 : public IUnknown {
public:
    virtual QZRESULT Read(uint64_t ullCount) = 0;
    // ulReserved is passed as 0.
    virtual QZRESULT Seek(uint64_t ullOffset, bool bRelative, uint32_t ulReserved) = 0;
    // The size as far as it is known; 0 until it has been learned.
    virtual uint64_t GetFileSize64() = 0;

protected:
    ~IQZFileObject2() = default;
};

class IQZFileStatResponse : public IUnknown {
public:
    virtual QZRESULT StatDone(QZRESULT status, uint64_t ullSize, uint32_t ulCreationTime, uint32_t ulAccessTime,
                              uint32_t ulModificationTime, uint32_t ulMode) = 0;

protected:
    ~IQZFileStatResponse() = default;
};

// Answered later through the response's StatDone.
class IQZFileStat : public IUnknown {
public:
    virtual QZRESULT Stat(IQZFileStatResponse* pResponse) = 0;

protected:
    ~IQZFileStat() = default;
};

class IQZFileStat2Response;

// The stat of the extended response; a local file answers QZR_NOTIMPL.
class IQZFileStat2 : public IUnknown {
public:
    virtual QZRESULT Stat(IQZFileStat2Response* pResponse) = 0;

protected:
    ~IQZFileStat2() = default;
};

// Asks an object whether it prefers a way of use (QZ_ADVISE_LINEAR and the like).
class IQZAdvise : public IUnknown {
public:
    virtual QZRESULT Advise(uint32_t ulInfo) = 0;

protected:
    ~IQZAdvise() = default;
};

class IQZThreadSafeMethods : public IUnknown {
public:
    // A set of bits naming the operations that may be called from other threads.
    virtual uint32_t IsThreadSafe() = 0;

protected:
    ~IQZThreadSafeMethods() = default;
};

// The states IQZPendingStatus answers.
inline constexpr uint16_t QZ_STATUS_INITIALIZING = 1;
inline constexpr uint16_t QZ_STATUS_BUFFERING = 2;
inline constexpr uint16_t QZ_STATUS_CONTACTING = 3;
inline constexpr uint16_t QZ_STATUS_READY = 4;

// The progress of something that is not ready yet (a file being fetched, a stream buffering).
class IQZPendingStatus : public IUnknown {
public:
    virtual QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) = 0;

protected:
    ~IQZPendingStatus() = default;
};

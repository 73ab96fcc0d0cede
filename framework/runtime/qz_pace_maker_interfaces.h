// A pacing thread: it calls its response back at a fixed interval or whenever it is
// signalled, and can be suspended (paced by signals only), hibernated (parked) and stopped,
// with handshakes that wait until the thread has reached the requested state.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPaceMaker = {0x00003E03, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZPaceMakerResponse = {0x00003E04, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// Called on the pacing thread with the id that Start gave out.
class IQZPaceMakerResponse : public IUnknown {
public:
    virtual QZRESULT OnPaceStart(uint32_t ulId) = 0;
    virtual QZRESULT OnPaceEnd(uint32_t ulId) = 0;
    virtual QZRESULT OnPace(uint32_t ulId) = 0;

protected:
    ~IQZPaceMakerResponse() = default;
};

class IQZPaceMaker : public IUnknown {
public:
    // QZR_UNEXPECTED when started already; QZR_INVALID_PARAMETER for a null response or a
    // zero interval (ms).
    virtual QZRESULT Start(IQZPaceMakerResponse* pResponse, uint32_t ulPriority, uint32_t ulInterval, uint32_t& ulId) = 0;
    // The thread ends after its current wait; Signal ends that wait at once.
    virtual QZRESULT Stop() = 0;
    // QZR_UNEXPECTED when the request is already what is asked.
    virtual QZRESULT Suspend(bool bSuspend) = 0;
    virtual QZRESULT Hibernate(bool bHibernate) = 0;
    virtual QZRESULT Signal() = 0;
    virtual QZRESULT WaitForStop() = 0;
    virtual QZRESULT WaitForSuspend() = 0;
    virtual QZRESULT WaitForHibernate() = 0;
    virtual QZRESULT SetPriority(uint32_t ulPriority) = 0;
    virtual QZRESULT SetInterval(uint32_t ulInterval) = 0;

protected:
    ~IQZPaceMaker() = default;
};

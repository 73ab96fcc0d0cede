// What renderers tell about their content: named media markers resolved with their clip's
// URL and time, and named renderer events delivered to filtered event sinks.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Times in milliseconds; the properties may be null.
class IQZMediaMarkerSink : public IUnknown {
public:
    virtual QZRESULT OnMarkerResolved(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime,
                                      IQZValues* pProperties) = 0;

protected:
    ~IQZMediaMarkerSink() = default;
};

class IQZMediaMarkerManager : public IUnknown {
public:
    virtual QZRESULT AddMediaMarkerSink(IQZMediaMarkerSink* pSink) = 0;
    virtual QZRESULT RemoveMediaMarkerSink(IQZMediaMarkerSink* pSink) = 0;
    virtual QZRESULT AddMediaMarkerSinkFilter(IQZMediaMarkerSink* pSink, IQZValues* pFilter) = 0;
    virtual QZRESULT ResolveMarker(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime, IQZValues* pProperties) = 0;
    virtual bool IsMarkerResolved(IQZBuffer* pURL, IQZBuffer* pName) = 0;
    virtual QZRESULT GetFirstMarker(IQZBuffer*& pURL, IQZBuffer*& pName, uint32_t& ulTime,
                                    IQZValues*& pProperties) = 0;
    virtual QZRESULT GetNextMarker(IQZBuffer*& pURL, IQZBuffer*& pName, uint32_t& ulTime,
                                   IQZValues*& pProperties) = 0;

protected:
    ~IQZMediaMarkerManager() = default;
};

// The fragment and the properties may be null.
class IQZEventSink : public IUnknown {
public:
    virtual QZRESULT EventFired(IQZBuffer* pURL, IQZBuffer* pFragment, IQZBuffer* pEventName,
                                IQZValues* pProperties) = 0;

protected:
    ~IQZEventSink() = default;
};

// A filter rule is a property set with any of the text properties "url", "fragment" and
// "eventName"; a sink with rules gets the events that at least one of them lets through.
class IQZEventManager : public IUnknown {
public:
    virtual QZRESULT AddEventSink(IQZEventSink* pSink) = 0;
    virtual QZRESULT RemoveEventSink(IQZEventSink* pSink) = 0;
    virtual QZRESULT AddEventSinkFilterRule(IQZEventSink* pSink, IQZValues* pRule) = 0;
    virtual QZRESULT RemoveEventSinkFilterRule(IQZEventSink* pSink, IQZValues* pRule) = 0;
    // May be called on any thread; delivery happens later on the scheduler's thread.
    virtual QZRESULT FireEvent(IQZBuffer* pURL, IQZBuffer* pFragment, IQZBuffer* pEventName,
                               IQZValues* pProperties) = 0;

protected:
    ~IQZEventManager() = default;
};

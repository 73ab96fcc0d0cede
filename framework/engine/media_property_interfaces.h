// The presentation's descriptive properties (title, author and the like) as read-only media
// properties, and the observer told of every property added, changed or removed.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

// Values are buffers holding NUL-terminated texts.
class IQZMediaPropertyAdviseSink : public IUnknown {
public:
    virtual QZRESULT OnPropertyAdded(const char* pszName, IQZBuffer* pValue) = 0;
    virtual QZRESULT OnPropertyChanged(const char* pszName, IQZBuffer* pOldValue, IQZBuffer* pNewValue) = 0;
    virtual QZRESULT OnPropertyRemoved(const char* pszName, IQZBuffer* pOldValue) = 0;

protected:
    ~IQZMediaPropertyAdviseSink() = default;
};

// Buffers handed out carry one reference for the caller.
class IQZMediaProperty : public IUnknown {
public:
    virtual QZRESULT GetPropertyCount(uint32_t& ulCount) = 0;
    virtual QZRESULT GetPropertyNameAt(uint32_t ulIndex, IQZBuffer*& pName) = 0;
    virtual QZRESULT GetPropertyStringValue(const char* pszName, IQZBuffer*& pValue) = 0;
    virtual QZRESULT IsPropertyReadOnly(const char* pszName, bool& bReadOnly) = 0;
    virtual QZRESULT SetPropertyString(const char* pszName, IQZBuffer* pValue) = 0;
    virtual QZRESULT AddSink(IQZMediaPropertyAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveSink(IQZMediaPropertyAdviseSink* pSink) = 0;

protected:
    ~IQZMediaProperty() = default;
};

// The property-set interfaces: named 32-bit numbers, named buffers and named C strings,
// each kind in a store of its own; IQZValues2 adds object properties and removal.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

// Names are NUL-terminated C strings; an out name points at the name stored in the set.
// Buffers, strings and objects handed out carry one reference for the caller.
class IQZValues : public IUnknown {
public:
    virtual QZRESULT SetPropertyULONG32(const char* pPropertyName, uint32_t ulPropertyValue) = 0;
    virtual QZRESULT GetPropertyULONG32(const char* pPropertyName, uint32_t& ulPropertyValue) = 0;
    virtual QZRESULT GetFirstPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue) = 0;
    virtual QZRESULT GetNextPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue) = 0;
    virtual QZRESULT SetPropertyBuffer(const char* pPropertyName, IQZBuffer* pPropertyValue) = 0;
    virtual QZRESULT GetPropertyBuffer(const char* pPropertyName, IQZBuffer*& pPropertyValue) = 0;
    virtual QZRESULT GetFirstPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue) = 0;
    virtual QZRESULT GetNextPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue) = 0;
    // The buffer holds a NUL-terminated string.
    virtual QZRESULT SetPropertyCString(const char* pPropertyName, IQZBuffer* pPropertyValue) = 0;
    virtual QZRESULT GetPropertyCString(const char* pPropertyName, IQZBuffer*& pPropertyValue) = 0;
    virtual QZRESULT GetFirstPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue) = 0;
    virtual QZRESULT GetNextPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue) = 0;

protected:
    ~IQZValues() = default;
};

// Answered on the same interface pointer as IQZValues.
class IQZValues2 : public IQZValues {
public:
    virtual QZRESULT SetPropertyObject(const char* pPropertyName, IUnknown* pPropertyValue) = 0;
    virtual QZRESULT GetPropertyObject(const char* pPropertyName, IUnknown*& pPropertyValue) = 0;
    virtual QZRESULT GetFirstPropertyObject(const char*& pPropertyName, IUnknown*& pPropertyValue) = 0;
    virtual QZRESULT GetNextPropertyObject(const char*& pPropertyName, IUnknown*& pPropertyValue) = 0;
    virtual QZRESULT Remove(const char* pPropertyName) = 0;
    virtual QZRESULT RemoveULONG32(const char* pPropertyName) = 0;
    virtual QZRESULT RemoveBuffer(const char* pPropertyName) = 0;
    virtual QZRESULT RemoveCString(const char* pPropertyName) = 0;
    virtual QZRESULT RemoveObject(const char* pPropertyName) = 0;

protected:
    ~IQZValues2() = default;
};

class IQZValuesRemove : public IUnknown {
public:
    virtual QZRESULT Remove(const char* pPropertyName) = 0;
    virtual QZRESULT RemoveULONG32(const char* pPropertyName) = 0;
    virtual QZRESULT RemoveBuffer(const char* pPropertyName) = 0;
    virtual QZRESULT RemoveCString(const char* pPropertyName) = 0;

protected:
    ~IQZValuesRemove() = default;
};

// The property set CQZHeader: named numbers, buffers, C strings and objects, each kind in a
// store of its own, found by their names with ASCII letters lower-cased, enumerated with
// the spelling of the latest Set. Aggregatable.
#pragma once

#include <cstdint>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CQZHeader : public CUnknownIMP, public IQZValues2, public IQZValuesRemove {
public:
    QZ_UNKNOWN_IMPL(CQZHeader)

    CQZHeader() = default;
    ~CQZHeader() override;

    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    QZRESULT SetPropertyULONG32(const char* pPropertyName, uint32_t ulPropertyValue) override;
    QZRESULT GetPropertyULONG32(const char* pPropertyName, uint32_t& ulPropertyValue) override;
    QZRESULT GetFirstPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue) override;
    QZRESULT GetNextPropertyULONG32(const char*& pPropertyName, uint32_t& ulPropertyValue) override;
    QZRESULT SetPropertyBuffer(const char* pPropertyName, IQZBuffer* pPropertyValue) override;
    QZRESULT GetPropertyBuffer(const char* pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT GetFirstPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT GetNextPropertyBuffer(const char*& pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT SetPropertyCString(const char* pPropertyName, IQZBuffer* pPropertyValue) override;
    QZRESULT GetPropertyCString(const char* pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT GetFirstPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT GetNextPropertyCString(const char*& pPropertyName, IQZBuffer*& pPropertyValue) override;
    QZRESULT SetPropertyObject(const char* pPropertyName, IUnknown* pPropertyValue) override;
    QZRESULT GetPropertyObject(const char* pPropertyName, IUnknown*& pPropertyValue) override;
    QZRESULT GetFirstPropertyObject(const char*& pPropertyName, IUnknown*& pPropertyValue) override;
    QZRESULT GetNextPropertyObject(const char*& pPropertyName, IUnknown*& pPropertyValue) override;
    QZRESULT Remove(const char* pPropertyName) override;
    QZRESULT RemoveULONG32(const char* pPropertyName) override;
    QZRESULT RemoveBuffer(const char* pPropertyName) override;
    QZRESULT RemoveCString(const char* pPropertyName) override;
    QZRESULT RemoveObject(const char* pPropertyName) override;

    // Copies every number, buffer and string (the same buffer objects) of the source into
    // the destination, and the objects when both answer IQZValues2. Nothing for a null set.
    static void mergeHeaders(IQZValues* pDestination, IQZValues* pSource);

    // A stored pair's name, exactly as the caller of the latest Set passed it.
    class _CStoreName {
    public:
        explicit _CStoreName(const char* pszName) : m_strName(pszName) {}
        virtual ~_CStoreName() = default;
        const char* Name() const { return m_strName; }

    private:
        CQZString m_strName;
    };

private:
    QZRESULT Store(CQZMapStringToOb& map, _CStoreName* pPair, const char* pPropertyName);
    static _CStoreName* Find(const CQZMapStringToOb& map, const char* pPropertyName);
    static QZRESULT Erase(CQZMapStringToOb& map, const char* pPropertyName);
    static _CStoreName* Next(const CQZMapStringToOb& map, uint32_t& ulPosition);
    static void DeleteAll(CQZMapStringToOb& map);

    CQZMapStringToOb m_numbers;
    CQZMapStringToOb m_buffers;
    CQZMapStringToOb m_strings;
    CQZMapStringToOb m_objects;
    uint32_t m_ulNumberPosition = 0;
    uint32_t m_ulBufferPosition = 0;
    uint32_t m_ulStringPosition = 0;
    uint32_t m_ulObjectPosition = 0;
};

// The player's read-only view of the current presentation's descriptive texts ("Title",
// "Author", "Copyright", "Abstract", "Keywords", "Description") as media properties, filled
// from each file header the sources process, with observers told of every text added,
// changed or removed. Engine thread only; no lock.
#pragma once

#include <cstdint>

#include "framework/engine/media_property_interfaces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_list.h"

class CQZMetaInfo final : public IQZMediaProperty {
public:
    // Holds the context (with a reference), through whose class factory buffers are made.
    explicit CQZMetaInfo(IUnknown* pContext);
    virtual ~CQZMetaInfo();
    CQZMetaInfo(const CQZMetaInfo&) = delete;
    CQZMetaInfo& operator=(const CQZMetaInfo&) = delete;

    // Answers IQZMediaProperty and IUnknown.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPropertyCount(uint32_t& ulCount) override;
    // QZR_FAIL before the first header, QZR_INVALID_PARAMETER for an index at or past the count.
    QZRESULT GetPropertyNameAt(uint32_t ulIndex, IQZBuffer*& pName) override;
    // QZR_FAIL for a text that is not stored.
    QZRESULT GetPropertyStringValue(const char* pszName, IQZBuffer*& pValue) override;
    // The flag is always set; QZR_OK for a known name (any case), QZR_FAIL for another.
    QZRESULT IsPropertyReadOnly(const char* pszName, bool& bReadOnly) override;
    // Every property is read-only: QZR_NOTIMPL.
    QZRESULT SetPropertyString(const char* pszName, IQZBuffer* pValue) override;
    // A sink is listed once, with a reference.
    QZRESULT AddSink(IQZMediaPropertyAdviseSink* pSink) override;
    QZRESULT RemoveSink(IQZMediaPropertyAdviseSink* pSink) override;

    // Takes the known texts of a header; a header with none of them changes nothing, one with
    // some of them removes the texts it lacks.
    QZRESULT UpdateMetaInfo(IQZValues* pHeader);
    // Drops every text without telling the sinks.
    void ResetMetaInfo();
    // Releases the sinks, the texts and the context.
    void Close();

    static constexpr uint32_t kKnownNameCount = 6;
    static const char* const kKnownNames[kKnownNameCount];

private:
    IUnknown* m_pContext;
    CQZMapStringToOb* m_pProperties = nullptr;
    CQZSimpleList* m_pSinks = nullptr;
};

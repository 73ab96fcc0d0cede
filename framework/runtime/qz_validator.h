// Decides whether a protocol can be opened (the built-in network protocols and those the
// file-system plug-ins declare) and whether a downloaded buffer is a metafile, a list of
// URLs, rather than a media file.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

class IQZValidator : public IUnknown {
public:
    // 1 when the protocol can be opened, else 0 (also for null).
    virtual int32_t ValidateProtocol(const char* pszProtocol) = 0;
    // QZR_OK for a metafile naming a valid protocol; QZR_INVALID_METAFILE for a typed
    // metafile without one; QZR_FAIL otherwise.
    virtual QZRESULT ValidateMetaFile(IQZRequest* pRequest, IQZBuffer* pBuffer) = 0;

protected:
    ~IQZValidator() = default;
};

class QZValidator : public IQZValidator {
public:
    explicit QZValidator(IUnknown* pContext);
    virtual ~QZValidator();
    QZValidator(const QZValidator&) = delete;
    QZValidator& operator=(const QZValidator&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    int32_t ValidateProtocol(const char* pszProtocol) override;
    // A metafile downloaded from a non-local URL may not name local protocols ("file",
    // "fileproxy", "fd"): such lines are not valid.
    QZRESULT ValidateMetaFile(IQZRequest* pRequest, IQZBuffer* pBuffer) override;

    // The protocol list is built again before its next use.
    void RefreshProtocols() { m_bRefresh = true; }

private:
    QZRESULT BuildProtocolList();
    void ClearList();
    void Append(const CQZString& protocol);
    // A line naming a protocol the validator accepts for this request.
    bool IsValidURLLine(const CQZString& line, bool bLocalAllowed);
    void SetPersistentVersion(IQZRequest* pRequest, uint32_t ulVersion);
    IQZValues* ResponseHeaders(IQZRequest* pRequest, bool& bMade);

    IUnknown* m_pContext;
    bool m_bRefresh = true;
    CQZSimpleList m_protocols; // owned CQZString objects
};

namespace CQZUrlWrapper {
// Not offered: answers QZR_OUTOFMEMORY at once and writes nothing.
QZRESULT Wrap(const char* pszURL, CQZString& wrapped, IUnknown* pContext);
} // namespace CQZUrlWrapper

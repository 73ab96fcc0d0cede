// Relays socket and resolver events to an HTTP file object without keeping it alive; once the
// object closes, the relay is detached and events still queued do nothing.
#pragma once

#include "framework/net/net_services_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CHTTPFileObject;

class HTTPTCPResponse final : public IQZSocketResponse, public IQZResolveResponse {
public:
    explicit HTTPTCPResponse(CHTTPFileObject* pOwner) : m_pOwner(pOwner) {}
    HTTPTCPResponse(const HTTPTCPResponse&) = delete;
    HTTPTCPResponse& operator=(const HTTPTCPResponse&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    void Detach() { m_pOwner = nullptr; }

    QZRESULT GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses) override;
    QZRESULT GetNameInfoDone(QZRESULT, const char*, const char*) override { return QZR_UNEXPECTED; }
    QZRESULT EventPending(uint32_t ulEvent, QZRESULT status) override;

private:
    virtual ~HTTPTCPResponse() = default;

    CHTTPFileObject* m_pOwner;
};

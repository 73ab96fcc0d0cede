// CQZSockAddrIN4: an IPv4 socket address (family 2, dotted text, port), made on a context
// whose class factory makes the text buffers it hands out.
#pragma once

#include <cstdint>
#include <string>

#include "framework/net/net_services_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CQZSockAddrIN4 final : public IQZSockAddr {
public:
    explicit CQZSockAddrIN4(IUnknown* pContext);
    virtual ~CQZSockAddrIN4();
    CQZSockAddrIN4(const CQZSockAddrIN4&) = delete;
    CQZSockAddrIN4& operator=(const CQZSockAddrIN4&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    uint32_t GetFamily() override { return QZ_SOCK_FAMILY_IN4; }
    QZRESULT GetAddr(IQZBuffer*& pAddress) override;
    // A dotted IPv4 text; QZR_INVALID_PARAMETER for anything else.
    QZRESULT SetAddr(IQZBuffer* pAddress) override;
    uint16_t GetPort() override { return m_unPort; }
    QZRESULT SetPort(uint16_t unPort) override;
    QZRESULT Copy(IQZSockAddr* pFrom) override;

    // The address as a host-order number.
    uint32_t GetHostOrderAddress() const { return m_ulAddress; }
    void SetHostOrderAddress(uint32_t ulAddress) { m_ulAddress = ulAddress; }

private:
    IUnknown* m_pContext;
    uint32_t m_ulAddress = 0;
    uint16_t m_unPort = 0;
};

namespace QZSockUtil {

// The host-order number of the address's dotted text; QZR_FAIL for a non-IPv4 address.
QZRESULT GetIN4Address(IQZSockAddr* pAddress, uint32_t& ulAddress);
uint16_t GetIN4Port(IQZSockAddr* pAddress);
// A new IPv4 address of the services (one reference for the caller) set to the host-order
// address and port.
QZRESULT CreateAddrIN4(IQZNetServices* pServices, uint32_t ulAddress, uint16_t unPort, IQZSockAddr*& pAddress);
std::string DottedText(uint32_t ulHostOrderAddress);
// A buffer holding the text and its terminator (one reference), or null.
IQZBuffer* MakeTextBuffer(const std::string& text);

}  // namespace QZSockUtil

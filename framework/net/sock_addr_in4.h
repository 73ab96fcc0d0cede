// CQZSockAddrIN4: an IPv4 socket address held as its native 16-byte record (length byte,
// family 2, port and address in network order), made on a context; and the QZSockUtil
// helpers that move between address objects and plain host-order addresses and ports.
#pragma once

#include <cstdint>
#include <string>

#include "framework/net/inet_text.h"
#include "framework/net/net_services_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

inline constexpr GUID IID_IQZSockAddrNative = {0x777CED78, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZSockAddrIN4 = {0x777CED79, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};
inline constexpr GUID IID_IQZSockAddrIN6 = {0x777CED7A, 0xD14A, 0x4E34, {0xB4, 0x32, 0x9C, 0xDF, 0xA8, 0x7C, 0xCF, 0xE6}};

inline constexpr uint32_t QZ_SOCK_FAMILY_IN6 = 3;

// The native record of an address object (16 bytes for IPv4, 28 for IPv6).
class IQZSockAddrNative : public IUnknown {
public:
    virtual void Get(const uint8_t*& pRecord, size_t& length) = 0;

protected:
    ~IQZSockAddrNative() = default;
};

// The class of an IPv4 address: 1 any (0.0.0.0), 2 loopback, 3 multicast, 4 broadcast,
// 5 private, 0 any other.
class IQZSockAddrIN4 : public IUnknown {
public:
    virtual uint32_t GetAddrClass() = 0;

protected:
    ~IQZSockAddrIN4() = default;
};

// An IPv6 address object offers the IPv4 address it maps to (none exists in this system).
class IQZSockAddrIN6 : public IUnknown {
public:
    virtual QZRESULT GetIN4Address(IQZSockAddr*& pAddress) = 0;

protected:
    ~IQZSockAddrIN6() = default;
};

class CQZSockAddrIN4 final : public IQZSockAddr, public IQZSockAddrNative, public IQZSockAddrIN4 {
public:
    explicit CQZSockAddrIN4(IUnknown* pContext);
    virtual ~CQZSockAddrIN4();
    CQZSockAddrIN4(const CQZSockAddrIN4&) = delete;
    CQZSockAddrIN4& operator=(const CQZSockAddrIN4&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    void Get(const uint8_t*& pRecord, size_t& length) override;
    uint32_t GetFamily() override { return QZ_SOCK_FAMILY_IN4; }
    bool IsEqual(IUnknown* pOther) override;
    // This address and port into the target, which must be an IPv4 address object.
    QZRESULT Copy(IQZSockAddr* pTarget) override;
    QZRESULT Clone(IQZSockAddr*& pClone) override;
    // The dotted text in a buffer made through the context's class factory; QZR_OUTOFMEMORY
    // when none can be made (also without a context).
    QZRESULT GetAddr(IQZBuffer*& pAddress) override;
    // A dotted IPv4 text; QZR_FAIL for anything else (the port is kept).
    QZRESULT SetAddr(IQZBuffer* pAddress) override;
    bool IsEqualAddr(IUnknown* pOther) override;
    uint16_t GetPort() override;
    QZRESULT SetPort(uint16_t unPort) override;
    bool IsEqualPort(IQZSockAddr* pOther) override;
    // QZR_FAIL without change for a prefix longer than 32.
    QZRESULT MaskAddr(uint32_t ulPrefixLength) override;
    bool IsEqualNet(IUnknown* pOther, uint32_t ulPrefixLength) override;
    uint32_t GetAddrClass() override;

    // The other's record as an IPv4 record: its own, or an IPv4-mapped IPv6 one converted
    // into the scratch record; QZR_SOCK_AFNOSUPPORT otherwise.
    static QZRESULT GetNativeAddr(IUnknown* pOther, uint8_t* pScratch, const uint8_t*& pRecord);

    uint32_t GetHostOrderAddress() const;
    void SetHostOrderAddress(uint32_t ulAddress);

private:
    IUnknown* m_pContext;
    uint8_t m_record[QZ_NATIVE_IN4_SIZE] = {0, QZ_NATIVE_AF_INET};
};

namespace QZSockUtil {

// The host-order number of the address's dotted text; QZR_FAIL for a non-IPv4 address.
QZRESULT GetIN4Address(IQZSockAddr* pAddress, uint32_t& ulAddress);
// The port of an IPv4 address; 0 for a null address or another family.
uint16_t GetIN4Port(IQZSockAddr* pAddress);
// A new IPv4 address of the services (one reference for the caller) set to the host-order
// address and port.
QZRESULT CreateAddrIN4(IQZNetServices* pServices, uint32_t ulAddress, uint16_t unPort, IQZSockAddr*& pAddress);
// A new address of the family, its address set from the text when one is given.
QZRESULT CreateAddr(IQZNetServices* pServices, uint32_t ulFamily, const char* pszText, uint16_t unPort,
                    IQZSockAddr*& pAddress);
// The address set from the text (with its NUL) and the port.
QZRESULT SetAddr(IQZSockAddr* pAddress, const char* pszText, uint16_t unPort);
// The address set from a network-order raw address of the native family and port.
QZRESULT SetAddrNetOrder(IQZSockAddr* pAddress, int nativeFamily, const void* pRaw, uint16_t unNetPort);
QZRESULT Convert4to6(IQZNetServices* pServices, IQZSockAddr* pAddress, IQZSockAddr*& pOut);
QZRESULT Convert6to4(IQZSockAddr* pAddress, IQZSockAddr*& pOut);
// A new array of references chosen from the addresses by family (4: all), converted where
// asked; the caller frees it with FreeAddrVec.
QZRESULT AllocAddrVec(IQZSockAddr** ppAddresses, uint32_t& ulCount, IQZSockAddr**& ppVector, uint32_t ulFamily,
                      bool bConvert, IQZNetServices* pServices);
void FreeAddrVec(IQZSockAddr**& ppVector, uint32_t ulCount);

std::string DottedText(uint32_t ulHostOrderAddress);
// A buffer holding the text and its terminator (one reference), or null.
IQZBuffer* MakeTextBuffer(const std::string& text);

}  // namespace QZSockUtil

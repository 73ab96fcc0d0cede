#include "framework/net/sock_addr_in4.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>

#include "framework/runtime/qz_buffer.h"

CQZSockAddrIN4::CQZSockAddrIN4(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CQZSockAddrIN4::~CQZSockAddrIN4() { QZReleaseAndNull(m_pContext); }

QZRESULT CQZSockAddrIN4::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSockAddr), QZ_QI_ENTRY(IQZSockAddr)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZSockAddrIN4::GetAddr(IQZBuffer*& pAddress)
{
    pAddress = QZSockUtil::MakeTextBuffer(QZSockUtil::DottedText(m_ulAddress));
    return pAddress ? QZR_OK : QZR_OUTOFMEMORY;
}

QZRESULT CQZSockAddrIN4::SetAddr(IQZBuffer* pAddress)
{
    if (!pAddress || !pAddress->GetBuffer() || pAddress->GetSize() == 0)
        return QZR_INVALID_PARAMETER;
    const std::string text(reinterpret_cast<const char*>(pAddress->GetBuffer()),
                           strnlen(reinterpret_cast<const char*>(pAddress->GetBuffer()), pAddress->GetSize()));
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return QZR_INVALID_PARAMETER;
    m_ulAddress = ntohl(parsed.s_addr);
    return QZR_OK;
}

QZRESULT CQZSockAddrIN4::SetPort(uint16_t unPort)
{
    m_unPort = unPort;
    return QZR_OK;
}

QZRESULT CQZSockAddrIN4::Copy(IQZSockAddr* pFrom)
{
    uint32_t ulAddress = 0;
    const QZRESULT res = QZSockUtil::GetIN4Address(pFrom, ulAddress);
    if (QZ_FAILED(res))
        return res;
    m_ulAddress = ulAddress;
    m_unPort = pFrom->GetPort();
    return QZR_OK;
}

namespace QZSockUtil {

QZRESULT GetIN4Address(IQZSockAddr* pAddress, uint32_t& ulAddress)
{
    ulAddress = 0;
    if (!pAddress || pAddress->GetFamily() != QZ_SOCK_FAMILY_IN4)
        return QZR_FAIL;
    IQZBuffer* pText = nullptr;
    if (QZ_FAILED(pAddress->GetAddr(pText)) || !pText)
        return QZR_FAIL;
    const std::string text(reinterpret_cast<const char*>(pText->GetBuffer()),
                           strnlen(reinterpret_cast<const char*>(pText->GetBuffer()), pText->GetSize()));
    pText->Release();
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return QZR_FAIL;
    ulAddress = ntohl(parsed.s_addr);
    return QZR_OK;
}

uint16_t GetIN4Port(IQZSockAddr* pAddress) { return pAddress ? pAddress->GetPort() : 0; }

QZRESULT CreateAddrIN4(IQZNetServices* pServices, uint32_t ulAddress, uint16_t unPort, IQZSockAddr*& pAddress)
{
    pAddress = nullptr;
    if (!pServices)
        return QZR_FAIL;
    QZRESULT res = pServices->CreateSockAddr(QZ_SOCK_FAMILY_IN4, pAddress);
    if (QZ_FAILED(res) || !pAddress)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    IQZBuffer* pText = MakeTextBuffer(DottedText(ulAddress));
    res = pText ? pAddress->SetAddr(pText) : QZR_OUTOFMEMORY;
    QZReleaseAndNull(pText);
    if (QZ_SUCCEEDED(res))
        res = pAddress->SetPort(unPort);
    if (QZ_FAILED(res))
        QZReleaseAndNull(pAddress);
    return res;
}

IQZBuffer* MakeTextBuffer(const std::string& text)
{
    auto* pBuffer = new (std::nothrow) CQZBuffer;
    if (!pBuffer)
        return nullptr;
    pBuffer->AddRef();
    if (QZ_FAILED(pBuffer->Set(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1))))
        QZReleaseAndNull(pBuffer);
    return pBuffer;
}

std::string DottedText(uint32_t ulHostOrderAddress)
{
    in_addr address{};
    address.s_addr = htonl(ulHostOrderAddress);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace QZSockUtil

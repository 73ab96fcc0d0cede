#include "framework/net/sock_addr_in4.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "framework/net/net_results.h"
#include "framework/net/net_utilities.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer.h"

namespace {

std::string SockAddrBufferText(IQZBuffer* pBuffer)
{
    if (!pBuffer || !pBuffer->GetBuffer())
        return {};
    const auto* text = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    return std::string(text, strnlen(text, pBuffer->GetSize()));
}

uint32_t SockAddrRecordAddress(const uint8_t* record)
{
    return QZReadBE32(record + 4);
}

}  // namespace

CQZSockAddrIN4::CQZSockAddrIN4(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CQZSockAddrIN4::~CQZSockAddrIN4() { QZReleaseAndNull(m_pContext); }

QZRESULT CQZSockAddrIN4::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSockAddr), QZ_QI_ENTRY(IQZSockAddr),
                                  QZ_QI_ENTRY(IQZSockAddrNative), QZ_QI_ENTRY(IQZSockAddrIN4)};
    return QIFind(entries, iid, out);
}

void CQZSockAddrIN4::Get(const uint8_t*& pRecord, size_t& length)
{
    pRecord = m_record;
    length = QZ_NATIVE_IN4_SIZE;
}

uint32_t CQZSockAddrIN4::GetHostOrderAddress() const { return SockAddrRecordAddress(m_record); }

void CQZSockAddrIN4::SetHostOrderAddress(uint32_t ulAddress)
{
    m_record[4] = static_cast<uint8_t>(ulAddress >> 24);
    m_record[5] = static_cast<uint8_t>(ulAddress >> 16);
    m_record[6] = static_cast<uint8_t>(ulAddress >> 8);
    m_record[7] = static_cast<uint8_t>(ulAddress);
}

QZRESULT CQZSockAddrIN4::GetAddr(IQZBuffer*& pAddress)
{
    pAddress = nullptr;
    char text[16];
    qz_inet_ntop(QZ_NATIVE_AF_INET, m_record + 4, text, sizeof text);
    if (!m_pContext || QZ_FAILED(CreateBufferCCF(pAddress, m_pContext)) || !pAddress)
        return QZR_OUTOFMEMORY;
    if (QZ_FAILED(pAddress->Set(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text) + 1)))) {
        QZReleaseAndNull(pAddress);
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

QZRESULT CQZSockAddrIN4::SetAddr(IQZBuffer* pAddress)
{
    const std::string text = SockAddrBufferText(pAddress);
    uint8_t bytes[4];
    if (qz_inet_pton(QZ_NATIVE_AF_INET, text.c_str(), bytes) != 1)
        return QZR_FAIL;
    std::memcpy(m_record + 4, bytes, 4);
    return QZR_OK;
}

uint16_t CQZSockAddrIN4::GetPort() { return QZReadBE16(m_record + 2); }

QZRESULT CQZSockAddrIN4::SetPort(uint16_t unPort)
{
    m_record[2] = static_cast<uint8_t>(unPort >> 8);
    m_record[3] = static_cast<uint8_t>(unPort);
    return QZR_OK;
}

QZRESULT CQZSockAddrIN4::Copy(IQZSockAddr* pTarget)
{
    if (!pTarget || pTarget->GetFamily() != QZ_SOCK_FAMILY_IN4)
        return QZR_FAIL;
    IQZSockAddrNative* pNative = nullptr;
    if (QZ_FAILED(pTarget->QueryInterface(IID_IQZSockAddrNative, reinterpret_cast<void**>(&pNative))))
        return QZR_FAIL;
    pNative->Release();
    auto* pOther = static_cast<CQZSockAddrIN4*>(pNative);
    std::memcpy(pOther->m_record, m_record, sizeof m_record);
    return QZR_OK;
}

QZRESULT CQZSockAddrIN4::GetNativeAddr(IUnknown* pOther, uint8_t* pScratch, const uint8_t*& pRecord)
{
    pRecord = nullptr;
    if (!pOther)
        return QZR_POINTER;
    IQZSockAddrNative* pNative = nullptr;
    const QZRESULT res = pOther->QueryInterface(IID_IQZSockAddrNative, reinterpret_cast<void**>(&pNative));
    if (QZ_FAILED(res))
        return res;
    const uint8_t* record = nullptr;
    size_t length = 0;
    pNative->Get(record, length);
    pNative->Release();
    if (length >= QZ_NATIVE_IN4_SIZE && record[1] == QZ_NATIVE_AF_INET) {
        pRecord = record;
        return QZR_OK;
    }
    if (length >= QZ_NATIVE_IN6_SIZE && record[1] == QZ_NATIVE_AF_INET6 && qz_map6to4(record, pScratch)) {
        pRecord = pScratch;
        return QZR_OK;
    }
    return QZR_SOCK_AFNOSUPPORT;
}

bool CQZSockAddrIN4::IsEqual(IUnknown* pOther)
{
    uint8_t scratch[QZ_NATIVE_IN4_SIZE];
    const uint8_t* record = nullptr;
    return QZ_SUCCEEDED(GetNativeAddr(pOther, scratch, record)) && std::memcmp(record + 2, m_record + 2, 6) == 0;
}

bool CQZSockAddrIN4::IsEqualAddr(IUnknown* pOther)
{
    uint8_t scratch[QZ_NATIVE_IN4_SIZE];
    const uint8_t* record = nullptr;
    return QZ_SUCCEEDED(GetNativeAddr(pOther, scratch, record)) && std::memcmp(record + 4, m_record + 4, 4) == 0;
}

bool CQZSockAddrIN4::IsEqualPort(IQZSockAddr* pOther)
{
    if (!pOther)
        return false;
    const uint32_t family = pOther->GetFamily();
    return (family == QZ_SOCK_FAMILY_IN4 || family == QZ_SOCK_FAMILY_IN6) && pOther->GetPort() == GetPort();
}

QZRESULT CQZSockAddrIN4::Clone(IQZSockAddr*& pClone)
{
    auto* pNew = new (std::nothrow) CQZSockAddrIN4(m_pContext);
    pClone = pNew;
    if (!pNew)
        return QZR_OUTOFMEMORY;
    std::memcpy(pNew->m_record, m_record, sizeof m_record);
    pNew->AddRef();
    return QZR_OK;
}

QZRESULT CQZSockAddrIN4::MaskAddr(uint32_t ulPrefixLength)
{
    uint32_t address = 0;
    std::memcpy(&address, m_record + 4, 4);
    if (!qz_maskaddr4(&address, ulPrefixLength))
        return QZR_FAIL;
    std::memcpy(m_record + 4, &address, 4);
    return QZR_OK;
}

bool CQZSockAddrIN4::IsEqualNet(IUnknown* pOther, uint32_t ulPrefixLength)
{
    uint8_t scratch[QZ_NATIVE_IN4_SIZE];
    const uint8_t* record = nullptr;
    if (QZ_FAILED(GetNativeAddr(pOther, scratch, record)))
        return false;
    uint32_t mine = 0;
    uint32_t theirs = 0;
    std::memcpy(&mine, m_record + 4, 4);
    std::memcpy(&theirs, record + 4, 4);
    if (!qz_maskaddr4(&mine, ulPrefixLength) || !qz_maskaddr4(&theirs, ulPrefixLength))
        return false;
    return mine == theirs;
}

uint32_t CQZSockAddrIN4::GetAddrClass() { return QZGetIN4AddrClass(GetHostOrderAddress()); }

namespace QZSockUtil {

QZRESULT GetIN4Address(IQZSockAddr* pAddress, uint32_t& ulAddress)
{
    ulAddress = 0;
    if (!pAddress || pAddress->GetFamily() != QZ_SOCK_FAMILY_IN4)
        return QZR_FAIL;
    IQZBuffer* pText = nullptr;
    const QZRESULT res = pAddress->GetAddr(pText);
    if (QZ_FAILED(res))
        return res;
    const std::string text = SockAddrBufferText(pText);
    QZReleaseAndNull(pText);
    unsigned long parts[4] = {};
    if (std::sscanf(text.c_str(), "%lu.%lu.%lu.%lu", &parts[0], &parts[1], &parts[2], &parts[3]) != 4)
        return QZR_FAIL;
    ulAddress = static_cast<uint32_t>(((parts[0] & 0xFF) << 24) | ((parts[1] & 0xFF) << 16) | ((parts[2] & 0xFF) << 8) |
                                      (parts[3] & 0xFF));
    return QZR_OK;
}

uint16_t GetIN4Port(IQZSockAddr* pAddress)
{
    return pAddress && pAddress->GetFamily() == QZ_SOCK_FAMILY_IN4 ? pAddress->GetPort() : 0;
}

QZRESULT SetAddr(IQZSockAddr* pAddress, const char* pszText, uint16_t unPort)
{
    if (!pAddress || !pszText)
        return QZR_POINTER;
    IQZBuffer* pText = MakeTextBuffer(pszText);
    if (!pText)
        return QZR_OUTOFMEMORY;
    const QZRESULT res = pAddress->SetAddr(pText);
    pText->Release();
    if (QZ_FAILED(res))
        return res;
    return pAddress->SetPort(unPort);
}

QZRESULT SetAddrNetOrder(IQZSockAddr* pAddress, int nativeFamily, const void* pRaw, uint16_t unNetPort)
{
    char text[46];
    if (!qz_inet_ntop(nativeFamily, pRaw, text, sizeof text))
        return QZR_FAIL;
    return SetAddr(pAddress, text, qz_ntohs(unNetPort));
}

QZRESULT CreateAddr(IQZNetServices* pServices, uint32_t ulFamily, const char* pszText, uint16_t unPort,
                    IQZSockAddr*& pAddress)
{
    pAddress = nullptr;
    if (!pServices)
        return QZR_FAIL;
    const QZRESULT res = pServices->CreateSockAddr(ulFamily, pAddress);
    if (QZ_FAILED(res) || !pAddress)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    if (pszText)
        SetAddr(pAddress, pszText, unPort);
    pAddress->SetPort(unPort);
    return res;
}

QZRESULT CreateAddrIN4(IQZNetServices* pServices, uint32_t ulAddress, uint16_t unPort, IQZSockAddr*& pAddress)
{
    return CreateAddr(pServices, QZ_SOCK_FAMILY_IN4, DottedText(ulAddress).c_str(), unPort, pAddress);
}

QZRESULT Convert4to6(IQZNetServices* pServices, IQZSockAddr* pAddress, IQZSockAddr*& pOut)
{
    pOut = nullptr;
    if (!pAddress || pAddress->GetFamily() != QZ_SOCK_FAMILY_IN4)
        return QZR_FAIL;
    IQZBuffer* pText = nullptr;
    const QZRESULT res = pAddress->GetAddr(pText);
    if (QZ_FAILED(res))
        return res;
    const std::string text = SockAddrBufferText(pText);
    pText->Release();
    return CreateAddr(pServices, QZ_SOCK_FAMILY_IN6, text.c_str(), pAddress->GetPort(), pOut);
}

QZRESULT Convert6to4(IQZSockAddr* pAddress, IQZSockAddr*& pOut)
{
    pOut = nullptr;
    if (!pAddress)
        return QZR_POINTER;
    IQZSockAddrIN6* pIn6 = nullptr;
    QZRESULT res = pAddress->QueryInterface(IID_IQZSockAddrIN6, reinterpret_cast<void**>(&pIn6));
    if (QZ_FAILED(res))
        return res;
    IQZSockAddr* pMapped = nullptr;
    res = pIn6->GetIN4Address(pMapped);
    pIn6->Release();
    if (QZ_FAILED(res) || !pMapped)
        return QZ_FAILED(res) ? res : QZR_FAIL;
    res = pMapped->QueryInterface(IID_IQZSockAddr, reinterpret_cast<void**>(&pOut));
    pMapped->Release();
    return res;
}

QZRESULT AllocAddrVec(IQZSockAddr** ppAddresses, uint32_t& ulCount, IQZSockAddr**& ppVector, uint32_t ulFamily,
                      bool bConvert, IQZNetServices* pServices)
{
    ppVector = nullptr;
    std::vector<IQZSockAddr*> chosen;
    for (uint32_t i = 0; ppAddresses && i < ulCount; ++i) {
        IQZSockAddr* pAddress = ppAddresses[i];
        if (!pAddress)
            continue;
        const uint32_t family = pAddress->GetFamily();
        if (ulFamily == QZ_SOCK_FAMILY_INANY || family == ulFamily) {
            pAddress->AddRef();
            chosen.push_back(pAddress);
            continue;
        }
        if (!bConvert || (family != QZ_SOCK_FAMILY_IN4 && family != QZ_SOCK_FAMILY_IN6))
            continue;
        IQZSockAddr* pConverted = nullptr;
        const QZRESULT res = ulFamily == QZ_SOCK_FAMILY_IN6 ? Convert4to6(pServices, pAddress, pConverted)
                                                            : Convert6to4(pAddress, pConverted);
        if (QZ_SUCCEEDED(res) && pConverted)
            chosen.push_back(pConverted);
    }
    ulCount = 0;
    if (chosen.empty())
        return QZR_FAIL;
    ppVector = new (std::nothrow) IQZSockAddr*[chosen.size()];
    if (!ppVector) {
        for (IQZSockAddr* pAddress : chosen)
            pAddress->Release();
        return QZR_OUTOFMEMORY;
    }
    std::copy(chosen.begin(), chosen.end(), ppVector);
    ulCount = static_cast<uint32_t>(chosen.size());
    return QZR_OK;
}

void FreeAddrVec(IQZSockAddr**& ppVector, uint32_t ulCount)
{
    if (!ppVector)
        return;
    for (uint32_t i = 0; i < ulCount; ++i)
        QZReleaseAndNull(ppVector[i]);
    delete[] ppVector;
    ppVector = nullptr;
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
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ulHostOrderAddress >> 24, (ulHostOrderAddress >> 16) & 0xFF,
                  (ulHostOrderAddress >> 8) & 0xFF, ulHostOrderAddress & 0xFF);
    return text;
}

}  // namespace QZSockUtil

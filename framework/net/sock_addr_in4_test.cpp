// The IPv4 address object and the address helpers.
#include "framework/net/sock_addr_in4.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/net/net_results.h"
#include "framework/net/net_test_context.h"

namespace {

using net_test::NetTestContext;

// An address object whose native record is the 28-byte IPv6 one.
class SockAddrTestIn6 final : public IQZSockAddrNative {
public:
    explicit SockAddrTestIn6(const char* text, uint16_t port)
    {
        record[1] = QZ_NATIVE_AF_INET6;
        record[2] = static_cast<uint8_t>(port >> 8);
        record[3] = static_cast<uint8_t>(port);
        qz_inet_pton(QZ_NATIVE_AF_INET6, text, record + 8);
    }
    virtual ~SockAddrTestIn6() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSockAddrNative), QZ_QI_ENTRY(IQZSockAddrNative)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    void Get(const uint8_t*& pRecord, size_t& length) override
    {
        pRecord = record;
        length = sizeof record;
    }
    uint8_t record[QZ_NATIVE_IN6_SIZE] = {};
};

// The context the test's addresses make their text buffers with, for the test's length.
class SockAddrTestContext {
public:
    SockAddrTestContext()
    {
        m_pContext = new NetTestContext;
        m_pContext->AddRef();
        g_pContext = m_pContext;
    }
    ~SockAddrTestContext()
    {
        g_pContext = nullptr;
        m_pContext->Close();
        m_pContext->Release();
    }
    static IUnknown* Current() { return g_pContext; }

private:
    NetTestContext* m_pContext;
    static inline IUnknown* g_pContext = nullptr;
};

CQZSockAddrIN4* SockAddrTestMake(const char* text, uint16_t port, IUnknown* context = SockAddrTestContext::Current())
{
    auto* address = new CQZSockAddrIN4(context);
    address->AddRef();
    EXPECT_EQ(QZSockUtil::SetAddr(address, text, port), QZR_OK);
    return address;
}

TEST(SockAddrIN4, NativeRecordTextAndPort)
{
    SockAddrTestContext context;
    CQZSockAddrIN4* address = SockAddrTestMake("10.1.2.3", 8080);
    const uint8_t* record = nullptr;
    size_t length = 0;
    address->Get(record, length);
    ASSERT_EQ(length, 16u);
    const uint8_t expected[8] = {0, 2, 0x1F, 0x90, 10, 1, 2, 3};
    EXPECT_EQ(std::memcmp(record, expected, 8), 0);
    EXPECT_EQ(address->GetHostOrderAddress(), 0x0A010203u);
    uint32_t value = 0;
    EXPECT_EQ(QZSockUtil::GetIN4Address(address, value), QZR_OK);
    EXPECT_EQ(value, 0x0A010203u);
    EXPECT_EQ(QZSockUtil::SetAddr(address, "10.1.2", 1), QZR_FAIL);
    EXPECT_EQ(address->GetPort(), 8080);
    EXPECT_EQ(address->GetAddrClass(), 5u);

    EXPECT_EQ(address->MaskAddr(33), QZR_FAIL);
    EXPECT_EQ(address->GetHostOrderAddress(), 0x0A010203u);
    EXPECT_EQ(address->MaskAddr(24), QZR_OK);
    EXPECT_EQ(address->GetHostOrderAddress(), 0x0A010200u);
    EXPECT_EQ(address->MaskAddr(0), QZR_OK);
    EXPECT_EQ(address->GetHostOrderAddress(), 0u);
    address->Release();
}

TEST(SockAddrIN4, ComparesWithMappedAddressesClonesAndCopies)
{
    SockAddrTestContext context;
    CQZSockAddrIN4* address = SockAddrTestMake("10.0.0.1", 554);
    auto* mapped = new SockAddrTestIn6("::ffff:10.0.0.1", 554);
    mapped->AddRef();
    auto* mappedOtherPort = new SockAddrTestIn6("::ffff:10.0.0.1", 555);
    mappedOtherPort->AddRef();
    auto* plain6 = new SockAddrTestIn6("fe80::1", 554);
    plain6->AddRef();
    EXPECT_TRUE(address->IsEqual(mapped));
    EXPECT_FALSE(address->IsEqual(mappedOtherPort));
    EXPECT_TRUE(address->IsEqualAddr(mappedOtherPort));
    EXPECT_FALSE(address->IsEqual(plain6));
    EXPECT_TRUE(address->IsEqualNet(mapped, 8));
    EXPECT_FALSE(address->IsEqualNet(plain6, 8));
    EXPECT_FALSE(address->IsEqualNet(mapped, 33));

    IQZSockAddr* clone = nullptr;
    ASSERT_EQ(address->Clone(clone), QZR_OK);
    EXPECT_TRUE(address->IsEqual(clone));
    CQZSockAddrIN4* target = SockAddrTestMake("1.1.1.1", 1);
    EXPECT_EQ(address->Copy(target), QZR_OK);
    EXPECT_TRUE(target->IsEqual(static_cast<IQZSockAddr*>(address)));
    clone->Release();
    target->Release();
    plain6->Release();
    mappedOtherPort->Release();
    mapped->Release();
    address->Release();
}

TEST(SockAddrIN4, TheInterfacesCarryEveryOperation)
{
    SockAddrTestContext context;
    CQZSockAddrIN4* made = SockAddrTestMake("192.168.7.9", 80);
    IQZSockAddr* address = made;
    IQZSockAddr* clone = nullptr;
    ASSERT_EQ(address->Clone(clone), QZR_OK);
    EXPECT_TRUE(address->IsEqual(clone));
    EXPECT_TRUE(address->IsEqualAddr(clone));
    EXPECT_TRUE(address->IsEqualPort(clone));
    EXPECT_EQ(clone->MaskAddr(16), QZR_OK);
    EXPECT_FALSE(address->IsEqualAddr(clone));
    EXPECT_TRUE(address->IsEqualNet(clone, 16));
    EXPECT_FALSE(address->IsEqualNet(clone, 24));
    IQZBuffer* text = nullptr;
    ASSERT_EQ(clone->GetAddr(text), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(text->GetBuffer()), "192.168.0.0");
    EXPECT_EQ(text->GetSize(), 12u);
    text->Release();
    clone->Release();

    // The class of the address, tested in the table's order.
    const struct {
        const char* text;
        uint32_t addressClass;
    } cases[] = {{"0.0.0.0", 1},     {"127.9.0.1", 2},   {"224.0.0.251", 3}, {"239.255.255.255", 3},
                 {"255.255.255.255", 4}, {"10.20.30.40", 5}, {"172.16.0.1", 5},  {"172.31.255.255", 5},
                 {"192.168.1.1", 5}, {"172.32.0.1", 0},  {"8.8.8.8", 0},     {"240.0.0.1", 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(QZSockUtil::SetAddr(address, c.text, 1), QZR_OK);
        IQZSockAddrIN4* in4 = nullptr;
        ASSERT_EQ(address->QueryInterface(IID_IQZSockAddrIN4, reinterpret_cast<void**>(&in4)), QZR_OK);
        EXPECT_EQ(in4->GetAddrClass(), c.addressClass) << c.text;
        in4->Release();
    }
    made->Release();

    // Without a context no text buffer can be made.
    CQZSockAddrIN4* alone = SockAddrTestMake("1.2.3.4", 5, nullptr);
    text = reinterpret_cast<IQZBuffer*>(1);
    EXPECT_EQ(alone->GetAddr(text), QZR_OUTOFMEMORY);
    EXPECT_EQ(text, nullptr);
    uint32_t value = 0;
    EXPECT_EQ(QZSockUtil::GetIN4Address(alone, value), QZR_OUTOFMEMORY);
    alone->Release();
}

TEST(SockAddrIN4, AddressVectorsChooseByFamily)
{
    SockAddrTestContext context;
    IQZSockAddr* addresses[3] = {SockAddrTestMake("1.2.3.4", 1), SockAddrTestMake("5.6.7.8", 2),
                                 SockAddrTestMake("9.9.9.9", 3)};
    uint32_t count = 0;
    IQZSockAddr** vector = reinterpret_cast<IQZSockAddr**>(1);
    EXPECT_EQ(QZSockUtil::AllocAddrVec(addresses, count, vector, QZ_SOCK_FAMILY_IN4, true, nullptr), QZR_FAIL);
    EXPECT_EQ(vector, nullptr);
    EXPECT_EQ(count, 0u);
    count = 3;
    ASSERT_EQ(QZSockUtil::AllocAddrVec(addresses, count, vector, QZ_SOCK_FAMILY_IN4, true, nullptr), QZR_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(vector[1], addresses[1]);
    QZSockUtil::FreeAddrVec(vector, count);
    EXPECT_EQ(vector, nullptr);
    // No address offers IPv6 and there are no services to make any: nothing is chosen.
    count = 3;
    EXPECT_EQ(QZSockUtil::AllocAddrVec(addresses, count, vector, QZ_SOCK_FAMILY_IN6, true, nullptr), QZR_FAIL);
    for (IQZSockAddr* address : addresses)
        address->Release();
}

}  // namespace

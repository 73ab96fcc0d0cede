// The IPv4 address object and the address helpers.
#include "framework/net/sock_addr_in4.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/net/net_results.h"

namespace {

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

CQZSockAddrIN4* SockAddrTestMake(const char* text, uint16_t port)
{
    auto* address = new CQZSockAddrIN4(nullptr);
    address->AddRef();
    EXPECT_EQ(QZSockUtil::SetAddr(address, text, port), QZR_OK);
    return address;
}

TEST(SockAddrIN4, NativeRecordTextAndPort)
{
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

TEST(SockAddrIN4, AddressVectorsChooseByFamily)
{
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

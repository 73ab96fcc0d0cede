// The memory-map manager in server mode: mappings outlive their buffers on reap lists aged by
// an idle callback, the mapped bytes kept in a registry integer, descriptors registered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "framework/runtime/client_registry.h"
#include "framework/runtime/memory_map_manager.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Keeps entered callbacks with their delays until the test runs them.
class RecordingScheduler final : public IQZScheduler {
public:
    // Entries that never ran still hold the reference taken in RelativeEnter, so it is given back
    // here.
    ~RecordingScheduler()
    {
        for (auto& entry : m_entries)
            entry.second.first->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZScheduler), QZ_QI_UNKNOWN_ENTRY(IQZScheduler)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override
    {
        pCallback->AddRef();
        // The increment comes first, so handles start at 1 and 0 never names an entry.
        m_entries[++m_ulNext] = {pCallback, ulMs};
        return m_ulNext;
    }
    uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval) override { return RelativeEnter(pCallback, 0); }
    QZRESULT Remove(uint32_t ulHandle) override
    {
        auto found = m_entries.find(ulHandle);
        if (found != m_entries.end()) {
            found->second.first->Release();
            m_entries.erase(found);
        }
        return QZR_OK;
    }
    QZTimeval GetCurrentSchedulerTime() override { return {0, 0}; }

    // The delays of the waiting entries.
    std::vector<uint32_t> Delays() const
    {
        std::vector<uint32_t> delays;
        for (const auto& entry : m_entries)
            delays.push_back(entry.second.second);
        return delays;
    }
    // Runs what waits now, as the engine thread would when it is due.
    void RunDue()
    {
        // The waiting entries are taken out before any of them runs, because Func may enter its
        // callback again. Such an entry lands in m_entries and waits for the next call, so one
        // RunDue stands for exactly one idle period.
        auto due = std::move(m_entries);
        // A moved-from map is valid but not guaranteed to be empty, and leftovers would run twice.
        m_entries.clear();
        for (auto& entry : due) {
            entry.second.first->Func();
            entry.second.first->Release();
        }
    }

private:
    std::map<uint32_t, std::pair<IQZCallback*, uint32_t>> m_entries;
    uint32_t m_ulNext = 0;
};

// Offers the registry (with "server.version"), an integer by reference, the scheduler, a
// descriptor count and a minimal factory.
class ServerContext final : public IQZRegistry2, public IQZDescriptorRegistration {
public:
    ServerContext()
    {
        m_pFactory->AddRef();
        m_pScheduler->AddRef();
        m_pRegistry->AddRef();
        m_pRegistry->Init(static_cast<IQZRegistry2*>(this));
        m_pRegistry->AddInt("server.version", 1);
    }
    ~ServerContext()
    {
        m_pRegistry->Release();
        m_pScheduler->Release();
        m_pFactory->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Both bases derive from IUnknown, so the IUnknown entry has to name one of them; the
        // casts to IQZRegistry2 in the fixture serve the same end. Registry, scheduler and factory
        // are separate objects answered through this one context.
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRegistry2),
                                            QZ_QI_ENTRY(IQZRegistry2),
                                            QZ_QI_ENTRY(IQZDescriptorRegistration),
                                            {&IID_IQZRegistry, m_pRegistry},
                                            {&IID_IQZScheduler, m_pScheduler},
                                            {&IID_IQZCommonClassFactory, m_pFactory}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetIntRef(const char* pszName, int32_t*& pValue) override
    {
        // One integer exists by reference; for other names pValue stays untouched.
        if (std::string(pszName) != "server.MMappedDataSize")
            return QZR_FAIL;
        pValue = &m_lMappedBytes;
        return QZR_OK;
    }
    QZRESULT RegisterDescriptors(uint32_t ulCount) override
    {
        m_lDescriptors += int32_t(ulCount);
        return QZR_OK;
    }
    QZRESULT UnRegisterDescriptors(uint32_t ulCount) override
    {
        m_lDescriptors -= int32_t(ulCount);
        return QZR_OK;
    }
    void Close() { m_pRegistry->Close(); }

    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
    RecordingScheduler* m_pScheduler = new RecordingScheduler;
    QZClientRegistry* m_pRegistry = new QZClientRegistry;
    int32_t m_lMappedBytes = 0;
    int32_t m_lDescriptors = 0;
};

// Gives each test a server-mode manager and an open record on a file of three chunks. Tests move
// time forward only by calling RunDue on the context's scheduler.
class MemoryMapServerModeTest : public testing::Test {
protected:
    static constexpr uint32_t kChunk = MemoryMapManager::kDefaultChunkSize;

    void SetUp() override
    {
        // Server mode is settled once per process, so the reset has to come before the manager is
        // made; otherwise the answer found by an earlier test's manager would stand.
        MemoryMapManager::ResetProcessMode();
        m_pContext = new ServerContext;
        m_pContext->AddRef();
        m_pManager = new MemoryMapManager(static_cast<IQZRegistry2*>(m_pContext), false, 0);
        m_pManager->AddRef();
        // The counter covers all managers of the process, so the tests measure against this
        // starting value.
        m_ulStartUsed = MemoryMapManager::AddressSpaceUsed();
        const std::string path = processTemporaryPath("mmm_server").string();
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GT(m_fd, 0);
        // The pattern repeats every 253 bytes, which does not divide the chunk size. The chunks
        // therefore start with different bytes, 0, 36 and 72, and a block served from the wrong
        // chunk is noticed.
        std::vector<uint8_t> bytes(3 * size_t(kChunk));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i % 253);
        ASSERT_EQ(write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        m_pRecord = m_pManager->OpenMap(m_fd, static_cast<IQZRegistry2*>(m_pContext));
        ASSERT_NE(m_pRecord, nullptr);
    }
    void TearDown() override
    {
        m_pManager->CloseMap(m_pRecord);
        // Ages every list out, so the last mappings go and the manager with them.
        for (int i = 0; i < 3; ++i)
            m_pContext->m_pScheduler->RunDue();
        EXPECT_EQ(MemoryMapManager::AddressSpaceUsed(), m_ulStartUsed);
        EXPECT_EQ(m_pContext->m_lDescriptors, 0);
        m_pManager->Release();
        close(m_fd);
        m_pContext->Close();
        m_pContext->Release();
        MemoryMapManager::ResetProcessMode();
    }
    // Reads and drops a block; true when it was served from a mapping.
    bool Touch(uint64_t ulOffset)
    {
        IQZBuffer* pBuffer = nullptr;
        if (m_pManager->GetBlock(&pBuffer, m_pRecord, ulOffset, 100) != 100)
            return false;
        // The byte is read before the release, since the buffer points into the mapping and may be
        // the last thing keeping it.
        bool bRight = pBuffer->GetBuffer()[0] == uint8_t(ulOffset % 253);
        pBuffer->Release();
        return bRight;
    }
    uint64_t Mapped() const { return MemoryMapManager::AddressSpaceUsed() - m_ulStartUsed; }

    ServerContext* m_pContext = nullptr;
    MemoryMapManager* m_pManager = nullptr;
    MemoryMapManager::FileRecord* m_pRecord = nullptr;
    uint64_t m_ulStartUsed = 0;
    int m_fd = -1;
};

// RunDue takes the waiting entry out, so the second delay of 3000 can only come from the callback
// entering itself again.
TEST_F(MemoryMapServerModeTest, RegistrySwitchesServerModeOnAndTheIdleCallbackRepeats)
{
    EXPECT_TRUE(MemoryMapManager::IsServerMode());
    EXPECT_EQ(m_pContext->m_pScheduler->Delays(), (std::vector<uint32_t>{3000}));
    m_pContext->m_pScheduler->RunDue();
    EXPECT_EQ(m_pContext->m_pScheduler->Delays(), (std::vector<uint32_t>{3000}));
    EXPECT_EQ(m_pContext->m_lDescriptors, 1);
}

// A mapping is 262144 + 65536 = 327680 bytes. Of the three reap lists, the first touch uses list
// 0. The first round makes list 1 current and empties list 2; the second makes list 2 current and
// empties list 0, which unmaps it.
TEST_F(MemoryMapServerModeTest, MappingsOutliveTheirBuffersForTwoToThreePeriods)
{
    const uint64_t ulMapping = kChunk + MemoryMapManager::kOverlap;
    ASSERT_TRUE(Touch(10));
    EXPECT_EQ(Mapped(), ulMapping);
    EXPECT_EQ(m_pContext->m_lMappedBytes, int32_t(ulMapping));
    // Reused without mapping again.
    ASSERT_TRUE(Touch(kChunk - 200));
    EXPECT_EQ(Mapped(), ulMapping);

    m_pContext->m_pScheduler->RunDue();
    EXPECT_EQ(Mapped(), ulMapping) << "one period unused";
    m_pContext->m_pScheduler->RunDue();
    EXPECT_EQ(Mapped(), 0u) << "two periods unused";
    EXPECT_EQ(m_pContext->m_lMappedBytes, 0);

    // A use in between keeps it for another period.
    ASSERT_TRUE(Touch(kChunk + 10));
    m_pContext->m_pScheduler->RunDue();
    // This use moves the mapping from list 2 to the now current list 0. The next round empties
    // list 2 and misses it; the one after that empties list 0.
    ASSERT_TRUE(Touch(kChunk + 20));
    m_pContext->m_pScheduler->RunDue();
    EXPECT_EQ(Mapped(), ulMapping);
    m_pContext->m_pScheduler->RunDue();
    EXPECT_EQ(Mapped(), 0u);
}

// Ageing must not unmap memory that a buffer still points into. Once aged, the mapping goes with
// the buffer's release and does not wait for another round.
TEST_F(MemoryMapServerModeTest, MappingInUseWhenAgedGoesWithItsLastBuffer)
{
    IQZBuffer* pHeld = nullptr;
    ASSERT_EQ(m_pManager->GetBlock(&pHeld, m_pRecord, 2 * uint64_t(kChunk), 100), 100);
    for (int i = 0; i < 3; ++i)
        m_pContext->m_pScheduler->RunDue();
    // The mapping of the last chunk ends with the file, so it is not compared with chunk plus
    // overlap.
    EXPECT_GT(Mapped(), 0u);
    EXPECT_EQ(pHeld->GetBuffer()[0], uint8_t((2 * uint64_t(kChunk)) % 253));
    pHeld->Release();
    EXPECT_EQ(Mapped(), 0u);
}

TEST_F(MemoryMapServerModeTest, FailedBlocksKeepTheMapping)
{
    IQZBuffer* pBuffer = nullptr;
    // The block would end at 261144 + 100000 = 361144, past the mapping's end at 327680. The chunk
    // is mapped all the same and stays so, which the shorter read at the same offset uses below.
    EXPECT_EQ(m_pManager->GetBlock(&pBuffer, m_pRecord, kChunk - 1000, 100000), MemoryMapManager::kCannotMap);
    EXPECT_EQ(pBuffer, nullptr);
    EXPECT_GT(Mapped(), 0u);
    // The block starts 10 bytes before the end of the file and asks for 20.
    EXPECT_EQ(m_pManager->GetBlock(&pBuffer, m_pRecord, 3 * uint64_t(kChunk) - 10, 20), MemoryMapManager::kEndOfFile);
    EXPECT_TRUE(Touch(kChunk - 1000));
}

// Mappings kept past the process limit: a new one first ages the reap lists twice; while
// buffers hold everything nothing more is mapped, but the aged mappings go with their last
// buffers unless used again.
TEST_F(MemoryMapServerModeTest, AddressSpaceLimitAgesTheListsBeforeMapping)
{
    const uint64_t ulMapping = kChunk + MemoryMapManager::kOverlap;
    // The limit holds exactly 1024000000 / 327680 = 3125 mappings. The loop below runs while the
    // total is at or under the limit, so from zero it maps 3126 chunks, and chunk 3126 is the one
    // refused. The spare chunks keep that one inside the file with its full overlap.
    const uint64_t ulChunks = MemoryMapManager::kAddressSpaceLimit / ulMapping + 2;
    const std::string path = processTemporaryPath("mmm_server_limit").string();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GT(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t((ulChunks + 2) * kChunk)), 0);
    MemoryMapManager::FileRecord* pRecord = m_pManager->OpenMap(fd, nullptr);
    ASSERT_NE(pRecord, nullptr);

    std::vector<IQZBuffer*> held;
    uint64_t ulChunk = 0;
    for (; MemoryMapManager::AddressSpaceUsed() <= MemoryMapManager::kAddressSpaceLimit; ++ulChunk) {
        IQZBuffer* pBuffer = nullptr;
        ASSERT_EQ(m_pManager->GetBlock(&pBuffer, pRecord, ulChunk * kChunk, 10), 10) << ulChunk;
        held.push_back(pBuffer);
    }
    IQZBuffer* pBuffer = nullptr;
    EXPECT_EQ(m_pManager->GetBlock(&pBuffer, pRecord, ulChunk * kChunk, 10), MemoryMapManager::kCannotMap);
    EXPECT_EQ(pBuffer, nullptr);
    // Mapped chunks stay usable, and one used again stays mapped.
    ASSERT_EQ(m_pManager->GetBlock(&pBuffer, pRecord, 5, 10), 10);
    pBuffer->Release();
    for (IQZBuffer* pHeld : held)
        pHeld->Release();
    EXPECT_EQ(Mapped(), ulMapping);
    // The chunk refused before is mapped now that the total is back under the limit.
    ASSERT_EQ(m_pManager->GetBlock(&pBuffer, pRecord, ulChunk * kChunk, 10), 10);
    pBuffer->Release();
    EXPECT_EQ(Mapped(), 2 * ulMapping);
    m_pManager->CloseMap(pRecord);
    close(fd);
    unlink(path.c_str());
}

// The second manager schedules its own callback although server mode was settled by the first. Its
// release must take the entry out again, or RunDue would still run a callback whose manager is
// gone.
TEST_F(MemoryMapServerModeTest, ReleasingTheManagerRemovesItsIdleCallback)
{
    auto* pSecond = new MemoryMapManager(static_cast<IQZRegistry2*>(m_pContext), false, 0);
    pSecond->AddRef();
    EXPECT_EQ(m_pContext->m_pScheduler->Delays().size(), 2u);
    pSecond->Release();
    EXPECT_EQ(m_pContext->m_pScheduler->Delays().size(), 1u);
}

}  // namespace

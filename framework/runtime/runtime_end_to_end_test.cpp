// A producer thread makes buffers and headers through the minimal class factory, sets them
// on packets and posts the packets' packed forms to a consumer thread, which rebuilds and
// reads them. Every object is released in the end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_thread_objects.h"

namespace {

// Small enough that the index fits the packet's 16-bit rule number unchanged, which the consumer
// relies on when it compares the two.
constexpr uint32_t kPackets = 200;
constexpr uint32_t kMsgPacket = 1000;
constexpr uint32_t kMsgDone = 1001;

// Shared by both threads. The pointers are set before either thread starts and carry no reference
// of their own; the counters are atomic because the test thread reads what the consumer writes.
struct Pipeline {
    IQZCommonClassFactory* pFactory = nullptr;
    IQZThread* pConsumer = nullptr;
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> mismatches{0};
};

// Both threads compute the text from the index, so the consumer knows what to expect without being
// sent it. The length varies: 41 gives "payload 41*", as 41 % 40 is 1.
std::string PayloadOf(uint32_t i)
{
    return "payload " + std::to_string(i) + std::string(i % 40, '*');
}

void* Produce(void* pArg)
{
    auto* pPipeline = static_cast<Pipeline*>(pArg);
    for (uint32_t i = 0; i < kPackets; ++i) {
        IQZValues* pHeader = nullptr;
        IQZBuffer* pPayload = nullptr;
        if (QZ_FAILED(CreateValuesCCF(pHeader, pPipeline->pFactory)) ||
            QZ_FAILED(CreateBufferCCF(pPayload, pPipeline->pFactory)))
            return reinterpret_cast<void*>(1);
        pHeader->SetPropertyULONG32("StreamNumber", i % 3);
        pHeader->SetPropertyULONG32("Time", 40 * i);
        const std::string payload = PayloadOf(i);
        pPayload->Set(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()));

        uint32_t ulStream = 0, ulTime = 0;
        // Read back in another letter case than it was set. If the lookup missed, the zero would
        // go into the packet and the consumer would count a mismatch for any packet whose expected
        // value is not zero.
        pHeader->GetPropertyULONG32("streamnumber", ulStream);
        pHeader->GetPropertyULONG32("TIME", ulTime);
        auto* pPacket = new CQZPacket;
        pPacket->AddRef();
        pPacket->Set(pPayload, ulTime, static_cast<uint16_t>(ulStream), 0, static_cast<uint16_t>(i));

        // The packed form travels in a buffer whose reference goes with the message.
        uint32_t ulPacked = 0;
        // Called with no buffer, Pack only reports the size needed; the second call writes into a
        // buffer made to that size.
        CQZPacket::Pack(pPacket, nullptr, ulPacked, pPipeline->pFactory);
        IQZBuffer* pPacked = nullptr;
        CreateSizedBufferCCF(pPacked, pPipeline->pFactory, ulPacked, false, 0);
        uint32_t ulWritten = 0;
        CQZPacket::Pack(pPacket, pPacked->GetBuffer(), ulWritten, pPipeline->pFactory);

        QZThreadMessage msg;
        msg.m_ulMessage = kMsgPacket;
        msg.m_pParam1 = pPacked;
        // The index travels in the pointer itself, so there is nothing to allocate or free for it.
        msg.m_pParam2 = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
        pPipeline->pConsumer->PostMessage(&msg, nullptr);

        // The producer drops its own three objects here but not pPacked, whose reference the
        // consumer releases.
        pPacket->Release();
        pPayload->Release();
        pHeader->Release();
    }
    // Posted after the last packet, so the consumer has taken all of them by the time it sees this
    // message and returns.
    QZThreadMessage done;
    done.m_ulMessage = kMsgDone;
    pPipeline->pConsumer->PostMessage(&done, nullptr);
    return nullptr;
}

void* Consume(void* pArg)
{
    auto* pPipeline = static_cast<Pipeline*>(pArg);
    for (;;) {
        QZThreadMessage msg;
        pPipeline->pConsumer->GetMessage(&msg, 0, 0);
        if (msg.m_ulMessage == kMsgDone)
            return nullptr;
        auto* pPacked = static_cast<IQZBuffer*>(msg.m_pParam1);
        const auto i = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg.m_pParam2));
        IQZPacket* pPacket = nullptr;
        CQZPacket::UnPack(pPacket, pPacked->GetBuffer(), pPacked->GetSize(), pPipeline->pFactory);
        // The packed bytes are released before the packet is read, so the rebuilt packet must not
        // depend on them.
        pPacked->Release();
        // A packet that cannot be rebuilt counts as a mismatch but not as received, so both totals
        // would show it.
        if (!pPacket) {
            ++pPipeline->mismatches;
            continue;
        }
        IQZBuffer* pPayload = pPacket->GetBuffer();
        // A window onto the payload's first word.
        IQZBuffer* pWord = nullptr;
        // Seven bytes from offset 0 cover "payload", the word each text starts with.
        CQZNestedBuffer::CreateNestedBuffer(pPayload, 0, 7, pWord);
        const std::string payload = PayloadOf(i);
        // The order matters: the sizes are compared before the bytes, so memcmp stays within the
        // buffer, and pWord is tested before it is used.
        const bool bSame = pPacket->GetTime() == 40 * i && pPacket->GetStreamNumber() == i % 3 &&
                           pPacket->GetASMRuleNumber() == i && pPayload->GetSize() == payload.size() &&
                           std::memcmp(pPayload->GetBuffer(), payload.data(), payload.size()) == 0 && pWord &&
                           std::memcmp(pWord->GetBuffer(), "payload", 7) == 0;
        if (!bSame)
            ++pPipeline->mismatches;
        // Counts packets that were rebuilt, whether or not their contents matched.
        ++pPipeline->received;
        QZReleaseAndNull(pWord);
        pPayload->Release();
        pPacket->Release();
    }
}

TEST(RuntimeEndToEnd, PacketsTravelBetweenThreadsInTheirPackedForm)
{
    // The baseline is taken before the first object is made, so objects alive from elsewhere in
    // the process do not affect the check at the end.
    const int32_t lObjectsAtStart = CQZBaseCountingObject::m_lNumObjects.load();
    auto* pFactory = new CQZMiniCCF;
    pFactory->AddRef();
    auto* pConsumer = new CQZThread;
    pConsumer->AddRef();
    auto* pProducer = new CQZThread;
    pProducer->AddRef();

    Pipeline pipeline;
    pipeline.pFactory = pFactory;
    pipeline.pConsumer = pConsumer;
    ASSERT_EQ(pConsumer->CreateThread(&Consume, &pipeline, 0), QZR_OK);
    ASSERT_EQ(pProducer->CreateThread(&Produce, &pipeline, 0), QZR_OK);
    // The producer is ended first, because its last message is what lets the consumer leave its
    // loop. The counters are read only after both calls.
    EXPECT_EQ(pProducer->Terminate(), QZR_OK);
    EXPECT_EQ(pConsumer->Terminate(), QZR_OK);

    EXPECT_EQ(pipeline.received.load(), kPackets);
    EXPECT_EQ(pipeline.mismatches.load(), 0u);
    // Release returns the references left, so 0 shows that neither thread kept one. The final
    // object count then covers the buffers, headers and packets that the test holds no pointer to.
    EXPECT_EQ(pProducer->Release(), 0u);
    EXPECT_EQ(pConsumer->Release(), 0u);
    EXPECT_EQ(pFactory->Release(), 0u);
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), lObjectsAtStart);
}

}  // namespace

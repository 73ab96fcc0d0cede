// Test helpers of the Vistrel payload tests: a framework context, stream headers with the
// Vistrel properties, packets, and the use counts of the two allocators.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/memory_allocator.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "tests/support/kaldor_writer.h"

struct VistrelHeaderProps {
    std::vector<uint8_t> opaqueData;
    std::optional<std::vector<uint8_t>> flags{};
    std::optional<std::string> ruleBook{};
    std::optional<uint32_t> hasRelativeTS{};
    std::optional<uint32_t> zeroTimeOffset{};
};

class VistrelTestContext {
public:
    VistrelTestContext() { context->AddRef(); }
    ~VistrelTestContext() { context->Release(); }
    VistrelTestContext(const VistrelTestContext&) = delete;
    VistrelTestContext& operator=(const VistrelTestContext&) = delete;

    IQZBuffer* Buffer(const std::vector<uint8_t>& bytes) const
    {
        IQZBuffer* buffer = nullptr;
        CreateBufferCCF(buffer, context);
        buffer->Set(bytes.data(), uint32_t(bytes.size()));
        return buffer;
    }

    // A referenced property set.
    IQZValues* Header(const VistrelHeaderProps& props) const
    {
        IQZValues* values = nullptr;
        CreateValuesCCF(values, context);
        IQZBuffer* opaque = Buffer(props.opaqueData);
        values->SetPropertyBuffer("OpaqueData", opaque);
        opaque->Release();
        if (props.flags) {
            IQZBuffer* flags = Buffer(*props.flags);
            values->SetPropertyBuffer("KDFF 1.0 Flags", flags);
            flags->Release();
        }
        if (props.ruleBook) {
            IQZBuffer* text = nullptr;
            CreateStringBufferCCF(text, props.ruleBook->c_str(), context);
            values->SetPropertyCString("ASMRuleBook", text);
            text->Release();
        }
        if (props.hasRelativeTS) {
            values->SetPropertyULONG32("HasRelativeTS", *props.hasRelativeTS);
        }
        if (props.zeroTimeOffset) {
            values->SetPropertyULONG32("ZeroTimeOffset", *props.zeroTimeOffset);
        }
        return values;
    }

    // A referenced packet.
    IQZPacket* Packet(const std::vector<uint8_t>& bytes, uint32_t time, uint16_t rule = 0, bool lost = false) const
    {
        auto* packet = new CQZPacket;
        packet->AddRef();
        if (lost) {
            // A lost packet carries no buffer.
            packet->Set(nullptr, time, 0, 0, rule);
            packet->SetAsLost();
            return packet;
        }
        IQZBuffer* buffer = Buffer(bytes);
        packet->Set(buffer, time, 0, 0, rule);
        buffer->Release();
        return packet;
    }

    CQZMiniCCF* context = new CQZMiniCCF;
};

// Blocks of a pooled allocator still handed out.
inline uint32_t OutstandingBlocks(const CQZMemoryAllocator& allocator)
{
    return allocator.GetBlockCount() - allocator.GetFreeCount();
}

// The reference count of an object, read without changing it.
template <typename T>
uint32_t ReferenceCount(T* object)
{
    object->AddRef();
    return object->Release();
}

// A big-endian "VIDO" record of the codec; with the two codec-data words it is 34 bytes.
inline KaldorByteVector VistrelVido(const char* codec, uint16_t width = 176, uint16_t height = 144,
                                    std::optional<std::pair<uint32_t, uint32_t>> words = std::make_pair(0x10080000u,
                                                                                                        0x30000002u))
{
    KaldorVideoHeaderFields fields;
    fields.codec = codec;
    fields.width = width;
    fields.height = height;
    fields.privateData = words;
    return KaldorVideoHeader(fields);
}

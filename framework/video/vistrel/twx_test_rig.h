// Test rig of the Vistrel renderer over the scripted codec: the renderer harness with a Vistrel
// stream header ("VIDO" opaque data of a codec, size and frame rate), statistics published
// under a registry entry, and whole-frame packets made with the packet writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/video/vistrel/twx_video_format.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/video/scripted_vistrel_codec.h"
#include "tests/support/video/video_renderer_harness.h"
#include "tests/support/vistrel_packets.h"

struct TWXStreamFields {
    std::string codec = "TW40";
    uint16_t width = 176;
    uint16_t height = 144;
    uint32_t framesPerSecond = 15u << 16;
    int64_t preroll = -1;
};

class TWXTestRig {
public:
    using Harness = video_test::BasicVideoRendererHarness<video_test::ScriptedTWXRenderer>;

    explicit TWXTestRig(const TWXStreamFields& fields = {}) { SetStream(fields); }

    void SetStream(const TWXStreamFields& fields)
    {
        KaldorVideoHeaderFields vido;
        vido.codec = fields.codec;
        vido.width = fields.width;
        vido.height = fields.height;
        vido.framesPerSecond = fields.framesPerSecond;
        vido.privateData = std::make_pair(0x10080000u, 0x40000000u);
        const KaldorByteVector opaque = KaldorVideoHeader(vido);
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, opaque.data(), uint32_t(opaque.size()), rig.Context());
        rig.Header()->SetPropertyBuffer("OpaqueData", buffer);
        buffer->Release();
        // Rule 0 carries key frames, rule 1 the others.
        const VistrelBytes flags = VistrelFlagsTable({2, 0});
        CreateAndSetBufferCCF(buffer, flags.data(), uint32_t(flags.size()), rig.Context());
        rig.Header()->SetPropertyBuffer("KDFF 1.0 Flags", buffer);
        buffer->Release();
        if (fields.preroll >= 0)
            rig.Header()->SetPropertyULONG32("Preroll", uint32_t(fields.preroll));
    }

    // Starts the renderer with its statistics published under "Stream0" (bound before the
    // stream header, as the engine does).
    QZRESULT Start(bool attachSite = true)
    {
        return rig.Start(attachSite, [this] {
            registryId = rig.Context()->Registry()->AddComp("Stream0");
            rig.Renderer()->InitializeStatistics(registryId);
        });
    }

    std::string Stat(const char* name)
    {
        rig.Renderer()->UpdateStatistics();
        IQZBuffer* buffer = nullptr;
        const std::string full = std::string("Stream0.") + name;
        QZClientRegistry* registry = rig.Context()->Registry();
        if (registry->GetStrByName(full.c_str(), buffer) == QZR_OK) {
            std::string text(reinterpret_cast<const char*>(buffer->GetBuffer()));
            buffer->Release();
            return text;
        }
        int32_t value = 0;
        if (registry->GetIntByName(full.c_str(), value) == QZR_OK)
            return std::to_string(value);
        return "<none>";
    }

    // A whole-frame packet of one coded frame (sequence byte and a few bytes).
    QZRESULT SendFrame(uint32_t time, uint8_t sequence, bool key = true)
    {
        CQZPacket* packet = MakeFrame(time, sequence, key);
        const QZRESULT res = rig.Renderer()->OnPacket(packet, 0);
        packet->Release();
        return res;
    }

    // Puts the coded frame into the format's input queue without decoding it.
    bool QueueFrame(uint32_t time, uint8_t sequence)
    {
        CQZPacket* packet = MakeFrame(time, sequence, true);
        const bool queued = Format()->Enqueue(packet);
        packet->Release();
        return queued;
    }

    CQZPacket* MakeFrame(uint32_t time, uint8_t sequence, bool key)
    {
        const VistrelBytes bytes = VistrelWholePacket(sequence, {uint8_t(key ? 0x00 : 0x01), sequence, 7, 7});
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, bytes.data(), uint32_t(bytes.size()), rig.Context());
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, time, 0, key ? 2 : 0, key ? 0 : 1);
        buffer->Release();
        return packet;
    }

    video_test::ScriptedVistrelCodec& Codec() { return rig.Renderer()->codec; }
    CTWXVideoFormat* Format() { return rig.Renderer()->TWXFormat(); }

    Harness rig;
    uint32_t registryId = 0;
};

// Test rig of the Vistrel codec streams: a stream opened through the codec library table over
// the scripted decoder entries, input frames taken from an input allocator, and the pictures
// the data callback receives (their memory given back at once).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/video/vistrel/codec_library.h"
#include "framework/video/vistrel/twx_header.h"
#include "framework/video/vistrel/vistrel_test_fixtures.h"
#include "tests/support/video/fake_vistrel_decoder.h"

// Holds copies, because Collect gives the output block back before it returns; nothing here may
// point into the callback's record.
struct ReceivedPicture {
    uint32_t timestamp;
    uint16_t flags;
    uint16_t sequence;
    uint32_t length;
    std::vector<QZCODEC_SEGMENT> segments;
    std::vector<uint8_t> bytes;
    // Blocks of the output allocator while the callback ran.
    uint32_t outputBlocks;
};

// The host-order format record of a "VIDO" header with the two codec-data words and any more
// codec data.
inline std::vector<uint8_t> VistrelHostFormat(const char* codec, uint16_t width, uint16_t height, uint32_t streamFlags,
                                              uint32_t version, const std::vector<uint8_t>& more = {})
{
    KaldorVideoHeaderFields fields;
    fields.codec = codec;
    fields.width = width;
    fields.height = height;
    fields.privateData = std::make_pair(streamFlags, version);
    fields.moreCodecData = more;
    const KaldorByteVector wire = KaldorVideoHeader(fields);
    // Rounds the buffer up to a multiple of four bytes, so 37 wire bytes get a buffer of 40.
    std::vector<uint8_t> host((wire.size() + 3) & ~size_t(3));
    EXPECT_EQ(CTWXHeader::UnpackHeader(wire.data(), uint32_t(wire.size()), host.data()), QZR_OK);
    return host;
}

// An output allocator that accepts its properties and never has a buffer.
class RefusingAllocator : public IQZ20MemoryAllocator {
public:
    QZRESULT QueryInterface(uint32_t, void** out) override
    {
        *out = nullptr;
        return QZR_NUMBERED_NOINTERFACE;
    }
    // The counts are fixed numbers: the object is a plain member of the rig, so a Release must not
    // destroy it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    uint8_t* GetPacketBuffer(void**) override { return nullptr; }
    // Grants whatever is asked, so a check of the granted size passes and the refusal shows up
    // first in GetPacketBuffer.
    QZRESULT SetProperties(allocatorProps* request, allocatorProps* actual) override
    {
        *actual = *request;
        return QZR_OK;
    }
    QZRESULT GetProperties(allocatorProps* props) override
    {
        *props = {};
        return QZR_OK;
    }
    uint16_t AddRefPacketPtr(uint8_t*) override { return 0; }
    uint16_t ReleasePacketPtr(uint8_t*) override { return 0; }
};

// A test scripts the fake, calls Open, feeds frames with Input and reads what Collect stored. Each
// rig serves one stream at a time; Close allows a second Open on the same rig.
class VistrelStreamRig {
public:
    VistrelStreamRig()
    {
        input->AddRef();
        output->AddRef();
        // Input frames may hold up to 65536 bytes. The output allocator gets no size here, so
        // tests can read back the one the stream sets.
        allocatorProps request{1 << 16, 4};
        allocatorProps actual{};
        input->SetProperties(&request, &actual);
    }
    ~VistrelStreamRig()
    {
        // The stream has to go first: blocks it still holds would otherwise count as outstanding
        // in the two checks below.
        Close();
        EXPECT_EQ(OutstandingBlocks(*input), 0u);
        EXPECT_EQ(OutstandingBlocks(*output), 0u);
        input->Release();
        output->Release();
    }

    // The format is taken by value to get writable bytes for the cast; they live until Open
    // returns. The picture format is written into the member instead, so tests can read it
    // afterwards.
    QZRESULT Open(uint32_t tag, std::vector<uint8_t> format, uint32_t pictureTag = kQZTagIMGB,
                  uint32_t pictureSubTag = kQZTagYUV2)
    {
        EXPECT_EQ(library.LoadCodecLib(tag, nullptr), 0);
        EXPECT_EQ(library.QJCodec_Open(tag, &codec), QZR_OK);
        picture = {};
        picture.header.tag = pictureTag;
        picture.header.subTag = pictureSubTag;
        QZCODEC_INIT init;
        init.inputFormat = reinterpret_cast<QZ_MOF*>(format.data());
        init.outputFormat = &picture.header;
        init.inputAllocator = input;
        const QZRESULT result = library.QJCodec_StreamOpen(codec, &stream, &init);
        // A failed open has no stream to register with; the codec handle stays open until Close.
        if (QZ_SUCCEEDED(result)) {
            library.QJStream_SetDataCallback(stream, this, output, &VistrelStreamRig::Collect);
        }
        return result;
    }

    // Closes the stream before the codec it was opened from. Clearing both pointers makes a second
    // call do nothing, which the destructor relies on after a test has closed the rig itself.
    void Close()
    {
        if (stream) {
            library.QJStream_Close(stream);
            stream = nullptr;
        }
        if (codec) {
            library.QJCodec_Close(codec);
            codec = nullptr;
        }
    }

    struct Segment {
        uint32_t isValid;
        uint32_t offset;
    };
    // One input frame in memory of the input allocator.
    QZRESULT Input(const std::vector<uint8_t>& bytes, uint32_t timestamp, std::vector<Segment> segments = {{1, 0}},
                   uint32_t lastPacket = 0, uint16_t flags = 0)
    {
        QZCODEC_DATA* record = QZCodecDataAlloc(uint32_t(segments.size()));
        // Only an empty last packet goes in without memory; an empty packet that is not the last
        // still takes a block.
        record->data = bytes.empty() && lastPacket ? nullptr : input->GetPacketBuffer(nullptr);
        if (record->data) {
            std::memcpy(record->data, bytes.data(), bytes.size());
        }
        record->length = uint32_t(bytes.size());
        record->timestamp = timestamp;
        record->flags = flags;
        record->lastPacket = lastPacket;
        for (size_t i = 0; i < segments.size(); ++i) {
            record->segments[i] = {segments[i].isValid, segments[i].offset};
        }
        const QZRESULT result = library.QJStream_Input(stream, nullptr, record);
        // The record is freed here, but its data block is left to the stream to give back; the
        // destructor counts those blocks.
        QZCodecDataFree(record);
        return result;
    }

    uint32_t Property(uint32_t id, QZRESULT expected = QZR_OK)
    {
        // Filled beforehand, so a getter that reports success without writing is noticed.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(library.QJStream_GetProperty(stream, id, &value), expected) << std::hex << id;
        return value;
    }
    QZRESULT SetProperty(uint32_t id, uint32_t value) { return library.QJStream_SetProperty(stream, id, &value); }

    // Static because the stream takes a plain function pointer; the rig comes back through the
    // user pointer given in Open.
    static long Collect(void* user, void*, QZCODEC_DATA* data)
    {
        auto& rig = *static_cast<VistrelStreamRig*>(user);
        ReceivedPicture p{data->timestamp, data->flags, data->sequence, data->length,
                          std::vector<QZCODEC_SEGMENT>(data->segments, data->segments + data->segmentCount),
                          std::vector<uint8_t>(data->data, data->data + data->length),
                          rig.output->GetBlockCount()};
        rig.pictures.push_back(p);
        // Must follow the copy above, which also counts this block; without it the destructor
        // would find an output block outstanding.
        rig.output->ReleasePacketPtr(data->data);
        return 0;
    }

    // Member order matters: the allocators and the library are built from this context, so it is
    // constructed before them and destroyed after them.
    VistrelTestContext fixtures;
    ManualClocks clocks;
    FakeVistrelDecoder fake{&clocks};
    CQZMemoryAllocator* input = new CQZMemoryAllocator(fixtures.context, false, false, 0, 0);
    CQZMemoryAllocator* output = new CQZMemoryAllocator(fixtures.context, false, false, 0, 0);
    CEWDynamicCodecLibrary library{fixtures.context, 0};
    void* codec = nullptr;
    void* stream = nullptr;
    QZImageFormat picture{};
    std::vector<ReceivedPicture> pictures;
    RefusingAllocator refusing;
};

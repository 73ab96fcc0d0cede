// A scripted stand-in for the Vistrel decoder's entry points, installed as both decoder builds
// while it lives. Each Transform call takes the next scripted output (picture count, notes,
// timestamp, size, result, decode and post times) and fills the picture with one byte value;
// every custom and Nestra message and every Transform call (flags, length, segments) is
// recorded. Init and Transform can be made to fail; the decode time of a call is spent on the
// manual tick clock when one is given.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "framework/codecs/video/entry/message_words.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/video/vistrel/decoder_builds.h"

// Answers decoder calls from a table of static functions and keeps what they were given for tests
// to inspect. Creating the fake swaps that table in for both builds, and destroying it puts the
// earlier tables back. Init hands out the fake's own address as the handle, by which later calls
// find their instance; Init itself relies on the shared s_current pointer. Transform turns one
// step into output fields and picture bytes, and leaves its post time for a later timings message.
struct FakeTransformStep {
    uint32_t numFrames = 1;
    uint32_t notes = 0;
    uint32_t timestamp = 0;
    uint32_t width = 176;
    uint32_t height = 144;
    QZRESULT result = QZR_OK;
    uint8_t fill = 0x80;
    uint32_t decodeMs = 0;
    double postMs = 0;
    // False: the size is reported but nothing is written (a size no buffer could hold).
    bool writes = true;
};

// Built from words 0 to 2 as they arrive, so for a query the parameter is the caller's word, not
// the answer written back.
struct FakeMessage {
    uint32_t id;
    uint32_t value;
    uint32_t parameter;
    std::vector<uint32_t> sizes;  // message 36: the width/height pairs
};

struct FakeTransformCall {
    uint32_t flags;
    uint32_t dataLength;
    uint32_t segmentsMinus1;
    std::vector<uint8_t> input;
    std::vector<ILVC_Segment_Info> segments;
};

// Only one may live at a time, since the table functions share s_current and the destructor sets
// it to null.
class FakeVistrelDecoder {
public:
    explicit FakeVistrelDecoder(ManualClocks* clocks = nullptr) : m_clocks(clocks)
    {
        s_current = this;
        m_previous[0] = SetVistrelDecoderBuild(VistrelBuild::kClass, &kEntries);
        m_previous[1] = SetVistrelDecoderBuild(VistrelBuild::kProcedural, &kEntries);
    }
    ~FakeVistrelDecoder()
    {
        SetVistrelDecoderBuild(VistrelBuild::kClass, m_previous[0]);
        SetVistrelDecoderBuild(VistrelBuild::kProcedural, m_previous[1]);
        s_current = nullptr;
    }
    FakeVistrelDecoder(const FakeVistrelDecoder&) = delete;
    FakeVistrelDecoder& operator=(const FakeVistrelDecoder&) = delete;

    std::deque<FakeTransformStep> script;
    // With the script empty: one picture at the input's time, of the default size.
    FakeTransformStep fallback;
    bool failInit = false;
    uint32_t bitstreamKind = 0x40000000;
    // Both the reply to a post-filter query and the value last set: a set of 1 makes the next
    // query return 1.
    uint32_t postFilterAnswer = 0;
    uint32_t latencyMode = 0;
    double smoothingMs = 0;
    QZRESULT message36Result = QZR_OK;

    std::vector<FakeMessage> customMessages;
    std::vector<uint32_t> nestraMessages;
    std::vector<FakeTransformCall> transforms;
    std::vector<DecoderInitRecord> inits;
    // Counts Free calls with a null handle too, while live drops only for a real one.
    int freed = 0;
    int live = 0;

    size_t CountMessages(uint32_t id) const
    {
        size_t n = 0;
        for (const FakeMessage& m : customMessages) {
            n += m.id == id;
        }
        return n;
    }
    // Points into customMessages, so the result is good only until the next custom message is
    // recorded; null when the id never came.
    const FakeMessage* LastMessage(uint32_t id) const
    {
        for (auto it = customMessages.rbegin(); it != customMessages.rend(); ++it) {
            if (it->id == id) {
                return &*it;
            }
        }
        return nullptr;
    }

    // The last message of the id that set something (not a query).
    const FakeMessage* LastSetting(uint32_t id) const
    {
        for (auto it = customMessages.rbegin(); it != customMessages.rend(); ++it) {
            // Value 2 marks a query: after a set of 1 and then a query, LastMessage gives the
            // query and this gives the set.
            if (it->id == id && it->value != 2) {
                return &*it;
            }
        }
        return nullptr;
    }

private:
    static QZRESULT Init(const DecoderInitRecord* record, VistrelDecoderHandle* handle)
    {
        // Recorded before the failure check, so refused attempts show up in inits as well, though
        // live stays unchanged.
        s_current->inits.push_back(*record);
        if (s_current->failInit) {
            *handle = nullptr;
            return QZR_FAIL;
        }
        ++s_current->live;
        *handle = s_current;
        return QZR_OK;
    }
    static QZRESULT Transform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                              DecoderOutputParams* out, VistrelDecoderHandle handle)
    {
        FakeVistrelDecoder& self = *static_cast<FakeVistrelDecoder*>(handle ? handle : s_current);
        FakeTransformCall call{in->flags, in->dataLength, in->numSegmentsMinus1, {}, {}};
        if (input) {
            call.input.assign(input, input + in->dataLength);
        }
        // The field is one less than the count: 2 gives three segments, and 0xFFFFFFFF wraps round
        // to 0 so that nothing is copied.
        const uint32_t segmentCount = in->numSegmentsMinus1 + 1;  // 0 for a record without segments
        if (in->segments) {
            call.segments.assign(in->segments, in->segments + segmentCount);
        }
        self.transforms.push_back(call);
        FakeTransformStep step = self.fallback;
        // Only the fallback takes the input's time; a scripted step replaces the whole record,
        // timestamp included.
        step.timestamp = in->timestamp;
        if (!self.script.empty()) {
            step = self.script.front();
            self.script.pop_front();
        }
        if (self.m_clocks) {
            // Advanced within the call, so a caller that reads these clocks before and after sees
            // decodeMs go by.
            self.m_clocks->Advance(step.decodeMs);
        }
        self.m_lastPostMs = step.postMs;
        out->numFrames = step.numFrames;
        out->notes = step.notes;
        out->timestamp = step.timestamp;
        out->width = step.width;
        out->height = step.height;
        if (step.numFrames && QZ_SUCCEEDED(step.result) && step.writes) {
            // One and a half bytes a pixel: 176 x 144 gives 38016. The output buffer must hold
            // that many, and the cast keeps the product in size_t.
            std::memset(output, step.fill, size_t(step.width) * step.height * 3 / 2);
        }
        return step.result;
    }
    static QZRESULT Free(VistrelDecoderHandle handle)
    {
        if (handle) {
            --static_cast<FakeVistrelDecoder*>(handle)->live;
        }
        ++s_current->freed;
        return QZR_OK;
    }
    static QZRESULT Nestra(uint32_t* message, VistrelDecoderHandle handle)
    {
        if (!handle) {
            return QZR_POINTER;
        }
        FakeVistrelDecoder& self = *static_cast<FakeVistrelDecoder*>(handle);
        self.nestraMessages.push_back(message[0]);
        // Message 0 is the one answered, in word 1; others are only noted and succeed.
        if (message[0] == 0) {
            message[1] = self.bitstreamKind;
        }
        return QZR_OK;
    }
    static QZRESULT Custom(uint32_t* message, VistrelDecoderHandle handle)
    {
        if (!handle) {
            return QZR_POINTER;
        }
        FakeVistrelDecoder& self = *static_cast<FakeVistrelDecoder*>(handle);
        FakeMessage record{message[0], message[1], message[2], {}};
        QZRESULT result = QZR_OK;
        switch (message[0]) {
        case 3:
        case 48:
            // Refused, yet still recorded after the switch.
            result = QZR_NOTIMPL;
            break;
        case vistrel::kMsgForcePostFilter:
            if (message[1] == 2) {
                message[2] = self.postFilterAnswer;
            } else {
                self.postFilterAnswer = message[1];
            }
            break;
        case vistrel::kMsgDelayOutput:
            if (message[1] == 2) {
                message[2] = self.latencyMode;
            } else {
                self.latencyMode = message[1];
            }
            break;
        case vistrel::kMsgTw8SizeTable: {
            const uint32_t* pairs = vistrel::messagePointer<const uint32_t>(message + 2);
            // Word 1 counts pairs, so 3 pairs copy 6 words. They are read even when
            // message36Result is a failure.
            record.sizes.assign(pairs, pairs + 2 * message[1]);
            result = self.message36Result;
            break;
        }
        case vistrel::kMsgTimings:
            // The doubles start at words 1 and 3 and take two words each, so the caller's array
            // needs at least five words.
            vistrel::putMessageDouble(message + 1, self.smoothingMs);
            vistrel::putMessageDouble(message + 3, self.m_lastPostMs);
            break;
        default:
            break;
        }
        self.customMessages.push_back(record);
        return result;
    }

    // Positional, so the order must follow the members of VistrelDecoderEntryPoints.
    static constexpr VistrelDecoderEntryPoints kEntries = {Init, Transform, Free, Nestra, Custom};
    static inline FakeVistrelDecoder* s_current = nullptr;
    ManualClocks* m_clocks;
    double m_lastPostMs = 0;
    const VistrelDecoderEntryPoints* m_previous[2] = {};
};

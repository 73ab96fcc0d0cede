// The data revert controller: headers handed back unchanged, the reverter search, packed
// headers (entries, truncations, strings without a terminator), control buffers before and
// after the reverter is ready, the header road and packets in arrival order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/data_revert_controller.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_reverter.h"
#include "tests/support/engine/scripted_test_source.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace engine_test {
namespace {

using mirovo::testing::FakePlugin2Handler;

// Sets up a controller whose context knows one reverter, registered for the conversion "xyz". The
// tests play the other two sides by hand: they call RevertHeaders and FilterPacket as the adapter
// would, and give the reverter's answers through reverter->response. What comes out is recorded in
// response and next.
class DataRevertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        handler = new FakePlugin2Handler;
        handler->AddRef();
        reverter = new FakeReverter;
        reverter->AddRef();
        // RevertHeaders releases the plug-in it is given, so a reference is added for each one
        // handed out. It is the same fake every time, which lets a test read its calls after the
        // controller has dropped it.
        handler->AddPlugin({{"PluginType", "PLUGIN_REVERTER"}, {"ReverterMime", "xyz"}}, [this]() -> IUnknown* {
            reverter->AddRef();
            return static_cast<IQZDataRevert*>(reverter);
        });
        // The handler must be set before the controller is made, because the constructor asks the
        // context for it and does not ask again.
        platform->SetPluginHandler(handler);
        controller = new DataRevertController(platform);
        controller->AddRef();
        controller->SetControlResponse(&response);
        controller->SetFilterResponse(&next);
    }
    void TearDown() override
    {
        // The controller is released first, while the platform and the fakes it works with are
        // still there.
        controller->Release();
        ReleaseHeaders();
        reverter->Release();
        handler->Release();
        platform->Close();
        platform->Release();
    }

    IQZValues* Values(const std::vector<ScriptedProperty>& properties) { return MakeScriptedValues(platform, properties); }
    IQZBuffer* Buffer(const std::string& bytes)
    {
        IQZBuffer* buffer = nullptr;
        // An empty string takes the call without data, as there is nothing to copy. The truncation
        // test needs this for length 0.
        if (bytes.empty())
            CreateBufferCCF(buffer, platform);
        else
            CreateAndSetBufferCCF(buffer, reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<uint32_t>(bytes.size()), platform);
        return buffer;
    }
    void SetBuffer(IQZValues* values, const char* name, const std::string& bytes)
    {
        IQZBuffer* buffer = Buffer(bytes);
        values->SetPropertyBuffer(name, buffer);
        // The local reference is dropped here, so callers have nothing to release.
        buffer->Release();
    }
    // The list of stream headers handed to RevertHeaders (the test keeps them).
    CQZSimpleList* Headers(std::vector<IQZValues*> headers)
    {
        // The headers are appended and their references pass to the list. A test that calls
        // Headers again must call ReleaseHeaders first, or the old ones are handed over too.
        for (IQZValues* header : headers)
            list.AddTail(header);
        return &list;
    }
    void ReleaseHeaders()
    {
        while (!list.IsEmpty())
            static_cast<IQZValues*>(list.RemoveHead())->Release();
    }
    IQZPacket* Packet(uint32_t ulTime)
    {
        auto* packet = new CQZPacket;
        packet->AddRef();
        IQZBuffer* buffer = Buffer("data");
        // The time tells the packets apart in the tests; the data is the same in each.
        packet->Set(buffer, ulTime, 1, 0, 0);
        buffer->Release();
        return packet;
    }
    // Every property of the set as "name=value", numbers, strings and buffers in turn.
    static std::vector<std::string> Properties(IQZValues* values)
    {
        std::vector<std::string> all;
        const char* name = nullptr;
        uint32_t number = 0;
        for (QZRESULT res = values->GetFirstPropertyULONG32(name, number); QZ_SUCCEEDED(res);
             res = values->GetNextPropertyULONG32(name, number))
            all.push_back(std::string(name) + "=" + std::to_string(number));
        IQZBuffer* buffer = nullptr;
        for (QZRESULT res = values->GetFirstPropertyCString(name, buffer); QZ_SUCCEEDED(res);
             res = values->GetNextPropertyCString(name, buffer)) {
            // Bytes are shown as decimal numbers with spaces between them, which makes a
            // terminator visible: "Hello" with its NUL reads 72 101 108 108 111 0.
            all.push_back(std::string(name) + "=" + BytesOf(buffer));
            buffer->Release();
        }
        for (QZRESULT res = values->GetFirstPropertyBuffer(name, buffer); QZ_SUCCEEDED(res);
             res = values->GetNextPropertyBuffer(name, buffer)) {
            all.push_back(std::string(name) + "=" + BytesOf(buffer));
            buffer->Release();
        }
        return all;
    }

    FakeMediaPlatform* platform = nullptr;
    FakePlugin2Handler* handler = nullptr;
    FakeReverter* reverter = nullptr;
    DataRevertController* controller = nullptr;
    RecordingRevertResponse response;
    RecordingPacketFilter next;
    CQZSimpleList list;
};

TEST_F(DataRevertTest, HeadersOfOtherTypesComeBackUnchangedAtOnce)
{
    IQZValues* file = Values({{"Title", 0, "Plain"}});
    IQZValues* values = Values({});
    // Each case leaves RevertHeaders for a different reason: an empty list, no type, a foreign
    // type, a conversion nobody is registered for, and the prefix without its final dot, 30
    // characters where 31 are needed.
    struct Case {
        const char* pszName;
        std::vector<IQZValues*> headers;
    } cases[] = {
        {"no stream headers", {}},
        {"no MIME type", {Values({{"StreamNumber", 1}})}},
        {"an auvela stream", {Values({{"MimeType", 0, "audio/x-qj-auvela"}})}},
        {"a conversion without reverter", {Values({{"MimeType", 0, "application/vnd.tq.dataconvert.abc"}})}},
        {"the prefix alone", {Values({{"MimeType", 0, "application/vnd.tq.dataconvert"}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The recorder is shared by the cases, so its count starts again for each.
        response.answers = 0;
        ASSERT_EQ(controller->RevertHeaders(file, Headers(c.headers), values), QZR_OK);
        EXPECT_EQ(response.answers, 1);
        EXPECT_FALSE(response.reverted);
        // Pointers are compared, not contents: the adapter must get back the very objects it
        // passed in.
        EXPECT_EQ(response.fileHeader, file);
        EXPECT_EQ(response.list, &list);
        EXPECT_EQ(response.values, values);
        EXPECT_TRUE(reverter->calls.empty());
        ReleaseHeaders();
    }
    // Without a reverter packets pass straight on.
    IQZPacket* packet = Packet(7);
    EXPECT_EQ(controller->FilterPacket(packet), QZR_OK);
    EXPECT_EQ(next.times, std::vector<uint32_t>{7});
    packet->Release();
    values->Release();
    file->Release();
}

TEST_F(DataRevertTest, ThePrefixIsMatchedWithoutRegardToCase)
{
    IQZValues* file = Values({{"Title", 0, "Converted"}});
    // The prefix is in capitals but "xyz" is not, since the conversion name goes to the plug-in
    // search just as it was received.
    ASSERT_EQ(controller->RevertHeaders(file, Headers({Values({{"MimeType", 0, "APPLICATION/VND.TQ.DATACONVERT.xyz"}})}),
                                        nullptr),
              QZR_OK);
    EXPECT_EQ(reverter->calls, std::vector<std::string>{"Start"});
    // Shows that InitPlugin received the controller's own context.
    EXPECT_EQ(reverter->context, static_cast<IUnknown*>(platform));
    // No answer yet: the controller is waiting for DataRevertInitDone, which this test never
    // sends.
    EXPECT_EQ(response.answers, 0);
    file->Release();
}

TEST_F(DataRevertTest, PackedHeadersGiveTheirEntries)
{
    // The first two cases must agree: std::string("Hello", 6) takes in the literal's NUL, so
    // nothing is added to it, while plain "Hello" gets one. The later ones stop the walk early:
    // four bytes are one short of an entry's start, a name claims 0x7FFFFFFF bytes with 4 left,
    // and a value claims 0xFFFFFFFF with none left. Entries read before the stop are kept.
    struct Case {
        const char* pszName;
        std::string packed;
        std::vector<std::string> properties;
    } cases[] = {
        {"a string with its terminator", PackedEntry('s', "Title", std::string("Hello", 6)), {"Title=72 101 108 108 111 0"}},
        {"a string without one gets it", PackedEntry('s', "Title", "Hello"), {"Title=72 101 108 108 111 0"}},
        {"an empty string", PackedEntry('s', "Empty", ""), {"Empty=0"}},
        {"four bytes", std::string("\x75\x00\x00\x00", 4), {}},
        {"all three kinds",
         PackedEntry('u', "StreamNumber", "", 7) + PackedEntry('s', "MimeType", "audio/x-qj-auvela") +
             PackedEntry('b', "OpaqueData", std::string("\x01\x00\x02", 3)),
         {"StreamNumber=7", "MimeType=97 117 100 105 111 47 120 45 113 106 45 97 117 118 101 108 97 0",
          "OpaqueData=1 0 2"}},
        {"an unknown type ends the walk", PackedEntry('u', "A", "", 1) + PackedEntry('x', "B", "") +
                                              PackedEntry('u', "C", "", 3),
         {"A=1"}},
        {"a name longer than the buffer", std::string("u\x7F\xFF\xFF\xFF" "Name", 9), {}},
        {"a value longer than the buffer", PackedEntry('u', "A", "", 1) + std::string("b\x00\x00\x00\x01Z\xFF\xFF\xFF\xFF", 10),
         {"A=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        IQZBuffer* buffer = Buffer(c.packed);
        IQZValues* values = controller->InflateConvertHeader(buffer);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(Properties(values), c.properties);
        values->Release();
        buffer->Release();
    }
    // A null buffer gives an empty set that still has to be released.
    IQZValues* none = controller->InflateConvertHeader(nullptr);
    EXPECT_TRUE(Properties(none).empty());
    none->Release();
}

TEST_F(DataRevertTest, EveryTruncationOfAPackedHeaderYieldsTheWholeEntriesBeforeIt)
{
    // In the layout InflateConvertHeader reads, these take 21, 18 and 55 bytes, for example 5 + 12
    // + 4 for the first, so the whole is 94 bytes long.
    const std::string entries[] = {PackedEntry('u', "StreamNumber", "", 3), PackedEntry('s', "Name", "Video"),
                                   PackedEntry('b', "Opaque", std::string(40, '\x5A'))};
    const std::string packed = entries[0] + entries[1] + entries[2];
    for (size_t length = 0; length <= packed.size(); ++length) {
        // Only the bytes of the prefix exist: a buffer of exactly that size.
        IQZBuffer* buffer = Buffer(packed.substr(0, length));
        IQZValues* values = controller->InflateConvertHeader(buffer);
        size_t whole = 0;
        // Counts the entries that end within the prefix: a length of 38 gives 1, 39 gives 2, and 3
        // are reached only at 94.
        for (size_t end = 0; whole < 3 && end + entries[whole].size() <= length; ++whole)
            end += entries[whole].size();
        EXPECT_EQ(Properties(values).size(), whole) << length;
        values->Release();
        buffer->Release();
    }
}

TEST_F(DataRevertTest, ConvertedHeadersComeBackRevertedWithControlBuffersFirst)
{
    // A file header carrying its packed original and control data (1 2 3 in base64).
    IQZValues* file = Values({{"Title", 0, "Announced"}});
    SetBuffer(file, "DataConvertFileHeader", PackedEntry('s', "Title", "Original") + PackedEntry('u', "StreamCount", "", 2));
    // The length of 5 includes the NUL, which RevertHeaders must cut off before decoding the four
    // characters.
    SetBuffer(file, "DataConvertBuffer", std::string("AQID", 5));
    // One stream header carrying its packed original, one naming its type before conversion.
    IQZValues* packedStream = Values({{"MimeType", 0, "application/vnd.tq.dataconvert.xyz"}});
    SetBuffer(packedStream, "DataConvertStreamHeader",
              PackedEntry('u', "StreamNumber", "", 1) + PackedEntry('s', "MimeType", "audio/x-qj-auvela"));
    IQZValues* plainStream = Values({{"MimeType", 0, "application/vnd.tq.dataconvert.xyz"},
                                     {"PreConvertMimeType", 0, "video/x-qj-vistrel"},
                                     {"StreamNumber", 2}});
    IQZValues* values = Values({{"Session", 9}});
    ASSERT_EQ(controller->RevertHeaders(file, Headers({packedStream, plainStream}), values), QZR_OK);
    IQZBuffer* later = Buffer("\x04\x05");
    ASSERT_EQ(controller->ControlBufferReady(later), QZR_OK);
    // Both control buffers are waiting in the queue at this point, the one from the file header
    // and the later one.
    EXPECT_EQ(reverter->calls, std::vector<std::string>{"Start"});

    // Ready: the queued control data in arrival order, then the file header.
    reverter->response->DataRevertInitDone(QZR_OK);
    // "File Original" shows that the unpacked file header went to the reverter and not the
    // announced one.
    EXPECT_EQ(reverter->calls, (std::vector<std::string>{"Start", "Control 1 2 3", "Control 4 5", "File Original"}));
    // The same buffer again, now passed on at once because the reverter is ready.
    controller->ControlBufferReady(later);
    EXPECT_EQ(reverter->calls.back(), "Control 4 5");
    later->Release();

    // The stream headers one at a time, in order; an answer without a header keeps the one given.
    IQZValues* replacement = Values({{"Title", 0, "Reverted"}});
    // The replacement takes the place of the unpacked file header and must turn up in the final
    // answer.
    reverter->response->RevertedFileHeaderReady(QZR_OK, replacement);
    EXPECT_EQ(reverter->calls.back(), "Stream audio/x-qj-auvela");
    reverter->response->RevertedStreamHeaderReady(QZR_OK, nullptr);
    EXPECT_EQ(reverter->calls.back(), "Stream video/x-qj-vistrel");
    // One stream header is still with the reverter, so the adapter must not have heard anything.
    EXPECT_EQ(response.answers, 0);
    reverter->response->RevertedStreamHeaderReady(QZR_OK, nullptr);

    ASSERT_EQ(response.answers, 1);
    EXPECT_TRUE(response.reverted);
    EXPECT_EQ(response.fileHeader, replacement);
    EXPECT_EQ(response.values, values);
    ASSERT_EQ(response.streamHeaders.size(), 2u);
    // The first header was unpacked into a new set, so its properties are compared. The second is
    // the caller's own object, so the pointer is enough.
    EXPECT_EQ(Properties(response.streamHeaders[0]),
              (std::vector<std::string>{"StreamNumber=1", "MimeType=97 117 100 105 111 47 120 45 113 106 45 97 117 118 101 108 97 0"}));
    EXPECT_EQ(response.streamHeaders[1], plainStream);
    EXPECT_EQ(TextOf(plainStream, "MimeType"), "video/x-qj-vistrel");

    // The reverter's control data goes to the server.
    IQZBuffer* outgoing = Buffer("\x09");
    reverter->response->SendControlBuffer(outgoing);
    EXPECT_EQ(response.sent, std::vector<std::string>{"9"});
    outgoing->Release();
    replacement->Release();
    values->Release();
    file->Release();
}

// A second description (a re-describe) reverts afresh: its control data waits for the new
// initialisation and the answer holds only its own stream headers.
TEST_F(DataRevertTest, ASecondDescriptionStartsTheRevertAfresh)
{
    // The stream has no PreConvertMimeType, so its type is left as it is and the same header still
    // names the conversion in the second round.
    IQZValues* file = Values({{"Title", 0, "Announced"}});
    SetBuffer(file, "DataConvertBuffer", std::string("AQID", 5));
    IQZValues* stream = Values({{"MimeType", 0, "application/vnd.tq.dataconvert.xyz"}, {"StreamNumber", 1}});
    CQZSimpleList* headers = Headers({stream});
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The reverter's calls are cleared but the answers are not, so response.answers must equal
        // the round number.
        reverter->calls.clear();
        ASSERT_EQ(controller->RevertHeaders(file, headers, nullptr), QZR_OK);
        EXPECT_EQ(reverter->calls, std::vector<std::string>{"Start"}) << "control data waits for the reverter";
        reverter->response->DataRevertInitDone(QZR_OK);
        reverter->response->RevertedFileHeaderReady(QZR_OK, nullptr);
        reverter->response->RevertedStreamHeaderReady(QZR_OK, nullptr);
        // "Control 1 2 3" appears once in each round: the first flush emptied the queue, and the
        // second call filled it again from the file header.
        EXPECT_EQ(reverter->calls, (std::vector<std::string>{"Start", "Control 1 2 3", "File Announced",
                                                             "Stream application/vnd.tq.dataconvert.xyz"}));
        ASSERT_EQ(response.answers, round);
        // One header and not two in the second round, because RevertHeaders empties the list of
        // reverted headers.
        EXPECT_EQ(response.streamHeaders, std::vector<IQZValues*>{stream});
    }
    file->Release();
}

TEST_F(DataRevertTest, PacketsLeaveInArrivalOrder)
{
    IQZValues* file = Values({});
    ASSERT_EQ(controller->RevertHeaders(file, Headers({Values({{"MimeType", 0, "application/vnd.tq.dataconvert.xyz"}})}),
                                        nullptr),
              QZR_OK);
    IQZPacket* packets[] = {Packet(10), Packet(20), Packet(30)};
    for (IQZPacket* packet : packets)
        EXPECT_EQ(controller->FilterPacket(packet), QZR_OK);
    EXPECT_EQ(reverter->calls, (std::vector<std::string>{"Start", "Packet 10", "Packet 20", "Packet 30"}));
    // The reverter has all three packets but has answered for none, so nothing may have gone on.
    EXPECT_TRUE(next.times.empty());

    // Each answer releases the oldest pending packet, or what the reverter made of it.
    IQZPacket* replaced = Packet(31);
    reverter->response->RevertedDataReady(QZR_OK, nullptr);
    reverter->response->RevertedDataReady(QZR_OK, nullptr);
    // The third answer brings a packet of its own, so 31 goes on in place of 30.
    reverter->response->RevertedDataReady(QZR_OK, replaced);
    EXPECT_EQ(next.times, (std::vector<uint32_t>{10, 20, 31}));
    // A count of 1 means the controller has given up its queue references, also for packet 30,
    // which was replaced and never sent on.
    for (IQZPacket* packet : packets)
        EXPECT_EQ(static_cast<CQZPacket*>(packet)->m_lRefCount.load(), 1);

    // Done: packets pass straight on again.
    controller->Done();
    // With the reverter released, FilterPacket goes directly to the next filter, and time 10
    // arrives without any answer being given.
    controller->FilterPacket(packets[0]);
    EXPECT_EQ(next.times.back(), 10u);
    for (IQZPacket* packet : packets)
        packet->Release();
    replaced->Release();
    file->Release();
}

} // namespace
} // namespace engine_test

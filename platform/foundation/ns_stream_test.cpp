#include "platform/foundation/ns_stream.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/ns_data_base64.h"
#include "platform/foundation/ns_operation.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"

namespace {

class StreamEventRecorder : public NSStreamDelegate {
public:
    void streamHandleEvent(NSStream&, NSStreamEvent event) override { events.push_back(event); }
    std::vector<int> events;
};

TEST(NSStream, DataInputReadsInPiecesAndAnnouncesOnItsRunLoop) {
    auto stream = NSInputStream::inputStreamWithData(NSData{1, 2, 3, 4, 5});
    auto recorder = std::make_shared<StreamEventRecorder>();
    EXPECT_EQ(stream->delegate(), stream.get());
    stream->setDelegate(recorder);
    stream->scheduleInRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusNotOpen);
    std::uint8_t buffer[3];
    EXPECT_EQ(stream->read(buffer, 3), -1);
    stream->open();
    EXPECT_EQ(stream->read(buffer, 3), 3);
    EXPECT_EQ(stream->read(buffer, 3), 2);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusAtEnd);
    EXPECT_EQ(stream->read(buffer, 3), 0);
    EXPECT_TRUE(recorder->events.empty());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return recorder->events.size() == 3; }));
    EXPECT_EQ(recorder->events, (std::vector<int>{NSStreamEventHasBytesAvailable, NSStreamEventHasBytesAvailable,
                                                  NSStreamEventEndEncountered}));
    stream->removeFromRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    stream->close();
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusClosed);
}

TEST(NSStream, MemoryOutputGrowsOrTakesWhatItsBufferHolds) {
    auto memory = NSOutputStream::outputStreamToMemory();
    memory->open();
    std::uint8_t bytes[4] = {9, 8, 7, 6};
    EXPECT_EQ(memory->write(bytes, 4), 4);
    EXPECT_EQ(memory->write(bytes, 2), 2);
    EXPECT_EQ(memory->propertyForKey(NSStreamDataWrittenToMemoryStreamKey), Value(NSData{9, 8, 7, 6, 9, 8}));

    auto bounded = NSOutputStream::outputStreamToBuffer(5);
    bounded->open();
    EXPECT_EQ(bounded->write(bytes, 4), 4);
    EXPECT_TRUE(bounded->hasSpaceAvailable());
    EXPECT_EQ(bounded->write(bytes, 4), 1);
    EXPECT_FALSE(bounded->hasSpaceAvailable());
    EXPECT_EQ(bounded->write(bytes, 4), 0);
}

TEST(NSStream, FileStreamsKeepTheirOffsetAndReportAMissingFile) {
    auto path = processTemporaryPath("mirovo-stream").string();
    auto out = NSOutputStream::outputStreamToFileAtPath(path, false);
    out->open();
    std::string text = "0123456789";
    EXPECT_EQ(out->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 10);
    EXPECT_EQ(out->propertyForKey(NSStreamFileCurrentOffsetKey).integerValue(), 10);
    out->close();

    auto in = NSInputStream::inputStreamWithFileAtPath(path);
    EXPECT_TRUE(in->setPropertyForKey(Value(4), NSStreamFileCurrentOffsetKey));
    in->open();
    std::uint8_t buffer[16];
    EXPECT_EQ(in->read(buffer, 16), 6);
    EXPECT_EQ(buffer[0], '4');
    EXPECT_EQ(in->streamStatus(), NSStreamStatusAtEnd);
    std::filesystem::remove(path);

    auto missing = NSInputStream::inputStreamWithFileAtPath(path);
    missing->open();
    EXPECT_EQ(missing->streamStatus(), NSStreamStatusError);
    ASSERT_TRUE(missing->streamError());
    EXPECT_EQ(missing->streamError()->code(), ENOENT);
}

TEST(Base64, EncodesAndDecodesTheRFC4648VectorsAndRefusesMalformedText) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64EncodedString(plain), encoded);
        auto decoded = dataFromBase64EncodedString(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
    EXPECT_EQ(base64EncodedString(NSData{0xfb, 0xff}), "+/8=");
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zm9"}) EXPECT_FALSE(dataFromBase64EncodedString(bad)) << bad;
}

TEST(NSOperation, TheCompletionBlockRunsOnceWhenTheOperationFinishes) {
    auto operation = NSBlockOperation::blockOperationWithBlock([] {});
    int completions = 0;
    operation->setCompletionBlock([&] { completions += operation->isFinished() ? 1 : 100; });
    operation->start();
    operation->start();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(operation->completionBlock());
}

}  // namespace

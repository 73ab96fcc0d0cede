// The network input read through the platform's URL loading, against servers that answer in one way
// each: honestly, with the whole file to a ranged request, with the connection cut halfway, with the
// connection held after the last byte, with a range that starts elsewhere, or with a refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "platform/avfoundation/av_demuxer_input.h"
#include "platform/avfoundation/av_network_input.h"
#include "tests/support/loopback_scripted_server.h"

namespace {

// The alphabet repeats every 26 bytes, so bytes read from a wrong offset compare unequal unless
// the shift is a multiple of 26.
const std::string kFile = [] {
    std::string bytes;
    for (int i = 0; i < 3000000; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
}();

// The offset a request asks from; 0 without a Range.
size_t AskedFrom(const std::string& request) {
    // The 13 skips "Range: bytes=" itself, and the number ends at the dash: "bytes=2000017-" gives
    // 2000017.
    const size_t range = request.find("Range: bytes=");
    return range == std::string::npos ? 0 : std::strtoull(request.c_str() + range + 13, nullptr, 10);
}

// The body runs from the offset to the file's end. The offset must not exceed the file's size: at
// 3,000,000 the body is empty, beyond it substr throws, hence the callers' std::min.
std::string RangeAnswer(size_t from, size_t total) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(kFile.size() - from) + "\r\nContent-Range: bytes " +
           std::to_string(from) + "-" + std::to_string(kFile.size() - 1) + "/" + std::to_string(total) + "\r\n\r\n" + kFile.substr(from);
}

struct ServerWay {
    const char* name;
    // Answers one request on its connection; false closes the connection.
    std::function<bool(LoopbackScriptedServer::Connection&, const std::string& request)> answer;
    int result;  // what reading from the middle to the end gives: 0 for the file's bytes, else the error
};

TEST(AVNetworkInput, ReadsAndSeeksGiveTheFilesBytesOrTheServersFault) {
    const ServerWay ways[] = {
        {"honest", [](auto& connection, const std::string& request) {
             const size_t from = std::min(AskedFrom(request), kFile.size());
             return connection.Send(RangeAnswer(from, kFile.size()));
         }, 0},
        {"the whole file to every request", [](auto& connection, const std::string&) {
             // The Range is ignored, so the reader itself has to pass over the bytes before the
             // place it seeked to.
             return connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kFile.size()) + "\r\n\r\n" + kFile);
         }, 0},
        {"cut halfway each time", [](auto& connection, const std::string& request) {
             const size_t from = std::min(AskedFrom(request), kFile.size());
             const std::string answer = RangeAnswer(from, kFile.size());
             // The headers still state the full length while half of the body is left out. Asked
             // for the last 999,983 bytes, it sends 499,992. The half left out rounds down, so a
             // single remaining byte is sent and repeated requests do reach the end.
             connection.Send(answer.substr(0, answer.size() - (kFile.size() - from) / 2));
             return false;
         }, 0},
        {"held after the last byte", [](auto& connection, const std::string& request) {
             const size_t from = std::min(AskedFrom(request), kFile.size());
             if (!connection.Send(RangeAnswer(from, kFile.size()))) return false;
             // Later requests on this connection are read but not answered, so a reader waiting
             // here for more gets nothing.
             while (!connection.Stopping() && !connection.ReadRequest().empty()) {
             }
             return false;
         }, 0},
        {"a range from the start whatever is asked", [](auto& connection, const std::string&) {
             // This fits a request from the start, so opening succeeds and the mismatch shows only
             // when reading from the middle.
             return connection.Send(RangeAnswer(0, kFile.size()));
         }, AVDemuxerAnswerMismatch},
        {"refused", [](auto& connection, const std::string&) {
             return connection.Send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
         }, AVERROR_HTTP_FORBIDDEN},
    };
    for (const ServerWay& way : ways) {
        SCOPED_TRACE(way.name);
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            for (std::string request; !(request = connection.ReadRequest()).empty();)
                if (!way.answer(connection, request)) return;
        });
        AVDictionary* options = nullptr;
        // In microseconds: 5 seconds, above the 3 allowed below, so one wait that runs to the
        // limit fails the test.
        av_dict_set(&options, "rw_timeout", "5000000", 0);
        AVIOContext* io = nullptr;
        const auto started = std::chrono::steady_clock::now();
        const int opened = AVNetworkInputOpen(server.urlFor("/file.bin"), AVIOInterruptCB{nullptr, nullptr}, options, &io);
        av_dict_free(&options);
        // The opening waits for the first answer, so it reports the refusal itself and leaves
        // nothing to read.
        if (way.result == AVERROR_HTTP_FORBIDDEN) {
            EXPECT_EQ(opened, way.result);
            continue;
        }
        ASSERT_EQ(opened, 0);
        EXPECT_EQ(avio_size(io), static_cast<int64_t>(kFile.size()));
        // Offset 2,000,017 leaves 999,983 bytes. The first of them is 't', so data from the file's
        // start ('a') cannot pass for it.
        const size_t middle = kFile.size() * 2 / 3 + 17;
        EXPECT_EQ(avio_seek(io, static_cast<int64_t>(middle), SEEK_SET), static_cast<int64_t>(middle));
        // Room for more than is left, so surplus bytes would show in the comparison. A read may
        // give fewer bytes than asked, hence the loop.
        std::string read(kFile.size(), '\0');
        int total = 0, result = 0;
        while ((result = avio_read(io, reinterpret_cast<unsigned char*>(read.data()) + total, static_cast<int>(read.size()) - total)) > 0)
            total += result;
        if (way.result == 0) {
            EXPECT_EQ(read.substr(0, static_cast<size_t>(total)), kFile.substr(middle));
            EXPECT_TRUE(avio_feof(io));
        } else {
            // No byte of the wrong range may be handed out before the error.
            EXPECT_EQ(total, 0);
            EXPECT_EQ(io->error, way.result);
        }
        // Nothing waits out the time limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        AVNetworkInputClose(&io);
        EXPECT_EQ(io, nullptr);
    }
}

}  // namespace

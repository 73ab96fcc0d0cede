/*
 * Feeds FFmpeg from an http or https address through libcurl, behind an AVIOContext whose read and
 * seek callbacks lead to one Reader. The code starts no thread of its own: pump() drives the
 * transfer while open() or read() waits, and curl's callbacks parse the headers and fill a buffer
 * that read() empties. A seek moves within that buffer, reads on past it, or drops the transfer so
 * that the next read asks for a range from the new offset. Once opening succeeds the context owns
 * the Reader, and AVNetworkInputClose has to free both.
 */
#include "platform/avfoundation/av_network_input.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

extern "C" {
#include <libavformat/avio.h>
#include <libavformat/version.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
}

#include "platform/avfoundation/av_demuxer_input.h"
#include "platform/avfoundation/lowercased.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBufferSize = 32768;
// The twenty-first redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS, which
// transferFailure() gives a code of its own.
constexpr long kMaximumRedirects = 20;
// What servers were told by the library's own protocol.
constexpr const char* kUserAgent = "Lavf/" AV_STRINGIFY(LIBAVFORMAT_VERSION);
// Data received ahead of the reads beyond which the transfer pauses, and below which it goes on: a
// seek further ahead asks the server for its range, as the library's protocol does.
constexpr std::size_t kPauseAbove = 128 * 1024;
// The gap between the two marks, 128 KiB and 64 KiB, keeps the transfer from pausing and resuming
// at every small read.
constexpr std::size_t kResumeBelow = kPauseAbove / 2;
// How far ahead of the transfer a seek may land and still be reached by reading on.
constexpr std::int64_t kReadOnLimit = 64 * 1024;

// Statuses without a code of their own fall into groups: 503 is a server error, 410 another 4xx,
// and a 3xx that could not be followed a plain EIO.
int httpFailure(long status) {
    switch (status) {
    case 400: return AVERROR_HTTP_BAD_REQUEST;
    case 401: return AVERROR_HTTP_UNAUTHORIZED;
    case 403: return AVERROR_HTTP_FORBIDDEN;
    case 404: return AVERROR_HTTP_NOT_FOUND;
    default: return status >= 500 ? AVERROR_HTTP_SERVER_ERROR : status >= 400 ? AVERROR_HTTP_OTHER_4XX : AVERROR(EIO);
    }
}

int transferFailure(CURLcode result) {
    switch (result) {
    case CURLE_TOO_MANY_REDIRECTS: return AVDemuxerTooManyRedirects;
    case CURLE_COULDNT_CONNECT: return AVERROR(ECONNREFUSED);
    case CURLE_OPERATION_TIMEDOUT: return AVERROR(ETIMEDOUT);
    case CURLE_ABORTED_BY_CALLBACK: return AVERROR_EXIT;
    default: return AVERROR(EIO);
    }
}

// Reads one address as a stream, with one transfer at a time. buffer_[taken_] is the byte at
// position_, and skip_ counts the incoming bytes to drop before the next one is kept. Curl holds a
// pointer to the object while a transfer exists, so it must not move in memory.
class Reader {
public:
    Reader(std::string url, const AVIOInterruptCB& interrupt, const AVDictionary* options) : url_(std::move(url)), interrupt_(interrupt) {
        // The value is in microseconds; without it timeout_ stays zero, which means no limit. The
        // options are copied here, so the dictionary may go once the constructor returns.
        if (const AVDictionaryEntry* entry = av_dict_get(options, "rw_timeout", nullptr, 0))
            timeout_ = std::chrono::microseconds(std::strtoll(entry->value, nullptr, 10));
        if (const AVDictionaryEntry* entry = av_dict_get(options, "ca_file", nullptr, 0)) caFile_ = entry->value;
        const AVDictionaryEntry* verify = av_dict_get(options, "tls_verify", nullptr, 0);
        // Only the exact value "0" turns verification off; a missing option leaves it on.
        verify_ = !verify || std::strcmp(verify->value, "0") != 0;
        multi_ = curl_multi_init();
    }
    ~Reader() {
        // The easy handle has to leave the multi handle before that is cleaned up.
        stop();
        if (multi_) curl_multi_cleanup(multi_);
    }

    bool seekable() const { return seekable_; }

    // The first answer's headers.
    int open() {
        if (!multi_) return AVERROR(ENOMEM);
        // Even the first request asks for a range, "0-", so that a 206 shows at once that ranges
        // work and how long the file is. Body bytes that arrive with the headers wait in the
        // buffer for the first read.
        start(0);
        const int pumped = pump([this] { return headersDone_ || failure_ != 0; });
        if (pumped < 0) return pumped;
        // A refused answer sets headersDone_ as well, so the failure has to be looked at first.
        if (failure_) return failure_;
        if (!headersDone_) return ended_ != CURLE_OK ? transferFailure(ended_) : AVERROR(EIO);
        return 0;
    }

    // Returns between one and `wanted` bytes or a negative error. Each pass of the loop either
    // returns or drops a transfer that did deliver something and asks again from position_.
    int read(std::uint8_t* into, int wanted) {
        for (;;) {
            // With a known size the end is reported without waiting for the server, which may hold
            // the connection open after its last byte.
            if (size_ >= 0 && position_ >= size_) return AVERROR_EOF;
            if (!easy_) start(position_);
            const int pumped = pump([this] { return available() > 0 || failure_ != 0; });
            if (pumped < 0) {
                // After an interrupt or a timeout the next read starts a new request from the same
                // position.
                stop();
                return pumped;
            }
            // The failed transfer is kept, so reading again at this position returns the same
            // error without a new request.
            if (failure_) return failure_;
            if (const std::size_t ready = available()) {
                const std::size_t count = std::min(ready, static_cast<std::size_t>(wanted));
                std::memcpy(into, buffer_.data() + taken_, count);
                taken_ += count;
                position_ += static_cast<std::int64_t>(count);
                goOn();
                return static_cast<int>(count);
            }
            // The transfer ended with nothing more to give.
            const bool delivered = delivered_ > 0;
            const CURLcode ended = ended_;
            stop();
            // This keeps the loop from asking forever. If 1000 bytes came and the size is unknown,
            // a second request starts at 1000; when it gives nothing, the size is settled as 1000.
            if (!delivered) {
                if (ended != CURLE_OK && ended != CURLE_PARTIAL_FILE) return transferFailure(ended);
                // The server has no bytes from here: its data ends, whatever length it stated.
                size_ = position_;
                return AVERROR_EOF;
            }
            // Bytes came and the answer ended early, or its range ended before the end: the rest is asked for.
        }
    }

    // Sends no new request: at most the running transfer is dropped, and the next read starts
    // another. A target past the end is accepted, and with a known size the read there reports the
    // end.
    std::int64_t seek(std::int64_t offset, int whence) {
        // AVSEEK_FORCE is a flag added to the other values, so it is cleared before they are
        // compared.
        whence &= ~AVSEEK_FORCE;
        // A question about the size, which leaves the position alone.
        if (whence == AVSEEK_SIZE) return size_ >= 0 ? size_ : AVERROR(ENOSYS);
        std::int64_t target = offset;
        if (whence == SEEK_CUR) target = position_ + offset;
        else if (whence == SEEK_END) {
            if (size_ < 0) return AVERROR(ENOSYS);
            target = size_ + offset;
        } else if (whence != SEEK_SET) return AVERROR(EINVAL);
        if (target < 0) return AVERROR(EINVAL);
        const std::int64_t ahead = target - position_;
        // The target lies in the buffer or right at its end. At position 1000 with 300 bytes
        // ready, a seek to 1200 just takes 200 of them.
        if (ahead >= 0 && ahead <= static_cast<std::int64_t>(available())) {
            taken_ += static_cast<std::size_t>(ahead);
        } else if (!seekable_ && ahead < 0) {
            // A server that serves no ranges cannot go back: asking it again would read the whole file
            // anew for every step back.
            return AVERROR(ENOSYS);
        } else if (easy_ && !failure_ && ahead > 0 &&
                   (!seekable_ || ahead - static_cast<std::int64_t>(available()) <= kReadOnLimit)) {
            // With 1000 bytes ready and a target 5000 ahead, the buffer is used up and 4000
            // incoming bytes will be dropped. The count is added to, since an earlier skip may not
            // be finished.
            skip_ += static_cast<std::size_t>(ahead) - available();
            taken_ = buffer_.size();
        } else {
            // Too far ahead, or any step back on a server with ranges, even to bytes still lying
            // before taken_.
            stop();
        }
        position_ = target;
        // The jump may have emptied the buffer of a paused transfer. Unless it is resumed here,
        // the next read would wait for data that cannot come.
        goOn();
        return target;
    }

private:
    std::size_t available() const { return buffer_.size() - taken_; }

    // Replaces any running transfer with one from the given offset and resets what belongs to a
    // transfer. position_, size_ and seekable_ describe the file and stay.
    void start(std::int64_t from) {
        stop();
        static std::once_flag initialised;
        std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        easy_ = curl_easy_init();
        if (!easy_) {
            // pump() sees the failure as reached at once, so the caller returns it without running
            // anything.
            failure_ = AVERROR(ENOMEM);
            return;
        }
        from_ = from;
        // An open range: "1000-" asks for everything from byte 1000 on.
        range_ = std::to_string(from) + "-";
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_RANGE, range_.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are held to the same schemes, so one that leads to a file address ends the
        // transfer with an error.
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaximumRedirects);
        // Keeps libcurl from using signals, which would affect the whole process and its other
        // threads.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, kUserAgent);
        // Each request on a connection of its own: a server may hold the last one without answering more.
        curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
        // Both checks follow the one option; 2 is curl's value for matching the certificate's name
        // against the host.
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, verify_ ? 1L : 0L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, verify_ ? 2L : 0L);
        if (!caFile_.empty()) {
            curl_easy_setopt(easy_, CURLOPT_CAINFO, caFile_.c_str());
            // Without this, authorities from curl's default directory could be accepted besides
            // those in the given file.
            curl_easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
        }
        if (timeout_.count() > 0)
            curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count() / 1000));
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Reader::onHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Reader::onData);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_multi_add_handle(multi_, easy_);
        // No header or data callback runs before pump() drives the multi handle, so resetting the
        // state after adding the handle is early enough.
        buffer_.clear();
        taken_ = 0;
        skip_ = 0;
        delivered_ = 0;
        headersDone_ = paused_ = finished_ = nothingHere_ = false;
        ended_ = CURLE_OK;
        failure_ = 0;
        // Counting from the request makes the time limit cover the wait for the first header too.
        lastData_ = Clock::now();
    }

    // Does nothing without a transfer, so it can be called at any time. It leaves ended_ and
    // failure_ as they are until the next start().
    void stop() {
        if (!easy_) return;
        curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
        buffer_.clear();
        taken_ = 0;
        skip_ = 0;
    }

    // Lets a paused transfer go on once the reads took most of what it held.
    void goOn() {
        // Taken bytes are erased only in large pieces, to avoid moving the rest of the buffer at
        // every read.
        if (taken_ > kResumeBelow) {
            buffer_.erase(0, taken_);
            taken_ = 0;
        }
        if (easy_ && paused_ && available() < kResumeBelow) {
            // Cleared before the call, because curl may deliver data from within it and data() may
            // pause again; clearing it afterwards would lose that second pause.
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
    }

    // Runs the transfer until `enough` holds or it ends; the library's error for an interrupt or a
    // wait for data longer than the time limit.
    template <typename Enough>
    int pump(Enough enough) {
        // Asking `enough` first lets a read that the buffer can serve return without touching the
        // network.
        while (!enough() && !finished_) {
            if (interrupt_.callback && interrupt_.callback(interrupt_.opaque)) return AVERROR_EXIT;
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                    // The handle and the buffer stay, so reads can empty what has arrived before
                    // read() acts on the result.
                    finished_ = true;
                    ended_ = message->data.result;
                }
            }
            if (enough() || finished_) break;
            // The limit is on silence and not on the whole transfer: header lines and accepted
            // data move lastData_ on.
            if (timeout_.count() > 0 && !paused_ && Clock::now() - lastData_ > timeout_) return AVERROR(ETIMEDOUT);
            // Waits at most 50 ms, so the interrupt callback is asked again soon even when the
            // server is silent.
            curl_multi_poll(multi_, nullptr, 0, 50, nullptr);
        }
        return 0;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        // Curl's data has no terminating zero, hence the explicit length. Returning any other
        // count would abort the transfer.
        static_cast<Reader*>(self)->header(std::string(data, size * count));
        return size * count;
    }

    void header(std::string line) {
        lastData_ = Clock::now();
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // Each hop of a redirect brings its own status line, so what the previous answer stated is
        // forgotten here.
        if (line.rfind("HTTP/", 0) == 0) {
            const std::size_t space = line.find(' ');
            status_ = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
            length_ = rangeStart_ = rangeEnd_ = total_ = -1;
            acceptsRanges_ = location_ = false;
            return;
        }
        // A 3xx without a Location leads nowhere and counts as the final answer, which answered()
        // turns into a failure.
        if (line.empty()) {
            // A redirect's headers end here too; the one it leads to answers.
            if (!(status_ >= 300 && status_ < 400 && location_)) answered();
            return;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return;
        const std::string name = lowercased(line.substr(0, colon));
        const char* value = line.c_str() + colon + 1;
        while (*value == ' ' || *value == '\t') ++value;
        if (name == "content-length") {
            length_ = std::strtoll(value, nullptr, 10);
        } else if (name == "location") {
            location_ = true;
        } else if (name == "accept-ranges") {
            acceptsRanges_ = lowercased(value).find("bytes") != std::string::npos;
        } else if (name == "content-range" && lowercased(value).rfind("bytes ", 0) == 0) {
            char* end = nullptr;
            // "bytes 100-999/5000" gives 100, 999 and 5000; a total of "*" leaves total_ at -1.
            rangeStart_ = std::strtoll(value + 6, &end, 10);
            if (end && *end == '-') rangeEnd_ = std::strtoll(end + 1, &end, 10);
            if (end && *end == '/' && end[1] != '*') total_ = std::strtoll(end + 1, nullptr, 10);
        }
    }

    // The answer to the request, its headers all in.
    void answered() {
        headersDone_ = true;
        // At offset 0 a 416 is a failure like other 4xx answers. Further on, read() finds that
        // nothing was delivered and reports the end.
        if (status_ == 416 && from_ > 0) {
            // Nothing to give from there: the data ends.
            nothingHere_ = true;
            return;
        }
        if (status_ >= 400 || status_ < 200 || status_ >= 300) {
            failure_ = httpFailure(status_);
            return;
        }
        if (status_ == 206) {
            // A range other than the one asked is the server's error, not the file's.
            if (rangeStart_ != from_) {
                // Its bytes would otherwise be handed out as if they lay at from_. A 206 without
                // Content-Range fails here too, as rangeStart_ is still -1.
                failure_ = AVDemuxerAnswerMismatch;
                return;
            }
            seekable_ = true;
            // A total is used only if it lies beyond the last byte of the range: 0-999/1000 gives
            // 1000, while 0-999/500 leaves the size unknown, to be found by reading. A size
            // already known is kept.
            if (size_ < 0 && total_ > rangeEnd_) size_ = total_;
            return;
        }
        // The whole file from its first byte: what comes before the asked offset is passed over.
        skip_ = static_cast<std::size_t>(from_);
        seekable_ = acceptsRanges_;
        if (size_ < 0 && length_ >= 0) size_ = length_;
    }

    static size_t onData(char* data, size_t size, size_t count, void* self) { return static_cast<Reader*>(self)->data(data, size * count); }

    size_t data(const char* bytes, size_t count) {
        // The body of an error answer is accepted and dropped, so that it never passes for media
        // data.
        if (!headersDone_ || failure_ || nothingHere_) return count;
        // This comes before any change of state because curl hands over the same bytes again after
        // a pause. The buffer can exceed the mark by one such piece.
        if (available() >= kPauseAbove) {
            paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        lastData_ = Clock::now();
        // With 1500 bytes to skip, a piece of 1000 is dropped whole; of the next 1000, 500 are
        // dropped and 500 kept.
        const std::size_t passed = std::min(skip_, count);
        skip_ -= passed;
        buffer_.append(bytes + passed, count - passed);
        // Skipped bytes don't count, so an answer that ends before the wanted offset counts as
        // having given nothing.
        delivered_ += count - passed;
        return count;
    }

    std::string url_;
    AVIOInterruptCB interrupt_;
    std::chrono::microseconds timeout_{0};
    std::string caFile_;
    bool verify_ = true;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    std::string range_;
    std::int64_t from_ = 0;
    std::int64_t position_ = 0;
    // -1 while unknown; set by an answer that states it, or by read() where the data turns out to
    // end.
    std::int64_t size_ = -1;
    bool seekable_ = false;
    // The running transfer.
    std::string buffer_;
    std::size_t taken_ = 0;
    std::size_t skip_ = 0;
    std::size_t delivered_ = 0;
    bool headersDone_ = false;
    bool nothingHere_ = false;  // the server has no bytes from the offset asked
    bool paused_ = false;
    bool finished_ = false;
    CURLcode ended_ = CURLE_OK;
    int failure_ = 0;
    Clock::time_point lastData_;
    // The answer whose headers come in.
    long status_ = 0;
    std::int64_t length_ = -1;
    std::int64_t rangeStart_ = -1;
    std::int64_t rangeEnd_ = -1;
    std::int64_t total_ = -1;
    bool acceptsRanges_ = false;
    bool location_ = false;
};

int readPacket(void* opaque, std::uint8_t* into, int size) { return static_cast<Reader*>(opaque)->read(into, size); }

std::int64_t seekPacket(void* opaque, std::int64_t offset, int whence) { return static_cast<Reader*>(opaque)->seek(offset, whence); }

}  // namespace

// Returns 0 with the context in *io, or a negative error. Until release() below the Reader is
// freed on every early return.
int AVNetworkInputOpen(const std::string& url, const AVIOInterruptCB& interrupt, const AVDictionary* options, AVIOContext** io) {
    auto reader = std::make_unique<Reader>(url, interrupt, options);
    if (const int opened = reader->open(); opened < 0) return opened;
    // The buffer must come from FFmpeg's allocator, since the library may replace it later.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) return AVERROR(ENOMEM);
    *io = avio_alloc_context(buffer, kBufferSize, 0, reader.get(), &readPacket, nullptr, &seekPacket);
    if (!*io) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    (*io)->seekable = reader->seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    reader.release();
    return 0;
}

// readPacket is local to this code, so its address marks the contexts made here.
bool AVNetworkInputOwns(const AVIOContext* io) { return io && io->read_packet == &readPacket; }

// Takes only contexts made by AVNetworkInputOpen, as the opaque pointer is deleted as a Reader.
// *io is null afterwards, so closing twice does nothing.
void AVNetworkInputClose(AVIOContext** io) {
    if (!*io) return;
    delete static_cast<Reader*>((*io)->opaque);
    // Freed through the context, which holds the current buffer even if the library replaced the
    // first; avio_context_free does not free it.
    av_freep(&(*io)->buffer);
    avio_context_free(io);
}

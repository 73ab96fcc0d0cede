/*
 * Plays the server side of a chunked upload in memory. A request's method, path and query pick a
 * protocol step; respond() counts it, then takes a scripted answer, an interceptor's answer or the
 * result of handle(), in that order. handle() keeps one record per upload: init creates it, chunks
 * extend it in offset order, and commit compares the client's size and checksum with what was
 * received. One mutex guards this state, since requests arrive on the peer's thread while tests
 * read and script from theirs.
 */
#include "tests/support/loopback_chunked_upload_receiver.h"

#include <nlohmann/json.hpp>

namespace {

// Turns "%XX" into one byte and "+" into a space, so "a%20b+c" gives "a b c". A "%" with fewer
// than two characters after it is kept as it stands.
std::string receiverPercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits the query at "&" and "=" before decoding, so an encoded "%26" stays inside its value. A
// name without "=" maps to an empty string, and the last of repeated names wins.
std::map<std::string, std::string> receiverQueryOf(const std::string& target) {
    std::map<std::string, std::string> query;
    const auto mark = target.find('?');
    if (mark == std::string::npos) return query;
    std::size_t start = mark + 1;
    // start may equal the size after a trailing "&": substr then gives an empty pair, which is
    // skipped, and the next start ends the loop.
    while (start <= target.size()) {
        std::size_t end = target.find('&', start);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(start, end - start);
        const auto equals = pair.find('=');
        if (!pair.empty()) {
            query[receiverPercentDecoded(pair.substr(0, equals))] = equals == std::string::npos ? "" : receiverPercentDecoded(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return query;
}

LoopbackMediaAPIAnswer receiverAnswer(int status, const nlohmann::json& body) { return LoopbackMediaAPIAnswer::json(status, body.dump()); }

}  // namespace

// peer_ is set from ownPeer_, which relies on ownPeer_ being declared before it in the class.
LoopbackChunkedUploadReceiver::LoopbackChunkedUploadReceiver(bool tls, std::string uploadPath)
    : uploadPath_(std::move(uploadPath)), ownPeer_(std::make_unique<LoopbackMediaAPIPeer>(tls)), peer_(ownPeer_.get()) {
    peer_->setResponder([this](const LoopbackMediaAPIRequest& request) { return respond(request); });
}

LoopbackChunkedUploadReceiver::LoopbackChunkedUploadReceiver(LoopbackMediaAPIPeer& host, std::string uploadPath)
    : uploadPath_(std::move(uploadPath)), peer_(&host) {}

// Sums the bytes as little-endian 32-bit words modulo 2^32, each word XORed with its index times
// 0x01010101. Byte 0x41 at position 5 is in word 1, lane 1: 0x41 ^ 0x01 = 0x40, which adds 0x4000.
// Because the key depends on the absolute position, the sums of consecutive parts add up to the
// sum of the whole, wherever the cuts fall.
std::uint32_t LoopbackChunkedUploadReceiver::kzcs1Part(const char* bytes, std::size_t length, std::uint64_t position) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i, ++position) {
        // The product is cut to 32 bits, so from word 256 on the key's bytes can differ: word 256
        // gives 0x01010100.
        const std::uint32_t key = static_cast<std::uint32_t>((position / 4) * 0x01010101u);
        const unsigned shift = 8 * (position % 4);
        const std::uint32_t keyByte = (key >> shift) & 0xFF;
        sum += ((static_cast<unsigned char>(bytes[i]) ^ keyByte) & 0xFFu) << shift;
    }
    return sum;
}

// Zero padding still counts, because the key is XORed into it. Length 5 pads positions 5 to 7 in
// word 1 and adds 0x01010100; a multiple of 4 adds nothing.
std::uint32_t LoopbackChunkedUploadReceiver::kzcs1Padding(std::uint64_t length) {
    static const char zeros[4] = {};
    return kzcs1Part(zeros, (4 - length % 4) % 4, length);
}

std::uint32_t LoopbackChunkedUploadReceiver::kzcs1(const std::string& bytes) {
    return kzcs1Part(bytes.data(), bytes.size(), 0) + kzcs1Padding(bytes.size());
}

// Set this before an upload starts: commit goes by the setting at that moment to choose between
// the kept bytes and the running sum.
void LoopbackChunkedUploadReceiver::setKeepsBytes(bool keeps) {
    std::lock_guard lock(mutex_);
    keepsBytes_ = keeps;
}

void LoopbackChunkedUploadReceiver::script(Step step, LoopbackMediaAPIAnswer answer) {
    std::lock_guard lock(mutex_);
    scripts_[step].push_back(std::move(answer));
}

void LoopbackChunkedUploadReceiver::loseNextAnswer(Step step) {
    std::lock_guard lock(mutex_);
    ++answersToLose_[step];
}

void LoopbackChunkedUploadReceiver::setInterceptor(Interceptor interceptor) {
    std::lock_guard lock(mutex_);
    interceptor_ = std::move(interceptor);
}

// Returns copies in the string order of the ids, so "up-10" comes before "up-2".
std::vector<LoopbackChunkedUploadReceiver::Upload> LoopbackChunkedUploadReceiver::uploads() const {
    std::lock_guard lock(mutex_);
    std::vector<Upload> all;
    for (const auto& [id, upload] : uploads_) all.push_back(upload);
    return all;
}

std::optional<LoopbackChunkedUploadReceiver::Upload> LoopbackChunkedUploadReceiver::upload(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = uploads_.find(id);
    if (found == uploads_.end()) return std::nullopt;
    return found->second;
}

std::vector<LoopbackChunkedUploadReceiver::CancelNotice> LoopbackChunkedUploadReceiver::cancelNotices() const {
    std::lock_guard lock(mutex_);
    return cancelNotices_;
}

std::vector<LoopbackChunkedUploadReceiver::ChunkRequest> LoopbackChunkedUploadReceiver::chunkRequests() const {
    std::lock_guard lock(mutex_);
    return chunkRequests_;
}

std::size_t LoopbackChunkedUploadReceiver::stepCount(Step step) const {
    std::lock_guard lock(mutex_);
    auto found = stepCounts_.find(step);
    return found == stepCounts_.end() ? 0 : found->second;
}

// Bytes, count and running sum go back together, so that the next chunk is expected at `offset`
// and a later commit checks out. Nothing happens for an unknown id, an offset at or past the end,
// or an upload whose bytes were not kept.
void LoopbackChunkedUploadReceiver::truncate(const std::string& id, std::size_t offset) {
    std::lock_guard lock(mutex_);
    auto found = uploads_.find(id);
    if (found != uploads_.end() && found->second.bytes.size() > offset) {
        found->second.bytes.resize(offset);
        found->second.received = offset;
        found->second.runningSum = kzcs1Part(found->second.bytes.data(), offset, 0);
    }
}

std::optional<LoopbackMediaAPIAnswer> LoopbackChunkedUploadReceiver::respond(const LoopbackMediaAPIRequest& request) {
    const auto query = receiverQueryOf(request.target);
    std::optional<Step> step;
    if (request.method == "PUT" && request.path == "/v1/media_files") {
        step = Step::CancelNotice;
    } else if (request.method == "GET" && request.path == uploadPath_ + "/upload_status") {
        step = Step::UploadStatus;
    } else if (request.method == "POST" && request.path == uploadPath_ + "/init") {
        step = Step::Init;
    } else if (request.method == "POST" && request.path == uploadPath_ + "/images") {
        step = Step::Image;
    } else if (request.method == "POST" && request.path == uploadPath_ + "/commit") {
        step = Step::Commit;
    } else if (request.method == "POST" && request.path == uploadPath_) {
        // The legacy init and the chunks share one path; only upload_id tells them apart.
        step = query.count("upload_id") ? Step::Chunk : Step::Init;
    }
    if (!step) return LoopbackMediaAPIAnswer::json(404, "{}");
    std::lock_guard lock(mutex_);
    // Counting and recording come before any answer is chosen, so scripted and intercepted
    // requests show up in the counts and lists too.
    ++stepCounts_[*step];
    if (*step == Step::Chunk) {
        ChunkRequest chunk;
        chunk.uploadID = query.count("upload_id") ? query.at("upload_id") : "";
        chunk.offset = query.count("offset") ? std::stoull(query.at("offset")) : 0;
        chunk.length = request.body.size();
        chunkRequests_.push_back(chunk);
    }
    if (*step == Step::CancelNotice) {
        cancelNotices_.push_back({query.count("upload_id") ? query.at("upload_id") : "", request.body, request.headers});
    }
    // A scripted answer skips handle(): the upload stays unchanged and a pending lost answer is
    // not used up.
    auto& queue = scripts_[*step];
    if (!queue.empty()) {
        LoopbackMediaAPIAnswer answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
    // The interceptor runs with the mutex held, so it must not call the receiver's locking
    // methods; it can change the upload through the pointer.
    if (interceptor_) {
        Upload* upload = nullptr;
        if (query.count("upload_id")) {
            auto found = uploads_.find(query.at("upload_id"));
            if (found != uploads_.end()) upload = &found->second;
        }
        if (auto answer = interceptor_(*step, request, upload)) return answer;
    }
    std::optional<LoopbackMediaAPIAnswer> answer = handle(*step, request, query);
    // handle() has already run, so the upload has moved on although the client gets no answer. A
    // client that resends the chunk then meets the offset check.
    if (auto& lose = answersToLose_[*step]; answer && lose > 0) {
        --lose;
        answer->closeUnanswered = true;
    }
    return answer;
}

// Expects the caller to hold the mutex.
std::optional<LoopbackMediaAPIAnswer> LoopbackChunkedUploadReceiver::handle(Step step, const LoopbackMediaAPIRequest& request,
                                                                            const std::map<std::string, std::string>& query) {
    if (step == Step::Init) {
        Upload upload;
        upload.id = "up-" + std::to_string(nextID_++);
        upload.multiple = query.count("multiple") && query.at("multiple") == "true";
        upload.legacyInit = request.path == uploadPath_;
        upload.initBody = request.body;
        uploads_[upload.id] = upload;
        return receiverAnswer(200, {{"upload_id", upload.id}});
    }
    // Answered before the lookup, so a notice for an unknown upload also gets 200.
    if (step == Step::CancelNotice) return receiverAnswer(200, nlohmann::json::object());
    auto found = query.count("upload_id") ? uploads_.find(query.at("upload_id")) : uploads_.end();
    if (found == uploads_.end()) return receiverAnswer(404, nlohmann::json::object());
    Upload& upload = found->second;
    switch (step) {
        case Step::Image:
            upload.image = request.body;
            upload.imageName = query.count("name") ? query.at("name") : "";
            return receiverAnswer(200, {{"upload_id", upload.id}});
        case Step::Chunk: {
            const std::uint64_t offset = query.count("offset") ? std::stoull(query.at("offset")) : 0;
            // With 100 bytes held, a chunk at offset 0 gets 400 with offset 100 and changes
            // nothing, which tells the client where to resume.
            if (offset != upload.received) return receiverAnswer(400, {{"offset", upload.received}});
            // The sum needs the position where this chunk starts, so it is taken before received
            // advances.
            upload.runningSum += kzcs1Part(request.body.data(), request.body.size(), upload.received);
            upload.received += request.body.size();
            if (keepsBytes_) upload.bytes += request.body;
            return receiverAnswer(200, {{"upload_id", upload.id}, {"offset", upload.received}});
        }
        case Step::Commit: {
            // Parsing without exceptions turns a malformed body into a non-object, which fails
            // both checks below and gets 400.
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            // The running sum has no padding, as more chunks could follow; it is added only here.
            // The checksum and its match are recorded even when the commit is refused.
            upload.checksum = keepsBytes_ ? kzcs1(upload.bytes) : upload.runningSum + kzcs1Padding(upload.received);
            const bool sizeMatches = body.is_object() && body.value("file_size", std::uint64_t{0}) == upload.received;
            upload.checksumMatched = body.is_object() && body.value("hashsum", std::uint64_t{0}) == upload.checksum;
            upload.commitBody = request.body;
            if (!sizeMatches || !upload.checksumMatched) return receiverAnswer(400, {{"message", "checksum or size mismatch"}});
            upload.committed = true;
            return receiverAnswer(200, {{"upload_id", upload.id}});
        }
        case Step::UploadStatus: return receiverAnswer(200, {{"upload_id", upload.id}, {"offset", upload.received}});
        default: return std::nullopt;
    }
}

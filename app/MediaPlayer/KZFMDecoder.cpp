/*
 * Decodes one stream on a thread of its own, steered by a state that callers set and the thread
 * waits for. prepareToPlay starts main, which runs prepareStream, reports, waits for play, runs
 * playStream, closes the codec and reports the finish. Packets enter through sendPacket and are
 * taken by the hooks through getNextPacket. State changes here are made under mutex_ and followed
 * by notify_all, because waitForState sleeps on that pair.
 */
#include "app/MediaPlayer/KZFMDecoder.h"

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/foundation/ns_thread.h"

namespace {

// The flush marker is an empty packet whose opaque field points at this text; references and moves of
// a packet carry the field with them.
const char kFlushMarker[] = "FLUSH";

// Guess motion vectors and deblock.
constexpr int kErrorConcealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;

}  // namespace

KZFMDecoder::~KZFMDecoder() {
    close();
    av_packet_free(&flushPacket_);
}

int KZFMDecoder::initWithContext(AVFormatContext* formatContext, int streamIndex) {
    if (!formatContext || streamIndex < 0 || streamIndex >= static_cast<int>(formatContext->nb_streams))
        return AVERROR_BUG;
    streamIndex_ = streamIndex;
    stream_ = formatContext->streams[streamIndex];
    // Undoes the AVDISCARD_ALL that the demuxer puts on its streams, so that reading yields this
    // stream's packets.
    stream_->discard = AVDISCARD_DEFAULT;
    name_ = avcodec_get_name(stream_->codecpar->codec_id);
    codecContext_ = avcodec_alloc_context3(nullptr);
    if (!codecContext_) return AVERROR(ENOMEM);
    int result = avcodec_parameters_to_context(codecContext_, stream_->codecpar);
    if (result < 0) return result;
    // The codec parameters carry no time base, so the unit of the packets' timestamps is set by
    // hand before opening.
    codecContext_->pkt_timebase = stream_->time_base;
    codecContext_->error_concealment = kErrorConcealment;
    result = open();
    if (result != 0) return result;
    flushPacket_ = av_packet_alloc();
    if (!flushPacket_) return AVERROR(ENOMEM);
    flushPacket_->opaque = const_cast<char*>(kFlushMarker);
    packetQueue_.setName(name_);
    threadName_ = KZThreadNameWithSuffix("KZFFmpegDecoder-" + name_);
    return 0;
}

int KZFMDecoder::open() {
    const AVCodec* decoder = KZFFmpegUtils::findDecoderForCodecID(codecContext_->codec_id, true);
    if (!decoder) return AVERROR_DECODER_NOT_FOUND;
    return avcodec_open2(codecContext_, decoder, nullptr);
}

void KZFMDecoder::close() {
    avcodec_free_context(&codecContext_);
    stream_ = nullptr;
    streamIndex_ = -1;
}

CGSize KZFMDecoder::naturalSize() const {
    if (!codecContext_) return {};
    return {static_cast<double>(codecContext_->width), static_cast<double>(codecContext_->height)};
}

void KZFMDecoder::prepareToPlay() {
    NSThread::detachNewThreadWithBlock([self = shared_from_this()] { self->main(); }, threadName_);
    std::lock_guard lock(mutex_);
    setState(KZFMDecoderStatePrepareRequested);
    condition_.notify_all();
}

void KZFMDecoder::play() {
    std::lock_guard lock(mutex_);
    // Comes after the prepared report: main writes Prepared over any state but Stopped, so an
    // earlier play would be lost.
    setState(KZFMDecoderStatePlaying);
    condition_.notify_all();
}

void KZFMDecoder::stop() {
    unsigned previous;
    {
        std::lock_guard lock(mutex_);
        previous = state();
        if (previous == KZFMDecoderStateStopped || previous == KZFMDecoderStateFinished) return;
        // A hook blocked in getNextPacket gets -1 from the closed queue, which is how it learns of
        // the stop.
        packetQueue_.close();
        setState(KZFMDecoderStateStopped);
        condition_.notify_all();
    }
    // Reported after mutex_ is released, so the delegate may call back into this decoder.
    if (previous == KZFMDecoderStateCreated) {
        if (auto delegate = this->delegate()) delegate->decoderDidFinishPlayback(shared_from_this());
    }
}

int KZFMDecoder::sendPacket(AVPacket* packet) {
    return packetQueue_.addPacket(packet, false);
}

void KZFMDecoder::flush() {
    // The marker goes in after the old packets are dropped, so the reader meets it before any
    // packet of the new position.
    packetQueue_.flush();
    packetQueue_.addPacket(flushPacket_, true);
}

int KZFMDecoder::getNextPacket(AVPacket* packet) {
    if (packetQueue_.isEmpty()) {
        if (auto source = demuxer()) source->decoderNeedsPackets();
    }
    return packetQueue_.getFirstPacket(packet, true);
}

bool KZFMDecoder::isFlushRequest(const AVPacket* packet) const {
    // Compares the address, not the text.
    return packet && packet->opaque == kFlushMarker;
}

unsigned KZFMDecoder::waitForState(unsigned wanted) {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] {
        const unsigned current = state();
        // The match is exact: of the other states only Stopped ends the wait.
        return current == KZFMDecoderStateStopped || current == wanted;
    });
    return state();
}

std::shared_ptr<KZFMClock> KZFMDecoder::clock() const {
    std::lock_guard lock(clockMutex_);
    return clock_;
}

void KZFMDecoder::setClock(std::shared_ptr<KZFMClock> clock) {
    std::lock_guard lock(clockMutex_);
    clock_ = std::move(clock);
}

void KZFMDecoder::main() {
    setErrorCode(0);
    // This strong reference lasts until main returns, so the delegate outlives both reports.
    const auto delegate = this->delegate();
    const auto self = shared_from_this();
    if (waitForState(KZFMDecoderStatePrepareRequested) != KZFMDecoderStateStopped) {
        setErrorCode(prepareStream(stream_, codecContext_));
        {
            std::lock_guard lock(mutex_);
            // A stop made during prepareStream has to stay, or the wait for Playing below would
            // not end.
            if (state() != KZFMDecoderStateStopped) setState(KZFMDecoderStatePrepared);
            condition_.notify_all();
        }
        if (delegate) delegate->decoderDidFinishPrepareToPlay(self);
        if (waitForState(KZFMDecoderStatePlaying) != KZFMDecoderStateStopped && errorCode() == 0)
            setErrorCode(playStream(stream_, codecContext_));
    }
    {
        std::lock_guard lock(mutex_);
        // Replaces Stopped as well, since the demuxer counts a decoder as done only in Finished.
        setState(KZFMDecoderStateFinished);
        condition_.notify_all();
    }
    close();
    if (delegate) delegate->decoderDidFinishPlayback(self);
}

#pragma once

// Source streams made in memory for the muxer's and the packet queue's tests: a format context with an
// H.264 video stream and an AAC audio stream (either may be left out), and packets of them.

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/HLSProxy/KZFFmpegMuxer.h"
#include "app/HLSProxy/KZFFmpegPacket.h"

struct SyntheticStreams {
    explicit SyntheticStreams(bool withVideo = true, bool withAudio = true, int sampleRate = 44100) {
        context = avformat_alloc_context();
        if (withVideo) {
            video = avformat_new_stream(context, nullptr);
            video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
            video->codecpar->codec_id = AV_CODEC_ID_H264;
            video->time_base = {1, 90000};
            video->avg_frame_rate = {10, 1};
        }
        if (withAudio) {
            audio = avformat_new_stream(context, nullptr);
            audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
            audio->codecpar->codec_id = AV_CODEC_ID_AAC;
            audio->codecpar->sample_rate = sampleRate;
            audio->codecpar->frame_size = 1024;
            audio->time_base = {1, 90000};
        }
    }
    ~SyntheticStreams() { avformat_free_context(context); }
    SyntheticStreams(const SyntheticStreams&) = delete;
    SyntheticStreams& operator=(const SyntheticStreams&) = delete;

    AVFormatContext* context = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
};

// A packet of a few payload bytes with the timestamps (90 kHz), stream index and file position.
struct SyntheticPacket {
    SyntheticPacket(int streamIndex, std::int64_t dts, std::int64_t pos = -1, std::int64_t pts = AV_NOPTS_VALUE) {
        packet = av_packet_alloc();
        av_new_packet(packet, 8);
        for (int i = 0; i < 8; ++i) packet->data[i] = static_cast<std::uint8_t>(0x10 + i);
        packet->stream_index = streamIndex;
        packet->dts = dts;
        packet->pts = pts == AV_NOPTS_VALUE ? dts : pts;
        packet->pos = pos;
        packet->flags = AV_PKT_FLAG_KEY;
    }
    ~SyntheticPacket() { av_packet_free(&packet); }
    SyntheticPacket(const SyntheticPacket&) = delete;
    SyntheticPacket& operator=(const SyntheticPacket&) = delete;

    AVPacket* packet = nullptr;
};

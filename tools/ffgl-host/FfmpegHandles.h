// Owning handles for the FFmpeg objects the video reader and writer hold, each freed with its own
// free function, and the text of an FFmpeg error code. Only built when FFmpeg's libraries are.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace ffglhost {

struct InputFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An output context also owns its file, closed here unless it was closed on purpose before.
struct OutputFormatCloser {
    void operator()(AVFormatContext* context) const {
        if (context == nullptr) return;
        if (context->oformat != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using InputFormatHandle = std::unique_ptr<AVFormatContext, InputFormatCloser>;
using OutputFormatHandle = std::unique_ptr<AVFormatContext, OutputFormatCloser>;
using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerHandle = std::unique_ptr<SwsContext, ScalerFreer>;

// "Invalid data found when processing input" and the like.
inline std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own log lines (encoder banners, decoder warnings) would interleave with the host's
// one-line messages, which already carry the error text; only fatal ones are let through.
inline void quietFfmpegLog() { av_log_set_level(AV_LOG_FATAL); }

}  // namespace ffglhost

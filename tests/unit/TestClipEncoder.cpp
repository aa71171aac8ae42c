/*
 * Writes the frames of a test clip with FFmpeg's encoders and muxer. encodeTestClip opens a
 * ClipMuxer on the path, hands it each frame in turn, then finishes it. On the first frame, and on
 * any frame whose size differs from the open encoder's, the muxer flushes the old encoder and
 * opens a new one. Only the first encoder creates the stream, sets its display matrix, opens the
 * file and writes the header. Each frame is converted from RGBA, stamped with the next timestamp
 * at 25 fps and encoded, and every packet that is ready is muxed at once.
 */
#include "TestClipEncoder.h"

#if QIV_HAVE_FFMPEG
extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "tools/ffgl-host/FfmpegHandles.h"
#endif

namespace qivtest {

#if QIV_HAVE_FFMPEG
namespace {

using namespace ffglhost;

// Owns the encoder options and frees them on every return path, including any that avcodec_open2
// leaves behind as unused; copies are deleted so that only one owner frees them.
struct OptionList {
    AVDictionary* entries = nullptr;
    OptionList() = default;
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;
    ~OptionList() { av_dict_free(&entries); }
};

class ClipMuxer {
public:
    bool open(const std::string& path, std::string& error) {
        AVFormatContext* raw = nullptr;
        // The null format and format name let FFmpeg choose the container from the extension of
        // the path, and the handle takes the context before the check so nothing leaks on failure.
        const int result = avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str());
        mFormat.reset(raw);
        if (result < 0) return fail("container for " + path, result, error);
        mPath = path;
        return true;
    }

    bool write(const TestClip& clip, const Image& image, std::string& error) {
        // Frames of 64x48, 64x48 and 32x24 start one encoder at the first frame, then flush it and
        // start a second at the third; all three frames go into the same stream.
        if (!mEncoder || image.width != mEncoder->width || image.height != mEncoder->height) {
            if (mEncoder && !flush(error)) return false;
            if (!startEncoder(clip, image.width, image.height, error)) return false;
        }
        FrameHandle frame(av_frame_alloc());
        frame->format = mEncoder->pix_fmt;
        frame->width = image.width;
        frame->height = image.height;
        int result = av_frame_get_buffer(frame.get(), 0);
        if (result < 0) return fail("frame", result, error);
        // Source and target sizes match, so the scaler only converts RGBA to the encoder's pixel
        // format; point sampling is enough because no pixel is resampled.
        ScalerHandle scaler(sws_getContext(image.width, image.height, AV_PIX_FMT_RGBA, image.width, image.height,
                                           mEncoder->pix_fmt, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        const std::uint8_t* planes[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
        // RGBA is one packed plane, four bytes per pixel.
        const int strides[4] = {image.width * 4, 0, 0, 0};
        sws_scale(scaler.get(), planes, strides, 0, image.height, frame->data, frame->linesize);
        // Timestamps count in the encoder's 1/25 time base and carry on across an encoder restart,
        // so the third frame above still gets pts 2.
        frame->pts = mNextPts++;
        result = avcodec_send_frame(mEncoder.get(), frame.get());
        if (result < 0) return fail("encode", result, error);
        return drain(error);
    }

    bool finish(std::string& error) {
        if (mEncoder && !flush(error)) return false;
        int result = av_write_trailer(mFormat.get());
        if (result >= 0) result = avio_closep(&mFormat->pb);
        return result >= 0 || fail("trailer", result, error);
    }

private:
    // Always returns false, so callers can end with `return fail(...)` or `result >= 0 ||
    // fail(...)`.
    bool fail(const std::string& what, int code, std::string& error) {
        error = mPath + ": " + what + ": " + ffmpegErrorText(code);
        return false;
    }

    bool startEncoder(const TestClip& clip, int width, int height, std::string& error) {
        const AVCodec* codec = avcodec_find_encoder_by_name(clip.encoder);
        if (codec == nullptr) {
            error = std::string("no encoder ") + clip.encoder;
            return false;
        }
        mEncoder.reset(avcodec_alloc_context3(codec));
        mEncoder->width = width;
        mEncoder->height = height;
        mEncoder->time_base = AVRational{1, 25};
        mEncoder->framerate = AVRational{25, 1};
        mEncoder->pix_fmt = av_get_pix_fmt(clip.pixelFormat);
        // Containers that want codec headers up front get them in the encoder's extradata rather
        // than in each keyframe.
        if ((mFormat->oformat->flags & AVFMT_GLOBALHEADER) != 0) mEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        OptionList options;
        for (const auto& option : clip.options)
            av_dict_set(&options.entries, option.first.c_str(), option.second.c_str(), 0);
        int result = avcodec_open2(mEncoder.get(), codec, &options.entries);
        if (result < 0) return fail(std::string("open ") + clip.encoder, result, error);
        if (mStream != nullptr) return true;  // later sizes go into the stream the first one set up
        mStream = avformat_new_stream(mFormat.get(), nullptr);
        // Stream parameters come from the first encoder only, and the file is opened only here,
        // once the stream exists for the header to describe.
        avcodec_parameters_from_context(mStream->codecpar, mEncoder.get());
        mStream->time_base = mEncoder->time_base;
        if (clip.clockwiseDisplayRotation != 0.0) {
            std::uint8_t* matrix =
                av_stream_new_side_data(mStream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(std::int32_t) * 9);
            av_display_rotation_set(reinterpret_cast<std::int32_t*>(matrix), clip.clockwiseDisplayRotation);
        }
        result = avio_open(&mFormat->pb, mPath.c_str(), AVIO_FLAG_WRITE);
        // Writing the header may change the stream's time base, which is why drain rescales every
        // packet.
        if (result >= 0) result = avformat_write_header(mFormat.get(), nullptr);
        return result >= 0 || fail("header", result, error);
    }

    bool drain(std::string& error) {
        PacketHandle packet(av_packet_alloc());
        for (;;) {
            int result = avcodec_receive_packet(mEncoder.get(), packet.get());
            // EAGAIN means the encoder wants more input; EOF comes only after flush, once every
            // buffered packet is out.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return fail("encode", result, error);
            // The PNG encoder leaves the duration unset, and MP4 and MOV then drop the last frame.
            if (packet->duration == 0) packet->duration = 1;
            av_packet_rescale_ts(packet.get(), mEncoder->time_base, mStream->time_base);
            packet->stream_index = mStream->index;
            // The muxer takes the packet's data and leaves the packet blank, so the same packet is
            // reused on the next pass of the loop.
            result = av_interleaved_write_frame(mFormat.get(), packet.get());
            if (result < 0) return fail("mux", result, error);
        }
    }

    bool flush(std::string& error) {
        // A null frame ends the encoder's stream and makes it hand over its buffered packets;
        // after this the context takes no more frames, which is why write opens a new encoder
        // after a flush.
        const int result = avcodec_send_frame(mEncoder.get(), nullptr);
        if (result < 0) return fail("flush", result, error);
        return drain(error);
    }

    std::string mPath;
    OutputFormatHandle mFormat;
    CodecContextHandle mEncoder;
    // Null until the first encoder is opened; owned by mFormat.
    AVStream* mStream = nullptr;
    std::int64_t mNextPts = 0;
};

}  // namespace

// Stops at the first frame that fails, with `error` set by the muxer.
bool encodeTestClip(const std::string& path, const TestClip& clip, const std::vector<ffglhost::Image>& frames,
                    std::string& error) {
    ClipMuxer muxer;
    if (!muxer.open(path, error)) return false;
    for (const ffglhost::Image& frame : frames) {
        if (!muxer.write(clip, frame, error)) return false;
    }
    return muxer.finish(error);
}
#else
bool encodeTestClip(const std::string&, const TestClip&, const std::vector<ffglhost::Image>&, std::string& error) {
    error = "built without FFmpeg";
    return false;
}
#endif

}  // namespace qivtest

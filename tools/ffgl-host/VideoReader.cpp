#include "tools/ffgl-host/VideoReader.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/ffgl-host/FfmpegHandles.h"

namespace ffglhost {

bool videoSupported() { return true; }

namespace {

// VP8 and VP9 keep their alpha in a second stream that only libvpx's decoders read; the muxer
// marks such streams with alpha_mode 1.
const AVCodec* pickDecoder(const AVStream& stream) {
    const AVDictionaryEntry* alphaMode = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    const bool vpxAlpha = alphaMode != nullptr && std::string(alphaMode->value) == "1";
    if (vpxAlpha && stream.codecpar->codec_id == AV_CODEC_ID_VP9) {
        if (const AVCodec* codec = avcodec_find_decoder_by_name("libvpx-vp9")) return codec;
    }
    if (vpxAlpha && stream.codecpar->codec_id == AV_CODEC_ID_VP8) {
        if (const AVCodec* codec = avcodec_find_decoder_by_name("libvpx")) return codec;
    }
    return avcodec_find_decoder(stream.codecpar->codec_id);
}

bool formatHasAlpha(int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

bool formatIsRgb(int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor != nullptr && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
}

// The YUV matrix a frame was encoded with; untagged footage is taken as HD (BT.709) from 720 lines
// up and as SD (BT.601) below, which is what players assume.
int swsColourspace(const AVFrame& frame) {
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The quarter turns clockwise that stand the stream's pictures upright, from the display matrix
// the container may carry: what players do with it.
int clockwiseQuarterTurns(const AVStream& stream) {
    const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix == nullptr) return 0;
    std::int32_t entries[9];
    std::memcpy(entries, matrix, sizeof entries);
    // The matrix's angle is counterclockwise in the container's y-down coordinates.
    const double counterclockwise = av_display_rotation_get(entries);
    if (std::isnan(counterclockwise)) return 0;
    const long quarterTurns = std::lround(-counterclockwise / 90.0);
    return static_cast<int>(((quarterTurns % 4) + 4) % 4);
}

// `image` turned clockwise by `quarterTurns` quarter turns.
Image rotateClockwise(const Image& image, int quarterTurns) {
    if (quarterTurns == 0) return image;
    const bool sideways = quarterTurns % 2 == 1;
    Image turned(sideways ? image.height : image.width, sideways ? image.width : image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int tx = x, ty = y;
            if (quarterTurns == 1) {
                tx = image.height - 1 - y;
                ty = x;
            } else if (quarterTurns == 2) {
                tx = image.width - 1 - x;
                ty = image.height - 1 - y;
            } else {
                tx = y;
                ty = image.width - 1 - x;
            }
            std::memcpy(turned.pixel(tx, ty), image.pixel(x, y), 4);
        }
    }
    return turned;
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// A GIF times its frames in hundredths of a second, so a 30 fps animation is stored as delays of 3,
// 3 and 4 and its average reads 29.75 or so; the common rate it rounds from is the one meant.
double gifFrameRate(double averageRate) {
    const double commonRates[] = {5.0, 6.0, 8.0, 10.0, 12.0, 12.5, 15.0, 20.0, 24.0, 25.0, 30.0, 50.0};
    for (const double rate : commonRates) {
        if (std::abs(averageRate - rate) <= rate * 0.02) return rate;
    }
    return averageRate;
}

// Evenly spaced timestamps, within a tick or 2 % either way (containers round to their clock), are a
// steady rate. The peak rate is read at the tenth percentile of the spacing, so that a stray
// close pair does not set it, and taken as the common rate it rounds from.
PacketTiming packetTiming(std::vector<std::int64_t> timestamps, AVRational timeBase) {
    PacketTiming timing;
    if (timestamps.size() < 3) return timing;
    std::sort(timestamps.begin(), timestamps.end());
    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < timestamps.size(); ++i) {
        if (timestamps[i] > timestamps[i - 1]) gaps.push_back(timestamps[i] - timestamps[i - 1]);
    }
    if (gaps.size() < 2) return timing;
    std::sort(gaps.begin(), gaps.end());
    const double median = static_cast<double>(gaps[gaps.size() / 2]);
    const double tolerance = std::max(1.5, median * 0.02);
    timing.steady = static_cast<double>(gaps.back()) - median <= tolerance &&
                    median - static_cast<double>(gaps.front()) <= tolerance;
    const double closest = static_cast<double>(gaps[gaps.size() / 10]) * av_q2d(timeBase);
    if (closest > 0.0) {
        timing.peakRate = 1.0 / closest;
        const double commonRates[] = {23.976, 24.0, 25.0, 29.97, 30.0, 48.0, 50.0, 59.94, 60.0, 120.0};
        for (const double rate : commonRates) {
            if (std::abs(timing.peakRate - rate) <= rate * 0.02) timing.peakRate = rate;
        }
    }
    return timing;
}

struct OpenedInput {
    InputFormatHandle format;
    int streamIndex = -1;
};

bool openInput(const std::string& path, OpenedInput& input, std::string& error) {
    quietFfmpegLog();
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        error = "cannot read " + path + ": " + ffmpegErrorText(result);
        return false;
    }
    input.format.reset(raw);
    result = avformat_find_stream_info(raw, nullptr);
    if (result < 0) {
        error = "cannot read " + path + ": " + ffmpegErrorText(result);
        return false;
    }
    input.streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (input.streamIndex < 0) {
        error = path + " has no video stream";
        return false;
    }
    return true;
}

}  // namespace

struct VideoReader::Decoder {
    std::string path;
    InputFormatHandle format;
    int streamIndex = -1;
    AVRational timeBase{0, 1};                     // of the stream's timestamps
    AVRational frameInterval{0, 1};                // of a steady-rate clip, in seconds; 0 when the rate varies
    std::int64_t firstTimestamp = AV_NOPTS_VALUE;  // of the first frame shown
    CodecContextHandle codec;
    PacketHandle packet{av_packet_alloc()};
    FrameHandle frame{av_frame_alloc()};
    ScalerHandle scaler;
    bool draining = false;  // the demuxer is done; only the decoder's delayed frames are left
    bool finished = false;
    int width = 0, height = 0;  // of the first frame; every later one must match
    int quarterTurns = 0;       // clockwise, applied to every frame
    Image pending;              // the first frame, decoded by open(), or the one skipTo() landed on
    bool hasPending = false;
    double pendingSeconds = 0.0;
    double convertedSeconds = 0.0;  // of the frame convert() made last
    double nominalRate = 0.0;       // frames per second, for frames without a timestamp

    // The frame a decoded frame's timestamp stands for on a steady-rate clip; -1 when unknown.
    std::int64_t indexOf(std::int64_t timestamp) const {
        if (timestamp == AV_NOPTS_VALUE || firstTimestamp == AV_NOPTS_VALUE || frameInterval.num <= 0) return -1;
        const double seconds = static_cast<double>(timestamp - firstTimestamp) * av_q2d(timeBase);
        return std::llround(seconds / av_q2d(frameInterval));
    }

    // Back to where the demuxer can start decoding `timestamp` or earlier, with the decoder emptied.
    bool seekBefore(std::int64_t timestamp) {
        if (av_seek_frame(format.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
        avcodec_flush_buffers(codec.get());
        draining = false;
        finished = false;
        hasPending = false;
        pending = Image();
        return true;
    }

    // Decodes one frame and drops it: 1, 0 at the end, or a negative FFmpeg error.
    int skipOne() {
        const int result = receive();
        if (result > 0) av_frame_unref(frame.get());
        if (result == 0) finished = true;
        return result;
    }

    // 1 with a new frame in `frame`, 0 at the end, a negative FFmpeg error otherwise.
    int receive() {
        for (;;) {
            int result = avcodec_receive_frame(codec.get(), frame.get());
            if (result == 0) return 1;
            if (result == AVERROR_EOF) return 0;
            if (result != AVERROR(EAGAIN)) return result;
            if (draining) return 0;
            result = av_read_frame(format.get(), packet.get());
            if (result == AVERROR_EOF) {
                draining = true;
                result = avcodec_send_packet(codec.get(), nullptr);
                if (result < 0 && result != AVERROR_EOF) return result;
                continue;
            }
            if (result < 0) return result;
            if (packet->stream_index == streamIndex) result = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (result < 0) return result;
        }
    }

    // The decoded `frame` as premultiplied RGBA, top row first.
    bool convert(Image& out, std::int64_t index, std::string& error) {
        const std::int64_t timestamp = frame->best_effort_timestamp;
        if (timestamp != AV_NOPTS_VALUE && firstTimestamp != AV_NOPTS_VALUE) {
            convertedSeconds = static_cast<double>(timestamp - firstTimestamp) * av_q2d(timeBase);
        } else {
            convertedSeconds = nominalRate > 0.0 ? static_cast<double>(index) / nominalRate : 0.0;
        }
        if (frame->width != width || frame->height != height) {
            error = path + ": frame " + std::to_string(index) + " is " + sizeText(frame->width, frame->height) +
                    ", the clip started at " + sizeText(width, height) + "; a size change mid-clip is not supported";
            return false;
        }
        const AVPixelFormat source = static_cast<AVPixelFormat>(frame->format);
        SwsContext* cached =
            sws_getCachedContext(scaler.release(), width, height, source, width, height, AV_PIX_FMT_RGBA,
                                 SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        scaler.reset(cached);
        if (!scaler) {
            error = path + ": cannot convert " + av_get_pix_fmt_name(source) + " pictures to RGBA";
            return false;
        }
        if (!formatIsRgb(source)) {
            const int* coefficients = sws_getCoefficients(swsColourspace(*frame));
            const int fullRange = frame->color_range == AVCOL_RANGE_JPEG || source == AV_PIX_FMT_YUVJ420P ||
                                  source == AV_PIX_FMT_YUVJ422P || source == AV_PIX_FMT_YUVJ444P;
            sws_setColorspaceDetails(scaler.get(), coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
        }
        Image image(width, height);
        std::uint8_t* planes[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {width * 4, 0, 0, 0};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides);
        if (formatHasAlpha(source)) {
            premultiplyAlpha(image);
        } else {
            for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
        }
        av_frame_unref(frame.get());
        out = rotateClockwise(image, quarterTurns);
        return true;
    }

    bool decodeNext(Image& out, std::int64_t index, std::string& error) {
        if (finished) return false;
        const int result = receive();
        if (result == 0) {
            finished = true;
            return false;
        }
        if (result < 0) {
            error = path + ": cannot decode frame " + std::to_string(index) + ": " + ffmpegErrorText(result);
            return false;
        }
        return convert(out, index, error);
    }
};

VideoReader::VideoReader(std::unique_ptr<Decoder> decoder) : mDecoder(std::move(decoder)) {}
VideoReader::~VideoReader() = default;

std::unique_ptr<VideoReader> VideoReader::open(const std::string& path, std::string& error) {
    auto decoder = std::make_unique<Decoder>();
    decoder->path = path;
    if (!decoder->packet || !decoder->frame) {
        error = "out of memory opening " + path;
        return nullptr;
    }
    OpenedInput input;
    if (!openInput(path, input, error)) return nullptr;
    decoder->format = std::move(input.format);
    decoder->streamIndex = input.streamIndex;
    AVStream& stream = *decoder->format->streams[input.streamIndex];
    const AVCodec* codec = pickDecoder(stream);
    if (codec == nullptr) {
        error = path + ": no decoder for its " + avcodec_get_name(stream.codecpar->codec_id) + " video";
        return nullptr;
    }
    decoder->codec.reset(avcodec_alloc_context3(codec));
    if (!decoder->codec) {
        error = "out of memory opening " + path;
        return nullptr;
    }
    decoder->timeBase = stream.time_base;
    // A rate the container states twice alike (the lowest common rate and the average) is steady,
    // and frame N then stands at N intervals after the first frame.
    if (stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0 &&
        av_cmp_q(stream.r_frame_rate, stream.avg_frame_rate) == 0) {
        decoder->frameInterval = av_inv_q(stream.r_frame_rate);
    }
    int result = avcodec_parameters_to_context(decoder->codec.get(), stream.codecpar);
    if (result >= 0) {
        decoder->codec->pkt_timebase = stream.time_base;
        result = avcodec_open2(decoder->codec.get(), codec, nullptr);
    }
    if (result < 0) {
        error = path + ": cannot open the " + codec->name + " decoder: " + ffmpegErrorText(result);
        return nullptr;
    }

    // The first frame fixes the size and tells whether there is alpha, whatever the container says.
    const int first = decoder->receive();
    if (first <= 0) {
        error = path + (first == 0 ? ": the video has no frames" : ": cannot decode it: " + ffmpegErrorText(first));
        return nullptr;
    }
    decoder->width = decoder->frame->width;
    decoder->height = decoder->frame->height;
    decoder->firstTimestamp = decoder->frame->best_effort_timestamp;
    const AVRational sampleAspect = av_guess_sample_aspect_ratio(decoder->format.get(), &stream, decoder->frame.get());
    if (decoder->width <= 0 || decoder->height <= 0) {
        error = path + ": the video has no picture size";
        return nullptr;
    }
    decoder->quarterTurns = clockwiseQuarterTurns(stream);
    const bool sideways = decoder->quarterTurns % 2 == 1;
    ClipInfo info;
    info.width = sideways ? decoder->height : decoder->width;
    info.height = sideways ? decoder->width : decoder->height;
    info.rotation = decoder->quarterTurns * 90;
    info.hasAlpha = formatHasAlpha(decoder->frame->format);
    info.codec = codec->name;
    if (sampleAspect.num > 0 && sampleAspect.den > 0) {
        info.sampleAspect = sideways ? av_q2d(av_inv_q(sampleAspect)) : av_q2d(sampleAspect);
    }
    const AVRational rate = av_guess_frame_rate(decoder->format.get(), &stream, nullptr);
    if (rate.num > 0 && rate.den > 0) info.fps = av_q2d(rate);
    info.steadyRate = decoder->frameInterval.num > 0;
    if (stream.codecpar->codec_id == AV_CODEC_ID_GIF && stream.avg_frame_rate.num > 0 &&
        stream.avg_frame_rate.den > 0) {
        info.fps = gifFrameRate(av_q2d(stream.avg_frame_rate));
        info.steadyRate = false;  // each frame has its own delay
    }
    decoder->nominalRate = info.fps;
    if (decoder->firstTimestamp != AV_NOPTS_VALUE) {
        info.startSeconds = static_cast<double>(decoder->firstTimestamp) * av_q2d(stream.time_base);
    }
    if (!decoder->convert(decoder->pending, 0, error)) return nullptr;
    decoder->hasPending = true;
    decoder->pendingSeconds = decoder->convertedSeconds;

    std::unique_ptr<VideoReader> reader(new VideoReader(std::move(decoder)));
    reader->mInfo = info;
    return reader;
}

std::int64_t VideoReader::countPackets(const std::string& path, std::string& error, PacketTiming* timing) {
    OpenedInput input;
    if (!openInput(path, input, error)) return -1;
    PacketHandle packet(av_packet_alloc());
    if (!packet) {
        error = "out of memory reading " + path;
        return -1;
    }
    std::int64_t count = 0;
    std::vector<std::int64_t> timestamps;
    for (;;) {
        const int result = av_read_frame(input.format.get(), packet.get());
        if (result == AVERROR_EOF) break;
        if (result < 0) {
            error = "cannot read " + path + ": " + ffmpegErrorText(result);
            return -1;
        }
        if (packet->stream_index == input.streamIndex) {
            ++count;
            // Packets an edit list hides are no frames anyone sees.
            if (packet->pts != AV_NOPTS_VALUE && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
                timestamps.push_back(packet->pts);
            }
        }
        av_packet_unref(packet.get());
    }
    if (timing != nullptr) {
        *timing = packetTiming(timestamps, input.format->streams[input.streamIndex]->time_base);
    }
    return count;
}

double VideoReader::nextFrameSeconds() const { return mDecoder->hasPending ? mDecoder->pendingSeconds : mFrameSeconds; }

void VideoReader::treatRateAsVarying(double peakRate) {
    mDecoder->frameInterval = AVRational{0, 1};
    mInfo.steadyRate = false;
    if (peakRate > 0.0) {
        mInfo.fps = peakRate;
        mDecoder->nominalRate = peakRate;
    }
}

bool VideoReader::next(Image& out, std::string& error) {
    error.clear();
    if (mDecoder->hasPending) {
        out = std::move(mDecoder->pending);
        mDecoder->pending = Image();
        mDecoder->hasPending = false;
        mFrameSeconds = mDecoder->pendingSeconds;
        ++mFramesRead;
        return true;
    }
    if (!mDecoder->decodeNext(out, mFramesRead, error)) return false;
    mFrameSeconds = mDecoder->convertedSeconds;
    ++mFramesRead;
    return true;
}

bool VideoReader::skipTo(std::int64_t index, const std::function<bool(std::int64_t)>& skipped, std::string& error) {
    error.clear();
    Decoder& decoder = *mDecoder;
    // Seeking pays once the frames to pass over are more than about two seconds' worth.
    const double rate = decoder.frameInterval.num > 0 ? av_q2d(av_inv_q(decoder.frameInterval)) : 0.0;
    const bool worthSeeking = rate > 0.0 && static_cast<double>(index - mFramesRead) > 2.0 * rate;
    if (worthSeeking) {
        // A little before the frame's own time, so rounding cannot land the seek one keyframe late.
        const double seconds = (static_cast<double>(index) - 0.5) * av_q2d(decoder.frameInterval);
        const std::int64_t target =
            decoder.firstTimestamp + static_cast<std::int64_t>(seconds / av_q2d(decoder.timeBase));
        bool landed = false;
        if (decoder.seekBefore(target)) {
            for (;;) {
                const int result = decoder.receive();
                if (result <= 0) break;  // decoded again from the start below, which says why
                const std::int64_t at = decoder.indexOf(decoder.frame->best_effort_timestamp);
                if (at < 0 || at > index) break;  // no timestamp, or landed past the frame
                if (at == index) {
                    if (!decoder.convert(decoder.pending, index, error)) return false;
                    decoder.hasPending = true;
                    decoder.pendingSeconds = decoder.convertedSeconds;
                    mFramesRead = index;
                    landed = true;
                    break;
                }
                av_frame_unref(decoder.frame.get());
                if (skipped && !skipped(at + 1)) {
                    error = decoder.path + ": stopped before frame " + std::to_string(index);
                    return false;
                }
            }
        }
        if (landed) return true;
        av_frame_unref(decoder.frame.get());
        if (!decoder.seekBefore(decoder.firstTimestamp) && !decoder.seekBefore(0)) {
            error = decoder.path + ": cannot seek back to the start";
            return false;
        }
        mFramesRead = 0;
    }
    if (decoder.hasPending && mFramesRead < index) {
        decoder.hasPending = false;
        decoder.pending = Image();
        ++mFramesRead;
    }
    while (mFramesRead < index) {
        if (decoder.finished) return false;
        const int result = decoder.skipOne();
        if (result == 0) return false;
        if (result < 0) {
            error =
                decoder.path + ": cannot decode frame " + std::to_string(mFramesRead) + ": " + ffmpegErrorText(result);
            return false;
        }
        ++mFramesRead;
        if (skipped && mFramesRead % 16 == 0 && !skipped(mFramesRead)) {
            error = decoder.path + ": stopped before frame " + std::to_string(index);
            return false;
        }
    }
    // The frame itself decoded now, so that a clip without it ends here.
    if (!decoder.hasPending) {
        if (!decoder.decodeNext(decoder.pending, index, error)) return false;
        decoder.hasPending = true;
        decoder.pendingSeconds = decoder.convertedSeconds;
    }
    return true;
}

}  // namespace ffglhost

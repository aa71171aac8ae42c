/*
 * Encodes RGBA frames with libavcodec and muxes them into an MP4 or MOV written under `path` plus
 * ".partial", which takes its own name only when finish() completes. open() checks size, rate and
 * container before allocating anything, then builds the encoder context, the stream, an optional
 * AudioCopy for sound, a reused output frame and a swscale converter from RGBA, and writes the
 * header last. write() converts each frame (unpremultiplied for ProRes), stamps it with the count
 * of frames so far as pts, sends it, drains ready packets and lets the sound catch up to the
 * video's length. finish() flushes encoder and sound, writes the trailer and renames; the
 * destructor deletes the partial file when the file was opened but finish() did not succeed.
 */
#include "tools/ffgl-host/VideoWriter.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/ffgl-host/AudioCopy.h"
#include "tools/ffgl-host/FfmpegHandles.h"

namespace ffglhost {
namespace {

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Encoder options: avcodec_open2 takes out the ones it used and leaves the rest, freed here.
struct EncoderOptions {
    AVDictionary* entries = nullptr;
    EncoderOptions() = default;
    EncoderOptions(const EncoderOptions&) = delete;
    EncoderOptions& operator=(const EncoderOptions&) = delete;
    // av_dict_free takes a null dictionary, so options never set need no check.
    ~EncoderOptions() { av_dict_free(&entries); }
};

// ProRes has only prores_ks and gets null when this FFmpeg lacks it; H.264 prefers libx264 by name
// and otherwise takes whatever encoder is registered for the H.264 codec id, which may also be
// null.
const AVCodec* findEncoder(VideoCodec codec) {
    if (codec == VideoCodec::ProRes4444) return avcodec_find_encoder_by_name("prores_ks");
    if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
    return avcodec_find_encoder(AV_CODEC_ID_H264);
}

}  // namespace

// frame and packet are allocated on construction and may be null; open() checks them before any
// use.
struct VideoWriter::Encoder {
    std::string path;
    std::string temporary;
    VideoCodec codec = VideoCodec::H264;
    OutputFormatHandle format;
    CodecContextHandle context;
    AVStream* stream = nullptr;  // owned by `format`
    FrameHandle frame{av_frame_alloc()};
    PacketHandle packet{av_packet_alloc()};
    ScalerHandle scaler;
    Image straight;  // ProRes: the frame with its alpha undone, reused every frame
    // Null when no sound was asked for, the file had none, or its sound could neither go in as it
    // is nor be re-encoded.
    std::unique_ptr<AudioCopy> sound;
    // Kept to turn a count of frames into the seconds of sound to copy.
    double fps = 0.0;

    // Hands every packet the encoder has ready to the muxer; `flushing` drains it to the end.
    bool drain(bool flushing, std::string& error) {
        // Outside a flush, EAGAIN means the encoder wants more input and ends the loop
        // successfully; during a flush only AVERROR_EOF ends it without error.
        for (;;) {
            int result = avcodec_receive_packet(context.get(), packet.get());
            if (result == AVERROR(EAGAIN) && !flushing) return true;
            if (result == AVERROR_EOF) return true;
            if (result < 0) {
                error = path + ": encoding failed: " + ffmpegErrorText(result);
                return false;
            }
            // One frame long: MP4 and MOV drop a last frame whose encoder left the duration unset.
            if (packet->duration == 0) packet->duration = 1;
            // The encoder counts in 1/fps ticks, and the muxer may change the stream's time base
            // when the header is written, so every packet is rescaled.
            av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
            // A sound stream may share the file, so the packet is tied to the video stream
            // explicitly.
            packet->stream_index = stream->index;
            // av_interleaved_write_frame takes the packet's data and leaves it blank, so the same
            // packet serves the next receive.
            result = av_interleaved_write_frame(format.get(), packet.get());
            if (result < 0) {
                error = "cannot write " + temporary + ": " + ffmpegErrorText(result);
                return false;
            }
        }
    }
};

VideoWriter::VideoWriter(std::unique_ptr<Encoder> encoder) : mEncoder(std::move(encoder)) {}

VideoWriter::~VideoWriter() {
    if (!mEncoder) return;
    // Copied first: resetting mEncoder destroys the string it lives in.
    const std::string temporary = mEncoder->temporary;
    // pb is set only once avio_open succeeded; before that there is no file to remove.
    const bool opened = mEncoder->format && mEncoder->format->pb != nullptr;
    mEncoder.reset();  // closes the file first
    // A finished file has already been renamed, so only an abandoned partial file is deleted; a
    // failure to delete goes unreported.
    if (opened && !mFinished) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
}

std::string VideoWriter::temporaryPath(const std::string& path) { return path + ".partial"; }

std::unique_ptr<VideoWriter> VideoWriter::open(const std::string& path, VideoCodec codec, int width, int height,
                                               double fps, std::string& error, const SoundSource& sound) {
    quietFfmpegLog();
    if (width <= 0 || height <= 0) {
        error = path + ": no picture size";
        return nullptr;
    }
    if (codec == VideoCodec::H264 && (width % 2 != 0 || height % 2 != 0)) {
        error = path + ": H.264 (4:2:0) needs an even width and height, and " + sizeText(width, height) + " is not";
        return nullptr;
    }
    // fps 25 gives 25/1, so the time base becomes 1/25 and each pts counts one frame.
    const AVRational rate = av_d2q(fps, 1001000);
    // !(fps > 0.0) also turns away NaN, which fps <= 0.0 would let through.
    if (!(fps > 0.0) || rate.num <= 0 || rate.den <= 0) {
        error = path + ": the frame rate must be positive";
        return nullptr;
    }
    // The format is guessed from the final name; the ".partial" name would give neither mp4 nor
    // mov.
    const AVOutputFormat* container = av_guess_format(nullptr, path.c_str(), nullptr);
    const std::string containerName = container != nullptr ? container->name : "";
    if (containerName != "mp4" && containerName != "mov") {
        error = path + ": video goes to .mp4 or .mov";
        return nullptr;
    }
    if (codec == VideoCodec::ProRes4444 && containerName != "mov") {
        error = path + ": ProRes 4444 (with alpha) goes to .mov";
        return nullptr;
    }
    const AVCodec* encoder = findEncoder(codec);
    if (encoder == nullptr) {
        error = std::string("this FFmpeg has no ") + (codec == VideoCodec::H264 ? "H.264" : "prores_ks") + " encoder";
        return nullptr;
    }

    auto state = std::make_unique<Encoder>();
    state->path = path;
    state->temporary = temporaryPath(path);
    state->codec = codec;
    if (!state->frame || !state->packet) {
        error = "out of memory opening " + path;
        return nullptr;
    }
    AVFormatContext* rawFormat = nullptr;
    // The context gets the format guessed above and the temporary name, so the temporary name has
    // no say in the format.
    int result = avformat_alloc_output_context2(&rawFormat, container, nullptr, state->temporary.c_str());
    if (result < 0) {
        error = path + ": " + ffmpegErrorText(result);
        return nullptr;
    }
    state->format.reset(rawFormat);

    state->context.reset(avcodec_alloc_context3(encoder));
    if (!state->context) {
        error = "out of memory opening " + path;
        return nullptr;
    }
    AVCodecContext& context = *state->context;
    context.width = width;
    context.height = height;
    context.time_base = av_inv_q(rate);
    context.framerate = rate;
    context.sample_aspect_ratio = AVRational{1, 1};
    // 4:2:0 for H.264, hence the even-size check above; 10-bit 4:4:4 with an alpha plane for
    // ProRes 4444.
    context.pix_fmt = codec == VideoCodec::H264 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVA444P10LE;
    // Limited range and BT.709, matching the converter's setup below, so the stream's tags
    // describe what it holds.
    context.color_range = AVCOL_RANGE_MPEG;
    context.colorspace = AVCOL_SPC_BT709;
    context.color_primaries = AVCOL_PRI_BT709;
    context.color_trc = AVCOL_TRC_BT709;
    // Containers that want codec headers kept apart from the packets need the encoder told before
    // it opens.
    if ((state->format->oformat->flags & AVFMT_GLOBALHEADER) != 0) context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    EncoderOptions options;
    if (codec == VideoCodec::H264) {
        // Visually lossless for a preview, at a speed the build machine's two cores keep up with.
        av_dict_set(&options.entries, "preset", "medium", 0);
        av_dict_set(&options.entries, "crf", "18", 0);
    } else {
        // Profile 4444 carries the alpha plane that yuva444p10le feeds it.
        av_dict_set(&options.entries, "profile", "4444", 0);
        av_dict_set(&options.entries, "vendor", "apl0", 0);
    }
    result = avcodec_open2(&context, encoder, &options.entries);
    if (result < 0) {
        error = path + ": cannot open the " + encoder->name + " encoder at " + sizeText(width, height) + ": " +
                ffmpegErrorText(result);
        return nullptr;
    }

    // The stream's parameters are copied from the context after avcodec_open2, so they include
    // what opening the encoder produced.
    state->stream = avformat_new_stream(state->format.get(), nullptr);
    if (state->stream == nullptr) {
        error = "out of memory opening " + path;
        return nullptr;
    }
    result = avcodec_parameters_from_context(state->stream->codecpar, &context);
    if (result < 0) {
        error = path + ": " + ffmpegErrorText(result);
        return nullptr;
    }
    // Set before the header is written; the muxer may still replace it, which drain() allows for
    // by rescaling.
    state->stream->time_base = context.time_base;
    state->stream->avg_frame_rate = rate;
    state->fps = fps;
    std::string soundNote;
    if (!sound.path.empty()) {
        std::string soundError;
        // An error here does not fail the video, only leaves it without sound; a null copy with no
        // error means the file has no sound and leaves the note empty.
        state->sound = AudioCopy::open(sound.path, sound.fromSeconds, soundError);
        if (!soundError.empty()) {
            soundNote = soundError + "; the video has no sound";
        } else if (state->sound && !state->sound->fitsInto(*state->format->oformat)) {
            if (state->sound->reencodeAsAac(*state->format->oformat, soundError)) {
                // Unlike a sound that cannot be read, a stream that cannot be added fails the
                // whole open().
                if (!state->sound->addStream(*state->format, error)) return nullptr;
                soundNote = "the clip's " + state->sound->codecName() + " sound does not go into ." + containerName +
                            " as it is: re-encoded as AAC for the frames rendered";
            } else {
                soundNote = "the clip's " + state->sound->codecName() + " sound does not go into ." + containerName +
                            " as it is, and " + soundError + "; the video has no sound (a .mov takes more kinds)";
                state->sound.reset();
            }
        } else if (state->sound) {
            if (!state->sound->addStream(*state->format, error)) return nullptr;
            soundNote = "the clip's " + state->sound->codecName() + " sound, copied for the frames rendered";
        }
    }

    // Buffers are allocated once here and reused by every write().
    state->frame->format = context.pix_fmt;
    state->frame->width = width;
    state->frame->height = height;
    // ProRes tags each frame with the frame's colour description, not the context's.
    state->frame->color_range = context.color_range;
    state->frame->colorspace = context.colorspace;
    state->frame->color_primaries = context.color_primaries;
    state->frame->color_trc = context.color_trc;
    result = av_frame_get_buffer(state->frame.get(), 0);
    if (result < 0) {
        error = "out of memory opening " + path;
        return nullptr;
    }
    // Same size in and out: the scaler only converts RGBA to the encoder's pixel format.
    state->scaler.reset(sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, context.pix_fmt,
                                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
    if (!state->scaler) {
        error = path + ": cannot convert RGBA to " + encoder->name + "'s pictures";
        return nullptr;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Source full range (1), destination limited range (0), BT.709 on both sides; brightness 0,
    // contrast and saturation 1.0 in 16.16 fixed point (1 << 16).
    sws_setColorspaceDetails(state->scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    // The file is created only now, after every check that can fail without touching the disk.
    result = avio_open(&state->format->pb, state->temporary.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        error = "cannot create " + state->temporary + ": " + ffmpegErrorText(result);
        return nullptr;
    }
    std::unique_ptr<VideoWriter> writer(new VideoWriter(std::move(state)));
    writer->mSoundNote = soundNote;
    result = avformat_write_header(writer->mEncoder->format.get(), nullptr);
    if (result < 0) {
        error = "cannot write " + writer->mEncoder->temporary + ": " + ffmpegErrorText(result);
        return nullptr;  // the destructor removes the temporary file
    }
    return writer;
}

bool VideoWriter::write(const Image& frame, std::string& error) {
    Encoder& state = *mEncoder;
    if (mFinished) {
        error = state.path + ": already finished";
        return false;
    }
    // Compared with the context, so every frame must have the size open() was given; nothing is
    // scaled.
    if (frame.width != state.context->width || frame.height != state.context->height) {
        error = state.path + ": a " + sizeText(frame.width, frame.height) + " frame in a " +
                sizeText(state.context->width, state.context->height) + " video";
        return false;
    }
    // H.264 has no alpha: premultiplied colour is the picture over black. ProRes stores straight alpha.
    const Image* source = &frame;
    // ProRes stores straight alpha, so a copy is unpremultiplied and the caller's frame stays as
    // it is.
    if (state.codec == VideoCodec::ProRes4444) {
        state.straight = frame;
        unpremultiplyAlpha(state.straight);
        source = &state.straight;
    }
    // The encoder may still hold the previous frame's buffers; this gives the frame its own before
    // they are overwritten.
    int result = av_frame_make_writable(state.frame.get());
    if (result < 0) {
        error = state.path + ": " + ffmpegErrorText(result);
        return false;
    }
    const std::uint8_t* planes[4] = {source->rgba.data(), nullptr, nullptr, nullptr};
    // One packed plane of four bytes a pixel, rows back to back: a 1920-wide frame has a stride of
    // 7680.
    const int strides[4] = {source->width * 4, 0, 0, 0};
    sws_scale(state.scaler.get(), planes, strides, 0, source->height, state.frame->data, state.frame->linesize);
    // pts is the frame's index in 1/fps ticks: the third frame written gets pts 2.
    state.frame->pts = mFramesWritten;
    result = avcodec_send_frame(state.context.get(), state.frame.get());
    if (result < 0) {
        error = state.path + ": encoding failed: " + ffmpegErrorText(result);
        return false;
    }
    // Counted only once the encoder has accepted the frame.
    ++mFramesWritten;
    if (!state.drain(false, error)) return false;
    // The sound is copied up to the end of the video so far: 50 frames at 25 fps copy it through 2
    // seconds.
    return !state.sound ||
           state.sound->copyUntil(static_cast<double>(mFramesWritten) / state.fps, *state.format, error);
}

bool VideoWriter::finish(std::string& error) {
    Encoder& state = *mEncoder;
    // A call after a successful finish does nothing and succeeds.
    if (mFinished) return true;
    // A null frame starts the flush, after which drain(true) empties the encoder to AVERROR_EOF.
    int result = avcodec_send_frame(state.context.get(), nullptr);
    if (result < 0) {
        error = state.path + ": encoding failed: " + ffmpegErrorText(result);
        return false;
    }
    if (!state.drain(true, error)) return false;
    // The sound is brought up to the full video length and its own stream finished before the
    // trailer is written.
    if (state.sound &&
        (!state.sound->copyUntil(static_cast<double>(mFramesWritten) / state.fps, *state.format, error) ||
         !state.sound->finish(*state.format, error))) {
        return false;
    }
    result = av_write_trailer(state.format.get());
    // avio_closep sets pb to null, so from here the destructor no longer removes the partial file.
    if (result >= 0) result = avio_closep(&state.format->pb);
    if (result < 0) {
        error = "cannot write " + state.temporary + ": " + ffmpegErrorText(result);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(state.temporary, state.path, ec);
    // Windows does not rename over an existing file (one -y allowed to be replaced).
    if (ec && std::filesystem::is_regular_file(state.path)) {
        std::error_code removed;
        // Only a regular file at the target is removed to make room; anything else there leaves
        // the error standing.
        if (std::filesystem::remove(state.path, removed)) std::filesystem::rename(state.temporary, state.path, ec);
    }
    if (ec) {
        error = "cannot rename " + state.temporary + " to " + state.path + ": " + ec.message();
        // `ec` is reused here because the rename error is already in the message.
        std::filesystem::remove(state.temporary, ec);
        return false;
    }
    // Only from here on does write() refuse and finish() return true at once.
    mFinished = true;
    return true;
}

}  // namespace ffglhost

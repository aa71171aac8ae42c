/*
 * Copies one audio stream of a clip into an output container next to rendered frames. open() opens
 * the file with libavformat, picks its best audio stream and seeks to the start time. The caller
 * may then call reencodeAsAac() and must call addStream() before the header is written. It calls
 * copyUntil() again and again with growing render times, and finish() at the end. Every call
 * shares the private Source: the input, the chosen stream, one reused packet and whether that
 * packet is held back for a later call.
 */
#include "tools/ffgl-host/AudioCopy.h"

#include <cmath>
#include <utility>

namespace ffglhost {

// State kept between calls: the opened input, the chosen stream and its output twin, a single
// packet buffer reused for every read, and where reading stands.
struct AudioCopy::Source {
    std::string path;
    InputFormatHandle format;
    int streamIndex = -1;
    AVStream* output = nullptr;  // owned by the output context
    // Allocated together with the Source; open() checks it for null before anything reads into it.
    PacketHandle packet{av_packet_alloc()};
    std::int64_t fromTimestamp = 0;  // in the input stream's time base
    bool held = false;               // `packet` read but not yet due
    // Set once av_read_frame reports end of file; every later copyUntil() then returns true
    // without reading.
    bool ended = false;
    std::unique_ptr<AacReencoder> reencoder;  // null: copied as it is
};

AudioCopy::AudioCopy(std::unique_ptr<Source> source) : mSource(std::move(source)) {}
AudioCopy::~AudioCopy() = default;

std::unique_ptr<AudioCopy> AudioCopy::open(const std::string& path, double fromSeconds, std::string& error) {
    error.clear();
    auto source = std::make_unique<Source>();
    source->path = path;
    if (!source->packet) {
        error = "out of memory reading the sound of " + path;
        return nullptr;
    }
    AVFormatContext* raw = nullptr;
    // avformat_open_input fills `raw` only on success, so the handle takes ownership just then.
    // Stream info is probed so codec parameters and time bases are known before the stream is
    // picked.
    int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (result >= 0) {
        source->format.reset(raw);
        result = avformat_find_stream_info(raw, nullptr);
    }
    if (result < 0) {
        error = "cannot read the sound of " + path + ": " + ffmpegErrorText(result);
        return nullptr;
    }
    // A negative result covers both a file without audio and a failure to pick one; either way
    // `error` stays empty and the caller treats the clip as silent.
    source->streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (source->streamIndex < 0) return nullptr;  // no sound: nothing to copy
    const AVStream& stream = *raw->streams[source->streamIndex];
    // The start time is rounded to AV_TIME_BASE units, then rescaled to the stream's time base.
    // For example, 2.5 s gives 2,500,000, which at a time base of 1/48000 gives 120000.
    source->fromTimestamp = av_rescale_q(static_cast<std::int64_t>(std::llround(fromSeconds * AV_TIME_BASE)),
                                         AV_TIME_BASE_Q, stream.time_base);
    if (source->fromTimestamp > 0) {
        // max_ts equal to the target asks for a seek point at or before the start, so no packet
        // due after the start is skipped. If the seek does nothing, copyUntil() still drops every
        // packet before fromTimestamp.
        avformat_seek_file(raw, source->streamIndex, INT64_MIN, source->fromTimestamp, source->fromTimestamp, 0);
    }
    return std::unique_ptr<AudioCopy>(new AudioCopy(std::move(source)));
}

bool AudioCopy::fitsInto(const AVOutputFormat& container) const {
    const AVCodecID codec = mSource->format->streams[mSource->streamIndex]->codecpar->codec_id;
    // avformat_query_codec returns 1 only when the muxer is known to take the codec. A 0 or a
    // negative "cannot tell" both count as not fitting.
    return avformat_query_codec(&container, codec, FF_COMPLIANCE_NORMAL) == 1;
}

std::string AudioCopy::codecName() const {
    return avcodec_get_name(mSource->format->streams[mSource->streamIndex]->codecpar->codec_id);
}

bool AudioCopy::reencodeAsAac(const AVOutputFormat& container, std::string& error) {
    // On failure the member becomes null, and the sound would be copied as it is if the caller
    // went on.
    mSource->reencoder = AacReencoder::open(*mSource->format->streams[mSource->streamIndex], container, error);
    return mSource->reencoder != nullptr;
}

bool AudioCopy::addStream(AVFormatContext& output, std::string& error) {
    const AVStream& input = *mSource->format->streams[mSource->streamIndex];
    // The new stream belongs to `output`; Source keeps only a pointer to it.
    mSource->output = avformat_new_stream(&output, nullptr);
    if (mSource->output == nullptr) {
        error = "out of memory adding the sound";
        return false;
    }
    if (mSource->reencoder) {
        const int result = avcodec_parameters_from_context(mSource->output->codecpar, &mSource->reencoder->encoder());
        if (result < 0) {
            error = "cannot describe the AAC sound: " + ffmpegErrorText(result);
            return false;
        }
        // Re-encoded packets carry the encoder's time base. copyUntil() reads output->time_base
        // again at write time, after the muxer may have changed it in the header.
        mSource->output->time_base = mSource->reencoder->encoder().time_base;
        return true;
    }
    int result = avcodec_parameters_copy(mSource->output->codecpar, input.codecpar);
    if (result < 0) {
        error = "cannot copy the sound of " + mSource->path + ": " + ffmpegErrorText(result);
        return false;
    }
    // A tag from the input container may mean nothing in the output's; zero lets the muxer pick
    // its own.
    mSource->output->codecpar->codec_tag = 0;  // the output container's own tag
    mSource->output->time_base = input.time_base;
    return true;
}

bool AudioCopy::copyUntil(double seconds, AVFormatContext& output, std::string& error) {
    Source& source = *mSource;
    const AVRational inputBase = source.format->streams[source.streamIndex]->time_base;
    // `until` is measured from the start. With fromTimestamp 120000 in 1/48000 and seconds 1.0,
    // until is 168000.
    const std::int64_t until =
        source.fromTimestamp +
        av_rescale_q(static_cast<std::int64_t>(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE_Q, inputBase);
    while (!source.ended) {
        // A packet held from the previous call is looked at again before anything new is read, so
        // none is lost between calls.
        if (!source.held) {
            const int result = av_read_frame(source.format.get(), source.packet.get());
            if (result == AVERROR_EOF) {
                source.ended = true;
                break;
            }
            if (result < 0) {
                error = "cannot read the sound of " + source.path + ": " + ffmpegErrorText(result);
                return false;
            }
            // Other streams, packets without a presentation time, and packets starting before the
            // start are dropped. A packet that straddles the start is dropped too, which is why
            // the sound may begin late.
            if (source.packet->stream_index != source.streamIndex || source.packet->pts == AV_NOPTS_VALUE ||
                source.packet->pts < source.fromTimestamp) {
                av_packet_unref(source.packet.get());
                continue;
            }
            source.held = true;
        }
        // The packet stays held and is tested again by the next call with a later time.
        if (source.packet->pts >= until) return true;  // due with a later frame
        source.held = false;
        // The re-encoder gets the packet with its input timestamps unshifted. The packet is
        // released here because only the copy path hands it to the muxer.
        if (source.reencoder) {
            const bool written = source.reencoder->write(source.packet.get(), output, *source.output, error);
            av_packet_unref(source.packet.get());
            if (!written) return false;
            continue;
        }
        // This moves the packet onto the render's timeline, so a packet at the start lands at 0.
        // pts is at least fromTimestamp here. A dts that falls below zero is replaced by pts.
        source.packet->pts -= source.fromTimestamp;
        if (source.packet->dts != AV_NOPTS_VALUE) source.packet->dts -= source.fromTimestamp;
        if (source.packet->dts != AV_NOPTS_VALUE && source.packet->dts < 0) source.packet->dts = source.packet->pts;
        // The packet is converted to the output stream's time base. Its byte position in the input
        // means nothing in the output, so it is cleared.
        av_packet_rescale_ts(source.packet.get(), inputBase, source.output->time_base);
        source.packet->stream_index = source.output->index;
        source.packet->pos = -1;
        // av_interleaved_write_frame takes over the packet's data and leaves the packet blank,
        // ready for the next read.
        const int result = av_interleaved_write_frame(&output, source.packet.get());
        if (result < 0) {
            error = "cannot write the sound: " + ffmpegErrorText(result);
            return false;
        }
    }
    return true;
}

bool AudioCopy::finish(AVFormatContext& output, std::string& error) {
    if (!mSource->reencoder) return true;
    // A plain copy keeps nothing back. The re-encoder is given a null packet to mark the end of
    // the input.
    return mSource->reencoder->write(nullptr, output, *mSource->output, error);
}

}  // namespace ffglhost

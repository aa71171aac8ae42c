/*
 * Re-encodes a clip's sound as AAC and muxes the packets into an output file. `open` builds one
 * `Codecs` bundle holding the decoder, an AAC encoder, a converter to the encoder's sample format,
 * rate and layout, and a sample queue. `write` decodes each packet, converts every decoded frame
 * and queues its samples. `encodeQueued` cuts the queue into encoder-sized frames, stamping each
 * with the running sample count. `drainEncoder` moves the finished packets into the output.
 * Callers pass packets in order and then one null packet, which flushes the converter, the queue
 * and the encoder.
 */
#include "tools/ffgl-host/AacReencoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <utility>

namespace ffglhost {
namespace {

// `swr_free` takes the pointer's address so it can clear it; here it only clears the deleter's own
// copy.
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct SampleQueueFreer {
    void operator()(AVAudioFifo* queue) const { av_audio_fifo_free(queue); }
};

// The sample rates FFmpeg's AAC encoder takes; others are converted to 48 kHz.
bool aacTakesRate(const AVCodec& codec, int rate) {
    // A null list means the encoder names no restriction, so any rate is accepted; otherwise the
    // list ends at a zero entry.
    if (codec.supported_samplerates == nullptr) return true;
    for (const int* supported = codec.supported_samplerates; *supported != 0; ++supported) {
        if (*supported == rate) return true;
    }
    return false;
}

}  // namespace

// Every part of one re-encoding lives here, so a failed `open` frees whatever it had built when
// `codecs` goes out of scope.
struct AacReencoder::Codecs {
    CodecContextHandle decoder;
    CodecContextHandle encoder;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::unique_ptr<AVAudioFifo, SampleQueueFreer> queue;
    FrameHandle decoded{av_frame_alloc()};
    FrameHandle converted{av_frame_alloc()};
    FrameHandle frame{av_frame_alloc()};
    PacketHandle packet{av_packet_alloc()};
    // Samples handed to the encoder so far, used as the next frame's pts in the encoder's time
    // base.
    std::int64_t samplesEncoded = 0;
};

AacReencoder::AacReencoder(std::unique_ptr<Codecs> codecs) : mCodecs(std::move(codecs)) {}
AacReencoder::~AacReencoder() = default;

const AVCodecContext& AacReencoder::encoder() const { return *mCodecs->encoder; }

std::unique_ptr<AacReencoder> AacReencoder::open(const AVStream& input, const AVOutputFormat& container,
                                                 std::string& error) {
    auto codecs = std::make_unique<Codecs>();
    const AVCodec* decoder = avcodec_find_decoder(input.codecpar->codec_id);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (decoder == nullptr || encoder == nullptr) {
        error = std::string("this FFmpeg has no ") + (decoder == nullptr ? "decoder for the sound" : "AAC encoder");
        return nullptr;
    }
    // The four frame and packet allocations in the member initializers may return null, so they
    // are checked here before any use.
    if (!codecs->decoded || !codecs->converted || !codecs->frame || !codecs->packet) {
        error = "out of memory re-encoding the sound";
        return nullptr;
    }
    codecs->decoder.reset(avcodec_alloc_context3(decoder));
    codecs->encoder.reset(avcodec_alloc_context3(encoder));
    if (!codecs->decoder || !codecs->encoder) {
        error = "out of memory re-encoding the sound";
        return nullptr;
    }
    int result = avcodec_parameters_to_context(codecs->decoder.get(), input.codecpar);
    if (result >= 0) {
        codecs->decoder->pkt_timebase = input.time_base;
        result = avcodec_open2(codecs->decoder.get(), decoder, nullptr);
    }
    if (result < 0) {
        error = "cannot decode the sound: " + ffmpegErrorText(result);
        return nullptr;
    }
    AVCodecContext& aac = *codecs->encoder;
    const AVCodecContext& source = *codecs->decoder;
    aac.sample_fmt = AV_SAMPLE_FMT_FLTP;
    // A rate the encoder does not list becomes 48000, and the converter then resamples to it.
    aac.sample_rate = aacTakesRate(*encoder, source.sample_rate) ? source.sample_rate : 48000;
    av_channel_layout_default(&aac.ch_layout, source.ch_layout.nb_channels == 1 ? 1 : 2);
    // A 6-channel source gets the default stereo layout at 192000 bit/s; a mono source stays mono
    // at 128000.
    aac.bit_rate = aac.ch_layout.nb_channels == 1 ? 128000 : 192000;
    // One tick per sample, so a frame's pts is simply the count of samples before it.
    aac.time_base = AVRational{1, aac.sample_rate};
    // Containers that want codec headers out of band make the encoder put them in its extradata
    // instead of in each packet.
    if ((container.flags & AVFMT_GLOBALHEADER) != 0) aac.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(&aac, encoder, nullptr);
    if (result < 0) {
        error = "cannot open the AAC encoder: " + ffmpegErrorText(result);
        return nullptr;
    }
    SwrContext* resampler = nullptr;
    // Older FFmpeg declares the layouts non-const, though it only reads them.
    result = swr_alloc_set_opts2(&resampler, &aac.ch_layout, aac.sample_fmt, aac.sample_rate,
                                 const_cast<AVChannelLayout*>(&source.ch_layout), source.sample_fmt, source.sample_rate,
                                 0, nullptr);
    // Ownership is taken before the result is checked, so a failed `swr_init` still frees the
    // converter.
    codecs->resampler.reset(resampler);
    if (result >= 0) result = swr_init(resampler);
    if (result < 0) {
        error = "cannot convert the sound for AAC: " + ffmpegErrorText(result);
        return nullptr;
    }
    // The queue starts with room for one encoder frame; `av_audio_fifo_write` grows it as needed.
    codecs->queue.reset(av_audio_fifo_alloc(aac.sample_fmt, aac.ch_layout.nb_channels, aac.frame_size));
    if (!codecs->queue) {
        error = "out of memory re-encoding the sound";
        return nullptr;
    }
    return std::unique_ptr<AacReencoder>(new AacReencoder(std::move(codecs)));
}

bool AacReencoder::write(const AVPacket* packet, AVFormatContext& output, AVStream& stream, std::string& error) {
    Codecs& codecs = *mCodecs;
    // The converter writes into a frame that already says what it wants: the encoder's samples.
    const auto prepareConverted = [&] {
        codecs.converted->format = codecs.encoder->sample_fmt;
        codecs.converted->sample_rate = codecs.encoder->sample_rate;
        av_channel_layout_copy(&codecs.converted->ch_layout, &codecs.encoder->ch_layout);
    };
    // Queues what the converter wrote (after a conversion that gave `result`) for the encoder.
    const auto queueConverted = [&](int result) {
        if (result >= 0 && codecs.converted->nb_samples > 0) {
            result = av_audio_fifo_write(codecs.queue.get(), reinterpret_cast<void**>(codecs.converted->data),
                                         codecs.converted->nb_samples);
        }
        // Unreffing also on failure leaves `converted` empty and reusable on the next call.
        av_frame_unref(codecs.converted.get());
        if (result < 0) {
            error = "cannot convert the sound for AAC: " + ffmpegErrorText(result);
            return false;
        }
        return true;
    };
    // A null packet puts the decoder into draining; AVERROR_EOF only means it was already drained.
    int result = avcodec_send_packet(codecs.decoder.get(), packet);
    if (result < 0 && result != AVERROR_EOF) {
        error = "cannot decode the sound: " + ffmpegErrorText(result);
        return false;
    }
    for (;;) {
        result = avcodec_receive_frame(codecs.decoder.get(), codecs.decoded.get());
        // EAGAIN means the decoder needs another packet; EOF means it has given up everything.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        if (result < 0) {
            error = "cannot decode the sound: " + ffmpegErrorText(result);
            return false;
        }
        prepareConverted();
        result = swr_convert_frame(codecs.resampler.get(), codecs.converted.get(), codecs.decoded.get());
        // The decoded frame is released before the result is checked, so `decoded` is empty for
        // the next round either way.
        av_frame_unref(codecs.decoded.get());
        if (!queueConverted(result)) return false;
    }
    if (packet == nullptr) {
        // What the converter still holds, then every sample left.
        prepareConverted();
        // With no input there is nothing to size the output by, so the buffer is allocated here
        // for one encoder frame of held samples.
        codecs.converted->nb_samples = codecs.encoder->frame_size;
        result = av_frame_get_buffer(codecs.converted.get(), 0);
        if (result >= 0) result = swr_convert_frame(codecs.resampler.get(), codecs.converted.get(), nullptr);
        if (!queueConverted(result)) return false;
    }
    return encodeQueued(packet == nullptr, output, stream, error);
}

bool AacReencoder::encodeQueued(bool final, AVFormatContext& output, AVStream& stream, std::string& error) {
    Codecs& codecs = *mCodecs;
    const int frameSize = codecs.encoder->frame_size;
    // With a frame size of 1024 and 2500 queued samples, two full frames go out and 452 wait; on
    // the final call they go out as a third, shorter frame.
    while (av_audio_fifo_size(codecs.queue.get()) >= frameSize ||
           (final && av_audio_fifo_size(codecs.queue.get()) > 0)) {
        const int samples = std::min(frameSize, av_audio_fifo_size(codecs.queue.get()));
        AVFrame& frame = *codecs.frame;
        frame.nb_samples = samples;
        frame.format = codecs.encoder->sample_fmt;
        frame.sample_rate = codecs.encoder->sample_rate;
        av_channel_layout_copy(&frame.ch_layout, &codecs.encoder->ch_layout);
        int result = av_frame_get_buffer(&frame, 0);
        if (result >= 0) result = av_audio_fifo_read(codecs.queue.get(), reinterpret_cast<void**>(frame.data), samples);
        if (result >= 0) {
            // Continuing that example, the third frame gets pts 2048.
            frame.pts = codecs.samplesEncoded;
            codecs.samplesEncoded += samples;
            result = avcodec_send_frame(codecs.encoder.get(), &frame);
        }
        // The frame is released whether or not it was sent, so it is empty for the next loop.
        av_frame_unref(&frame);
        if (result < 0) {
            error = "cannot encode the sound as AAC: " + ffmpegErrorText(result);
            return false;
        }
        // Packets are drained after each frame, which keeps the encoder ready to accept the next
        // one.
        if (!drainEncoder(output, stream, error)) return false;
    }
    if (!final) return true;
    // A null frame tells the encoder to give up its delayed packets; EOF means it was already
    // flushed.
    const int result = avcodec_send_frame(codecs.encoder.get(), nullptr);
    if (result < 0 && result != AVERROR_EOF) {
        error = "cannot encode the sound as AAC: " + ffmpegErrorText(result);
        return false;
    }
    return drainEncoder(output, stream, error);
}

bool AacReencoder::drainEncoder(AVFormatContext& output, AVStream& stream, std::string& error) {
    Codecs& codecs = *mCodecs;
    for (;;) {
        int result = avcodec_receive_packet(codecs.encoder.get(), codecs.packet.get());
        // EAGAIN means the encoder wants more frames; after a flush EOF means every packet is out,
        // and both count as success.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            error = "cannot encode the sound as AAC: " + ffmpegErrorText(result);
            return false;
        }
        // The stream's time base can differ from the encoder's one tick per sample, so timestamps
        // are converted before muxing.
        av_packet_rescale_ts(codecs.packet.get(), codecs.encoder->time_base, stream.time_base);
        codecs.packet->stream_index = stream.index;
        // The muxer takes the packet's data and leaves the packet blank, so the same packet can be
        // filled again on the next loop.
        result = av_interleaved_write_frame(&output, codecs.packet.get());
        if (result < 0) {
            error = "cannot write the sound: " + ffmpegErrorText(result);
            return false;
        }
    }
}

}  // namespace ffglhost

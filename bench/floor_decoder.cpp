// The in-process floor of the thumbnail figures: one process that decodes every video it is
// given with libavformat and libavcodec, key frames only, and takes the first key frame that is
// not blank within the first 30 seconds (else the first one), scaled with libswscale to fit a
// square of the thumbnail size and written as a PNG. No process start, no probing beyond what
// opening needs: the least work a picture of the same rule can cost.
//
//   floor_decoder [--threads N] [--size S] output-folder video...
//
// Prints one line per video: "real" or "blank" for the frame taken and the key frames looked at.
// Built only with -DCLIPVANE_BENCH_FLOOR=ON and the libav* development packages.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr double kSearchSeconds = 30;

// The blank rule the capture uses: mostly black (98 % of the pixels' luma under 32), or nearly
// one colour: the luma barely differs from a smooth copy of itself, shrunk to a 32nd of each side
// by area averaging and scaled back bilinearly (mean squared difference of 3 or less). Kept in
// these functions, so that a new rule is one edit here.

// The frame's luma as 8-bit gray, one byte a pixel; empty when the frame holds no luma plane.
std::vector<uint8_t> lumaPlane(const AVFrame *frame)
{
    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!format || (format->flags & AV_PIX_FMT_FLAG_RGB) || format->comp[0].plane != 0)
        return {};
    const int shift = format->comp[0].depth - 8;
    const bool wide = format->comp[0].depth > 8;
    const int step = wide ? std::max(1, format->comp[0].step / 2) : format->comp[0].step;
    const int offset = wide ? format->comp[0].offset / 2 : format->comp[0].offset;
    std::vector<uint8_t> luma(size_t(frame->width) * frame->height);
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t *row = frame->data[0] + long(y) * frame->linesize[0];
        uint8_t *out = luma.data() + size_t(y) * frame->width;
        for (int x = 0; x < frame->width; ++x)
            out[x] = wide ? (reinterpret_cast<const uint16_t *>(row)[offset + x * step] >> shift)
                          : row[offset + x * step];
    }
    return luma;
}

// Scales one gray plane with swscale; false when swscale cannot.
bool scaleGray(const uint8_t *from, int fw, int fh, uint8_t *to, int tw, int th, int flags)
{
    SwsContext *scaler =
        sws_getContext(fw, fh, AV_PIX_FMT_GRAY8, tw, th, AV_PIX_FMT_GRAY8, flags, nullptr,
                       nullptr, nullptr);
    if (!scaler)
        return false;
    const uint8_t *in[4] = {from, nullptr, nullptr, nullptr};
    const int inStride[4] = {fw, 0, 0, 0};
    uint8_t *out[4] = {to, nullptr, nullptr, nullptr};
    const int outStride[4] = {tw, 0, 0, 0};
    sws_scale(scaler, in, inStride, 0, fh, out, outStride);
    sws_freeContext(scaler);
    return true;
}

bool isBlank(const AVFrame *frame)
{
    const int w = frame->width, h = frame->height;
    const std::vector<uint8_t> luma = lumaPlane(frame);
    const long pixels = long(w) * h;
    if (luma.empty() || pixels == 0)
        return false; // not a luma plane this rule can read: take the frame
    const long black = std::count_if(luma.begin(), luma.end(), [](uint8_t v) { return v < 32; });
    if (black * 100 / pixels >= 98)
        return true;
    const int sw = std::max(1, w / 32), sh = std::max(1, h / 32);
    std::vector<uint8_t> small(size_t(sw) * sh), smooth(luma.size());
    if (!scaleGray(luma.data(), w, h, small.data(), sw, sh, SWS_AREA) ||
        !scaleGray(small.data(), sw, sh, smooth.data(), w, h, SWS_BILINEAR))
        return false;
    double squares = 0;
    for (size_t i = 0; i < luma.size(); ++i) {
        const int d = int(luma[i]) - int(smooth[i]);
        squares += d * d;
    }
    return squares / double(pixels) <= 3.0;
}

bool writePicture(const AVFrame *frame, int size, const std::string &path)
{
    const double shape =
        frame->sample_aspect_ratio.num > 0
            ? double(frame->width) * av_q2d(frame->sample_aspect_ratio) / frame->height
            : double(frame->width) / frame->height;
    const int w = shape >= 1 ? size : std::max(1, int(std::lround(size * shape)));
    const int h = shape >= 1 ? std::max(1, int(std::lround(size / shape))) : size;
    SwsContext *scaler =
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                       AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler)
        return false;
    QImage image(w, h, QImage::Format_RGBA8888);
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    QImage square(size, size, QImage::Format_RGBA8888);
    square.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        std::memcpy(square.scanLine((size - h) / 2 + y) + 4 * ((size - w) / 2), image.scanLine(y),
                    4 * size_t(w));
    return square.save(QString::fromStdString(path), "PNG");
}

// Decodes one key packet on its own: sent, drained and the decoder flushed, so that no frame
// waits in it for later packets (HEVC's holds its first frame until the next one otherwise).
// Returns the frame, or null.
AVFrame *decodeKeyPacket(AVCodecContext *decoder, const AVPacket *packet)
{
    AVFrame *frame = av_frame_alloc();
    AVFrame *taken = nullptr;
    if (avcodec_send_packet(decoder, packet) == 0 && avcodec_send_packet(decoder, nullptr) == 0)
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (!taken)
                taken = av_frame_clone(frame);
            av_frame_unref(frame);
        }
    avcodec_flush_buffers(decoder);
    av_frame_free(&frame);
    return taken;
}

// Decodes the video's key frames until one is real or the search time is over; only key packets
// reach the decoder. Returns the frame taken (the caller frees it), or null.
AVFrame *pickFrame(AVFormatContext *input, int stream, AVCodecContext *decoder, int *looked,
                   bool *real)
{
    AVPacket *packet = av_packet_alloc();
    AVFrame *first = nullptr;
    const AVRational base = input->streams[stream]->time_base;
    while (!*real && av_read_frame(input, packet) >= 0) {
        const bool key = packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_KEY);
        const int64_t pts = packet->pts;
        if (key && first && pts != AV_NOPTS_VALUE && pts * av_q2d(base) >= kSearchSeconds) {
            av_packet_unref(packet);
            break;
        }
        AVFrame *frame = key ? decodeKeyPacket(decoder, packet) : nullptr;
        av_packet_unref(packet);
        if (!frame)
            continue;
        ++*looked;
        const bool blank = isBlank(frame);
        if (!first || !blank) {
            *real = !blank;
            av_frame_free(&first);
            first = frame;
        } else {
            av_frame_free(&frame);
        }
    }
    av_packet_free(&packet);
    return first;
}

bool thumbnail(const std::string &video, const std::string &png, int threads, int size)
{
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, video.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = false;
    const AVCodec *codec = nullptr;
    const int stream = avformat_find_stream_info(input, nullptr) >= 0
                           ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                           : -1;
    if (stream >= 0) {
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (int(i) != stream)
                input->streams[i]->discard = AVDISCARD_ALL;
        AVCodecContext *decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar);
        decoder->thread_count = threads;
        decoder->skip_frame = AVDISCARD_NONKEY;
        if (avcodec_open2(decoder, codec, nullptr) == 0) {
            int looked = 0;
            bool real = false;
            AVFrame *frame = pickFrame(input, stream, decoder, &looked, &real);
            ok = frame && writePicture(frame, size, png);
            std::printf("%s %s, %d key frames looked at\n", video.c_str(), real ? "real" : "blank",
                        looked);
            av_frame_free(&frame);
        }
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&input);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    int threads = 1, size = 128, at = 1;
    for (; at + 1 < argc && std::strncmp(argv[at], "--", 2) == 0; at += 2) {
        if (std::strcmp(argv[at], "--threads") == 0)
            threads = std::max(1, std::atoi(argv[at + 1]));
        else if (std::strcmp(argv[at], "--size") == 0)
            size = std::max(1, std::atoi(argv[at + 1]));
    }
    if (argc - at < 2) {
        std::fprintf(stderr, "usage: floor_decoder [--threads N] [--size S] folder video...\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    const std::string folder = argv[at];
    int failed = 0;
    for (int i = at + 1; i < argc; ++i)
        failed +=
            !thumbnail(argv[i], folder + "/floor" + std::to_string(i - at) + ".png", threads, size);
    return failed == 0 ? 0 : 1;
}

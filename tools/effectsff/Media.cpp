/*
 * Keeps FFmpeg's error messages and wraps filter graphs, picture scaling and PNG encoding.
 * KeepFFmpegLog, installed as the log callback, joins the pieces of a message into a last error
 * per thread; TakeLastFFmpegError hands it out and clears it, so it must run on the thread that
 * failed. A FilterGraph is complete once Build returns: a fed one then alternates Push and Next, a
 * generating one needs Next alone. EncodePng chooses a pixel format and leaves the conversion and
 * encoding to EncodePngAs. Failing FFmpeg calls surface as UsageError, failed allocations as
 * std::bad_alloc.
 */
#include "Media.h"

#include <atomic>
#include <new>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include "Core/Interfaces/Exception.h"
#include "Proc/FFWrapper/FilterGraphBuild.h"
#include "Tool.h"

namespace effectsff {

namespace {
// Per thread: a message belongs to the frame its own thread works on, and
// pieces of one message come from one thread.
thread_local std::string g_lastError;
thread_local std::string g_pending;  // an error message not yet ended
// Carried from call to call by av_log_format_line: 1 when the next piece starts a new message, 0
// while one is unfinished.
thread_local int g_printPrefix = 1;
thread_local bool g_silenced = false;
// One level for the whole process, unlike the state above; main sets it before a command runs.
int g_printLevel = AV_LOG_QUIET;
}  // namespace

// Remembers the earlier value so that silences can nest: the inner destructor puts back true, the
// outer one false. Messages from other threads are not affected.
SilenceFFmpegLog::SilenceFFmpegLog() : was_(g_silenced) {
    g_silenced = true;
}

SilenceFFmpegLog::~SilenceFFmpegLog() {
    g_silenced = was_;
}

namespace {
// Atomic because decoders may log from several threads at once, while the count is one for the
// process.
std::atomic<long> g_decodingErrors{0};
}  // namespace

long DecodingErrors() {
    return g_decodingErrors.load();
}

void CountDecodingError() {
    ++g_decodingErrors;
}

namespace {
bool FromADecoder(void* object) {
    if (!object)
        return false;
    // An object that logs through FFmpeg begins with a pointer to its AVClass. Only when that is
    // the codec context's class may the object be read as an AVCodecContext; encoders share the
    // class, hence the last test.
    AVClass const* const* cls = static_cast<AVClass const* const*>(object);
    if (*cls != avcodec_get_class())
        return false;
    AVCodecContext const* context = static_cast<AVCodecContext const*>(object);
    return context->codec && av_codec_is_decoder(context->codec);
}
}  // namespace

void KeepFFmpegLog(void* object, int level, char const* format, va_list args) {
    if (g_silenced)
        return;
    // Lower levels are graver, so this takes in fatal and panic messages too.
    if (level <= AV_LOG_ERROR) {
        // Counted once per message, at its first piece.
        if (g_printPrefix && FromADecoder(object))
            CountDecodingError();
        char piece[1024];
        va_list copy;
        // Formatting uses up a va_list, and args is needed again if av_log_default_callback prints
        // the message below.
        va_copy(copy, args);
        // One message may come in several calls: the prefix only before the
        // first, and whole once a piece ends the line.
        av_log_format_line(object, level, format, copy, piece, sizeof piece, &g_printPrefix);
        va_end(copy);
        g_pending += piece;
        // Set again once a piece ends in a newline. After "bad " and then "chunk\n", the first
        // piece only waits in g_pending, and the second makes the kept error end in "bad chunk". A
        // message of blanks alone leaves the earlier error in place.
        if (g_printPrefix) {
            while (!g_pending.empty() && (g_pending.back() == '\n' || g_pending.back() == ' '))
                g_pending.pop_back();
            if (!g_pending.empty())
                g_lastError = g_pending;
            g_pending.clear();
        }
    }
    if (level <= g_printLevel)
        av_log_default_callback(object, level, format, args);
}

void SetFFmpegLogLevel(int level) {
    g_printLevel = level;
    // The default callback tests FFmpeg's own level once more, so both levels must allow a message
    // before it is printed.
    av_log_set_level(level);
}

std::string TakeLastFFmpegError() {
    std::string text;
    // Swapping empties the kept error, so an old message cannot be quoted for a later failure. The
    // result is empty if this thread has logged no error since.
    text.swap(g_lastError);
    return text;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FilterGraph::FilterGraph(std::string const& description, bool audio) {
    Build(description, "", audio);
}

FilterGraph FilterGraph::Fed(std::string const& description, std::string const& sourceArguments) {
    FilterGraph graph;
    graph.Build(description, sourceArguments, false);
    return graph;
}

// Creates the sink, then a buffer source if there are source arguments, and lets BuildFilterGraph
// connect the description to them. The graph owns both filters; source_ and sink_ only point into
// it. A null source_ marks a generating graph, which Next relies on and Push must not be called
// for.
void FilterGraph::Build(std::string const& description, std::string const& sourceArguments,
                        bool audio) {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_)
        throw std::bad_alloc();
    bool const fed = !sourceArguments.empty();
    int rc = avfilter_graph_create_filter(
        &sink_, avfilter_get_by_name(audio ? "abuffersink" : "buffersink"), "out", nullptr, nullptr,
        graph_.get());
    if (rc >= 0 && fed) {
        rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                          sourceArguments.c_str(), nullptr, graph_.get());
    }
    // A fed graph's caller says what failed.
    std::string const what = fed ? "" : "cannot generate '" + description + "': ";
    if (rc < 0)
        throw UsageError{what + AvError(rc)};
    // The library's own builder, so that what it refuses is refused here too.
    try {
        rc = Tramid::Proc::BuildFilterGraph(*graph_, source_, *sink_, description).code;
    } catch (Tramid::Proc::EffectException const& e) {
        throw UsageError{what + Tramid::DescriptionOf(e)};
    }
    if (rc < 0)
        throw UsageError{what + AvError(rc)};
}

void FilterGraph::Push(AVFrame* frame) {
    int const rc = av_buffersrc_write_frame(source_, frame);
    if (rc < 0)
        throw UsageError{AvError(rc)};
}

FramePtr FilterGraph::Next() {
    FramePtr frame = NewFrame();
    int const rc = av_buffersink_get_frame(sink_, frame.get());
    // For a fed graph EAGAIN means that more input is needed, so null proves the end only after a
    // null frame was pushed. A generating graph cannot be given more, so there it counts as a
    // failure.
    if (rc == AVERROR_EOF || (source_ && rc == AVERROR(EAGAIN)))
        return nullptr;
    if (rc < 0)
        throw UsageError{source_ ? AvError(rc) : "test source failed: " + AvError(rc)};
    return frame;
}

AVRational FilterGraph::TimeBase() const {
    return av_buffersink_get_time_base(sink_);
}

// The pixel format is passed as its number, which the buffer filter accepts like a name. A
// 1920x1080 yuv420p frame with square pixels gives
// "video_size=1920x1080:pix_fmt=0:time_base=1/1000000:pixel_aspect=1/1".
std::string BufferSourceArguments(AVFrame const& frame) {
    return "video_size=" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
           ":pix_fmt=" + std::to_string(frame.format) +
           ":time_base=1/1000000:pixel_aspect=" + std::to_string(frame.sample_aspect_ratio.num) +
           "/" + std::to_string(frame.sample_aspect_ratio.den);
}

FramePtr Scaler::Convert(AVFrame const& frame, AVPixelFormat format, int width, int height) {
    Key const key{
        static_cast<AVPixelFormat>(frame.format), frame.width, frame.height, format, width, height};
    SwsContext* const sws =
        sws_.Get(key,
                 [](Key const& k) {
                     SwsPtr fresh(sws_getContext(k.fromWidth, k.fromHeight, k.from, k.toWidth,
                                                 k.toHeight, k.to, SWS_BICUBIC | SWS_ACCURATE_RND,
                                                 nullptr, nullptr, nullptr));
                     if (!fresh) {
                         throw UsageError{std::string("cannot convert ") +
                                          av_get_pix_fmt_name(k.from) + " to " +
                                          av_get_pix_fmt_name(k.to)};
                     }
                     return fresh;
                 })
            .get();
    FramePtr out = NewFrame();
    out->format = format;
    out->width = width;
    out->height = height;
    // Allocates from the format and size set just above, so those must come first.
    if (av_frame_get_buffer(out.get(), 0) < 0)
        throw std::bad_alloc();
    // Copies metadata such as timestamps and colour properties, not pixels; sws_scale fills those
    // in.
    av_frame_copy_props(out.get(), &frame);
    sws_scale(sws, frame.data, frame.linesize, 0, frame.height, out->data, out->linesize);
    return out;
}

FramePtr ConvertFrame(AVFrame const& frame, AVPixelFormat format, int width, int height) {
    return Scaler().Convert(frame, format, width, height);
}

std::string EncodePng(AVFrame const& frame) {
    AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
    // These two are encoded as they are. Of the others, yuva420p has the alpha flag and becomes
    // RGBA, while yuv420p becomes RGB24.
    if (format != AV_PIX_FMT_RGB24 && format != AV_PIX_FMT_RGBA) {
        AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(format);
        bool const alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
        format = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    }
    return EncodePngAs(frame, format, AVRational{0, 1});
}

std::string EncodePngAs(AVFrame const& frame, AVPixelFormat format, AVRational sampleAspect) {
    // Declared outside the branch so that the frame source may point at lives until encoding is
    // done.
    FramePtr converted;
    AVFrame const* source = &frame;
    if (frame.format != format) {
        converted = ConvertFrame(frame, format, frame.width, frame.height);
        source = converted.get();
    }
    AVCodec const* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
        throw UsageError{"this FFmpeg has no PNG encoder"};
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw std::bad_alloc();
    context->width = source->width;
    context->height = source->height;
    context->pix_fmt = static_cast<AVPixelFormat>(source->format);
    context->sample_aspect_ratio = sampleAspect;
    // The encoder does not open without a time base; a single picture makes no use of its value.
    context->time_base = AVRational{1, 25};
    int rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0)
        throw UsageError{"cannot open the PNG encoder: " + AvError(rc)};
    rc = avcodec_send_frame(context.get(), source);
    // The null frame starts draining. Without it the loop would end on EAGAIN instead of
    // AVERROR_EOF, and the check after it would report a failure.
    if (rc >= 0)
        rc = avcodec_send_frame(context.get(), nullptr);
    std::string bytes;
    PacketPtr packet = NewPacket();
    while (rc >= 0) {
        rc = avcodec_receive_packet(context.get(), packet.get());
        if (rc < 0)
            break;
        bytes.append(reinterpret_cast<char const*>(packet->data), packet->size);
        av_packet_unref(packet.get());
    }
    // End of stream is the one good way out of the loop; a failed send skips the loop and is
    // reported here with its own code.
    if (rc != AVERROR_EOF || bytes.empty())
        throw UsageError{"PNG encoding failed: " + AvError(rc)};
    return bytes;
}

}  // namespace effectsff

#include "Output.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/avstring.h>
}

#include <glog/logging.h>

#include "Tool.h"

namespace effectsff {

namespace {

// Standard output, as ffmpeg names it.
bool IsStandardOutput(std::string const& path) {
    return path == "-" || path == "pipe:1" || path == "pipe:";
}

bool Exists(std::string const& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// As the image2 muxer names its pictures (every %d takes the number).
std::string FrameFileName(std::string const& pattern, int number) {
    char name[4096];
    if (av_get_frame_filename2(name, sizeof name, pattern.c_str(), number,
                               AV_FRAME_FILENAME_FLAGS_MULTIPLE) < 0)
        return pattern;
    return name;
}

// FFmpeg's reading of a URL's protocol: the leading run of scheme
// characters when a colon follows it; "subfile," takes options first.
std::string SchemeOf(std::string const& url) {
    if (url.rfind("subfile,", 0) == 0)
        return "subfile";
    std::size_t n = 0;
    while (n < url.size() && (std::isalnum(static_cast<unsigned char>(url[n])) || url[n] == '+' ||
                              url[n] == '-' || url[n] == '.'))
        ++n;
    return n > 0 && n < url.size() && url[n] == ':' ? url.substr(0, n) : "";
}

bool IsProtocol(std::string const& scheme) {
    if (scheme.empty())
        return false;
    void* opaque = nullptr;
    while (char const* name = avio_enum_protocols(&opaque, 0))
        if (scheme == name)
            return true;
    return false;
}

struct FileId {
    dev_t device;
    ino_t inode;
};

bool Identify(std::string const& path, FileId& id) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    id = FileId{st.st_dev, st.st_ino};
    return true;
}

bool Same(std::string const& path, FileId const& id) {
    FileId other{};
    return Identify(path, other) && other.device == id.device && other.inode == id.inode;
}

std::string DirectoryOf(std::string const& path) {
    auto const slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// How far lists naming lists are followed, and how many files at most.
constexpr int MAX_LIST_DEPTH = 16;
constexpr std::size_t MAX_FILES_READ = 100000;

void CollectInputFiles(std::string const& url, std::string const& base, int depth,
                       std::vector<std::string>& files);

// A name in a list, as the demuxer resolves it: relative to the list's
// directory unless absolute or a URL.
std::string Resolved(std::string const& name, std::string const& base) {
    if (name.empty() || name[0] == '/' || !SchemeOf(name).empty())
        return name;
    return base + name;
}

// The names a concat list ("ffconcat version 1.0", the concat demuxer's
// `file` lines) or an M3U playlist (its lines that are no comment) holds,
// read as those demuxers read them. Only regular files are read: a FIFO
// or a device would block or be consumed.
std::vector<std::string> NamesListedIn(std::string const& path, bool concatList = false) {
    std::vector<std::string> names;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return names;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line))
        return names;
    bool const headed = line.rfind("ffconcat version", 0) == 0;
    bool const concat = headed || concatList;
    bool const playlist = !concat && line.rfind("#EXTM3U", 0) == 0;
    // Without its header line, the first line is already one of the list's.
    if (concat && !headed)
        in.seekg(0);
    while ((concat || playlist) && names.size() < MAX_FILES_READ && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        char const* cursor = line.c_str();
        cursor += std::strspn(cursor, " \t");
        if (playlist) {
            if (*cursor && *cursor != '#')
                names.emplace_back(cursor);
            continue;
        }
        std::size_t const word = std::strcspn(cursor, " \t");
        if (std::string(cursor, word) != "file")
            continue;
        cursor += word;
        cursor += std::strspn(cursor, " \t");
        std::unique_ptr<char, decltype(&av_free)> token(av_get_token(&cursor, " \t"), &av_free);
        if (token && *token)
            names.emplace_back(token.get());
    }
    return names;
}

// A local file, and what it names when it is a list a demuxer follows.
void CollectFile(std::string const& path, int depth, std::vector<std::string>& files,
                 bool concatList = false) {
    files.push_back(path);
    if (depth >= MAX_LIST_DEPTH)
        return;
    std::string const base = DirectoryOf(path);
    for (auto const& name : NamesListedIn(path, concatList)) {
        if (files.size() >= MAX_FILES_READ)
            return;
        CollectInputFiles(name, base, depth + 1, files);
    }
}

// The local files reading `url` opens, through every protocol that reads
// another URL or a descriptor (file, subfile, cache, async, crypto, hls,
// concat, concatf, pipe) and the lists those files are. Other protocols
// read nothing local.
void CollectInputFiles(std::string const& url, std::string const& base, int depth,
                       std::vector<std::string>& files) {
    if (depth > MAX_LIST_DEPTH || files.size() >= MAX_FILES_READ)
        return;
    std::string const scheme = SchemeOf(url);
    auto const rest = [&] { return url.substr(scheme.size() + 1); };
    for (char const* wrapper : {"crypto+", "hls+"}) {
        if (url.rfind(wrapper, 0) == 0)
            return CollectInputFiles(url.substr(std::strlen(wrapper)), base, depth + 1, files);
    }
    if (scheme.empty() || !IsProtocol(scheme))
        return CollectFile(Resolved(url, base), depth, files);
    if (scheme == "file")
        return CollectFile(Resolved(rest(), base), depth, files);
    if (scheme == "subfile") {
        auto const colon = url.find(':');
        if (colon != std::string::npos)
            CollectInputFiles(url.substr(colon + 1), base, depth + 1, files);
        return;
    }
    if (scheme == "cache" || scheme == "async" || scheme == "crypto" || scheme == "hls")
        return CollectInputFiles(rest(), base, depth + 1, files);
    if (scheme == "concat") {
        std::string const parts = rest();
        std::size_t from = 0;
        for (;;) {
            auto const bar = parts.find('|', from);
            CollectInputFiles(parts.substr(from, bar - from), base, depth + 1, files);
            if (bar == std::string::npos)
                return;
            from = bar + 1;
        }
    }
    if (scheme == "concatf") {
        // A file of URLs, one a line.
        std::vector<std::string> list;
        CollectInputFiles(rest(), base, depth + 1, list);
        files.insert(files.end(), list.begin(), list.end());
        if (list.empty() || depth >= MAX_LIST_DEPTH)
            return;
        std::ifstream in(list.front(), std::ios::binary);
        std::string line;
        while (files.size() < MAX_FILES_READ && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                CollectInputFiles(line, DirectoryOf(list.front()), depth + 1, files);
        }
        return;
    }
    if (scheme == "pipe") {
        // The descriptor as this process holds it: whatever file feeds it.
        std::string const number = rest();
        bool const digits = !number.empty() && number.size() < 10 &&
                            number.find_first_not_of("0123456789") == std::string::npos;
        std::string const descriptor = "/proc/self/fd/" + (digits ? number : std::string("0"));
        files.push_back(descriptor);
        // Also by the name it was opened under, which a sequence compares.
        char target[4096];
        ssize_t const n = readlink(descriptor.c_str(), target, sizeof target - 1);
        if (n > 0 && target[0] == '/')
            files.emplace_back(target, static_cast<std::size_t>(n));
    }
}

// The files reading `path` may open: the file itself, and for a pattern
// the frames the image2 demuxer reads (from the first of 0..4 until a
// number is missing).
std::vector<std::string> FilesRead(std::string const& path) {
    std::vector<std::string> files;
    if (Exists(path))
        files.push_back(path);
    if (path.find('%') == std::string::npos)
        return files;
    int first = 0;
    while (first < 5 && !Exists(FrameFileName(path, first)))
        ++first;
    for (int i = first; first < 5 && i < INT32_MAX; ++i) {
        std::string const name = FrameFileName(path, i);
        if (name == path || !Exists(name))
            break;
        files.push_back(name);
    }
    return files;
}

}  // namespace

namespace {

// The encoder FFmpeg's muxer names as its default, if this FFmpeg has one.
std::string DefaultEncoder(AVCodecID id) {
    AVCodec const* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    return codec ? codec->name : "";
}

// Our choices where they differ from the muxer's own defaults, by file
// extension and muxer. A codec is the first of its '|'-separated encoders
// this FFmpeg has (else the last); empty: the container takes none.
struct KnownKind {
    char const* extension;
    char const* muxer;
    char const* video;
    char const* audio;
};

std::string FirstEncoder(std::string const& names) {
    std::string::size_type from = 0, bar;
    while ((bar = names.find('|', from)) != std::string::npos) {
        std::string const name = names.substr(from, bar - from);
        if (avcodec_find_encoder_by_name(name.c_str()))
            return name;
        from = bar + 1;
    }
    return names.substr(from);
}

KnownKind const KNOWN[] = {
    {"mkv", "matroska", "libx264|mpeg4", "aac"},
    {"mp4", "mp4", "libx264|mpeg4", "aac"},
    {"mov", "mov", "libx264|mpeg4", "aac"},
    {"ts", "mpegts", "libx264|mpeg4", "aac"},
    {"webm", "webm", "libvpx-vp9|libvpx", "libopus|libvorbis"},
    {"nut", "nut", "ffv1", "pcm_s16le"},
    {"wav", "wav", "", "pcm_s16le"},
    {"flac", "flac", "", "flac"},
    {"mp3", "mp3", "", "libmp3lame"},
    {"ogg", "ogg", "", "libvorbis"},
    {"opus", "opus", "", "libopus|libvorbis"},
    {"y4m", "yuv4mpegpipe", "wrapped_avframe", ""},
    {"png", "image2", "png", ""},
    {"jpg", "image2", "mjpeg", ""},
    {"jpeg", "image2", "mjpeg", ""},
    {"gif", "gif", "gif", ""},
};

std::string Extension(std::string const& path) {
    auto const dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return "";
    std::string e = path.substr(dot + 1);
    for (auto& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

}  // namespace

OutputKind KindOf(std::string const& path, std::string const& format) {
    OutputKind k;
    if (path == "null" || format == "null") {
        // As ffmpeg's "-f null": frames are encoded as references and dropped.
        k.muxer = "null";
        k.videoCodec = "wrapped_avframe";
        k.discard = true;
        return k;
    }
    k.pipe = IsStandardOutput(path);
    if (k.pipe && format.empty())
        throw UsageError{
            "writing to standard output needs -f FORMAT (nut, matroska, yuv4mpegpipe, ...)"};
    std::string const extension = Extension(path);
    KnownKind const* known = nullptr;
    for (auto const& entry : KNOWN) {
        bool const byFormat = !format.empty() && format == entry.muxer &&
                              (format != "image2" || extension == entry.extension);
        if (byFormat || (format.empty() && extension == entry.extension)) {
            known = &entry;
            break;
        }
    }
    if (known) {
        k.muxer = known->muxer;
        k.videoCodec = FirstEncoder(known->video);
        k.audioCodec = FirstEncoder(known->audio);
    } else {
        AVOutputFormat const* muxer = format.empty()
                                          ? av_guess_format(nullptr, path.c_str(), nullptr)
                                          : av_guess_format(format.c_str(), nullptr, nullptr);
        if (!muxer || (!format.empty() && format != muxer->name)) {
            if (!format.empty())
                throw UsageError{"unknown output format '" + format +
                                 "' (ffmpeg -muxers lists them)"};
            throw UsageError{"cannot tell the output format from '" + path +
                             "' (use a known extension such as .mkv, .mp4, .mov, .webm, .ts, .nut, "
                             ".wav, .flac, .png, a %d.png pattern, null, or -f FORMAT)"};
        }
        k.muxer = muxer->name;
        k.videoCodec = DefaultEncoder(muxer->video_codec);
        k.audioCodec = DefaultEncoder(muxer->audio_codec);
        if (k.videoCodec.empty() && k.audioCodec.empty())
            throw UsageError{"FFmpeg has no encoder for what '" + k.muxer + "' holds"};
    }
    if (k.muxer == "image2") {
        k.sequence = path.find('%') != std::string::npos;
        k.still = !k.sequence;
    }
    if (k.pipe && (k.muxer == "image2" || k.sequence))
        throw UsageError{"a picture file cannot go to standard output (use -f image2pipe)"};
    return k;
}

bool HoldsAsItIs(AVOutputFormat const& muxer, AVCodecID codec) {
    int const held = avformat_query_codec(&muxer, codec, FF_COMPLIANCE_NORMAL);
    // The TS muxer keeps no list: these are what it writes as readers expect.
    if (held < 0 && std::string(muxer.name) == "mpegts") {
        for (AVCodecID id :
             {AV_CODEC_ID_AAC, AV_CODEC_ID_AAC_LATM, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3,
              AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3, AV_CODEC_ID_DTS, AV_CODEC_ID_TRUEHD,
              AV_CODEC_ID_OPUS, AV_CODEC_ID_DVB_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT})
            if (codec == id)
                return true;
        return false;
    }
    if (held != 1)
        return false;
    if (std::string(muxer.name) == "wav") {
        AVCodecDescriptor const* d = avcodec_descriptor_get(codec);
        return d && std::string(d->name).rfind("pcm_", 0) == 0;
    }
    return true;
}

namespace {

// Writes a header of the muxer, with the streams `addStreams` puts in the
// context, into memory: the result of the initialisation, and of the header
// (1 when the initialisation failed already).
template <class AddStreams>
std::pair<int, int> ProbeHeader(AVOutputFormat const& muxer, AddStreams addStreams) {
    Tramid::Proc::AVOutputFormatContextPtr context;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, &muxer, nullptr, nullptr) < 0 || !raw)
        throw std::bad_alloc();
    context.reset(raw);
    addStreams(raw);
    if (avio_open_dyn_buf(&raw->pb) < 0)
        throw std::bad_alloc();
    int const init = avformat_init_output(raw, nullptr);
    int const header = init >= 0 ? avformat_write_header(raw, nullptr) : 1;
    uint8_t* bytes = nullptr;
    avio_close_dyn_buf(raw->pb, &bytes);
    av_free(bytes);
    raw->pb = nullptr;
    return {init, header};
}

AVStream* NewStream(AVFormatContext* context) {
    AVStream* s = avformat_new_stream(context, nullptr);
    if (!s)
        throw std::bad_alloc();
    return s;
}

// `streams` audio streams of the muxer's default codec.
std::pair<int, int> ProbeAudioStreams(AVOutputFormat const& muxer, int streams) {
    return ProbeHeader(muxer, [&](AVFormatContext* context) {
        for (int i = 0; i < streams; ++i) {
            AVStream* s = NewStream(context);
            s->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
            s->codecpar->codec_id = muxer.audio_codec;
            s->codecpar->sample_rate = 48000;
            s->codecpar->format = AV_SAMPLE_FMT_S16;
            s->codecpar->bits_per_coded_sample = 16;
            s->codecpar->frame_size = 1152;
            av_channel_layout_default(&s->codecpar->ch_layout, 2);
            s->time_base = AVRational{1, 48000};
        }
    });
}

}  // namespace

bool HoldsAsItIs(AVOutputFormat const& muxer, AVCodecParameters const& parameters) {
    if (!HoldsAsItIs(muxer, parameters.codec_id))
        return false;
    if (muxer.flags & AVFMT_NOFILE)
        return true;
    // A muxer may list a codec it takes only as experimental (FLAC in MP4)
    // or not for these parameters; its header tells.
    SilenceFFmpegLog silence;
    auto const [init, header] = ProbeHeader(muxer, [&](AVFormatContext* context) {
        AVStream* s = NewStream(context);
        if (avcodec_parameters_copy(s->codecpar, &parameters) < 0)
            throw std::bad_alloc();
        s->codecpar->codec_tag = 0;
        s->time_base = parameters.sample_rate > 0 ? AVRational{1, parameters.sample_rate}
                                                  : AVRational{1, 90000};
    });
    return init >= 0 && header >= 0;
}

bool HoldsOneAudioStream(AVOutputFormat const& muxer) {
    if (muxer.audio_codec == AV_CODEC_ID_NONE || (muxer.flags & AVFMT_NOFILE))
        return false;
    // The muxers' own complaints are no news for the user.
    SilenceFFmpegLog silence;
    auto const [init1, header1] = ProbeAudioStreams(muxer, 1);
    auto const [init2, header2] = ProbeAudioStreams(muxer, 2);
    // Where one stream fails too, the probe tells nothing.
    return init1 >= 0 && (init2 < 0 || (header1 >= 0 && header2 < 0));
}

bool IsTextSubtitle(AVCodecID codec) {
    AVCodecDescriptor const* d = avcodec_descriptor_get(codec);
    return d && d->type == AVMEDIA_TYPE_SUBTITLE && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

AVCodecID TextSubtitleCodec(AVOutputFormat const& muxer) {
    auto usable = [&](AVCodecID id) {
        return IsTextSubtitle(id) && avcodec_find_encoder(id) &&
               (id == muxer.subtitle_codec ||
                avformat_query_codec(&muxer, id, FF_COMPLIANCE_NORMAL) == 1);
    };
    if (usable(muxer.subtitle_codec))
        return muxer.subtitle_codec;
    for (AVCodecID id :
         {AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_WEBVTT, AV_CODEC_ID_ASS, AV_CODEC_ID_SUBRIP})
        if (usable(id))
            return id;
    return AV_CODEC_ID_NONE;
}

std::string OutputPath(std::string const& name) {
    if (IsStandardOutput(name))
        return "-";
    std::string const scheme = SchemeOf(name);
    if (scheme == "file")
        return name.substr(5);
    if (IsProtocol(scheme)) {
        throw UsageError{"cannot write '" + name + "': only files are written, not " + scheme +
                         " URLs (a name holding a colon can be given as file:NAME)"};
    }
    return name;
}

bool OverwritesInput(std::string const& input, std::string const& outputPath,
                     OutputKind const& kind, std::string const& inputFormat) {
    if (kind.discard || kind.pipe)
        return false;
    std::vector<std::string> inputs;
    // -f concat reads the file as a list whatever its first line.
    if (inputFormat == "concat" && SchemeOf(input).empty()) {
        CollectFile(input, 0, inputs, true);
    } else {
        CollectInputFiles(input, "", 0, inputs);
    }
    for (auto const& file : inputs) {
        if (file == outputPath)
            return true;
        for (auto const& read : FilesRead(file)) {
            FileId id{};
            if (!Identify(read, id))
                continue;
            if (!kind.sequence) {
                if (Same(outputPath, id))
                    return true;
                continue;
            }
            // A picture named as the read file holds its number among its digits.
            std::string const name = read.substr(DirectoryOf(read).size());
            for (std::size_t i = 0; i < name.size(); ++i) {
                long long number = 0;
                for (std::size_t j = i; j < name.size() && j < i + 10 && std::isdigit(name[j]);
                     ++j) {
                    number = number * 10 + (name[j] - '0');
                    if (number <= INT32_MAX &&
                        Same(FrameFileName(outputPath, static_cast<int>(number)), id))
                        return true;
                }
            }
        }
    }
    return false;
}

bool OutputExists(std::string const& path, OutputKind const& kind) {
    if (kind.discard || kind.pipe)
        return false;
    return Exists(kind.sequence ? FrameFileName(path, 1) : path);
}

std::string TemporaryName(std::string const& finalPath, bool sequence) {
    std::string const dir = DirectoryOf(finalPath);
    std::string const base = finalPath.substr(dir.size());
    std::string const suffix = ".part-" + std::to_string(getpid());
    long const limit = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    std::size_t const longest = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    if (1 + base.size() + suffix.size() <= longest)
        return dir + "." + base + suffix;
    // Short, ours and unique; a sequence's number as in the final name, so
    // that its pictures' names are no longer than the final ones.
    std::string numberField;
    if (sequence) {
        auto const percent = base.find('%');
        auto const d = base.find('d', percent);
        if (percent != std::string::npos && d != std::string::npos)
            numberField = "-" + base.substr(percent, d - percent + 1);
    }
    return dir + ".effectsff" + numberField + suffix;
}

namespace {

// The process number in a temporary's name: after its last ".part-" for
// output temporaries, right after the prefix for others ("PREFIX-PID-...").
// 0 when the name is none of ours.
pid_t WriterOf(std::string const& name, std::string const& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    bool const output = prefix[0] == '.';
    std::size_t start = prefix.size();
    if (output) {
        auto const at = name.rfind(".part-");
        if (at == std::string::npos || at + 1 < prefix.size())
            return 0;
        start = at + 6;
    }
    std::size_t end = start;
    long long pid = 0;
    while (end < name.size() && end < start + 10 &&
           std::isdigit(static_cast<unsigned char>(name[end])))
        pid = pid * 10 + (name[end++] - '0');
    bool const whole = output ? end == name.size() : end < name.size() && name[end] == '-';
    return end > start && whole && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

bool Alive(pid_t pid) {
    return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

void RemoveStaleTemporaries(std::string const& dir, std::string const& prefix) {
    std::string const where = dir.empty() ? "." : dir;
    DIR* d = opendir(where.c_str());
    if (!d)
        return;
    std::vector<std::string> stale;
    while (dirent const* e = readdir(d)) {
        std::string const name = e->d_name;
        pid_t const pid = WriterOf(name, prefix);
        if (pid <= 0 || Alive(pid))
            continue;
        struct stat st {};
        std::string const path = where + (where.back() == '/' ? "" : "/") + name;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            stale.push_back(path);
    }
    closedir(d);
    for (auto const& path : stale) {
        if (std::remove(path.c_str()) == 0)
            VLOG(1) << "removed '" << path << "', left by a run that no longer exists";
    }
}

void CommitFile(std::string const& temp, std::string const& finalPath) {
    if (std::rename(temp.c_str(), finalPath.c_str()) != 0)
        throw UsageError{"cannot write '" + finalPath + "': " + LastOsError()};
}

void CommitFiles(std::vector<std::pair<std::string, std::string>> const& files) {
    struct Done {
        std::string const *temp, *final;
        std::string kept;  // a second link to what `final` held, if anything
    };
    std::vector<Done> done;
    auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            std::rename(it->final->c_str(), it->temp->c_str());
            if (!it->kept.empty())
                std::rename(it->kept.c_str(), it->final->c_str());
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto const& [temp, final] = files[i];
        Done d{&temp, &final, {}};
        // Replaced files stay reachable until the last rename is done; a
        // link, so that the final name never stands empty meanwhile.
        if (i + 1 < files.size()) {
            std::string const kept = DirectoryOf(final) + ".effectsff-kept-" + std::to_string(i) +
                                     ".part-" + std::to_string(getpid());
            if (link(final.c_str(), kept.c_str()) == 0)
                d.kept = kept;
        }
        if (std::rename(temp.c_str(), final.c_str()) != 0) {
            std::string const reason = LastOsError();
            if (!d.kept.empty())
                std::remove(d.kept.c_str());
            undo();
            throw UsageError{"cannot write '" + final + "': " + reason};
        }
        done.push_back(std::move(d));
    }
    for (auto const& d : done)
        if (!d.kept.empty())
            std::remove(d.kept.c_str());
}

void WriteFileAtomically(std::string const& path, std::string const& data) {
    std::string const temp = TemporaryName(path);
    try {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw UsageError{"cannot write '" + path + "': " + LastOsError()};
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out)
            throw UsageError{"cannot write '" + path + "': " + LastOsError()};
        CommitFile(temp, path);
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
}

Output::Output(std::string finalPath, OutputKind kind)
    : final_(std::move(finalPath)),
      temp_(TemporaryName(final_, kind.sequence)),
      kind_(std::move(kind)) {
    std::string const dir = DirectoryOf(final_);
    bool const file = !kind_.discard && !kind_.pipe;
    // Known before any work is done, not at the first picture.
    if (file && access(dir.empty() ? "." : dir.c_str(), W_OK) != 0)
        throw UsageError{"cannot write '" + final_ + "': " + LastOsError()};
    if (file)
        RemoveStaleTemporaries(dir);
    // As a file URL, so that FFmpeg never reads the name as another protocol;
    // standard output is written as it comes.
    std::string const url = kind_.pipe ? "pipe:1" : "file:" + temp_;
    AVFormatContext* context = nullptr;
    int const rc =
        avformat_alloc_output_context2(&context, nullptr, kind_.muxer.c_str(), url.c_str());
    context_.reset(context);
    if (rc < 0 || !context_)
        throw UsageError{"cannot create '" + final_ + "': " + AvError(rc)};
}

Output::~Output() {
    if (!committed_)
        Discard();
}

void Output::Open() {
    if (!(context_->oformat->flags & AVFMT_NOFILE)) {
        int const rc = avio_open(&context_->pb, context_->url, AVIO_FLAG_WRITE);
        if (rc < 0)
            throw UsageError{"cannot write '" + final_ + "': " + AvError(rc)};
    }
    AVDictionary* options = nullptr;
    if (kind_.still)
        av_dict_set(&options, "update", "1", 0);
    int const rc = avformat_write_header(context_.get(), &options);
    av_dict_free(&options);
    if (rc < 0)
        throw UsageError{"cannot write '" + final_ + "': " + AvError(rc)};
    headerWritten_ = true;
}

AVStream* Output::AddCopiedStream(AVCodecParameters const& parameters, AVRational timeBase) {
    AVStream* stream = avformat_new_stream(context_.get(), nullptr);
    if (!stream)
        throw std::bad_alloc();
    if (avcodec_parameters_copy(stream->codecpar, &parameters) < 0)
        throw std::bad_alloc();
    // The input container's tag may mean nothing in this one.
    stream->codecpar->codec_tag = 0;
    stream->time_base = timeBase;
    return stream;
}

void Output::Write(AVPacket* packet) {
    if (kind_.sequence || kind_.still)
        ++pictures_;
    int const rc = av_interleaved_write_frame(context_.get(), packet);
    if (rc < 0)
        throw UsageError{"cannot write '" + final_ + "': " + AvError(rc)};
}

int64_t Output::Bytes() const {
    AVIOContext* pb = context_->pb;
    if (!pb)
        return closedBytes_;
    // As ffmpeg counts its total_size.
    int64_t const size = avio_size(pb);
    return size > 0 ? size : avio_tell(pb);
}

void Output::Commit() {
    int rc = av_write_trailer(context_.get());
    if (rc < 0)
        throw UsageError{"cannot finish '" + final_ + "': " + AvError(rc)};
    if (context_->pb) {
        closedBytes_ = Bytes();
        rc = avio_closep(&context_->pb);
        if (rc < 0)
            throw UsageError{"cannot finish '" + final_ + "': " + AvError(rc)};
    }
    if (kind_.sequence) {
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 1; i <= pictures_; ++i)
            files.emplace_back(FrameFileName(temp_, i), FrameFileName(final_, i));
        CommitFiles(files);
    } else if (!kind_.discard && !kind_.pipe) {
        CommitFile(temp_, final_);
    }
    committed_ = true;
}

void Output::Discard() {
    if (context_ && context_->pb)
        avio_closep(&context_->pb);
    if (kind_.discard || kind_.pipe)
        return;
    if (kind_.sequence) {
        for (int i = 1; i <= pictures_ + 1; ++i)
            std::remove(FrameFileName(temp_, i).c_str());
    } else {
        std::remove(temp_.c_str());
    }
}

}  // namespace effectsff

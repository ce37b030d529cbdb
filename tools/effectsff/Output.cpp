#include "Output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>

#include "Tool.h"

namespace effectsff {

namespace {

bool EndsWith(std::string const& s, std::string const& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string FrameFileName(std::string const& pattern, int number) {
    char name[4096];
    if (av_get_frame_filename(name, sizeof name, pattern.c_str(), number) < 0)
        return pattern;
    return name;
}

std::string DirectoryOf(std::string const& path) {
    auto const slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

OutputKind KindOf(std::string const& path) {
    OutputKind k;
    std::string lower = path;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (path == "null") {
        // As ffmpeg's "-f null": frames are encoded as references and dropped.
        k.muxer = "null";
        k.videoCodec = "wrapped_avframe";
        k.discard = true;
    } else if (EndsWith(lower, ".mkv") || EndsWith(lower, ".mp4")) {
        k.muxer = EndsWith(lower, ".mkv") ? "matroska" : "mp4";
        k.videoCodec = avcodec_find_encoder_by_name("libx264") ? "libx264" : "mpeg4";
        k.audioCodec = "aac";
    } else if (EndsWith(lower, ".nut")) {
        k.muxer = "nut";
        k.videoCodec = "ffv1";
        k.audioCodec = "pcm_s16le";
    } else if (EndsWith(lower, ".y4m")) {
        k.muxer = "yuv4mpegpipe";
        k.videoCodec = "wrapped_avframe";
    } else if (EndsWith(lower, ".png")) {
        k.muxer = "image2";
        k.videoCodec = "png";
        k.sequence = path.find('%') != std::string::npos;
        k.still = !k.sequence;
    } else {
        throw UsageError{"cannot tell the output format from '" + path +
                         "' (use .mkv, .mp4, .nut, .y4m, .png, a %d.png pattern or null)"};
    }
    return k;
}

bool SameFile(std::string const& a, std::string const& b) {
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string TemporaryName(std::string const& finalPath) {
    std::string const dir = DirectoryOf(finalPath);
    return dir + "." + finalPath.substr(dir.size()) + ".part-" + std::to_string(getpid());
}

void CommitFile(std::string const& temp, std::string const& finalPath) {
    if (std::rename(temp.c_str(), finalPath.c_str()) != 0)
        throw UsageError{"cannot write '" + finalPath + "': " + LastOsError()};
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
    : final_(std::move(finalPath)), temp_(TemporaryName(final_)), kind_(std::move(kind)) {
    std::string const dir = DirectoryOf(final_);
    // Known before any work is done, not at the first picture.
    if (!kind_.discard && access(dir.empty() ? "." : dir.c_str(), W_OK) != 0)
        throw UsageError{"cannot write '" + final_ + "': " + LastOsError()};
    AVFormatContext* context = nullptr;
    int const rc =
        avformat_alloc_output_context2(&context, nullptr, kind_.muxer.c_str(), temp_.c_str());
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
        int const rc = avio_open(&context_->pb, temp_.c_str(), AVIO_FLAG_WRITE);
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

void Output::Write(AVPacket* packet) {
    if (kind_.sequence || kind_.still)
        ++pictures_;
    int const rc = av_interleaved_write_frame(context_.get(), packet);
    if (rc < 0)
        throw UsageError{"cannot write '" + final_ + "': " + AvError(rc)};
}

void Output::Commit() {
    int rc = av_write_trailer(context_.get());
    if (rc < 0)
        throw UsageError{"cannot finish '" + final_ + "': " + AvError(rc)};
    if (context_->pb) {
        rc = avio_closep(&context_->pb);
        if (rc < 0)
            throw UsageError{"cannot finish '" + final_ + "': " + AvError(rc)};
    }
    if (kind_.sequence) {
        for (int i = 1; i <= pictures_; ++i)
            CommitFile(FrameFileName(temp_, i), FrameFileName(final_, i));
    } else if (!kind_.discard) {
        CommitFile(temp_, final_);
    }
    committed_ = true;
}

void Output::Discard() {
    if (context_ && context_->pb)
        avio_closep(&context_->pb);
    if (kind_.discard)
        return;
    if (kind_.sequence) {
        for (int i = 1; i <= pictures_ + 1; ++i)
            std::remove(FrameFileName(temp_, i).c_str());
    } else {
        std::remove(temp_.c_str());
    }
}

}  // namespace effectsff

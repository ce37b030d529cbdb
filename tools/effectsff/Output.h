#pragma once
// What `apply` writes: the container and encoders chosen by the output's
// extension, written under a temporary name and renamed into place only
// once complete, so that a failed or interrupted run leaves nothing.

#include <string>
#include <utility>
#include <vector>

#include "Media.h"

namespace effectsff {

struct OutputKind {
    std::string muxer;
    std::string videoCodec;
    std::string audioCodec;  // empty: the container takes no audio from us
    bool sequence = false;   // %d pattern
    bool still = false;      // one picture
    bool discard = false;    // nothing is written: timing runs
    bool pipe = false;       // standard output: written as it comes, no temporary name
};

// By `format` (a muxer's name, -f) or else the extension, with encoders
// that suit the container; a UsageError for names it cannot tell.
OutputKind KindOf(std::string const& path, std::string const& format = "");

// Whether a stream of `codec` can be copied into the container as it is and
// be read back: the muxer takes it, and a WAV file holds PCM only (its
// muxer writes other codecs' tags too, which players and FFmpeg's own WAV
// reader cannot decode).
bool HoldsAsItIs(AVOutputFormat const& muxer, AVCodecID codec);
// The same for a stream of these parameters, as the muxer's header shows it.
bool HoldsAsItIs(AVOutputFormat const& muxer, AVCodecParameters const& parameters);
// Whether the container holds a single audio stream (WAV, FLAC, MP3...), as
// its muxer tells when a header with two is written into memory.
bool HoldsOneAudioStream(AVOutputFormat const& muxer);
// The text subtitle codec the container takes and FFmpeg can encode: the
// muxer's default, else the first of mov_text, webvtt, ass, subrip it
// takes; AV_CODEC_ID_NONE when there is none.
AVCodecID TextSubtitleCodec(AVOutputFormat const& muxer);
// Whether `codec` is a text subtitle codec (decoded to text, not pictures).
bool IsTextSubtitle(AVCodecID codec);

// The local file an output name stands for: a "file:" prefix stripped, any
// other protocol refused. Names whose prefix is no protocol ("a:b.mkv") are
// files.
std::string OutputPath(std::string const& name);

// Whether writing `outputPath` (a local path, of `kind`) would replace a
// file that reading `input` opens: through "file:" and "subfile" URLs, and
// image-sequence patterns on either side expanded to their frame files.
// `inputFormat` is the demuxer named for the input (-f concat reads a
// list that has no header line).
bool OverwritesInput(std::string const& input, std::string const& outputPath,
                     OutputKind const& kind, std::string const& inputFormat = "");

// Whether writing `path` (of `kind`) would replace a file that exists: the
// file itself, or a sequence's first picture.
bool OutputExists(std::string const& path, OutputKind const& kind);

// The name a file is written under until it is complete: hidden, in the
// final name's directory so that the rename stays on one file system, and
// no longer than a name that fits there. A sequence keeps its frame number.
std::string TemporaryName(std::string const& finalPath, bool sequence = false);
// Removes the files in `dir` that a run of this tool left while writing
// (nothing can catch SIGKILL): plain files of ours whose name is `prefix`,
// then anything, then "-PID" (or ".part-PID" when `prefix` starts with a
// dot), for processes that no longer exist. Each is named at -v 1.
void RemoveStaleTemporaries(std::string const& dir, std::string const& prefix = ".");

// Renames `temp` over `finalPath`; a UsageError naming `finalPath` if that fails.
void CommitFile(std::string const& temp, std::string const& finalPath);
// Renames every temporary (first) over its final name (second), or none:
// after a failure the files the earlier renames replaced are back and the
// new ones are under their temporary names again.
void CommitFiles(std::vector<std::pair<std::string, std::string>> const& files);
// Writes `data` to `path` through its temporary name.
void WriteFileAtomically(std::string const& path, std::string const& data);

// The output under its temporary name until Commit; removed otherwise.
class Output {
public:
    Output(std::string finalPath, OutputKind kind);
    ~Output();
    Output(Output const&) = delete;
    Output& operator=(Output const&) = delete;

    AVFormatContext* Context() const { return context_.get(); }
    OutputKind const& Kind() const { return kind_; }
    // Opens the file and writes the header, once every stream is added.
    void Open();
    bool IsOpen() const { return headerWritten_; }
    // A stream that takes packets of `parameters` as they are.
    AVStream* AddCopiedStream(AVCodecParameters const& parameters, AVRational timeBase);
    void Write(AVPacket* packet);
    // Writes the trailer and renames the output into place.
    void Commit();
    // Bytes written so far (the whole file once committed); -1 where no
    // single file is written.
    int64_t Bytes() const;

private:
    void Discard();

    std::string final_, temp_;
    OutputKind kind_;
    Tramid::Proc::AVOutputFormatContextPtr context_;
    bool headerWritten_ = false, committed_ = false;
    int pictures_ = 0;
    int64_t closedBytes_ = -1;
};

}  // namespace effectsff

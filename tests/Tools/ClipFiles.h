#pragma once
// Writing small clips with known pictures and reading output back, through
// libavformat and libavcodec directly.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tooltest {

struct Picture {
    int64_t timeUs = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> bgr0;  // 4 bytes per pixel, rows packed

    uint8_t At(int x, int y, int channel) const { return bgr0[(y * width + x) * 4 + channel]; }
};

struct Clip {
    bool opened = false;
    std::string videoCodec, pixelFormat, audioCodec;
    int width = 0, height = 0;
    int sarNum = 0, sarDen = 0;
    int rateNum = 0, rateDen = 0;  // the video stream's declared (average) frame rate
    std::vector<Picture> pictures;
    int audioPackets = 0;
    int64_t audioFirstUs = 0;            // the first audio packet's time
    std::vector<int32_t> displayMatrix;  // the video stream's, if it has one
    int audioSampleRate = 0;
};

// Channel byte (0 blue, 1 green, 2 red) of frame `index` at (x, y).
using PictureFill = std::function<uint8_t(int index, int x, int y, int channel)>;

// An ffv1 clip in nut, bgr0 (lossless), 25 frames per second, with the
// given pixel aspect.
void WriteClip(std::string const& path, int frames, int width, int height, int sarNum, int sarDen,
               PictureFill const& fill);
// A file with one audio stream and no video (16-bit mono WAV).
void WriteWav(std::string const& path, int sampleRate, int samples);

// A PCM WAV file as stored: its header fields and its samples (16-bit
// integers or 32-bit floats), channels interleaved, scaled to [-1, 1].
struct Wav {
    bool read = false;
    int formatTag = 0;  // 1 integer PCM, 3 floating point
    int channels = 0, sampleRate = 0, bitsPerSample = 0;
    std::vector<double> samples;
    int64_t Frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
};
Wav ReadWav(std::string const& path);

// Sign changes of one channel, near-silence skipped (the ringing where the
// tone stops): a clean tone of f Hz makes 2 f of them a second, so lost,
// repeated or garbled samples show.
int Crossings(Wav const& wav, int channel = 0);

// `from`'s streams copied into an mp4 (FFmpeg's muxer) whose video stream
// carries the display matrix av_display_rotation_set(`degrees`) and then
// av_display_matrix_flip make.
void CopyWithDisplayMatrix(std::string const& from, std::string const& to, double degrees,
                           bool flipLeftRight, bool flipTopBottom);

// Decodes every video frame (converted to bgr0) and counts audio packets.
Clip ReadClip(std::string const& path);

// Every stream of a file as a player sees it: audio decoded (and its tone
// counted as in Crossings), subtitle events decoded to their text.
struct StreamRead {
    std::string type;  // "video", "audio", "subtitle"
    std::string codec, language, title;
    bool isDefault = false;
    int sampleRate = 0, channels = 0;
    int64_t samples = 0;  // audio decoded, per channel
    int crossings = 0;    // of channel 0
    int damaged = 0;      // packets the decoder refused
    struct Event {
        int64_t startMs = 0, endMs = 0;
        std::string text;
    };
    std::vector<Event> events;  // subtitles, in file order; empty ones left out
};
struct Streams {
    bool opened = false;
    std::string format;  // the demuxer's name
    std::vector<StreamRead> streams;
    // "video:h264 audio:aac:eng subtitle:subrip", for tables of cases.
    std::string Summary() const;
};
Streams ReadStreams(std::string const& path);

}  // namespace tooltest

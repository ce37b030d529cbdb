#pragma once
// -map as ffmpeg spells it for one input: which of the input's streams an
// output gets, and in what order.

#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
}

namespace effectsff {

// [-]0[:TYPE][:N | :m:KEY[:VALUE]][?], or [-]0:N by index: TYPE is v
// (video), V (video but attached pictures), a (audio) or s (subtitles);
// m:KEY[:VALUE] takes the streams whose tag KEY is VALUE (or is there).
struct StreamMap {
    std::string given;       // as typed, for messages
    bool negative = false;   // takes its streams out of those mapped before it
    bool optional = false;   // '?': matching nothing is no error
    char type = 0;           // 0: any type
    int index = -1;          // among the streams of `type` (all streams when 0); -1 every one
    std::string tag, value;  // m:KEY[:VALUE]; empty tag: any stream
    bool anyValue = true;    // m:KEY alone
};

// A UsageError for anything else, or an input other than 0.
StreamMap ParseStreamMap(std::string const& text);

// What a map looks at in a stream.
struct StreamKind {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool attachedPicture = false;
    AVDictionary const* tags = nullptr;
};

// The input streams the maps select, by index, in the order mapped (a
// stream mapped twice is written twice). A map that matches nothing is a
// UsageError naming `input` unless it ends in '?'.
std::vector<int> SelectStreams(std::vector<StreamMap> const& maps,
                               std::vector<StreamKind> const& streams, std::string const& input);

// "video", "audio", "subtitle", ... for messages.
std::string TypeName(AVMediaType type);

}  // namespace effectsff

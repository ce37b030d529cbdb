/*
 * Turns `-map` texts into a list of stream indices. ParseStreamMap takes one text apart into a
 * StreamMap or throws a UsageError. SelectStreams then applies the parsed maps in the order given,
 * adding to or taking from a single list, and asks MatchesOf which streams each map names. A
 * stream fits a map when both its tags and its type do.
 */
#include "StreamMap.h"

#include <algorithm>
#include <cctype>

#include "Tool.h"

namespace effectsff {

namespace {

std::string const MAP_FORMS =
    " (-map takes 0, 0:N, 0:v, 0:a, 0:s or 0:V, each with an optional :N or :m:KEY[:VALUE], and a "
    "trailing ?)";

// At most nine digits, so that std::stoi in ParseStreamMap cannot overflow an int; a longer number
// does not count as one and ends in a UsageError.
bool Digits(std::string const& s) {
    return !s.empty() && s.size() < 10 &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit((unsigned char)c); });
}

bool TagMatches(StreamMap const& map, StreamKind const& stream) {
    if (map.tag.empty())
        return true;
    // As ffmpeg looks tags up: the key in any case, the value exactly.
    AVDictionaryEntry const* e = av_dict_get(stream.tags, map.tag.c_str(), nullptr, 0);
    return e && (map.anyValue || map.value == e->value);
}

bool Matches(StreamMap const& map, StreamKind const& stream) {
    if (!TagMatches(map, stream))
        return false;
    switch (map.type) {
        case 0:
            return true;
        case 'v':
            return stream.type == AVMEDIA_TYPE_VIDEO;
        case 'V':
            return stream.type == AVMEDIA_TYPE_VIDEO && !stream.attachedPicture;
        case 'a':
            return stream.type == AVMEDIA_TYPE_AUDIO;
        case 's':
            return stream.type == AVMEDIA_TYPE_SUBTITLE;
        default:
            return false;
    }
}

// The streams one map names, in file order.
std::vector<int> MatchesOf(StreamMap const& map, std::vector<StreamKind> const& streams) {
    std::vector<int> found;
    int seen = 0;
    for (int i = 0; i < static_cast<int>(streams.size()); ++i) {
        if (!Matches(map, streams[i]))
            continue;
        // `index` counts matching streams, not positions in the file: with video, audio, audio and
        // `0:a:1`, stream 1 is seen as 0 and stream 2 as 1, so 2 is returned.
        if (map.index < 0 || map.index == seen)
            found.push_back(i);
        ++seen;
    }
    return found;
}

}  // namespace

StreamMap ParseStreamMap(std::string const& text) {
    StreamMap map;
    map.given = text;
    std::string rest = text;
    if (!rest.empty() && rest[0] == '-') {
        map.negative = true;
        rest.erase(0, 1);
    }
    // Taken off before the split, or it would stay in the last part: `0:1?` would fail the digit
    // test.
    if (!rest.empty() && rest.back() == '?') {
        map.optional = true;
        rest.pop_back();
    }
    // Empty parts are kept, so `0:` becomes "0" and "", and the leftover empty part is refused at
    // the end.
    std::vector<std::string> parts(1);
    for (char c : rest) {
        if (c == ':') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (!Digits(parts[0]))
        throw UsageError{"-map " + text + ": no input number" + MAP_FORMS};
    if (parts[0] != "0")
        throw UsageError{"-map " + text + ": there is one input, 0"};
    std::size_t next = 1;
    if (next < parts.size() && parts[next].size() == 1 &&
        std::string("vVas").find(parts[next][0]) != std::string::npos) {
        map.type = parts[next][0];
        ++next;
    }
    if (next < parts.size() && Digits(parts[next])) {
        map.index = std::stoi(parts[next]);
        ++next;
    } else if (next + 1 < parts.size() && parts[next] == "m" && !parts[next + 1].empty()) {
        // The value runs to the end, colons and all.
        map.tag = parts[next + 1];
        // Puts back the colons the split removed: `0:m:title:a:b` gives the value `a:b`.
        // `0:m:title:` asks for an empty value, while `0:m:title` leaves `anyValue` set.
        for (std::size_t i = next + 2; i < parts.size(); ++i) {
            map.value += (i > next + 2 ? ":" : "") + parts[i];
            map.anyValue = false;
        }
        next = parts.size();
    }
    if (next != parts.size())
        throw UsageError{"-map " + text + ": not a stream" + MAP_FORMS};
    return map;
}

std::vector<int> SelectStreams(std::vector<StreamMap> const& maps,
                               std::vector<StreamKind> const& streams, std::string const& input) {
    std::vector<int> selected;
    for (auto const& map : maps) {
        std::vector<int> const found = MatchesOf(map, streams);
        // As ffmpeg's: a negative map undoes what the maps before it chose.
        if (map.negative) {
            // Each copy of a matching stream goes, but a later map can add it again. A negative
            // map that matches nothing is no error, as the check below is skipped.
            selected.erase(
                std::remove_if(
                    selected.begin(), selected.end(),
                    [&](int s) { return std::find(found.begin(), found.end(), s) != found.end(); }),
                selected.end());
            continue;
        }
        if (found.empty() && !map.optional) {
            throw UsageError{"-map " + map.given + " matches no stream of '" + input +
                             "' (a trailing ? allows that)"};
        }
        selected.insert(selected.end(), found.begin(), found.end());
    }
    return selected;
}

std::string TypeName(AVMediaType type) {
    // FFmpeg returns null for a type it has no name for, and a std::string cannot be built from
    // null.
    char const* name = av_get_media_type_string(type);
    return name ? name : "unknown";
}

}  // namespace effectsff

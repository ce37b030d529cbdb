// Fuzz target: one input is a short script run against one effect of the
// plug-in, loaded through the factory as a host loads it. Every registered
// effect is reachable, with settings from its parameter table (edge values,
// wrong types, metacharacter strings), any host pixel format and a size
// from 1 to 400, negotiation, frames with settings, size and format changed
// mid-stream, interlaced frames of either field order, draining, and every
// output byte read. Errors the library reports (its own exceptions) are
// fine; crashes, sanitizer reports and other exceptions are not.
//
// Script lines (anything else is ignored, so mutated input stays useful):
//   effect N|CLASSID [IMPL]   registration N (modulo their count), or by class
//                             id and implementation name
//   set KEY=VALUE ...         a settings tree; VALUE as text for the table's
//                             type, or KEY:i= :d= :b= :s= to force a leaf type;
//                             \xHH in values is a byte (NUL too)
//   tset KEY=VALUE ...        the same as the settings object the table makes
//   gen N                     a tree from the table, values chosen by seed N
//                             (as a settings object when N is odd)
//   valid N | invalid N       the driver's valid settings variant N, or the
//                             same with one value the effect must refuse
//   interlace tff|bff|off     the field order of the frames that follow
//   input FORMAT WxH [N/D]    video input: host pixel format name or number
//   audio FORMAT RATE LAYOUT SAMPLES
//   negotiate | frames N | drain | stats | reset
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/exception/exception.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include "Conf/Interfaces/IFormatCodec.h"
#include "EffectDriver.h"
#include "FuzzEffects.h"
#include "Proc/Formats/PixFmt.h"
#include "TestSupport.h"

namespace {

using namespace test;

// Pictures and buffers the effects made (not passed through) in this input.
unsigned g_ownOutputs = 0;

void Count(Output const& o) {
    g_ownOutputs += o.ownPicture ? 1 : 0;
}

std::vector<PixFmt> const& PixelFormats() {
    static std::vector<PixFmt> const formats = {
#define X(name, value, ff) PixFmt::name,
#include "Proc/Formats/PixFmtTable.inc"
#undef X
    };
    return formats;
}

long long Integer(std::string const& text, long long fallback = 0) {
    char* end = nullptr;
    long long const v = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : v;
}

long long Clamp(long long v, long long lo, long long hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

std::string Unescape(std::string const& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One leaf: typed by the table unless a type is forced.
Core::Property Leaf(RegisteredEffect const& effect, std::string key, std::string const& value) {
    char forced = 0;
    if (key.size() > 2 && key[key.size() - 2] == ':') {
        forced = key.back();
        key.resize(key.size() - 2);
    }
    switch (forced) {
        case 'i':
            return Core::Property(key, Integer(value));
        case 'd':
            return Core::Property(key, std::strtod(value.c_str(), nullptr));
        case 'b':
            return Core::Property(key, value == "true" || value == "1");
        case 's':
            return Core::Property(key, value);
        default:
            break;
    }
    for (ParameterInfo const& p : effect.parameters)
        if (p.key == key)
            return p.Parse(value);  // may throw: a refused text is a refused line
    return Core::Property(key, value);
}

char const* const METACHARACTERS[] = {
    "",    "'",        ":",    ",",   ";",     "[out]",         "\\",
    "a=b", "',negate", "%d%n", "x\\", " ",     "[in];[in]null", "\xff\xfe",
    "\"",  "$(id)",    "..",   "-i",  "1e400", "nan",           "0x7fffffff",
};

// A value of one parameter chosen by `random`: the default, an edge of its
// range or of its type, another type, or a string made to break syntax.
Core::Property Generated(ParameterInfo const& p, std::mt19937& random) {
    double const i64max = static_cast<double>(std::numeric_limits<long long>::max());
    std::vector<double> numbers = {0,
                                   1,
                                   -1,
                                   0.5,
                                   -0.5,
                                   std::numeric_limits<int32_t>::max(),
                                   std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<uint32_t>::max(),
                                   4294967296.0,
                                   i64max,
                                   1e308,
                                   -1e308,
                                   1e-300,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
    if (p.range.set) {
        for (double v : {p.range.min, p.range.max, p.range.min - 1, p.range.max + 1,
                         (p.range.min + p.range.max) / 2})
            numbers.push_back(v);
    }
    for (auto const& e : p.enumNames)
        numbers.push_back(static_cast<double>(e.first));
    double const n = numbers[random() % numbers.size()];
    switch (random() % 8) {
        case 0:
            return p.Parse(p.defaultText);
        case 1:  // another type
            switch (random() % 4) {
                case 0:
                    return Core::Property(p.key, std::string("x"));
                case 1:
                    return Core::Property(p.key, true);
                case 2:
                    return Core::Property(p.key, 2.5);
                default:
                    return Core::Property(p.key, 7LL);
            }
        case 2:
            return Core::Property(
                p.key, std::string(METACHARACTERS[random() % std::size(METACHARACTERS)]));
        default:
            break;
    }
    switch (p.type) {
        case ParamType::Bool:
            return Core::Property(p.key, random() % 2 == 0);
        case ParamType::Double:
            return Core::Property(p.key, n);
        case ParamType::Color: {
            static char const* const colors[] = {"#00000000", "#ffffffff", "#12345678",
                                                 "#ff0000",   "#zzzzzzzz", "red"};
            return Core::Property(p.key, std::string(colors[random() % std::size(colors)]));
        }
        case ParamType::String: {
            std::string text;
            for (unsigned k = random() % 4; k > 0; --k)
                text += METACHARACTERS[random() % std::size(METACHARACTERS)];
            if (random() % 8 == 0)
                text += std::string(300, 'a');
            if (random() % 8 == 0)
                text += std::string(1, '\0') + "tail";
            return Core::Property(p.key, text);
        }
        default:
            // Integers: whatever of the number fits a 64-bit integer.
            if (!(std::fabs(n) < i64max))
                return Core::Property(p.key, n < 0 ? std::numeric_limits<long long>::min()
                                                   : std::numeric_limits<long long>::max());
            return Core::Property(p.key, static_cast<long long>(n));
    }
}

class Script {
public:
    void Run(std::string const& text) {
        std::istringstream lines(text);
        std::string line;
        for (int count = 0; count < 64 && std::getline(lines, line); ++count) {
            try {
                Command(line);
            } catch (boost::exception const&) {
                // The library's own refusals are answers, not faults: it
                // raises every one through boost::throw_exception (its
                // exception classes, and the transpose's logic_error). A
                // stray std exception from a fault ends the run.
            }
        }
        try {
            if (effect_.video || effect_.audio)
                Count(Drain(effect_));
        } catch (boost::exception const&) {
        }
    }

private:
    void Command(std::string const& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };

        if (verb == "effect") {
            Select(arg(0), arg(1));
            return;
        }
        if (!effect_.video && !effect_.audio)
            Select("0", "");
        if (verb == "set" || verb == "tset") {
            Core::Property tree(entry_->classId);
            for (std::string const& a : args) {
                size_t const eq = a.find('=');
                if (eq != std::string::npos)
                    tree.AddChild(Leaf(*entry_, a.substr(0, eq), Unescape(a.substr(eq + 1))));
            }
            ApplySettings(effect_, *entry_, tree, verb == "tset");
        } else if (verb == "gen") {
            auto const seed = static_cast<uint32_t>(Integer(arg(0)));
            std::mt19937 random(seed);
            Core::Property tree(entry_->classId);
            for (ParameterInfo const& p : entry_->parameters)
                if (random() % 4 != 0)
                    tree.AddChild(Generated(p, random));
            ApplySettings(effect_, *entry_, tree, seed % 2 == 1);
        } else if (verb == "valid" || verb == "invalid") {
            auto const variant = static_cast<unsigned>(std::llabs(Integer(arg(0))));
            ApplySettings(
                effect_, *entry_,
                MakeSettings(*entry_, variant, verb == "valid" ? Family::Valid : Family::Invalid),
                true);
        } else if (verb == "interlace") {
            field_ = arg(0) == "tff"   ? Field::TopFirst
                     : arg(0) == "bff" ? Field::BottomFirst
                                       : Field::Progressive;
        } else if (verb == "input") {
            Input(arg(0), arg(1), arg(2));
        } else if (verb == "audio") {
            Audio(arg(0), arg(1), arg(2), arg(3));
        } else if (verb == "negotiate") {
            Negotiate();
        } else if (verb == "frames") {
            for (long long i = Clamp(Integer(arg(0), 1), 1, 8); i > 0; --i)
                Frame();
        } else if (verb == "drain") {
            Count(Drain(effect_));
        } else if (verb == "stats") {
            effect_->GetStatistic();
            effect_->GetSettings();
        } else if (verb == "reset") {
            effect_->Reset();
        }
    }

    void Select(std::string const& which, std::string const& impl) {
        auto const& all = RegisteredEffects();
        entry_ = &all[static_cast<size_t>(std::llabs(Integer(which)) % all.size())];
        for (auto const& e : all)
            if (e.classId == which && (impl.empty() || e.implName == impl)) {
                entry_ = &e;
                break;
            }
        effect_ = Create(*entry_);
        seed_ = 1;
    }

    void Input(std::string const& format, std::string const& size, std::string const& aspect) {
        auto const& formats = PixelFormats();
        pixFmt_ = formats[static_cast<size_t>(std::llabs(Integer(format)) % formats.size())];
        if (PixFmtDescription const* d = PixFmtDescription::Find(format))
            pixFmt_ = d->format;
        size_t const x = size.find('x');
        width_ = static_cast<uint32_t>(Clamp(Integer(size.substr(0, x), 64), 1, 400));
        height_ = static_cast<uint32_t>(
            Clamp(x == std::string::npos ? 48 : Integer(size.substr(x + 1), 48), 1, 400));
        size_t const slash = aspect.find('/');
        aspectNum_ = static_cast<uint32_t>(Clamp(Integer(aspect.substr(0, slash), 1), 0, 1000));
        aspectDen_ = static_cast<uint32_t>(
            Clamp(slash == std::string::npos ? 1 : Integer(aspect.substr(slash + 1), 1), 0, 1000));
    }

    void Audio(std::string const& format, std::string const& rate, std::string const& layout,
               std::string const& samples) {
        if (SampleFmtRecord const* r = SampleFmtRecord::Find(format))
            sampleFmt_ = r->format;
        rate_ = static_cast<int32_t>(Clamp(Integer(rate, 48000), 1, 384000));
        layout_ = static_cast<ChannelLayout>(Clamp(Integer(layout, 2), 0, 64));
        if (LayoutRecord const* l = LayoutRecord::Find(layout))
            layout_ = l->value;
        samples_ = static_cast<int32_t>(Clamp(Integer(samples, 1024), 1, 8192));
    }

    void Negotiate() {
        LeaksUnreported const unreported(effect_.leaksInLibrary);
        if (effect_.video) {
            auto format = Conf::IFormatCodecVideo::Create(
                pixFmt_, Conf::FrameInfo{width_, height_, aspectNum_, aspectDen_});
            effect_.video->UpdateFormatCodec(format);
        } else {
            Conf::SampleInfo info;
            info.Init(sampleFmt_, rate_, layout_);
            auto format = Conf::IFormatCodecAudio::Create(info);
            effect_.audio->UpdateFormatCodec(format);
        }
    }

    void Frame() {
        if (effect_.video) {
            Count(RunVideo(effect_, pixFmt_, width_, height_, seed_++, field_));
        } else {
            Count(RunAudio(effect_, sampleFmt_, rate_, layout_, samples_, seed_++));
        }
    }

    RegisteredEffect const* entry_ = nullptr;
    AnyEffect effect_;
    uint32_t seed_ = 1;
    Field field_ = Field::Progressive;
    PixFmt pixFmt_ = PixFmt::YUV420P;
    uint32_t width_ = 64, height_ = 48, aspectNum_ = 1, aspectDen_ = 1;
    SampleFmt sampleFmt_ = SampleFmt::FLTP;
    int32_t rate_ = 48000;
    ChannelLayout layout_ = 2;
    int32_t samples_ = 1024;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static bool const quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    g_ownOutputs = 0;
    Script().Run(std::string(reinterpret_cast<char const*>(data), size));
    return 0;
}

unsigned FuzzOwnOutputs() {
    return g_ownOutputs;
}

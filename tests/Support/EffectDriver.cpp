/*
 * Lets the tests drive any registered effect, video or audio, through one set of calls. A test
 * takes an entry from the list of registrations, creates an instance, builds a settings tree for a
 * variant number and applies it, then feeds frames of seeded noise and drains what the effect
 * still holds. What comes back is reduced to an Output with a checksum, so two runs with the same
 * seeds can be compared. The list and the temporary files are function-local statics, built once
 * even when several threads ask for them first.
 */
#include "EffectDriver.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <random>
#include <system_error>

#include <unistd.h>

// Built with AddressSanitizer (gcc says so by a macro, clang by a feature).
#if defined(__SANITIZE_ADDRESS__)
#define EFFECTSFF_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
#define EFFECTSFF_LSAN 1
#endif
#endif
#if defined(EFFECTSFF_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "Conf/Interfaces/IFormatCodec.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/Interfaces/IDeinterlace.h"
#include "Proc/Interfaces/IResample.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"
#include "TestSupport.h"

namespace test {

// The list never changes once built, so references and pointers to its entries stay valid and
// threads may read it without a lock.
std::vector<RegisteredEffect> const& RegisteredEffects() {
    static std::vector<RegisteredEffect> const effects = [] {
        std::vector<RegisteredEffect> list;
        for (auto const& r : LoadedFactory().GetRegistrations()) {
            if (r.builtin)
                continue;
            RegisteredEffect e;
            e.classId = r.classId;
            e.implName = r.implName;
            e.audio = r.kind == EffectFactory::Kind::Audio;
            e.settingsClass = FindSettingsClass(r.classId);
            // A class without a settings class keeps an empty parameter list; MakeSettings then
            // depends on TablelessSettings for its keys.
            if (e.settingsClass)
                e.parameters = e.settingsClass->parameters();
            list.push_back(std::move(e));
        }
        return list;
    }();
    return effects;
}

// Create sets just one of the two pointers, so a missing video effect means the audio one is
// there.
IEffect& AnyEffect::operator*() const {
    if (video)
        return *video;
    return *audio;
}

AnyEffect Create(RegisteredEffect const& effect) {
    AnyEffect any;
    // RunVideo and Drain read this flag to suspend leak reports around the stabilizer's
    // processing.
    any.leaksInLibrary = effect.classId == SettingsEffectStabilizer::CLASS_ID;
    if (effect.audio) {
        any.audio = LoadedFactory().CreateEffectAudio(effect.classId, effect.implName);
    } else {
        any.video = LoadedFactory().CreateEffect(effect.classId, effect.implName);
    }
    return any;
}

namespace {

// Uses the property library's own text form of a double, because the result goes back through
// ParameterInfo::Parse.
std::string Number(double value) {
    return Core::PropertyValueToString(Core::Property("", value));
}

namespace fs = std::filesystem;

// Files the driver's settings name, removed when the process ends.
struct DriverFiles {
    fs::path directory;
    fs::path transforms;  // a complete transforms file of a short clip
    // Atomic because threads building settings at the same time each take a number from it.
    std::atomic<unsigned> next{0};
    DriverFiles() {
        // The process id keeps test programs that run side by side out of each other's directory.
        directory = fs::temp_directory_path() /
                    ("effectsff-driver-" + std::to_string(static_cast<long>(::getpid())));
        fs::create_directories(directory);
        transforms = directory / "clip.trf";
    }
    ~DriverFiles() {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the process.
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
};

DriverFiles& Files() {
    static DriverFiles files;
    return files;
}

// Returns the first entry of the class, whatever its implementation, or null when the class is not
// registered.
RegisteredEffect const* Find(std::string const& classId) {
    for (RegisteredEffect const& e : RegisteredEffects())
        if (e.classId == classId)
            return &e;
    return nullptr;
}

// A file the settings of one effect may read or write as its own: a copy of
// a transforms file the stabilizer's analysis wrote for a short clip. A ring
// of copies, so effects on other threads never share one while it is read.
std::string TransformsFile() {
    // The static makes the analysis run once per process, and a thread arriving meanwhile waits
    // until the file is complete before copying it.
    static bool const made = [] {
        RegisteredEffect const* stabilizer = Find(SettingsEffectStabilizer::CLASS_ID);
        if (!stabilizer)
            return false;
        // The effect runs the correction step only; the analysis is the
        // caller's, with the description the effect shows for it.
        SettingsEffectStabilizer s;
        s.enabled = true;
        s.analysisPass = true;
        s.transformsPath = Files().transforms.string();
        // This instance processes no frame. It is created only to turn the settings into the
        // filter description that the graph below is built from.
        AnyEffect const described = Create(*stabilizer);
        described->SetSettings(s);
        std::string const analysis = described->GetStatistic()["Options"].GetString();
        // Declared before the graph so that it is destroyed after it: leak reports stay off while
        // the graph is built, run and torn down.
        LeaksUnreported const unreported(true);
        auto graph = EffectFFMPEGVideo::Create(analysis, AV_PIX_FMT_YUV420P,
                                               Conf::FrameInfo{64, 48, 1, 1}, AV_PIX_FMT_NONE);
        // The frames match the 64x48 YUV420P graph, and a different seed for each gives the
        // analysis a changing picture.
        for (int i = 0; i < 8; ++i) {
            boost::intrusive_ptr<IDataVideo> frame = MakeNoiseFrame(PixFmt::YUV420P, 64, 48, i + 1);
            frame->SetTime(40000 * i);
            graph->Process(frame);
        }
        return true;  // written once the graph is gone
    }();
    (void)made;
    // Numbers wrap after 64 copies, so the 65th call writes t0.trf again; that is why the copy
    // below must be allowed to overwrite.
    fs::path const copy = Files().directory / ("t" + std::to_string(Files().next++ % 64) + ".trf");
    std::error_code ignored;
    fs::copy_file(Files().transforms, copy, fs::copy_options::overwrite_existing, ignored);
    return copy.string();
}

// Names a valid text parameter can take, by kind.
char const* const PIXEL_FORMATS[] = {"rgb24", "yuv420p", "gray", "yuv444p"};
// pal8 through the quantizer, 3:3:2 through the stored width, planar and
// semi-planar targets.
char const* const FORMAT_LISTS[] = {"pal8", "yuv420p|gray", "bgr8|rgb24", "nv12"};

// A valid value of one parameter: inside its range, and for wide ranges
// near its low end, so borders, palettes and block sizes stay small.
std::string ValidValue(ParameterInfo const& p, unsigned variant, size_t index) {
    // Variants repeat after four: variants 0 and 4 both give step 1, variant 3 gives step 4.
    unsigned const step = variant % 4 + 1;
    switch (p.type) {
        case ParamType::Bool:
            // Adding the index makes neighbouring flags differ within one tree, and each flag
            // flips from one variant to the next.
            return (variant + index) % 2 == 0 ? "true" : "false";
        case ParamType::Enum:
            // The text is the enumerator's number, not its name. An enum without a name list is
            // treated as an integer.
            if (!p.enumNames.empty())
                return std::to_string(p.enumNames[(variant + index) % p.enumNames.size()].first);
            [[fallthrough]];
        case ParamType::Int:
        case ParamType::UInt: {
            if (!p.range.set)
                return std::to_string(16 + 16 * step);
            long long const lo = static_cast<long long>(p.range.min);
            long long const span = static_cast<long long>(p.range.max) - lo;
            // A narrow range is walked round: for 0 to 3 with step 2 and index 5, 7 % 4 gives 3.
            // The + 1 keeps the upper limit reachable and the divisor above zero when both limits
            // are equal.
            if (span <= 16)
                return std::to_string(lo + static_cast<long long>(step + index) % (span + 1));
            return std::to_string(lo + 4 * step + static_cast<long long>(index % 4));
        }
        case ParamType::Double: {
            if (!p.range.set) {
                static double const values[] = {10, 90, 33.3, -45};
                return Number(values[variant % 4]);
            }
            // Takes one to four eighths of the range, so 0 to 8 gives 1, 2, 3 or 4 and the upper
            // half is not used.
            return Number(p.range.min + (p.range.max - p.range.min) * step / 8);
        }
        case ParamType::Color: {
            static char const* const colors[] = {"#ff000080", "#00ff00ff", "#0000ffff",
                                                 "#12345678"};
            return colors[variant % 4];
        }
        case ParamType::String:
            switch (p.text) {
                case TextKind::PixelFormat:
                    return PIXEL_FORMATS[variant % std::size(PIXEL_FORMATS)];
                case TextKind::PixelFormatList:
                    return FORMAT_LISTS[variant % std::size(FORMAT_LISTS)];
                case TextKind::Path:
                    // Each call makes a fresh copy on disk, so two trees built for the same
                    // variant name different files.
                    return TransformsFile();
                case TextKind::Plain:
                    return "effectsff";
            }
    }
    return p.defaultText;
}

// A leaf of one parameter the effect or its settings conversion refuses.
Core::Property InvalidValue(ParameterInfo const& p, unsigned variant) {
    // Goes just past one limit: for 0 to 10, odd variants give 11 and even ones -1. Only ranges
    // marked hard are used this way; other parameters fall through to a value wrong in kind.
    if (p.range.set && p.range.hard)
        return p.Parse(Number(variant % 2 ? p.range.max + 1 : p.range.min - 1));
    switch (p.type) {
        case ParamType::Enum:
            return Core::Property(p.key, 1000000LL);
        case ParamType::String:
            switch (p.text) {
                case TextKind::PixelFormat:
                case TextKind::PixelFormatList:
                    return Core::Property(p.key, std::string("no-such-format"));
                case TextKind::Path:
                    return Core::Property(p.key, std::string("/nonexistent/effectsff-driver.trf"));
                // No text is wrong for a plain string, so it gets the integer below, a value of
                // another type.
                case TextKind::Plain:
                    break;
            }
            return Core::Property(p.key, 7LL);
        default:
            return Core::Property(p.key, std::string("x"));  // another type
    }
}

// The classes without a table: the keys of their trees.
bool TablelessSettings(RegisteredEffect const& effect, unsigned variant, Family family,
                       Core::Property& tree) {
    // Returns true when the tree has been filled here, and false to tell MakeSettings to go
    // through the parameter table.
    bool const invalid = family == Family::Invalid;
    if (effect.classId == IResample::CLASS_ID) {
        static char const* const layouts[] = {"stereo", "mono", "5.1", "7.1"};
        static long long const rates[] = {48000, 44100, 22050, 32000};
        // The null entry makes variant 3 leave the sample format key out, so a tree without it is
        // tried too.
        static char const* const formats[] = {"fltp", "s16", "s32p", nullptr};
        tree.SetChildT(Conf::IPreset::KEY_TYPE_ID,
                       variant % 2 ? ImplNames::DEFAULT : ImplNames::FFMPEG);
        tree.SetChildT(Conf::IFormatCodecAudio::TAG_LAYOUT, std::string(layouts[variant % 4]));
        tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_RATE, rates[variant % 4]);
        if (formats[variant % 4])
            tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT,
                           std::string(formats[variant % 4]));
        // The tree is complete and valid at this point; one key is then set again with a bad
        // value, a different one for each of the four variants, so a refusal can be traced to that
        // key.
        if (invalid) {
            switch (variant % 4) {
                case 0:
                    tree.SetChildT(Conf::IFormatCodecAudio::TAG_LAYOUT, std::string("no-such"));
                    break;
                case 1:
                    // 2 to the power 40 does not fit a 32-bit integer, so the rate is out of reach
                    // even before it is judged as a rate.
                    tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_RATE, 1LL << 40);
                    break;
                case 2:
                    tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT,
                                   std::string("no-such"));
                    break;
                default:
                    tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, std::string("OtherImpl"));
            }
        }
        return true;
    }
    if (effect.classId == IDeinterlace::CLASS_ID) {
        // The implementation name is the only key here. Even variants name the effect's own
        // implementation and odd ones the default.
        tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, invalid       ? std::string("OtherImpl")
                                                   : variant % 2 ? ImplNames::DEFAULT
                                                                 : effect.implName);
        return true;
    }
    return false;
}

}  // namespace

#if defined(EFFECTSFF_LSAN)
// The sanitizer counts disable and enable calls per thread and they must pair up, so the flag is
// kept for the destructor, and the object must be destroyed on the thread that made it.
LeaksUnreported::LeaksUnreported(bool on) : on_(on) {
    if (on_)
        __lsan_disable();
}
LeaksUnreported::~LeaksUnreported() {
    if (on_)
        __lsan_enable();
}
#else
// Without the sanitizer the class keeps its interface and does nothing, so callers need no
// conditional code.
LeaksUnreported::LeaksUnreported(bool on) : on_(on) {}
LeaksUnreported::~LeaksUnreported() = default;
#endif

Core::Property MakeSettings(RegisteredEffect const& effect, unsigned variant, Family family) {
    Core::Property tree(effect.classId);
    if (TablelessSettings(effect, variant, family, tree))
        return tree;
    // An invalid tree has one damaged parameter and valid values for the rest: with 5 parameters,
    // variant 7 damages index 2. The check for an empty list avoids a division by zero.
    size_t const damaged = effect.parameters.empty() ? 0 : variant % effect.parameters.size();
    for (size_t i = 0; i < effect.parameters.size(); ++i) {
        ParameterInfo const& p = effect.parameters[i];
        tree.AddChild(family == Family::Invalid && i == damaged
                          ? InvalidValue(p, variant)
                          : p.Parse(ValidValue(p, variant, i)));
    }
    return tree;
}

namespace {

// The generator is passed by reference and advances one draw per byte, so rows and planes continue
// one sequence and the whole content follows from the seed.
void FillRandom(uint8_t* data, size_t bytes, std::mt19937& random) {
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(random());
}

// Bytes per row and rows of each plane that carry picture data, and the
// palette of paletted formats.
template <class Frame, class Visit>
void ForEachPlaneRow(Frame* frame, Visit const& visit) {
    auto const format = static_cast<AVPixelFormat>(frame->format);
    AVPixFmtDescriptor const* d = av_pix_fmt_desc_get(format);
    // These are the widths without alignment padding, while frame->linesize includes it. Padding
    // is therefore neither filled nor summed, and checksums do not depend on what lies there.
    int rowBytes[4] = {0, 0, 0, 0};
    if (!d || av_image_fill_linesizes(rowBytes, format, frame->width) < 0)
        return;
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        // The second plane of a paletted format is a table of 256 four-byte entries, 1024 bytes in
        // all, and has no rows to step through.
        if (p == 1 && (d->flags & AV_PIX_FMT_FLAG_PAL)) {
            visit(frame->data[1], 256 * 4);
            continue;
        }
        // Planes 1 and 2 of planar RGB are full-height colour planes, so only formats without the
        // RGB flag are subsampled. Plane 3, alpha, is full height as well.
        bool const chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        // Rounds up so that an odd last line keeps its chroma: a height of 49 with a shift of 1
        // gives 25 rows.
        int const rows = chroma ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
        for (int y = 0; y < rows; ++y)
            visit(frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p],
                  static_cast<size_t>(rowBytes[p]));
    }
}

template <class Frame, class Visit>
void ForEachAudioPlane(Frame* frame, Visit const& visit) {
    auto const format = static_cast<AVSampleFormat>(frame->format);
    int const channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || frame->nb_samples <= 0 || format == AV_SAMPLE_FMT_NONE)
        return;
    bool const planar = av_sample_fmt_is_planar(format);
    // Planar audio has one channel per plane, packed audio has all of them in one. 512 stereo
    // samples are two planes of 2048 bytes as FLTP and a single plane of 2048 bytes as S16.
    size_t const bytes = static_cast<size_t>(frame->nb_samples) * av_get_bytes_per_sample(format) *
                         (planar ? 1 : channels);
    // extended_data reaches every channel, whereas the frame's data array has room for only eight
    // pointers.
    for (int p = 0; p < (planar ? channels : 1); ++p)
        visit(frame->extended_data[p], bytes);
}

}  // namespace

Core::Property WorkingSettings(RegisteredEffect const& effect) {
    Core::Property settings(effect.classId);
    for (size_t i = 0; i < effect.parameters.size(); ++i) {
        ParameterInfo const& p = effect.parameters[i];
        // Text parameters keep their defaults, so no transforms file is generated here; everything
        // else takes the values of variant 0.
        settings.AddChild(
            p.Parse(p.type == ParamType::String ? p.defaultText : ValidValue(p, 0, i)));
    }
    // The loop gives a flag true or false by its place in the table, so the analysis flag is set
    // outright.
    if (effect.classId == SettingsEffectStabilizer::CLASS_ID)
        settings.SetChildT("analysisPass", true);
    if (effect.classId == SettingsColorspaceConverter::CLASS_ID)
        settings.SetChildT("formats", std::string("yuv422p"));
    return settings;
}

void ApplySettings(AnyEffect const& effect, RegisteredEffect const& entry,
                   Core::Property const& tree, bool typed) {
    // The typed route converts the tree to the settings class first, so a refusal may come from
    // that conversion as well as from the effect. Classes that cannot be made from a tree get the
    // tree even when typed is asked for.
    if (typed && entry.settingsClass && entry.settingsClass->make) {
        effect->SetSettings(*entry.settingsClass->make(tree));
    } else {
        effect->SetSettings(tree);
    }
}

namespace {

template <class Data>
Output Described(boost::intrusive_ptr<Data> const& out, Data const* in) {
    Output o;
    if (!out)
        return o;
    o.present = true;
    // Compares addresses, so the caller has to keep the input alive until this returns.
    o.ownPicture = out.get() != in;
    // Summing also touches all the data, so under AddressSanitizer a plane pointing at freed
    // memory is reported here.
    o.checksum = ReadEveryByte(*out);
    o.time = out->GetTime();
    AVFrame const* f = out->GetAVFrame();
    // Audio frames have no width or height, so the sample count and rate take their places: 512
    // samples at 48000 Hz read as 512x48000.
    o.width = static_cast<uint32_t>(f->width ? f->width : f->nb_samples);
    o.height = static_cast<uint32_t>(f->height ? f->height : f->sample_rate);
    o.format = f->format;
    return o;
}

}  // namespace

Output RunVideo(AnyEffect const& effect, PixFmt format, uint32_t width, uint32_t height,
                uint32_t seed, Field field) {
    // The seed fixes both the noise and the time stamp, so calls with rising seeds form a stream
    // in order.
    std::mt19937 random(seed);
    boost::intrusive_ptr<IDataVideo> frame = DataVideoFF::Create(format, width, height, 1, 1);
    ForEachPlaneRow(frame->GetAVFrame(),
                    [&](uint8_t* row, size_t bytes) { FillRandom(row, bytes, random); });
    frame->SetTime(40000 * static_cast<int64_t>(seed));
    frame->SetDuration(40000);
    // A progressive frame keeps the flags it was created with; field order is set only together
    // with the interlaced flag.
    if (field != Field::Progressive) {
        frame->SetInterlaced(true);
        frame->SetTopFieldFirst(field == Field::TopFirst);
    }
    // Held, so that an output cannot be a new object at the input's address.
    boost::intrusive_ptr<IDataVideo> const in = frame;
    {
        LeaksUnreported const unreported(effect.leaksInLibrary);
        // The effect may replace or clear the pointer it is given, so afterwards frame is the
        // output and may be null. The effect must be a video one.
        effect.video->Process(frame);
    }
    return Described<IDataVideo>(frame, in.get());
}

Output RunAudio(AnyEffect const& effect, SampleFmt format, int32_t rate, ChannelLayout layout,
                int32_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    Conf::SampleInfo info;
    info.Init(format, rate, layout);
    boost::intrusive_ptr<IDataAudio> buffer = DataAudioFF::CreateBySampleCount(info, samples);
    ForEachAudioPlane(buffer->GetAVFrame(),
                      [&](uint8_t* plane, size_t bytes) { FillRandom(plane, bytes, random); });
    // Times are worked out from the start of the stream, so rounding does not build up: at 48000
    // Hz, 512 samples last 10666 microseconds, yet seed 2 starts at 21333, not 21332.
    buffer->SetTime(static_cast<int64_t>(seed) * samples * 1000000 / rate);
    buffer->SetDuration(static_cast<int64_t>(samples) * 1000000 / rate);
    boost::intrusive_ptr<IDataAudio> const in = buffer;
    effect.audio->Process(buffer);
    return Described<IDataAudio>(buffer, in.get());
}

// A null frame tells the effect that the stream has ended. One call returns at most one output, so
// callers repeat it until nothing is present.
Output Drain(AnyEffect const& effect) {
    if (effect.video) {
        boost::intrusive_ptr<IDataVideo> none;
        {
            LeaksUnreported const unreported(effect.leaksInLibrary);
            effect.video->Process(none);
        }
        // There is no input to compare with, so anything drained counts as the effect's own
        // picture.
        return Described<IDataVideo>(none, nullptr);
    }
    boost::intrusive_ptr<IDataAudio> none;
    effect.audio->Process(none);
    return Described<IDataAudio>(none, nullptr);
}

namespace {
uint64_t Sum(uint8_t const* data, size_t bytes) {
    // Unsigned arithmetic wraps by definition, so long rows are fine. The factor makes position
    // count: bytes 1, 2 give 33 and bytes 2, 1 give 63.
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum = sum * 31 + data[i];
    return sum;
}
}  // namespace

uint64_t ReadEveryByte(IDataVideo const& frame) {
    // Row sums are added together, so position counts within a row but not between rows. A frame
    // whose format has no descriptor gives 0.
    uint64_t sum = 0;
    ForEachPlaneRow(frame.GetAVFrame(),
                    [&](uint8_t const* row, size_t bytes) { sum += Sum(row, bytes); });
    return sum;
}

uint64_t ReadEveryByte(IDataAudio const& buffer) {
    // An empty buffer, with no samples or no channels, visits no plane and gives 0.
    uint64_t sum = 0;
    ForEachAudioPlane(buffer.GetAVFrame(),
                      [&](uint8_t const* plane, size_t bytes) { sum += Sum(plane, bytes); });
    return sum;
}

}  // namespace test

#include "EffectDriver.h"

#include <algorithm>
#include <random>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "Proc/Data/DataVideoFF.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"
#include "TestSupport.h"

namespace test {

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
            if (e.settingsClass)
                e.parameters = e.settingsClass->parameters();
            list.push_back(std::move(e));
        }
        return list;
    }();
    return effects;
}

IEffect& AnyEffect::operator*() const {
    if (video)
        return *video;
    return *audio;
}

AnyEffect Create(RegisteredEffect const& effect) {
    AnyEffect any;
    if (effect.audio) {
        any.audio = LoadedFactory().CreateEffectAudio(effect.classId, effect.implName);
    } else {
        any.video = LoadedFactory().CreateEffect(effect.classId, effect.implName);
    }
    return any;
}

namespace {

std::string Number(double value) {
    return Core::PropertyValueToString(Core::Property("", value));
}

// An ordinary value of one parameter: inside its range, and for wide ranges
// near its low end, so borders, palettes and block sizes stay small.
std::string OrdinaryValue(ParameterInfo const& p, unsigned variant, size_t index) {
    unsigned const step = variant % 4 + 1;
    switch (p.type) {
        case ParamType::Bool:
            return (variant + index) % 2 == 0 ? "true" : "false";
        case ParamType::Enum:
            if (!p.enumNames.empty())
                return std::to_string(p.enumNames[(variant + index) % p.enumNames.size()].first);
            [[fallthrough]];
        case ParamType::Int:
        case ParamType::UInt: {
            if (!p.range.set)
                return std::to_string(16 + 16 * step);
            long long const lo = static_cast<long long>(p.range.min);
            long long const span = static_cast<long long>(p.range.max) - lo;
            if (span <= 16)
                return std::to_string(lo + static_cast<long long>(step + index) % (span + 1));
            return std::to_string(lo + 4 * step + static_cast<long long>(index % 4));
        }
        case ParamType::Double: {
            if (!p.range.set) {
                static double const values[] = {10, 90, 33.3, -45};
                return Number(values[variant % 4]);
            }
            return Number(p.range.min + (p.range.max - p.range.min) * step / 8);
        }
        case ParamType::Color: {
            static char const* const colors[] = {"#ff000080", "#00ff00ff", "#0000ffff",
                                                 "#12345678"};
            return colors[variant % 4];
        }
        case ParamType::String:
            return "/nonexistent/effectsff-driver";
    }
    return p.defaultText;
}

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
    int rowBytes[4] = {0, 0, 0, 0};
    if (!d || av_image_fill_linesizes(rowBytes, format, frame->width) < 0)
        return;
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        if (p == 1 && (d->flags & AV_PIX_FMT_FLAG_PAL)) {
            visit(frame->data[1], 256 * 4);
            continue;
        }
        bool const chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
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
    size_t const bytes = static_cast<size_t>(frame->nb_samples) * av_get_bytes_per_sample(format) *
                         (planar ? 1 : channels);
    for (int p = 0; p < (planar ? channels : 1); ++p)
        visit(frame->extended_data[p], bytes);
}

}  // namespace

Core::Property ActiveSettings(RegisteredEffect const& effect, unsigned variant) {
    Core::Property tree(effect.classId);
    for (size_t i = 0; i < effect.parameters.size(); ++i) {
        ParameterInfo const& p = effect.parameters[i];
        tree.AddChild(p.Parse(OrdinaryValue(p, variant, i)));
    }
    return tree;
}

Core::Property WorkingSettings(RegisteredEffect const& effect) {
    Core::Property settings = ActiveSettings(effect, 0);
    for (ParameterInfo const& p : effect.parameters) {
        if (p.type == ParamType::String)
            settings.SetChildT(p.key, p.defaultText);
    }
    if (effect.classId == SettingsEffectStabilizer::CLASS_ID)
        settings.SetChildT("analysisPass", true);
    if (effect.classId == SettingsColorspaceConverter::CLASS_ID)
        settings.SetChildT("formats", std::string("yuv422p"));
    return settings;
}

void ApplySettings(AnyEffect const& effect, RegisteredEffect const& entry,
                   Core::Property const& tree, bool typed) {
    if (typed && entry.settingsClass && entry.settingsClass->make) {
        effect->SetSettings(*entry.settingsClass->make(tree));
    } else {
        effect->SetSettings(tree);
    }
}

void RunVideo(AnyEffect const& effect, PixFmt format, uint32_t width, uint32_t height,
              uint32_t seed) {
    std::mt19937 random(seed);
    boost::intrusive_ptr<IDataVideo> frame = DataVideoFF::Create(format, width, height, 1, 1);
    ForEachPlaneRow(frame->GetAVFrame(),
                    [&](uint8_t* row, size_t bytes) { FillRandom(row, bytes, random); });
    frame->SetTime(40000 * static_cast<int64_t>(seed));
    frame->SetDuration(40000);
    effect.video->Process(frame);
    if (frame)
        ReadEveryByte(*frame);
}

void RunAudio(AnyEffect const& effect, SampleFmt format, int32_t rate, ChannelLayout layout,
              int32_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    Conf::SampleInfo info;
    info.Init(format, rate, layout);
    boost::intrusive_ptr<IDataAudio> buffer = DataAudioFF::CreateBySampleCount(info, samples);
    ForEachAudioPlane(buffer->GetAVFrame(),
                      [&](uint8_t* plane, size_t bytes) { FillRandom(plane, bytes, random); });
    buffer->SetTime(21333 * static_cast<int64_t>(seed));
    effect.audio->Process(buffer);
    if (buffer)
        ReadEveryByte(*buffer);
}

void Drain(AnyEffect const& effect) {
    if (effect.video) {
        boost::intrusive_ptr<IDataVideo> none;
        effect.video->Process(none);
        if (none)
            ReadEveryByte(*none);
    } else {
        boost::intrusive_ptr<IDataAudio> none;
        effect.audio->Process(none);
        if (none)
            ReadEveryByte(*none);
    }
}

namespace {
uint64_t Sum(uint8_t const* data, size_t bytes) {
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum = sum * 31 + data[i];
    return sum;
}
}  // namespace

uint64_t ReadEveryByte(IDataVideo const& frame) {
    uint64_t sum = 0;
    ForEachPlaneRow(frame.GetAVFrame(),
                    [&](uint8_t const* row, size_t bytes) { sum += Sum(row, bytes); });
    return sum;
}

uint64_t ReadEveryByte(IDataAudio const& buffer) {
    uint64_t sum = 0;
    ForEachAudioPlane(buffer.GetAVFrame(),
                      [&](uint8_t const* plane, size_t bytes) { sum += Sum(plane, bytes); });
    return sum;
}

}  // namespace test

#include "Proc/Effects/EffectsFF/EffectFFWrapper.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include <boost/optional.hpp>
#include <boost/throw_exception.hpp>
#include <boost/thread/lock_types.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "Core/Interfaces/Exception.h"
#include "Core/Interfaces/Statistics.h"
#include "Proc/Effects/EffectsFF/PunctFacet.h"
#include "Proc/Formats/PixFmt.h"

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

// Output pixel formats of past negotiations, for the whole process. Taken
// only for one lookup or one store, always after the effect's own mutex and
// never while a graph is being built.
struct FormatCache {
    std::map<std::string, PixFmt> formats;
    boost::recursive_mutex mutex;

    boost::optional<PixFmt> Find(std::string const& key) {
        boost::unique_lock<boost::recursive_mutex> lock(mutex);
        auto const it = formats.find(key);
        if (it == formats.end())
            return boost::none;
        return it->second;
    }
    void Store(std::string const& key, PixFmt format) {
        boost::unique_lock<boost::recursive_mutex> lock(mutex);
        formats[key] = format;
    }
};

FormatCache g_cache;

// Formats the host does not describe still need a name that stays the same.
std::string PixelFormatName(PixFmt format) {
    if (auto const* d = PixFmtDescription::Find(format))
        return d->name;
    return "pixfmt#" + std::to_string(static_cast<int32_t>(format));
}

std::string const DOUBLE_FLIP = "vflip[s];[s]hflip";

// vid.stab 1.1 aborts the process (an assertion) on the packed RGB formats
// FFmpeg offers it, so frames reach it in one of its planar formats: planar
// input passes untouched, packed input is converted there and back. Both
// sides are pinned, since its input and output share one format.
std::string const PLANAR_FOR_VIDSTAB =
    "format=gray|yuv420p|yuv422p|yuv444p|yuv410p|yuv411p|yuv440p|yuva420p";

[[noreturn]] void ThrowUnexpectedAngle() {
    TRAMID_THROW(EffectException, "Unexpected angle");
}

}  // namespace

// ---- flip

std::string EffectActions<SettingsEffectFlip>::GetFFString(SettingsType const& s) {
    if (s.horizontal && s.vertical)
        return DOUBLE_FLIP;
    if (s.horizontal)
        return "hflip";
    if (s.vertical)
        return "vflip";
    return std::string();
}

// ---- transpose

std::string EffectActions<SettingsEffectTranspose>::GetFFString(SettingsType const& s) {
    switch (s.quarterTurns) {
        case 0:
            return "no rotation";
        case 1:
            return "transpose=dir=1";
        case 2:
            return DOUBLE_FLIP;
        case 3:
            return "transpose=dir=2";
        default:
            boost::throw_exception(AddStack(std::logic_error("Unsupported effect settings")),
                                   BOOST_CURRENT_LOCATION);
    }
}
void EffectActions<SettingsEffectTranspose>::PostProcess(SettingsType const& s,
                                                         boost::intrusive_ptr<IDataVideo>& frame) {
    switch (s.quarterTurns) {
        case 0:
        case 2:
            return;
        case 1:
        case 3: {
            // An unknown aspect (0) stays unknown rather than becoming x/0.
            AVRational& aspect = frame->GetAVFrame()->sample_aspect_ratio;
            if (aspect.num != 0 && aspect.den != 0)
                std::swap(aspect.num, aspect.den);
            return;
        }
        default:
            ThrowUnexpectedAngle();
    }
}
void EffectActions<SettingsEffectTranspose>::PostUpdate(
    SettingsType const& s, boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) {
    Conf::FrameInfo const i = format->GetFrameInfo();
    switch (s.quarterTurns) {
        case 0:
        case 2:
            format->InitByPixelAspect(i.width, i.height, i.aspectNumerator, i.aspectDenominator);
            return;
        case 1:
        case 3:
            format->InitByPixelAspect(i.height, i.width, i.aspectDenominator, i.aspectNumerator);
            return;
        default:
            ThrowUnexpectedAngle();
    }
}

// ---- deshake

std::string EffectActions<SettingsEffectDeshake>::GetFFString(SettingsType const& s) {
    DescriptionStream size;
    size << s.blockSize;
    return "deshake=rx=64:ry=64:blocksize=" + size.str();
}

// ---- stabilizer

std::string EffectActions<SettingsEffectStabilizer>::GetFFString(SettingsType const& s) {
    // The analysis text is pinned and escaped the same way, so a caller can
    // run it as shown.
    std::string const step =
        s.analysisPass ? "vidstabdetect=show=0:result=" : "vidstabtransform=smoothing=10:input=";
    return PLANAR_FOR_VIDSTAB + "," + step + EscapeFilterOptionValue(s.transformsPath) + "," +
           PLANAR_FOR_VIDSTAB;
}

// ---- the wrapper

// Getters lock too: settings may change on another thread, and the
// stabilizer's path is not safe to read while it is being replaced.
template <class A>
Core::Property EffectFFWrapper<A>::GetSettings() const {
    Lock lock(mutex);
    Core::Property tree = Settings2Property(typedSettings);
    tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, ImplNames::FFMPEG);
    return tree;
}

template <class A>
void EffectFFWrapper<A>::SetSettings(Core::Property const& tree) {
    SetSettings(A::Property2Settings(tree));
}

template <class A>
void EffectFFWrapper<A>::SetSettings(Settings const& base) {
    SetSettings(dynamic_cast<S const&>(base));
}

template <class A>
void EffectFFWrapper<A>::SetSettings(S const& s) {
    Lock lock(mutex);
    if (typedSettings == s)
        return;
    Reset();
    typedSettings = s;
}

template <class A>
void EffectFFWrapper<A>::Reset() {
    Lock lock(mutex);
    graph.Reset();
}

template <class A>
Core::Property EffectFFWrapper<A>::GetStatistic() const {
    Lock lock(mutex);
    Core::Property tree = Core::MakeStatistics("GetStatistic", statisticsValue, processedCount);
    tree.SetChildT(Core::PerformanceTimer::IMPL_NAME, S::CLASS_ID + "_" + ImplNames::FFMPEG);
    tree.SetChildT("Options", A::GetFFString(typedSettings));
    return tree;
}

template <class A>
void EffectFFWrapper<A>::Process(boost::intrusive_ptr<IDataVideo>& frame) {
    Lock lock(mutex);
    if (!A::IsActive(typedSettings) || !frame)
        return;
    VideoInputKey const input = VideoInputKey::Of(*frame);
    // A failed build leaves no graph: the next frame tries again.
    if (!graph.Holds(input))
        Reset();
    auto const& runner = graph.Get(input, [this](VideoInputKey const& key) {
        return EffectFFMPEGVideo::Create(A::GetFFString(typedSettings), key);
    });
    runner->Process(frame);
    if (frame)
        A::PostProcess(typedSettings, frame);
    ++processedCount;
}

template <class A>
void EffectFFWrapper<A>::UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) {
    Lock lock(mutex);
    if (!A::IsActive(typedSettings))
        return;
    PixFmt const input = format->GetPixelFormat();
    std::string const description = A::GetFFString(typedSettings);
    std::string const key = S::CLASS_ID + " " + PixelFormatName(input) + " " + description;

    boost::optional<PixFmt> const cached = g_cache.Find(key);
    if (cached && *cached != PixFmt::NONE) {
        format->SetPixelFormat(*cached);
        A::PostUpdate(typedSettings, format);
        return;
    }

    // The frame graph answers only for the input it was built for: any
    // other answer would also go into the cache under this input's key.
    VideoInputKey const inputKey{input, format->GetFrameInfo()};
    boost::intrusive_ptr<EffectFFMPEGVideo> answering = graph.Current();
    if (!graph.Holds(inputKey))
        answering = EffectFFMPEGVideo::Create(description, inputKey);
    answering->UpdateFormatCodec(format);
    g_cache.Store(key, format->GetPixelFormat());
}

template class EffectFFWrapper<EffectActions<SettingsEffectFlip>>;
template class EffectFFWrapper<EffectActions<SettingsEffectTranspose>>;
template class EffectFFWrapper<EffectActions<SettingsEffectDeshake>>;
template class EffectFFWrapper<EffectActions<SettingsEffectStabilizer>>;

namespace Tramid::Proc {

namespace {
template <class S>
VideoEffectRef CreateWrapped() {
    return VideoEffectRef(new EffectFFWrapper<EffectActions<S>>());
}
}  // namespace

VideoEffectRef CreateEffectFlip(boost::intrusive_ptr<IEffectFactory const> const&) {
    return CreateWrapped<SettingsEffectFlip>();
}
VideoEffectRef CreateEffectTranspose(boost::intrusive_ptr<IEffectFactory const> const&) {
    return CreateWrapped<SettingsEffectTranspose>();
}
VideoEffectRef CreateEffectDeshake(boost::intrusive_ptr<IEffectFactory const> const&) {
    return CreateWrapped<SettingsEffectDeshake>();
}
VideoEffectRef CreateEffectStabilizer(boost::intrusive_ptr<IEffectFactory const> const&) {
    return CreateWrapped<SettingsEffectStabilizer>();
}

}  // namespace Tramid::Proc

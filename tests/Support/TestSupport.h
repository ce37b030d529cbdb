#pragma once
// Test helpers: the plug-in loaded into a host factory, frames with known
// content, and pixel access.

#include <cstdint>
#include <functional>
#include <memory>
#include <locale>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Proc/Data/DataVideoFF.h"
#include "Proc/Factory/EffectFactory.h"
#include "Proc/Interfaces/IOneInputEffect.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace test {

using namespace Tramid;
using namespace Tramid::Proc;
using VideoRef = boost::intrusive_ptr<IDataVideo>;
using EffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;

// A factory into which libEffectsFF registered itself, once per process.
EffectFactory& LoadedFactory();
boost::intrusive_ptr<IOneInputEffectVideo> CreateVideoEffect(
    std::string const& classId, std::string const& implName = ImplNames::FFMPEG);

// A frame whose byte at (plane, x, y) is fill(plane, x, y); x counts bytes.
using Fill = std::function<uint8_t(int plane, int x, int y)>;
VideoRef MakeFrame(PixFmt format, int width, int height, Fill const& fill, uint32_t aspectNum = 1,
                   uint32_t aspectDen = 1);
// Deterministic pseudo-random content.
VideoRef MakeNoiseFrame(PixFmt format, int width, int height, uint32_t seed = 1);

uint8_t& At(VideoRef const& frame, int plane, int x, int y);
// Number of bytes per row of a plane that carry picture data.
int PlaneRowBytes(VideoRef const& frame, int plane);
int PlaneRows(VideoRef const& frame, int plane);
int PlaneCount(VideoRef const& frame);
// Same format layout, size and picture bytes (read without copying either).
bool SamePixels(VideoRef const& a, VideoRef const& b);
// How many picture bytes of `a` differ from `b`'s (or from `b` read bottom
// row first); -1, a failure, when sizes or planes differ.
int DifferingBytes(VideoRef const& a, VideoRef const& b, bool upsideDown = false);

// `in` scaled to `width` x `height` of `format` by a bare libswscale context
// with `flags`: the baseline the library's scalers are compared with.
VideoRef Swscaled(VideoRef const& in, PixFmt format, int width, int height, int flags);

// The TagDescription carried by the exception `call` throws ("" if none).
std::string ThrownDescription(std::function<void()> const& call);

// Runs one frame through an effect and returns what comes out.
VideoRef RunFrame(boost::intrusive_ptr<IOneInputEffectVideo> const& effect, VideoRef frame);

// An effect of class `classId` made through the factory, its settings of
// type S adjusted from their defaults by `set`.
template <class S>
EffectRef MakeEffect(std::string const& classId, std::function<void(S&)> const& set) {
    EffectRef effect = CreateVideoEffect(classId);
    S settings;
    set(settings);
    effect->SetSettings(settings);
    return effect;
}

// The same for an effect interface I.
template <class I>
EffectRef MakeEffect(std::function<void(typename I::SettingsType&)> const& set) {
    return MakeEffect<typename I::SettingsType>(I::CLASS_ID, set);
}

// A flip effect mirroring along the axes asked for.
EffectRef MakeFlip(bool horizontal, bool vertical);

// Settings that make the graph build fail: every frame fails with `message`
// and comes back untouched; once corrected, the same effect works again.
struct RejectedValueCase {
    char const* name;
    EffectRef effect;
    std::function<void(EffectRef const&, bool bad)> set;
    char const* message;
};
void ExpectRejectedUntilCorrected(std::vector<RejectedValueCase> const& cases,
                                  VideoRef const& frame);

// Each effect, its settings asking for nothing, hands back the very frame it
// was given (of `format`), builds no graph and counts the frame.
void ExpectEmptySettingsPassThrough(std::vector<EffectRef> const& effects, PixFmt format);

// The filter description an effect currently holds (its "Options").
std::string Options(EffectRef const& effect);

// One row of an effect family's description table.
struct DescriptionCase {
    char const* name;
    std::function<EffectRef()> make;
    char const* expected;
};
// Every case gives its text as is, under a comma/grouping process locale and
// with standard output itself in such a locale.
void ExpectDescriptionsInAnyLocale(std::vector<DescriptionCase> const& cases);

// Collects the library's verbose (level 30) trace lines for its lifetime.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(TraceCapture const&) = delete;
    TraceCapture& operator=(TraceCapture const&) = delete;
    std::vector<std::string> Lines();

private:
    class Sink;
    std::unique_ptr<Sink> sink_;
    int verbosity_;
};

// A plain libavfilter graph (buffer source, description, buffer sink) built
// without the library: the baseline and the probe the library is compared with.
class BareGraph {
public:
    // threads 0: libavfilter's own choice.
    BareGraph(std::string const& description, std::string const& sourceArguments, int threads = 0);
    ~BareGraph();
    BareGraph(BareGraph const&) = delete;
    BareGraph& operator=(BareGraph const&) = delete;

    bool IsBuilt() const { return built_; }
    unsigned FilterCount() const;
    // Pushes `in` by reference (or, unless `keepInput`, takes its
    // references over, leaving it empty) and pulls one frame into `out`.
    bool Run(AVFrame* in, AVFrame* out, bool keepInput = true);

private:
    AVFilterGraph* graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    bool built_ = false;
};

// For its lifetime the process locale writes a decimal comma and groups
// digits by thousands, as many users' locales do.
class ScopedCommaLocale {
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(ScopedCommaLocale const&) = delete;
    ScopedCommaLocale& operator=(ScopedCommaLocale const&) = delete;

private:
    std::locale previous_;
};

// Standard output in another locale for one scope.
class ScopedOutputLocale {
public:
    explicit ScopedOutputLocale(std::locale const& locale);
    ~ScopedOutputLocale();
    ScopedOutputLocale(ScopedOutputLocale const&) = delete;
    ScopedOutputLocale& operator=(ScopedOutputLocale const&) = delete;

private:
    std::locale previous_;
};

}  // namespace test

#pragma once
// Test helpers: the plug-in loaded into a host factory, frames with known
// content, and pixel access.

#include <cstdint>
#include <functional>
#include <locale>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Proc/Data/DataVideoFF.h"
#include "Proc/Factory/EffectFactory.h"
#include "Proc/Interfaces/IOneInputEffect.h"

namespace test {

using namespace Tramid;
using namespace Tramid::Proc;
using VideoRef = boost::intrusive_ptr<IDataVideo>;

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

// The TagDescription carried by the exception `call` throws ("" if none).
std::string ThrownDescription(std::function<void()> const& call);

// Runs one frame through an effect and returns what comes out.
VideoRef RunFrame(boost::intrusive_ptr<IOneInputEffectVideo> const& effect, VideoRef frame);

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

}  // namespace test

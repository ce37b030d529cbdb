#pragma once
// Drives any registered effect from its registration and its parameter
// table, so the thread stress and the fuzz target cover each effect the
// plug-in registers, also those added later, without a list of their own.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Proc/Factory/EffectFactory.h"
#include "Proc/Interfaces/IOneInputEffect.h"
#include "Proc/Settings/SettingsTable.h"

namespace test {

using namespace Tramid;
using namespace Tramid::Proc;

struct RegisteredEffect {
    std::string classId;
    std::string implName;
    bool audio = false;
    std::vector<ParameterInfo> parameters;  // empty if the class has no table
    SettingsClassInfo const* settingsClass = nullptr;
};

// What the plug-in registered into LoadedFactory(), in registration order.
std::vector<RegisteredEffect> const& RegisteredEffects();

// One of the two interfaces, for code that does not care which.
struct AnyEffect {
    boost::intrusive_ptr<IOneInputEffectVideo> video;
    boost::intrusive_ptr<IOneInputEffectAudio> audio;
    // vid.stab leaks what it measures and reads: its allocations are kept
    // from the leak checker's report (and its threads may round a sample
    // differently from run to run).
    bool leaksInLibrary = false;
    IEffect& operator*() const;
    IEffect* operator->() const { return &**this; }
};
AnyEffect Create(RegisteredEffect const& effect);

// While it lives (and `on`), this thread's allocations are not reported as
// leaks: for calls into an effect whose library leaks (see AnyEffect).
class LeaksUnreported {
public:
    explicit LeaksUnreported(bool on);
    ~LeaksUnreported();
    LeaksUnreported(LeaksUnreported const&) = delete;
    LeaksUnreported& operator=(LeaksUnreported const&) = delete;

private:
    bool on_;
};

// Settings trees built from a class's parameter table (and, for the classes
// that have none, the keys their trees take). Valid: every value is one the
// effect works with (ranges kept, small sizes and counts so frames stay
// cheap, pixel formats, format lists, files, sample rates and layouts that
// exist). Invalid: the same tree with one value the effect must refuse (out
// of a hard range, an unknown name, a file that does not exist, another
// implementation), chosen by `variant`. `variant` picks one of several trees.
enum class Family { Valid, Invalid };
Core::Property MakeSettings(RegisteredEffect const& effect, unsigned variant, Family family);

// Active settings under which every effect takes ordinary frames: strings
// get their defaults (or a real value where the default would be refused),
// and the stabilizer, having no transforms file, runs its analysis step.
Core::Property WorkingSettings(RegisteredEffect const& effect);

// Settings as the tree itself, or (`typed`, where the class has a table) as
// the settings object the table builds from it, which effects that take no
// trees need. Exceptions propagate.
void ApplySettings(AnyEffect const& effect, RegisteredEffect const& entry,
                   Core::Property const& tree, bool typed);

// What one call gave: nothing, the input itself, or a picture or buffer of
// the effect's own (a checksum of its bytes, its shape and time).
struct Output {
    bool present = false;
    bool ownPicture = false;
    uint64_t checksum = 0;
    int64_t time = 0;
    uint32_t width = 0, height = 0;  // samples and rate for audio
    int format = -1;
    bool operator==(Output const& o) const {
        return present == o.present && ownPicture == o.ownPicture && checksum == o.checksum &&
               time == o.time && width == o.width && height == o.height && format == o.format;
    }
};

enum class Field { Progressive, TopFirst, BottomFirst };

// One frame or buffer through the effect; what comes out (if anything) is
// read to its last byte. Exceptions propagate.
Output RunVideo(AnyEffect const& effect, PixFmt format, uint32_t width, uint32_t height,
                uint32_t seed, Field field = Field::Progressive);
Output RunAudio(AnyEffect const& effect, SampleFmt format, int32_t rate, ChannelLayout layout,
                int32_t samples, uint32_t seed);
// A null frame or buffer: drains what an effect holds back.
Output Drain(AnyEffect const& effect);

// Reads every byte of a frame's or buffer's planes; returns a checksum so
// the reads cannot be dropped.
uint64_t ReadEveryByte(IDataVideo const& frame);
uint64_t ReadEveryByte(IDataAudio const& buffer);

}  // namespace test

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
    IEffect& operator*() const;
    IEffect* operator->() const { return &**this; }
};
AnyEffect Create(RegisteredEffect const& effect);

// A settings tree that asks each parameter for an ordinary value inside its
// range (small sizes and counts, so frames stay cheap); `variant` picks one
// of several such trees.
Core::Property ActiveSettings(RegisteredEffect const& effect, unsigned variant);

// Active settings under which every effect takes ordinary frames: strings
// get their defaults (or a real value where the default would be refused),
// and the stabilizer, having no transforms file, runs its analysis step.
Core::Property WorkingSettings(RegisteredEffect const& effect);

// Settings as the tree itself, or (`typed`, where the class has a table) as
// the settings object the table builds from it, which effects that take no
// trees need. Exceptions propagate.
void ApplySettings(AnyEffect const& effect, RegisteredEffect const& entry,
                   Core::Property const& tree, bool typed);

// One frame or buffer through the effect; what comes out (if anything) is
// read to its last byte. Exceptions propagate.
void RunVideo(AnyEffect const& effect, PixFmt format, uint32_t width, uint32_t height,
              uint32_t seed);
void RunAudio(AnyEffect const& effect, SampleFmt format, int32_t rate, ChannelLayout layout,
              int32_t samples, uint32_t seed);
// A null frame or buffer: drains what an effect holds back.
void Drain(AnyEffect const& effect);

// Reads every byte of a frame's or buffer's planes; returns a checksum so
// the reads cannot be dropped.
uint64_t ReadEveryByte(IDataVideo const& frame);
uint64_t ReadEveryByte(IDataAudio const& buffer);

}  // namespace test

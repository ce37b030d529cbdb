#pragma once
// The host's concrete effect factory and plug-in loading.

#include <memory>
#include <string>
#include <vector>

#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

class EffectFactory : public IEffectFactory {
public:
    enum class Kind { Audio, Video };
    struct Registration {
        std::string classId;
        std::string implName;
        Kind kind;
        int flags;
        bool builtin;
        AudioCreator audio;
        VideoCreator video;
    };

    static boost::intrusive_ptr<EffectFactory> Create();

    void RegisterCreator(std::string const& classId, std::string const& implName,
                         AudioCreator const& creator, int flags) override;
    void RegisterCreator(std::string const& classId, std::string const& implName,
                         VideoCreator const& creator, int flags) override;
    // A host built-in wins when DEFAULT is asked for its class.
    void RegisterBuiltin(std::string const& classId, std::string const& implName,
                         VideoCreator const& creator);

    boost::intrusive_ptr<IOneInputEffectVideo> CreateEffect(
        std::string const& classId, std::string const& implName) const override;
    boost::intrusive_ptr<IOneInputEffectAudio> CreateEffectAudio(
        std::string const& classId, std::string const& implName) const override;

    std::vector<Registration> const& GetRegistrations() const { return registrations_; }

    // Keeps a loaded plug-in alive as long as this factory; creators are
    // dropped before the code they point into is unloaded.
    void KeepLibrary(std::shared_ptr<void> library);

    EffectFactory() = default;
    ~EffectFactory() override;

private:
    Registration const& Find(std::string const& classId, std::string const& implName,
                             Kind kind) const;

    std::vector<Registration> registrations_;
    std::vector<std::shared_ptr<void>> libraries_;
};

// dlopens `path`, calls its Registrator with `factory` and keeps the library
// loaded as long as the factory. Throws EffectException naming the path when
// the file or the symbol is missing.
void LoadPlugin(std::string const& path, EffectFactory& factory);

// Where a plug-in is looked for when no path is given, in this order: each
// entry of the environment variable EFFECTSFF_PLUGIN_PATH (separated by
// colons; a directory holding libEffectsFF.so, or a plug-in file itself),
// then the module directory effectsff-N beside this host library (N the
// plug-in's ABI version; installed, /usr/lib/<triplet>/effectsff-N).
std::vector<std::string> PluginSearchPath();

// The first plug-in file found in `places` (entries as above). Throws
// EffectException listing the places when none holds one.
std::string FindPlugin(std::vector<std::string> const& places = PluginSearchPath());

// LoadPlugin with the plug-in FindPlugin finds.
void LoadPlugin(EffectFactory& factory);

}  // namespace Tramid::Proc

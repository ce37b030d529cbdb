/*
 * Keeps a list of effect creators and answers requests by finding one and calling it. Built-ins
 * and plug-in effects are appended to the same list, and a lookup falls back on a fixed table of
 * the host's own effects. Loading a plug-in opens its library, hands it to the factory and only
 * then lets it register creators. Without an explicit path, the file comes from a search path made
 * of the environment variable and this library's own location.
 */
#include "Proc/Factory/EffectFactory.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "Proc/Effects/AlphaExtractors.h"

namespace Tramid::Proc {

std::string const ImplNames::FFMPEG = "FFMPEG";
std::string const ImplNames::DEFAULT = "Default";

boost::intrusive_ptr<EffectFactory> EffectFactory::Create() {
    return new RefCounted<EffectFactory>();
}

EffectFactory::~EffectFactory() {
    registrations_.clear();  // before the plug-in code goes
    libraries_.clear();
}

void EffectFactory::RegisterCreator(std::string const& classId, std::string const& implName,
                                    AudioCreator const& creator, int flags) {
    // The video creator stays empty here, so lookups must compare the kind before a creator is
    // called.
    registrations_.push_back({classId, implName, Kind::Audio, flags, false, creator, {}});
}

void EffectFactory::RegisterCreator(std::string const& classId, std::string const& implName,
                                    VideoCreator const& creator, int flags) {
    registrations_.push_back({classId, implName, Kind::Video, flags, false, {}, creator});
}

void EffectFactory::RegisterBuiltin(std::string const& classId, std::string const& implName,
                                    VideoCreator const& creator) {
    registrations_.push_back({classId, implName, Kind::Video, 0, true, {}, creator});
}

namespace {

// Effects the host itself provides: they answer ImplNames::DEFAULT unless a
// built-in was registered for the class, and their own implementation name.
std::string const HOST_IMPL = "Host";

std::vector<EffectFactory::Registration> const& HostEffects() {
    using R = EffectFactory::Registration;
    // Built on the first call and never changed, so references into it stay valid after Find
    // returns.
    static std::vector<R> const effects = {
        R{SettingsEffectAlphaExtractor::CLASS_ID, HOST_IMPL, EffectFactory::Kind::Video, 0, true,
          {}, &CreateAlphaExtractor},
        R{SettingsEffectExtraAlphaExtractor::CLASS_ID, HOST_IMPL, EffectFactory::Kind::Video, 0,
          true, {}, &CreateExtraAlphaExtractor},
    };
    return effects;
}

}  // namespace

// An exact name match is taken from the list first, then from the host's effects. DEFAULT prefers
// a registered built-in, then a host effect, then the earliest other registration. For a class
// registered only as "A" and then "B", with no host effect, DEFAULT gives "A". The result may
// point into registrations_, so a later registration can invalidate it.
EffectFactory::Registration const& EffectFactory::Find(std::string const& classId,
                                                       std::string const& implName,
                                                       Kind kind) const {
    Registration const* first = nullptr;
    for (auto const& r : registrations_) {
        if (r.classId != classId || r.kind != kind)
            continue;
        // Of two registrations with the same class, kind and name, the earlier one wins.
        if (r.implName == implName)
            return r;
        if (implName == ImplNames::DEFAULT) {
            if (r.builtin)
                return r;
            // Only remembered, because a built-in may still follow in the list.
            if (!first)
                first = &r;
        }
    }
    for (auto const& r : HostEffects()) {
        if (r.classId == classId && r.kind == kind &&
            (implName == ImplNames::DEFAULT || implName == r.implName))
            return r;
    }
    if (first)
        return *first;
    TRAMID_THROW(EffectException,
                 "No effect registered for class " + classId + " and implementation " + implName);
}

boost::intrusive_ptr<IOneInputEffectVideo> EffectFactory::CreateEffect(
    std::string const& classId, std::string const& implName) const {
    return Find(classId, implName, Kind::Video).video(FactoryRef(this));
}

boost::intrusive_ptr<IOneInputEffectAudio> EffectFactory::CreateEffectAudio(
    std::string const& classId, std::string const& implName) const {
    return Find(classId, implName, Kind::Audio).audio(FactoryRef(this));
}

void EffectFactory::KeepLibrary(std::shared_ptr<void> library) {
    libraries_.push_back(std::move(library));
}

void LoadPlugin(std::string const& path, EffectFactory& factory) {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // the plug-in's symbols out of the resolution of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading the error also clears it, so it is fetched once and kept.
        char const* why = dlerror();
        TRAMID_THROW(EffectException,
                     "Cannot load plug-in " + path + (why ? std::string(": ") + why : ""));
    }
    // From here on the library is closed on every exit unless the factory has taken a share.
    std::shared_ptr<void> library(handle, [](void* h) { dlclose(h); });
    using RegistratorFn = void (*)(IEffectFactory*);
    auto registrator = reinterpret_cast<RegistratorFn>(dlsym(handle, "Registrator"));
    if (!registrator) {
        TRAMID_THROW(EffectException, "Plug-in " + path + " has no Registrator entry point");
    }
    // Must come before the registrator runs: if that throws halfway, the creators it already added
    // still point into loaded code.
    factory.KeepLibrary(library);
    registrator(&factory);
}

std::vector<std::string> PluginSearchPath() {
    std::vector<std::string> places;
    if (char const* list = std::getenv("EFFECTSFF_PLUGIN_PATH")) {
        std::string const entries = list;
        std::size_t start = 0;
        // Empty entries are skipped. For "a::b", start 0 gives "a", start 2 finds a colon at once
        // and adds nothing, start 3 gives "b", and start 5 is past the size of 4 and ends the
        // loop.
        while (start <= entries.size()) {
            std::size_t const end = std::min(entries.find(':', start), entries.size());
            if (end > start)
                places.push_back(entries.substr(start, end - start));
            start = end + 1;
        }
    }
    // Found from where this library was loaded rather than compiled in, so
    // the build tree and any installation prefix work alike.
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&PluginSearchPath), &self) && self.dli_fname) {
        std::string const library = self.dli_fname;
        // A library name without a slash has no directory part, so the current directory is used.
        auto const slash = library.rfind('/');
        places.push_back((slash == std::string::npos ? "." : library.substr(0, slash)) +
                         "/" EFFECTSFF_PLUGIN_DIR);
    }
    return places;
}

std::string FindPlugin(std::vector<std::string> const& places) {
    std::string searched;
    for (auto const& place : places) {
        struct stat st {};
        if (stat(place.c_str(), &st) != 0) {
            // Neither a file nor a directory: nothing to find there.
        } else if (S_ISDIR(st.st_mode)) {
            std::string const file = place + "/" EFFECTSFF_PLUGIN_FILE;
            // This overwrites `st` with the file's own data, so a directory that bears the
            // plug-in's name is passed over.
            if (stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                return file;
        } else {
            // Accepted whatever its name or content; an unsuitable file only shows when it is
            // loaded.
            return place;
        }
        searched += (searched.empty() ? "" : ", ") + place;
    }
    TRAMID_THROW(EffectException, "No plug-in " EFFECTSFF_PLUGIN_FILE " found (searched: " +
                                      (searched.empty() ? std::string("nothing") : searched) + ")");
}

void LoadPlugin(EffectFactory& factory) {
    // The default argument is evaluated on each call, so a changed environment variable takes
    // effect.
    LoadPlugin(FindPlugin(), factory);
}

}  // namespace Tramid::Proc

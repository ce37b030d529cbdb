#pragma once
// How the command line names effects: a short name per class identifier and
// implementation, and a setting that shows each effect off in the gallery.

#include <string>
#include <utility>
#include <vector>

namespace effectsff {

struct CatalogEntry {
    std::string shortName;
    std::string classId;
    std::string implName;
    std::vector<std::string> gallerySettings;  // "key=value" pairs
    // The effect takes typed settings objects only, no property trees.
    bool typedSettings = false;
    // Short command-line keys for settings keys ("rate" for "SampleRate").
    std::vector<std::pair<std::string, std::string>> keyAliases = {};
    // Keys a command line must give (short or full).
    std::vector<std::string> requiredKeys = {};
    // Gives pictures later than the frames they come from: each frame is
    // followed by null calls until one returns nothing.
    bool holdsPictures = false;
    // Shown in the gallery on an interlaced picture.
    bool interlacedGallery = false;
    // Each picture depends on its own frame and the settings only (no
    // motion history, no random sequence running on from frame to frame),
    // so `apply` may run copies of the effect on several frames at once.
    bool independentFrames = false;
};

std::vector<CatalogEntry> const& EffectCatalog();
// By short name or by class identifier; nullptr when unknown.
CatalogEntry const* FindCatalogEntry(std::string const& name);
// The entry for a registration, if the command line knows it.
CatalogEntry const* FindCatalogEntry(std::string const& classId, std::string const& implName);
// The settings key a command-line key stands for: an alias resolved, any
// other key as it is.
std::string SettingsKey(std::string const& classId, std::string const& key);

}  // namespace effectsff

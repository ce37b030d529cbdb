/*
 * Registers the resampler's settings during static initialisation, under the class id defined
 * here. The entry carries two functions, one listing the parameters and one building a default
 * tree, and leaves the typed-settings slots empty. Both functions spell out keys and defaults on
 * their own, so they have to be kept in step.
 */
#include "Proc/Interfaces/IResample.h"

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

std::string const IResample::CLASS_ID = "Resample";

namespace {

// The resampler's settings are a plain tree of the format description's
// keys; listed here so that user interfaces can show and parse them.
struct ResampleSettingsRegistrar {
    ResampleSettingsRegistrar() {
        RegisterSettingsClass(
            {IResample::CLASS_ID,
             [] {
                 ParameterInfo layout{Conf::IFormatCodecAudio::TAG_LAYOUT,
                                      ParamType::String,
                                      "stereo",
                                      {},
                                      "channel layout: mono, stereo, 5.1, 7.1...",
                                      {}};
                 // Defaults are text in this list but typed values in the tree: "44100" here is
                 // 44100LL below.
                 ParameterInfo rate{Conf::IFormatCodecAudio::TAG_SAMPLE_RATE,
                                    ParamType::Int,
                                    "44100",
                                    {},
                                    "samples per second",
                                    {}};
                 ParameterInfo format{Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT,
                                      ParamType::String,
                                      "none",
                                      {},
                                      "sample format: s16, s32, flt, fltp...; none keeps the "
                                      "input's",
                                      {}};
                 return std::vector<ParameterInfo>{layout, rate, format};
             },
             [] {
                 Core::Property tree(IResample::CLASS_ID);
                 // The tree also names the implementation, which the parameter list leaves out.
                 tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, ImplNames::FFMPEG);
                 tree.SetChildT(Conf::IFormatCodecAudio::TAG_LAYOUT, std::string("stereo"));
                 tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_RATE, 44100LL);
                 tree.SetChildT(Conf::IFormatCodecAudio::TAG_SAMPLE_FORMAT, std::string("none"));
                 return tree;
             },
             // Trees only: no typed settings class.
             {},
             {}});
    }
};
// Constructing this object does the registration. It has to stay below CLASS_ID, since statics in
// one file are initialised in order of definition.
ResampleSettingsRegistrar const g_registrar;

}  // namespace

}  // namespace Tramid::Proc

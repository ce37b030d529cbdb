#pragma once
// Shared pieces of the command-line host: errors and exit codes, the loaded
// factory, and effects named and configured from the command line.

#include <cstdarg>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/Interfaces/Property.h"
#include "Core/Interfaces/PropertyJson.h"
#include "Proc/Factory/EffectFactory.h"
#include "Proc/Interfaces/IOneInputEffect.h"

namespace effectsff {

enum ExitCode { EXIT_OK = 0, EXIT_BAD_INPUT = 2, EXIT_FRAME_FAILED = 3, EXIT_INTERRUPTED = 130 };

// Bad input of any kind: printed as one line, exit status 2.
struct UsageError {
    std::string message;
};

struct Options {
    std::string pluginPath;  // empty: the host's plug-in search
    bool quiet = false;
};

// --plugin, or the plug-in the host's search finds.
std::string PluginPath(Options const& options);
// The factory with the plug-in registered; loaded once per run.
Tramid::Proc::EffectFactory& Factory(Options const& options);

// One effect of a chain as named on the command line or in a preset.
struct EffectRequest {
    std::string classId;
    std::string implName;
    bool audio = false;
    std::string displayName;         // short name where the catalog has one
    bool holdsPictures = false;      // see CatalogEntry
    bool independentFrames = false;  // see CatalogEntry
};

// By short name or class identifier, among the registered effects; a
// non-empty `implName` picks the implementation (a preset's), and every
// property of the request is that implementation's.
EffectRequest ResolveEffect(Tramid::Proc::EffectFactory& factory, std::string const& name,
                            std::string const& implName = "");

// "key=value" parsed by the parameter's type into `tree` (named with the
// class id). Unknown keys and bad values are UsageErrors.
void ApplyKeyValue(std::string const& classId, std::string const& keyValue,
                   Tramid::Core::Property& tree);
// The effect's settings as a tree named with the class id, and a tree given
// to the effect; effects that take no trees get typed settings made from it.
Tramid::Core::Property SettingsTreeOf(std::string const& classId,
                                      Tramid::Proc::IEffect const& effect);
void SetSettingsTree(std::string const& classId, Tramid::Proc::IEffect& effect,
                     Tramid::Core::Property const& tree);
// Checks that a command line gives every key the effect cannot do without.
void CheckRequiredKeys(EffectRequest const& request, std::vector<std::string> const& keyValues);
// Checks that every child of a settings tree is a parameter of the class.
void CheckSettingsKeys(std::string const& classId, Tramid::Core::Property const& tree);

struct VideoEffect {
    EffectRequest request;
    boost::intrusive_ptr<Tramid::Proc::IOneInputEffectVideo> effect;
    // Made with the same settings, for effects with independent frames:
    // `apply` runs them on other frames while the first is busy.
    std::vector<boost::intrusive_ptr<Tramid::Proc::IOneInputEffectVideo>> copies = {};
};
struct AudioEffect {
    EffectRequest request;
    boost::intrusive_ptr<Tramid::Proc::IOneInputEffectAudio> effect;
};

// Creates the effect through the factory and applies the key=value pairs on
// top of its current settings.
VideoEffect CreateVideoEffect(Tramid::Proc::EffectFactory& factory, EffectRequest const& request,
                              std::vector<std::string> const& keyValues);
AudioEffect CreateAudioEffect(Tramid::Proc::EffectFactory& factory, EffectRequest const& request,
                              std::vector<std::string> const& keyValues);

// A warning when the effect's settings leave every frame as it is.
void WarnIfChangesNothing(EffectRequest const& request, Tramid::Proc::IEffect const& effect);

// The describe object of an effect (also one entry of a preset).
Tramid::Core::Json DescribeEffect(EffectRequest const& request,
                                  Tramid::Proc::IEffect const& effect);

std::string LastOsError();

// A warning: one line on standard error, each text said once per run, none
// once warnings are turned off (-q).
void Warn(std::string const& message);
void ShowWarnings(bool shown);
// While held, warnings wait: a run refused for bad input says one line only.
// Released, those kept are said.
void HoldWarnings(bool held);

// Errors FFmpeg's decoders reported so far (damaged input the decoders
// concealed or skipped); counted whatever the log level.
long DecodingErrors();
void CountDecodingError();

// av_log callback: prints at or below the chosen level (none by default) and
// keeps the last error for messages of ours.
void KeepFFmpegLog(void* object, int level, char const* format, va_list args);
void SetFFmpegLogLevel(int level);
std::string TakeLastFFmpegError();
// While one lives, FFmpeg's messages on this thread are neither printed nor
// kept (a probe whose failures are expected).
class SilenceFFmpegLog {
public:
    SilenceFFmpegLog();
    ~SilenceFFmpegLog();
    SilenceFFmpegLog(SilenceFFmpegLog const&) = delete;
    SilenceFFmpegLog& operator=(SilenceFFmpegLog const&) = delete;

private:
    bool was_;
};

// One registered effect as `list --json` shows it, and the whole list.
Tramid::Core::Json RegistrationJson(Tramid::Proc::EffectFactory::Registration const& r);
Tramid::Core::Json CatalogJson(Tramid::Proc::EffectFactory& factory);

// The tool's commands (CommandLine.h), each beside the code that runs it.
struct Command;
Command const& ListCommand();
Command const& DescribeCommand();
Command const& GalleryCommand();
Command const& ApplyCommand();
Command const& ServeCommand();

}  // namespace effectsff

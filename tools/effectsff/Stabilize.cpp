#include "Stabilize.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Input.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

using CreateRunner = boost::intrusive_ptr<EffectFFMPEGVideo> (*)(std::string const&, AVPixelFormat,
                                                                 Conf::FrameInfo const&,
                                                                 AVPixelFormat);

// The tool does not link the plug-in, so the exported runner is looked up
// in the loaded library by its (Itanium C++ ABI) symbol name.
char const* const CREATE_RUNNER_SYMBOL =
    "_ZN6Tramid4Proc17EffectFFMPEGVideo6CreateERKNSt7__cxx1112basic_stringIcSt11char_"
    "traitsIcESaIcEEE13AVPixelFormatRKNS_4Conf9FrameInfoESA_";

CreateRunner FindRunner(Options const& options) {
    Factory(options);  // loads the plug-in
    std::string const path = PluginPath(options);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        throw UsageError{"the plug-in '" + path + "' is not loaded"};
    void* symbol = dlsym(handle, CREATE_RUNNER_SYMBOL);
    // The factory keeps the library loaded; this handle only looked it up.
    dlclose(handle);
    if (!symbol)
        throw UsageError{"'" + path + "' exports no video graph runner"};
    return reinterpret_cast<CreateRunner>(symbol);
}

// The analysis description as the stabilizer itself writes it.
std::string AnalysisDescription(Options const& options, std::string const& path) {
    EffectFactory& factory = Factory(options);
    EffectRequest const request = ResolveEffect(factory, SettingsEffectStabilizer::CLASS_ID);
    VideoEffect v = CreateVideoEffect(
        factory, request, {"enabled=true", "analysisPass=true", "transformsPath=" + path});
    Core::Property const statistics = v.effect->GetStatistic();
    auto it = statistics.FindChild("Options");
    if (it == statistics.end() || it->GetType() != Core::PROPERTY_STRING ||
        it->GetString().empty()) {
        throw UsageError{"the stabilizer gives no analysis description"};
    }
    return it->GetString();
}

}  // namespace

TransformsFile::TransformsFile() {
    char const* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/effectsff-transforms-XXXXXX";
    int const fd = mkstemp(pattern.data());
    if (fd < 0)
        throw UsageError{"cannot create a transforms file in " + pattern + ": " + LastOsError()};
    close(fd);
    path_ = pattern;
}

TransformsFile::~TransformsFile() {
    std::remove(path_.c_str());
}

bool AnalyseMotion(Options const& options, std::string const& inputPath,
                   std::string const& transformsPath, bool quiet) {
    std::string const description = AnalysisDescription(options, transformsPath);
    CreateRunner const create = FindRunner(options);
    Input input(inputPath, false);
    boost::intrusive_ptr<EffectFFMPEGVideo> runner;
    int64_t frames = 0;
    for (;;) {
        Event e = input.Next();
        if (e.kind == Event::END)
            break;
        if (e.kind != Event::VIDEO)
            continue;
        FramePtr frame = PrepareVideoFrame(input, std::move(e.frame));
        boost::intrusive_ptr<IDataVideo> data = DataVideoFF::CreateShared(frame.get());
        if (!runner) {
            runner = create(description, static_cast<AVPixelFormat>(frame->format),
                            data->GetFrameInfo(), AV_PIX_FMT_NONE);
        }
        runner->Process(data);
        ++frames;
    }
    // The transforms are complete once the graph is gone.
    runner.reset();
    if (!quiet)
        std::fprintf(stderr, "effectsff: motion analysed over %lld frames\n",
                     static_cast<long long>(frames));
    return !Interrupted();
}

VideoEffect CreateCorrectionStep(Options const& options, std::string const& transformsPath) {
    EffectFactory& factory = Factory(options);
    EffectRequest const request = ResolveEffect(factory, SettingsEffectStabilizer::CLASS_ID);
    return CreateVideoEffect(
        factory, request,
        {"enabled=true", "analysisPass=false", "transformsPath=" + transformsPath});
}

}  // namespace effectsff

#include "Stabilize.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "Input.h"
#include "Output.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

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

// vid.stab writes through stdio and never reports a failed write, so a
// full disk leaves a short file that reads as fewer transforms. The file
// is whole when it ends with the record of the last frame.
void CheckTransformsWhole(std::string const& path, int64_t frames) {
    std::ifstream in(path, std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string const record = "Frame " + std::to_string(frames) + " (";
    auto const start = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
    std::string const last = start == std::string::npos ? text : text.substr(start + 1);
    if (!in.bad() && last.rfind(record, 0) == 0 && last.size() > record.size() + 1 &&
        last.compare(last.size() - 2, 2, ")\n") == 0) {
        return;
    }
    throw UsageError{"the motion analysis could not be written whole to '" + path +
                     "' (is its file system full?)"};
}

// One frame (null: the end) through the analysis, whose pictures are dropped.
void RunAnalysis(FilterGraph& graph, AVFrame* frame) {
    try {
        graph.Push(frame);
        while (graph.Next()) {
        }
    } catch (UsageError const& e) {
        // Its one output is the file: a failure is most often a write.
        throw UsageError{"the motion analysis failed: " + e.message};
    }
}

}  // namespace

TransformsFile::TransformsFile() {
    char const* tmp = std::getenv("TMPDIR");
    std::string const dir = tmp && *tmp ? tmp : "/tmp";
    // Named with the process, so that a later run can tell a file whose run
    // was killed from one in use.
    RemoveStaleTemporaries(dir, "effectsff-transforms-");
    std::string pattern = dir + "/effectsff-transforms-" + std::to_string(getpid()) + "-XXXXXX";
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
                   std::string const& transformsPath, bool quiet, InputOptions const& inputOptions,
                   int videoStream) {
    std::string const description = AnalysisDescription(options, transformsPath);
    InputOptions only = inputOptions;
    only.video = false;
    Input input(inputPath, only);
    input.ReadVideo(videoStream);
    // The analysis gives nothing but the file: its pictures are dropped.
    std::optional<FilterGraph> graph;
    int64_t frames = 0;
    for (;;) {
        Event e = input.Next();
        if (e.kind == Event::END)
            break;
        if (e.kind != Event::VIDEO)
            continue;
        FramePtr frame = input.PrepareVideoFrame(std::move(e.frame));
        if (!graph) {
            try {
                graph = FilterGraph::Fed(description, BufferSourceArguments(*frame));
            } catch (UsageError const& e) {
                throw UsageError{"the motion analysis cannot run on '" + inputPath +
                                 "': " + e.message};
            }
        }
        int64_t const timeUs = input.VideoTimeUs(*frame);
        input.NoteVideo(timeUs, input.VideoDurationUs(*frame));
        frame->pts = timeUs;
        RunAnalysis(*graph, frame.get());
        ++frames;
    }
    if (graph)
        RunAnalysis(*graph, nullptr);
    // The transforms are complete once the graph is gone.
    graph.reset();
    bool const stopped = Interrupted();
    if (!stopped && frames > 0)
        CheckTransformsWhole(transformsPath, frames);
    if (!quiet)
        std::fprintf(stderr, "effectsff: motion analysed over %lld frames\n",
                     static_cast<long long>(frames));
    return !stopped;
}

VideoEffect CreateCorrectionStep(Options const& options, std::string const& transformsPath) {
    EffectFactory& factory = Factory(options);
    EffectRequest const request = ResolveEffect(factory, SettingsEffectStabilizer::CLASS_ID);
    return CreateVideoEffect(
        factory, request,
        {"enabled=true", "analysisPass=false", "transformsPath=" + transformsPath});
}

}  // namespace effectsff

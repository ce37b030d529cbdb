// effectsff: a command-line host for the effects library.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <glog/logging.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "CommandLine.h"
#include "Core/Interfaces/Exception.h"
#include "LogLines.h"
#include "Tool.h"
#include "WaitPolicy.h"

namespace {

// In the order the tool's help lists them.
std::vector<effectsff::Command const*> const& Commands() {
    using namespace effectsff;
    // Holds addresses, so the commands these functions return must outlive the list. main searches
    // it by name and quotes the names in this order when a command is unknown.
    static std::vector<Command const*> const commands = {
        &ListCommand(), &DescribeCommand(), &GalleryCommand(), &ApplyCommand(), &ServeCommand()};
    return commands;
}

// One table serves the scan for the command's name, the parsing and the help. An option added here
// is known to all three, but main must still act on it.
effectsff::OptionTable const& GlobalOptions() {
    static effectsff::OptionTable const table(
        "", {
                {"--plugin", "PATH", "the effects library to load (the last one given)", true},
                {"-v", "N", "glog verbose level (1: FFmpeg's messages)"},
                {"-q", "", "no progress, summary or warnings"},
                {"-h", "", "this help", false, "--help"},
                {"--version", "", "the versions of the tool and FFmpeg"},
            });
    return table;
}

void PrintUsage(std::ostream& out) {
    out << "usage: effectsff [global options] COMMAND [options]\n"
           "       effectsff --help | --version | COMMAND --help\n"
           "Runs the EffectsFF video and audio effects over media files.\n"
           "\n"
           "Commands:\n";
    effectsff::PrintCommandList(Commands(), out);
    out << "effectsff COMMAND --help lists a command's options.\n"
           "\n"
           "Global options (before the command):\n";
    GlobalOptions().Print(out);
    out << "\n"
           "Exit status:\n"
           "  0    done\n"
           "  2    bad input (options, effects, values, files); one line says why\n"
           "  3    an effect failed on a frame\n"
           "  130  interrupted\n";
}

void PrintVersion(std::ostream& out) {
    // FFmpeg packs a version into one integer, eight bits each for minor and micro: 3876196 is 59
    // * 65536 + 37 * 256 + 100, printed as 59.37.100.
    auto const version = [](unsigned v) {
        return std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) +
               "." + std::to_string(AV_VERSION_MICRO(v));
    };
    // EFFECTSFF_VERSION is joined to the string literals beside it at compile time, so it must be
    // a quoted literal itself. The FFmpeg numbers are asked of the libraries at run time, not
    // taken from the headers.
    out << "effectsff " EFFECTSFF_VERSION " (EffectsFF library " EFFECTSFF_VERSION ")\n"
        << "FFmpeg " << av_version_info() << ": libavutil " << version(avutil_version())
        << ", libavcodec " << version(avcodec_version()) << ", libavformat "
        << version(avformat_version()) << ", libavfilter " << version(avfilter_version())
        << ", libswscale " << version(swscale_version()) << ", libswresample "
        << version(swresample_version()) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace effectsff;
    PassiveOpenMPWaits(argv);
    // Holds only until PrintLogLinesOnce sets it back to false: a line logged in between goes to
    // standard error instead of a log file.
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);
    effectsff::PrintLogLinesOnce();

    // FFmpeg's own messages only when asked for: errors reach the user as
    // one line of ours (effect failures quote FFmpeg's last error).
    av_log_set_callback(&effectsff::KeepFFmpegLog);
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Global options come before the command: the first word that is no
        // option, nor the value of one, names it.
        std::size_t i = 0;
        // A lone "-" is too short to be an option and ends the scan. An option with a value skips
        // two words: for "-v 1 apply", i goes from 0 to 2 and args[2] is the command.
        while (i < args.size() && args[i].size() > 1 && args[i][0] == '-')
            i += GlobalOptions().TakesValue(args[i]) ? 2 : 1;
        // When the last option lacks its value, i ends one past the end: a lone "-v" gives i = 2
        // with one argument. The minimum keeps the range inside the vector.
        std::vector<std::string> const globals(
            args.begin(), args.begin() + static_cast<long>(std::min(i, args.size())));
        effectsff::ParsedOptions const g = GlobalOptions().Parse(globals);
        // Help and version are answered before -v is checked and before a command is required.
        if (g.Has("-h")) {
            PrintUsage(std::cout);
            return EXIT_OK;
        }
        if (g.Has("--version")) {
            PrintVersion(std::cout);
            return EXIT_OK;
        }
        options.pluginPath = g.Get("--plugin");
        options.quiet = g.Has("-q");
        if (g.Has("-v")) {
            std::optional<long long> const level = WholeNumber(g.Get("-v"));
            if (!level)
                throw UsageError{"-v expects a number"};
            FLAGS_v = static_cast<int>(*level);
            // At 0 or below, FFmpeg's print level stays at AV_LOG_QUIET. KeepFFmpegLog still keeps
            // the errors, as it does that whatever the print level.
            if (*level > 0)
                effectsff::SetFFmpegLogLevel(AV_LOG_INFO);
        }
        if (i >= args.size()) {
            PrintUsage(std::cerr);
            return EXIT_BAD_INPUT;
        }
        std::string const name = args[i];
        // Words after the command's name are passed on unparsed, so an option standing there is
        // not looked up in GlobalOptions here.
        std::vector<std::string> const rest(args.begin() + static_cast<long>(i) + 1, args.end());
        // Gathered during the search, which returns on a match; by the time the throw below is
        // reached, it lists each command.
        std::string names;
        for (Command const* c : Commands()) {
            if (c->name == name)
                return RunCommand(*c, options, rest);
            names += (names.empty() ? "" : ", ") + c->name;
        }
        throw UsageError{"unknown command '" + name + "' (" + names + ")"};
    } catch (UsageError const& e) {
        // Usage errors and standard exceptions from the whole block, RunCommand included, end in
        // EXIT_BAD_INPUT. Any other status has to come back as RunCommand's return value.
        std::cerr << "effectsff: " << e.message << "\n";
    } catch (std::exception const& e) {
        std::cerr << "effectsff: " << Tramid::DescriptionOf(e) << "\n";
    }
    return EXIT_BAD_INPUT;
}

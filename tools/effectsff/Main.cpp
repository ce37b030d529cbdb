// effectsff: a command-line host for the effects library.
#include <cstdio>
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

#include "Core/Interfaces/Exception.h"
#include "LogLines.h"
#include "Tool.h"

namespace {

struct Command {
    char const* name;
    char const* usage;  // the lines after "effectsff [global options]"
};

Command const COMMANDS[] = {
    {"list", "list [EFFECT] [--json]              registered effects and their parameters\n"},
    {"describe",
     "describe EFFECT [key=value ...]    settings and statistics of a configured effect\n"},
    {"gallery",
     "gallery [-o DIR]                   every video effect on a built-in test picture\n"},
    {"apply",
     "apply -i INPUT -o OUTPUT [-e EFFECT[:key=value...]]... [--preset FILE.json]\n"
     "      [--audio EFFECT[:key=value...]]... [-c:v ENCODER] [-crf N] [-pix_fmt FMT]\n"
     "      [-threads N] [--interlaced tff|bff]\n"
     "      INPUT may be test:WxH:SECONDS, a generated clip\n"},
    {"serve",
     "serve -i INPUT [-i INPUT]... [--port N]  a page on 127.0.0.1 to build and tune a chain\n"
     "      on the inputs and copy it as an apply line (--port 0: any free port)\n"},
};

void PrintUsage(std::ostream& out) {
    out << "usage: effectsff [--plugin PATH] [-v N] [-q] COMMAND ...\n"
           "       effectsff --help | --version | COMMAND --help\n";
    for (auto const& c : COMMANDS)
        out << "  " << c.usage;
}

void PrintVersion(std::ostream& out) {
    auto const version = [](unsigned v) {
        return std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) +
               "." + std::to_string(AV_VERSION_MICRO(v));
    };
    out << "effectsff " EFFECTSFF_VERSION " (EffectsFF library " EFFECTSFF_VERSION ")\n"
        << "FFmpeg " << av_version_info() << ": libavutil " << version(avutil_version())
        << ", libavcodec " << version(avcodec_version()) << ", libavformat "
        << version(avformat_version()) << ", libavfilter " << version(avfilter_version())
        << ", libswscale " << version(swscale_version()) << ", libswresample "
        << version(swresample_version()) << "\n";
}

// `effectsff COMMAND --help`: that command's usage, or null for no such command.
bool PrintCommandUsage(std::string const& name, std::ostream& out) {
    for (auto const& c : COMMANDS) {
        if (name == c.name) {
            out << "usage: effectsff [--plugin PATH] [-v N] [-q] " << c.usage;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace effectsff;
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);
    effectsff::PrintLogLinesOnce();

    // FFmpeg's own messages only when asked for: errors reach the user as
    // one line of ours (effect failures quote FFmpeg's last error).
    av_log_set_callback(&effectsff::KeepFFmpegLog);
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    try {
        // Global options come before the command.
        for (; i < args.size(); ++i) {
            std::string const& a = args[i];
            if (a == "--plugin" || a == "-v") {
                if (i + 1 >= args.size())
                    throw UsageError{a + " needs a value"};
                std::string const value = args[++i];
                if (a == "--plugin") {
                    options.pluginPath = value;
                } else {
                    char* end = nullptr;
                    long const level = std::strtol(value.c_str(), &end, 10);
                    if (value.empty() || *end != '\0')
                        throw UsageError{"-v expects a number"};
                    FLAGS_v = static_cast<int>(level);
                    if (level > 0)
                        effectsff::SetFFmpegLogLevel(AV_LOG_INFO);
                }
            } else if (a == "-q") {
                options.quiet = true;
            } else if (a == "-h" || a == "--help") {
                PrintUsage(std::cout);
                return EXIT_OK;
            } else if (a == "--version") {
                PrintVersion(std::cout);
                return EXIT_OK;
            } else {
                break;
            }
        }
        if (i >= args.size()) {
            PrintUsage(std::cerr);
            return EXIT_BAD_INPUT;
        }
        std::string const command = args[i];
        std::vector<std::string> const rest(args.begin() + static_cast<long>(i) + 1, args.end());
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h") &&
            PrintCommandUsage(command, std::cout))
            return EXIT_OK;
        if (command == "list")
            return RunList(options, rest);
        if (command == "describe")
            return RunDescribe(options, rest);
        if (command == "gallery")
            return RunGallery(options, rest);
        if (command == "apply")
            return RunApply(options, rest);
        if (command == "serve")
            return RunServe(options, rest);
        throw UsageError{"unknown command '" + command +
                         "' (list, describe, gallery, apply, serve)"};
    } catch (UsageError const& e) {
        std::cerr << "effectsff: " << e.message << "\n";
    } catch (std::exception const& e) {
        std::cerr << "effectsff: " << Tramid::DescriptionOf(e) << "\n";
    }
    return EXIT_BAD_INPUT;
}

// effectsff serve: a page on 127.0.0.1 for building a chain and tuning it
// on the user's own inputs, with the chain to take away as an `apply` line
// and a preset. Requests name inputs by number only; nothing but the files
// given with -i is ever opened.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <httplib.h>

#include "Chain.h"
#include "CommandLine.h"
#include "Core/Interfaces/Exception.h"
#include "Interrupt.h"
#include "Pipeline.h"
#include "Output.h"
#include "Preview.h"
#include "RenderJob.h"
#include "Tool.h"

namespace effectsff {

// The extern is needed on the definition too, as a const array at namespace scope is otherwise
// private to its source file.
extern char const SERVE_PAGE[];

using namespace Tramid;

namespace {

constexpr int DEFAULT_PORT = 8765;
// In bytes: a longer request body is refused by httplib before a handler sees it.
constexpr std::size_t MAX_BODY = 64 * 1024;
constexpr std::size_t MAX_EFFECTS = 32;
// Bounds the table of newest requests, whose keys are chosen by the pages.
constexpr std::size_t MAX_CLIENTS = 64;

struct ServeArgs {
    std::vector<std::string> inputs;
    int port = DEFAULT_PORT;
};

// Checks the options before anything is opened or bound, and throws UsageError for a bad port or
// no input. The rest of the server relies on there being at least one input.
ServeArgs ParseServeArgs(ParsedOptions const& parsed) {
    ServeArgs a;
    a.inputs = parsed.All("-i");
    if (parsed.Has("--port")) {
        std::string const value = parsed.Get("--port");
        std::optional<long long> const port = WholeNumber(value);
        // The range is checked on the long long, before the cast to int could change the value. 0
        // is allowed and handled by Run.
        if (!port || *port < 0 || *port > 65535)
            throw UsageError{"--port takes a number from 0 (any free port) to 65535, not '" +
                             value + "'"};
        a.port = static_cast<int>(*port);
    }
    if (a.inputs.empty())
        throw UsageError{"serve needs at least one -i INPUT"};
    return a;
}

// Requests for any other name may come from a page on another site that
// had its name pointed at this machine.
bool LoopbackHost(std::string const& host) {
    std::string name = host;
    // An IPv6 host has colons of its own, so it is cut after the bracket: "[::1]:8765" gives
    // "[::1]". With no closing bracket, npos + 1 wraps to 0 and the name is empty, which is
    // refused.
    if (!name.empty() && name[0] == '[') {
        name = name.substr(0, name.find(']') + 1);
    } else {
        // Cuts the port: "localhost:8765" gives "localhost". Without a colon rfind gives npos and
        // the whole name stays.
        name = name.substr(0, name.rfind(':'));
    }
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// Makes one word for a POSIX shell. Words of plain characters stay readable as they are; others,
// the empty word included, go in single quotes.
std::string ShellWord(std::string const& word) {
    bool plain = !word.empty();
    for (unsigned char c : word)
        plain = plain && (std::isalnum(c) || std::string("_./:=,+@%-").find(static_cast<char>(c)) !=
                                                 std::string::npos);
    if (plain)
        return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Thrown by the checks on a request's content; Handle answers it with status 400 and the message.
struct BadRequest {
    std::string message;
};

// A settings value as the command line writes it.
std::string ValueText(Core::Json const& value) {
    // Taken as it is, because dump would put JSON quotes around the text.
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    if (value.is_number())
        return value.dump();
    throw BadRequest{"settings values are strings, numbers or true/false"};
}

// Holds the opened inputs, the preview chain, the render job and the HTTP server. httplib calls
// the handlers on its own threads, so those that decode or touch the chain take render_ first,
// while the request bookkeeping has a mutex of its own. The constructor prepares everything and
// registers the routes; Run then listens until interrupted.
class Server {
public:
    Server(Options const& options, ServeArgs const& args)
        : options_(options), factory_(Factory(options)), chain_(factory_) {
        // The index in this list is the number by which requests name an input. The list does not
        // change after the constructor.
        for (auto const& path : args.inputs)
            sources_.push_back(std::make_unique<FrameSource>(path));
        // Serialized once and only read afterwards, so its handler needs no lock.
        catalog_ = CatalogJson(factory_).dump();
        Routes();
    }

    int Run(int port) {
        // Both ways end in the real port number or -1: bind_to_any_port returns the port it got,
        // while bind_to_port only tells whether it succeeded.
        int const bound = port == 0 ? http_.bind_to_any_port("127.0.0.1")
                                    : (http_.bind_to_port("127.0.0.1", port) ? port : -1);
        if (bound < 0)
            throw UsageError{"cannot listen on 127.0.0.1:" + std::to_string(port) +
                             " (is another program using it? --port 0 takes a free one)"};
        InstallInterruptHandler();
        std::atomic<bool> done{false};
        // listen_after_bind blocks this thread, so another one polls for the interrupt every 50 ms
        // and stops the server. It uses done by reference and must be joined before Run leaves.
        std::thread watch([&] {
            while (!done && !Interrupted())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            http_.stop();
        });
        // Printed after the bind, as only then is a port chosen by the system known; endl flushes,
        // so that a program reading a pipe sees it at once.
        std::cout << "effectsff: serving on http://127.0.0.1:" << bound
                  << "/ (open it in a browser; Ctrl-C stops)" << std::endl;
        bool const listened = http_.listen_after_bind();
        // Ends the watching thread also when listening stopped without an interrupt; otherwise the
        // join would wait for a Ctrl-C.
        done = true;
        watch.join();
        // A render still going on is ended with the server, and waited for.
        job_.Stop();
        // A return from listening without an interrupt is an error only if httplib also reports
        // failure.
        if (!listened && !Interrupted())
            throw UsageError{"the server stopped: " + LastOsError()};
        if (!options_.quiet)
            std::cerr << "effectsff: stopped\n";
        return EXIT_OK;
    }

private:
    void Routes() {
        http_.set_payload_max_length(MAX_BODY);
        http_.set_read_timeout(10, 0);
        http_.set_write_timeout(10, 0);
        // An idle page's connection holds a thread, and Ctrl-C waits for it.
        http_.set_keep_alive_timeout(2);
        // Runs before every route. Handled ends the request with the answer already set, Unhandled
        // lets it go on to its route, so the two checks below cover pages and API alike.
        http_.set_pre_routing_handler([](httplib::Request const& req, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_header("X-Content-Type-Options", "nosniff");
            // A request without a Host header gives an empty name and is refused as well.
            if (!LoopbackHost(req.get_header_value("Host"))) {
                Error(res, 403, "serve answers requests for 127.0.0.1 or localhost only");
                return httplib::Server::HandlerResponse::Handled;
            }
            // A page of another site cannot send JSON here without asking
            // first, and is never told yes.
            if (req.method == "POST" &&
                req.get_header_value("Content-Type") != "application/json") {
                Error(res, 415, "requests carry application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http_.Get("/", [](httplib::Request const&, httplib::Response& res) {
            // The page has its script and styles inline, hence unsafe-inline; blob: lets it show
            // pictures that came as answers to its POST requests.
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' blob:; connect-src 'self' blob:; "
                           "style-src 'self' "
                           "'unsafe-inline'; script-src 'self' 'unsafe-inline'");
            res.set_content(SERVE_PAGE, "text/html; charset=utf-8");
        });
        http_.Get("/api/catalog", [this](httplib::Request const&, httplib::Response& res) {
            res.set_content(catalog_, "application/json");
        });
        http_.Get("/api/inputs", [this](httplib::Request const&, httplib::Response& res) {
            Core::Json list = Core::Json::array();
            for (std::size_t i = 0; i < sources_.size(); ++i) {
                FrameSource const& s = *sources_[i];
                AVRational const rate = s.FrameRate();
                list.push_back({{"index", i},
                                {"name", s.Path()},
                                {"width", s.Width()},
                                {"height", s.Height()},
                                {"durationUs", s.DurationUs()},
                                {"frameRate", av_q2d(rate)}});
            }
            res.set_content(Core::Json{{"inputs", list}}.dump(), "application/json");
        });
        Handle("/api/frame", [this](Core::Json const& body, httplib::Response& res) {
            std::size_t const input = InputOf(body);
            // Held until the picture is encoded, because another request's At on the same source
            // could replace the frame in use.
            std::lock_guard<std::mutex> lock(render_);
            FrameSource& source = *sources_[input];
            // The difference of the two counts is what this request alone cost in decoding; the
            // lock keeps other requests out of it.
            int64_t const before = source.Decoded();
            FrameSource::Frame const& frame = source.At(TimeOf(body));
            AVFrame const& f = *frame.frame;
            Picture(res, PreviewPng(f, f.sample_aspect_ratio, WidthOf(body)), frame,
                    source.Decoded() - before);
        });
        // Draws one frame through the chain. The body is checked and the request noted before the
        // lock is taken, so a bad request need not wait for a slow picture.
        Handle("/api/preview", [this](Core::Json const& body, httplib::Response& res) {
            std::size_t const input = InputOf(body);
            std::vector<StepRequest> const steps = StepsOf(body);
            std::string const client = body.value("client", "");
            int64_t const seq = body.value("seq", int64_t(0));
            // Must come before the lock: request 5 may be waiting while 6 arrives, and only
            // because 6 is noted at once does 5 find 6 > 5 when its turn comes, and give up.
            Arrived(client, seq);
            std::lock_guard<std::mutex> lock(render_);
            // A newer request of the same page came in while this one
            // waited: its picture would be stale on arrival.
            if (Overtaken(client, seq)) {
                Error(res, 409, "overtaken by a newer request");
                return;
            }
            FrameSource& source = *sources_[input];
            int64_t const before = source.Decoded();
            FrameSource::Frame const& frame = source.At(TimeOf(body));
            std::string png = chain_.Render(steps, frame, static_cast<int>(input),
                                            source.FrameRate(), WidthOf(body));
            Picture(res, std::move(png), frame, source.Decoded() - before);
        });
        // Gives the chain in both forms to take away, the command line and the preset, without
        // rendering anything.
        Handle("/api/command", [this](Core::Json const& body, httplib::Response& res) {
            std::size_t const input = InputOf(body);
            std::vector<StepRequest> const steps = StepsOf(body);
            std::string const output = body.value("output", "output.mkv");
            std::lock_guard<std::mutex> lock(render_);
            // The effects are needed to describe the preset. A chain that cannot be created throws
            // here, so no command line is given for it.
            std::vector<VideoEffect> const effects = chain_.Create(steps);
            std::string line = "effectsff";
            if (!options_.pluginPath.empty())
                line += " --plugin " + ShellWord(options_.pluginPath);
            line += " apply -i " + ShellWord(sources_[input]->Path()) + " -o " +
                    ShellWord(output.empty() ? "output.mkv" : output);
            // Two layers of quoting: EffectWords escapes for the -e syntax, then ShellWord for the
            // shell.
            for (auto const& word : EffectWords(steps))
                line += " -e " + ShellWord(word);
            Core::Json preset = Core::Json::array();
            for (auto const& e : effects)
                preset.push_back(DescribeEffect(e.request, *e.effect));
            res.set_content(Core::Json{{"command", line}, {"preset", preset}}.dump(),
                            "application/json");
        });
        // The whole input through the chain, by apply itself, written
        // beside the input under a plain file name.
        Handle("/api/render", [this](Core::Json const& body, httplib::Response& res) {
            std::size_t const input = InputOf(body);
            std::vector<StepRequest> const steps = StepsOf(body);
            std::string const path = sources_[input]->Path();
            // True for a path that starts with test:, as rfind may look at position 0 only.
            if (path.rfind("test:", 0) == 0)
                throw BadRequest{"a generated input has no folder to write beside"};
            // A missing name becomes empty, which BesideInput refuses; unlike the command line
            // there is no default here.
            std::string const name = body.value("output", "");
            std::string const target = BesideInput(path, name);
            {
                std::lock_guard<std::mutex> lock(render_);
                // The effects are dropped at once. Creating them lets a bad chain fail in this
                // answer, where the page can show it, rather than later in the child. The lock
                // ends with the block, before the child is started.
                chain_.Create(steps);
            }
            // -n: a file that appeared meanwhile is left as it is.
            std::vector<std::string> argv = {"/proc/self/exe",
                                             "--plugin",
                                             PluginPath(options_),
                                             "apply",
                                             "-n",
                                             "-i",
                                             path,
                                             "-o",
                                             target};
            // No ShellWord here: the child gets its arguments as a list and no shell reads them.
            for (auto const& word : EffectWords(steps)) {
                argv.push_back("-e");
                argv.push_back(word);
            }
            // Start refuses while a run is going on, so there is one render at a time for all
            // pages. It returns once the child is spawned; the page follows the progress with GET
            // on the same path.
            if (!job_.Start(argv, target)) {
                Error(res, 409, "a render is running; wait for it to end");
                return;
            }
            res.set_content(Core::Json{{"output", target}}.dump(), "application/json");
        });
        http_.Get("/api/render", [this](httplib::Request const&, httplib::Response& res) {
            // A copy taken under the job's mutex, so the fields belong together even while the
            // reader thread goes on.
            RenderJob::Status const s = job_.Get();
            res.set_content(Core::Json{{"started", s.started},
                                       {"running", s.running},
                                       {"percent", s.percent},
                                       {"exitStatus", s.exitStatus},
                                       {"message", s.message},
                                       {"output", s.output}}
                                .dump(),
                            "application/json");
        });
        http_.set_error_handler([](httplib::Request const&, httplib::Response& res) {
            // Answers that already carry a message, such as those of Error, are kept; only bare
            // failures, like an unknown path, get a body here.
            if (res.body.empty())
                Error(res, res.status, res.status == 404 ? "no such page" : "refused");
        });
    }

    // A POST handler taking a JSON body; its failures are answered, and the
    // server goes on.
    template <class Handler>
    void Handle(char const* path, Handler handler) {
        // The handler is copied into the lambda, because httplib keeps that after Handle has
        // returned.
        http_.Post(path, [handler](httplib::Request const& req, httplib::Response& res) {
            try {
                Core::Json body;
                try {
                    // Has its own try so that a parse failure counts as the client's mistake
                    // (400); the outer handler for std::exception would answer 500.
                    body = Core::Json::parse(req.body);
                } catch (std::exception const&) {
                    throw BadRequest{"the request is not valid JSON"};
                }
                if (!body.is_object())
                    throw BadRequest{"the request is no JSON object"};
                handler(body, res);
            } catch (BadRequest const& e) {
                Error(res, 400, e.message);
            } catch (PreviewError const& e) {
                Core::Json j{{"error", e.message}};
                // A negative index means that no single effect is to blame; the page is then given
                // the message alone, without a step to mark.
                if (e.effect >= 0)
                    j["effect"] = e.effect;
                if (!e.key.empty())
                    j["key"] = e.key;
                res.status = 400;
                res.set_content(j.dump(), "application/json");
            } catch (UsageError const& e) {
                Error(res, 400, e.message);
            } catch (FrameError const& e) {
                Error(res, 500, e.message);
            } catch (std::exception const& e) {
                Error(res, 500, DescriptionOf(e));
            }
        });
    }

    static void Error(httplib::Response& res, int status, std::string const& message) {
        res.status = status;
        res.set_content(Core::Json{{"error", message}}.dump(), "application/json");
    }

    // The body is the bare PNG, so the time of the frame actually shown and the number of frames
    // decoded for it travel in headers.
    static void Picture(httplib::Response& res, std::string png, FrameSource::Frame const& frame,
                        int64_t decoded) {
        res.set_header("X-Frame-Time-Us", std::to_string(frame.timeUs));
        res.set_header("X-Frames-Decoded", std::to_string(decoded));
        res.set_content(std::move(png), "image/png");
    }

    std::size_t InputOf(Core::Json const& body) const {
        // There is at least one input (ParseServeArgs sees to it), so the subtraction cannot wrap
        // below zero.
        std::string const range = "0 to " + std::to_string(sources_.size() - 1);
        auto const it = body.find("input");
        if (it == body.end() || !it->is_number_integer())
            throw BadRequest{"inputs are named by their number (" + range + "), never by path"};
        int64_t const n = it->get<int64_t>();
        // Compared as signed numbers, so that -1 is refused instead of turning into a huge index.
        if (n < 0 || n >= static_cast<int64_t>(sources_.size()))
            throw BadRequest{"no input " + std::to_string(n) + " (" + range + ")"};
        return static_cast<std::size_t>(n);
    }

    static int64_t TimeOf(Core::Json const& body) {
        auto const it = body.find("timeUs");
        if (it == body.end())
            return 0;
        if (!it->is_number_integer())
            throw BadRequest{"timeUs is a whole number of microseconds"};
        return it->get<int64_t>();
    }

    // 0: the picture's own width.
    static int WidthOf(Core::Json const& body) {
        auto const it = body.find("maxWidth");
        if (it == body.end())
            return 0;
        // The range is tested on 64 bits before the cast to int.
        if (!it->is_number_integer() || it->get<int64_t>() < 16 || it->get<int64_t>() > 16384)
            throw BadRequest{"maxWidth is a whole number of pixels from 16 to 16384"};
        return static_cast<int>(it->get<int64_t>());
    }

    // Turns the body's chain into step requests. A missing chain is an empty one, not an error.
    // Only the form is checked here; names and settings are judged when the chain is created or
    // rendered.
    static std::vector<StepRequest> StepsOf(Core::Json const& body) {
        std::vector<StepRequest> steps;
        auto const it = body.find("chain");
        if (it == body.end())
            return steps;
        if (!it->is_array() || it->size() > MAX_EFFECTS)
            throw BadRequest{"the chain is a list of at most " + std::to_string(MAX_EFFECTS) +
                             " effects"};
        for (auto const& entry : *it) {
            if (!entry.is_object() || !entry.contains("effect") || !entry["effect"].is_string())
                throw BadRequest{
                    "each effect of the chain is {\"effect\": NAME, \"settings\": {...}}"};
            StepRequest step;
            step.name = entry["effect"].get<std::string>();
            if (entry.contains("settings")) {
                if (!entry["settings"].is_object())
                    throw BadRequest{"the settings of " + step.name + " are no object"};
                for (auto const& [key, value] : entry["settings"].items()) {
                    // Each setting becomes KEY=VALUE text, as on the command line, so {"radius":
                    // 5} gives radius=5.
                    std::string const text = ValueText(value);
                    step.keyValues.push_back(key + "=" + text);
                }
            }
            steps.push_back(std::move(step));
        }
        return steps;
    }

    // -e arguments; a backslash keeps a colon or backslash of a value.
    static std::vector<std::string> EffectWords(std::vector<StepRequest> const& steps) {
        std::vector<std::string> words;
        for (auto const& step : steps) {
            std::string word = step.name;
            for (auto const& kv : step.keyValues) {
                word += ":";
                // The colon separates settings, so one inside a value needs the backslash: a step
                // lut with file=a:b gives lut:file=a\:b.
                for (char ch : kv) {
                    if (ch == ':' || ch == '\\')
                        word += '\\';
                    word += ch;
                }
            }
            words.push_back(word);
        }
        return words;
    }

    // `name` in the input's folder: a plain name (no folder, not hidden, no
    // frame-number pattern) of a kind apply writes, for no file that exists.
    static std::string BesideInput(std::string const& input, std::string const& name) {
        // A leading dot is refused, which also excludes the names . and .. themselves.
        bool plain = !name.empty() && name.size() <= 200 && name[0] != '.';
        // No slash passes, so the target cannot leave the folder, and no percent sign, so it
        // cannot be a frame-number pattern.
        for (unsigned char c : name)
            plain = plain && (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+');
        if (!plain)
            throw BadRequest{
                "the output is a file name of letters, digits and . _ - +, written "
                "beside the input"};
        // /media/clip.mkv and out.mkv give /media/out.mkv. An input without a slash lies in the
        // working directory, and so does the output.
        auto const slash = input.rfind('/');
        std::string const target =
            slash == std::string::npos ? name : input.substr(0, slash + 1) + name;
        OutputKind const kind = KindOf(target);
        if (kind.discard)
            throw BadRequest{"'" + name + "' writes nothing"};
        // An early answer for the page; the -n given to the child covers the time between this
        // check and its start.
        if (OutputExists(target, kind) || OverwritesInput(input, target, kind))
            throw BadRequest{"'" + target + "' exists; serve writes no file over another"};
        return target;
    }

    void Arrived(std::string const& client, int64_t seq) {
        std::lock_guard<std::mutex> lock(latestMutex_);
        // A known page does not trigger the clearing. Forgetting the others does little harm: a
        // waiting request that is no longer found counts as not overtaken and is drawn.
        if (latest_.size() >= MAX_CLIENTS && !latest_.count(client))
            latest_.clear();
        int64_t& latest = latest_[client];
        // Requests can arrive out of order on different threads, so an older number must not
        // replace a newer one.
        latest = std::max(latest, seq);
    }

    bool Overtaken(std::string const& client, int64_t seq) {
        std::lock_guard<std::mutex> lock(latestMutex_);
        auto const it = latest_.find(client);
        // Strictly greater: a request's own number, noted by Arrived, does not overtake it.
        return it != latest_.end() && it->second > seq;
    }

    // A reference, so the options must outlive the server.
    Options const& options_;
    // Declared before chain_, which is constructed from it; members are initialized in the order
    // of declaration.
    Proc::EffectFactory& factory_;
    std::vector<std::unique_ptr<FrameSource>> sources_;
    std::string catalog_;
    std::mutex render_;  // the sources and the chain: one picture at a time
    PreviewChain chain_;
    std::mutex latestMutex_;
    std::map<std::string, int64_t> latest_;  // each page's newest request
    RenderJob job_;
    httplib::Server http_;
};

int RunServe(Options const& options, ParsedOptions const& parsed) {
    ServeArgs const args = ParseServeArgs(parsed);
    // The inputs are opened in the constructor, so one that throws ends serve before a port is
    // taken.
    Server server(options, args);
    return server.Run(args.port);
}

}  // namespace

Command const& ServeCommand() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static Command const command{
        "serve",
        "-i INPUT [-i INPUT]... [--port N]",
        "a page on 127.0.0.1 to build and tune a chain on the\n"
        "inputs and copy it as an apply line (--port 0: any free port)",
        "Serves a page on 127.0.0.1 for building a chain of effects and tuning it on the\n"
        "inputs' frames, with the chain to copy as an apply line or a preset, and a whole\n"
        "input rendered beside it on request. Ctrl-C stops it.",
        {
            {"-i", "INPUT", "an input to preview: a file or test:WxH:SECONDS", true},
            {"--port", "N", "the port (default 8765; 0 takes a free one)"},
        },
        0,
        RunServe,
    };
    return command;
}

}  // namespace effectsff

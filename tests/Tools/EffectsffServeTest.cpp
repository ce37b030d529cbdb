// effectsff serve over HTTP: the server started on a free port as a user
// starts it, its answers compared with what list, describe and apply give.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cctype>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ToolFixture.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace tooltest;

class EffectsffServe : public EffectsffTool {
protected:
    // Every server stops cleanly on Ctrl-C (and, under the sanitizers,
    // without a finding).
    void TearDown() override {
        if (pid_ > 0) {
            EXPECT_EQ(Stop(), 0) << ReadFile(Path(".serve-err"));
        }
        EffectsffTool::TearDown();
    }

    // Starts `serve` with the inputs on a free port and waits for its address.
    void Start(std::vector<std::string> const& inputs) {
        std::vector<std::string> args = {"--port", "0"};
        for (auto const& i : inputs) {
            args.push_back("-i");
            args.push_back(i);
        }
        StartWith(args);
    }

    // The same with serve's options as given.
    void StartWith(std::vector<std::string> const& args) {
        std::vector<std::string> argv = {EFFECTSFF_TOOL, "--plugin", EFFECTSFF_PLUGIN, "serve"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = Spawn(argv, Path(".serve-out"), Path(".serve-err"));
        std::string const marker = "http://127.0.0.1:";
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            std::string const out = ReadFile(Path(".serve-out"));
            auto const at = out.find(marker);
            if (at != std::string::npos && out.find('\n', at) != std::string::npos)
                port_ = std::stoi(out.substr(at + marker.size()));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(port_, 0) << ReadFile(Path(".serve-err"));
    }

    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60, 0);
        return client;
    }

    httplib::Result Post(std::string const& path, Json const& body) const {
        return Client().Post(path.c_str(), body.dump(), "application/json");
    }

    // A preview request: the chain as apply's -e words.
    static Json Preview(int input, int64_t timeUs, std::vector<Json> const& chain) {
        return Json{{"input", input}, {"timeUs", timeUs}, {"chain", chain}};
    }

    // Exit status of the server after Ctrl-C.
    int Stop() {
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

Json Step(std::string const& effect, Json settings = Json::object()) {
    return Json{{"effect", effect}, {"settings", settings}};
}

TEST_F(EffectsffServe, TheCatalogIsWhatListJsonPrints) {
    Start({FixtureClip()});
    auto const r = Client().Get("/api/catalog");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    Result const list = Run({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(Json::parse(r->body), Json::parse(list.out));
    // The page itself comes from the binary.
    auto const page = Client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/api/preview"), std::string::npos);
}

// Each preview, byte for byte, is the frame `apply` writes with the same
// chain: on a lossless clip, on a clip with one key frame (times asked out
// of order, so that it seeks back and decodes forward) and on a generated
// clip; a settings change on the kept frame decodes nothing.
TEST_F(EffectsffServe, PreviewsAreTheFramesApplyWrites) {
    std::string const lossless = FixtureClip(10, 32, 24, 4, 3);
    std::string const coded = Path("coded.mp4");
    Result const made = Run({"apply", "-q", "-i", "test:64x48:3", "-o", coded});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string const generated = "test:48x32:2";
    Start({lossless, coded, generated});

    std::vector<std::vector<std::string>> const chains = {
        {},
        {"negate:channels=7"},
        {"rotate:angle=20:fillColor=#20408080", "negate:channels=3"},
    };
    struct Case {
        int input;
        std::string path;
        std::vector<int> frames;  // asked in this order, 25 per second
    };
    std::vector<Case> const cases = {
        {0, lossless, {5, 9, 2}},
        {1, coded, {50, 12, 20, 21, 74}},
        {2, generated, {30, 3, 4}},
    };
    for (std::size_t c = 0; c < chains.size(); ++c) {
        std::vector<Json> chain;
        std::vector<std::string> args = {"apply", "-q"};
        for (auto const& word : chains[c]) {
            std::string const name = word.substr(0, word.find(':'));
            Json settings = Json::object();
            std::string rest =
                word.find(':') == std::string::npos ? "" : word.substr(word.find(':') + 1);
            while (!rest.empty()) {
                std::string const kv = rest.substr(0, rest.find(':'));
                rest = rest.find(':') == std::string::npos ? "" : rest.substr(rest.find(':') + 1);
                settings[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
            }
            chain.push_back(Step(name, settings));
            args.push_back("-e");
            args.push_back(word);
        }
        for (auto const& k : cases) {
            std::string const dir =
                Path("frames" + std::to_string(c) + "-" + std::to_string(k.input));
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
            std::vector<std::string> run = args;
            run.insert(run.end(), {"-i", k.path, "-o", dir + "/%03d.png"});
            Result const written = Run(run);
            ASSERT_EQ(written.status, 0) << written.err;
            for (int frame : k.frames) {
                // Halfway into the frame: the frame showing then.
                int64_t const timeUs = frame * 40000 + 20000;
                auto const r = Post("/api/preview", Preview(k.input, timeUs, chain));
                ASSERT_TRUE(r);
                ASSERT_EQ(r->status, 200) << r->body;
                char name[32];
                std::snprintf(name, sizeof name, "/%03d.png", frame + 1);
                EXPECT_TRUE(r->body == ReadFile(dir + name))
                    << "chain " << c << ", " << k.path << ", frame " << frame;
                EXPECT_EQ(r->get_header_value("X-Frame-Time-Us"), std::to_string(frame * 40000));
            }
        }
    }
    // Only the settings change: the kept frame is used again.
    auto const first =
        Post("/api/preview", Preview(1, 1000000, {Step("negate", {{"channels", 7}})}));
    auto const second =
        Post("/api/preview", Preview(1, 1000000, {Step("negate", {{"channels", 1}})}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->get_header_value("X-Frames-Decoded"), "0");
    EXPECT_NE(first->body, second->body);
    // Narrowed for the page's view, in proportion.
    auto const narrow = Post("/api/preview", Json{{"input", 0}, {"maxWidth", 16}});
    ASSERT_TRUE(narrow);
    ASSERT_EQ(narrow->status, 200);
    ASSERT_GT(narrow->body.size(), 24u);
    auto const be32 = [&](std::size_t at) {
        auto const* b = reinterpret_cast<unsigned char const*>(narrow->body.data() + at);
        return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    EXPECT_EQ(be32(16), 16);  // the header's width and height
    EXPECT_EQ(be32(20), 12);
    // The input's own picture, for the page's before view.
    auto const before = Post("/api/frame", Json{{"input", 0}, {"timeUs", 80000}});
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 200);
    EXPECT_EQ(before->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(before->get_header_value("X-Frame-Time-Us"), "80000");
}

// Settings the library refuses: its message, as describe or apply prints
// it, with status 400 and the effect and key it concerns; the server goes on.
TEST_F(EffectsffServe, BadSettingsGetTheLibrarysMessage) {
    std::string const clip = FixtureClip();
    Start({clip});
    struct Case {
        std::vector<std::string> cli;  // the same settings on the command line
        Json chain;
        int effect;
        std::string key;
    };
    std::vector<std::string> const apply = {"apply", "-i", clip, "-o", Path("x.png")};
    auto applying = [&](std::string const& e) {
        std::vector<std::string> args = apply;
        args.insert(args.end(), {"-e", e});
        return args;
    };
    std::vector<Case> const cases = {
        {{"describe", "negate", "channels=red"},
         Json::array({Step("flip"), Step("negate", {{"channels", "red"}})}),
         1,
         "channels"},
        {{"describe", "resize", "width=-5"},
         Json::array({Step("resize", {{"width", -5}})}),
         0,
         "width"},
        {{"describe", "negate", "chanels=3"},
         Json::array({Step("negate", {{"chanels", 3}})}),
         0,
         "chanels"},
        {{"describe", "negat"}, Json::array({Step("negat")}), 0, ""},
        {{"describe", "edgedetect", "mode=sideways"},
         Json::array({Step("edgedetect", {{"mode", "sideways"}})}),
         0,
         "mode"},
        // Refused by the filter only once its graph is built on a frame.
        {applying("edgedetect:low=5"),
         Json::array({Step("negate"), Step("edgedetect", {{"low", 5}})}), 1, ""},
    };
    // Object addresses differ from process to process.
    auto const masked = [](std::string text) {
        for (auto at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
            auto end = at + 2;
            while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])))
                ++end;
            text.erase(at + 2, end - at - 2);
        }
        return text;
    };
    for (auto const& c : cases) {
        Result const cli = Run(c.cli);
        ASSERT_NE(cli.status, 0) << cli.out;
        // The error is the last line (warnings may come before it).
        std::string const last = cli.err.substr(cli.err.rfind("effectsff: "));
        std::string message = last.substr(11, last.size() - 12);  // "effectsff: ", "\n"
        std::string const framePrefix = "frame 0 at 0.000 s: ";
        if (message.rfind(framePrefix, 0) == 0)
            message = message.substr(framePrefix.size());
        bool const graph = c.cli[0] == "apply";
        for (char const* path : {"/api/preview", "/api/command"}) {
            // The command is written without running the chain.
            if (graph && std::string(path) == "/api/command")
                continue;
            auto const r = Post(path, Json{{"input", 0}, {"chain", c.chain}});
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 400) << path;
            Json const j = Json::parse(r->body);
            EXPECT_EQ(masked(j["error"].get<std::string>()), masked(message)) << path;
            EXPECT_EQ(j["effect"], c.effect) << message;
            EXPECT_EQ(j.value("key", ""), c.key) << message;
        }
    }
    auto const ok = Post("/api/preview", Preview(0, 0, {Step("negate", {{"channels", 7}})}));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

// Inputs by number only, no setting naming a file, requests for other
// names, other kinds of body and large bodies refused; the server answers
// each and goes on, and stops cleanly on Ctrl-C.
TEST_F(EffectsffServe, RefusesWhatItMustNotServe) {
    Start({FixtureClip()});
    struct Case {
        std::string what;
        Json body;
        int status;
    };
    std::vector<Case> const posts = {
        {"a path as input", Json{{"input", "/etc/passwd"}, {"chain", Json::array()}}, 400},
        {"a relative path", Json{{"input", "../fixture.nut"}}, 400},
        {"an input not given", Json{{"input", 1}}, 400},
        {"a file setting",
         Json{{"input", 0},
              {"chain", Json::array({Step("stabilizer", {{"transformsPath", "/tmp/x.trf"}})})}},
         400},
        {"no object", Json::array({1, 2}), 400},
        {"a width of none", Json{{"input", 0}, {"maxWidth", 0}}, 400},
        {"a huge picture",
         Json{{"input", 0},
              {"chain", Json::array({Step("resize", {{"width", 20000}, {"height", 20000}})})}},
         400},
    };
    for (auto const& p : posts) {
        auto const r = Post("/api/preview", p.body);
        ASSERT_TRUE(r) << p.what;
        EXPECT_EQ(r->status, p.status) << p.what << ": " << r->body;
        EXPECT_TRUE(Json::parse(r->body).contains("error")) << p.what;
    }
    EXPECT_FALSE(Exists("/tmp/x.trf"));

    httplib::Client client = Client();
    struct Raw {
        std::string what;
        httplib::Headers headers;
        std::string path, body, type;
        int status;
    };
    std::vector<Raw> const raws = {
        {"another site's name", {{"Host", "example.com"}}, "/", "", "", 403},
        {"a name ending like ours",
         {{"Host", "localhost.example.com:80"}},
         "/api/catalog",
         "",
         "",
         403},
        {"a file beside the page", {}, "/../fixture.nut", "", "", 404},
        {"a form post", {}, "/api/preview", "{\"input\":0}", "text/plain", 415},
        {"no JSON", {}, "/api/preview", "{input", "application/json", 400},
        {"a body too large", {}, "/api/preview", std::string(100000, ' '), "application/json", 413},
    };
    for (auto const& r : raws) {
        auto const res = r.type.empty()
                             ? client.Get(r.path.c_str(), r.headers)
                             : client.Post(r.path.c_str(), r.headers, r.body, r.type.c_str());
        ASSERT_TRUE(res) << r.what;
        EXPECT_EQ(res->status, r.status) << r.what;
    }
    // Loopback names with and without a port are ours.
    for (char const* host : {"localhost", "127.0.0.1:1", "[::1]:8765"}) {
        auto const res = client.Get("/api/catalog", {{"Host", host}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << host;
    }
    auto const ok = Post("/api/preview", Preview(0, 0, {}));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(Stop(), 0);
}

// The whole input through the chain, written beside it by apply itself
// under a plain new name; any other name is refused.
TEST_F(EffectsffServe, RendersTheWholeInputBesideIt) {
    std::string const clip = FixtureClip();
    Start({clip, "test:32x24:1"});
    Json const chain = Json::array({Step("negate", {{"channels", 7}})});
    auto const started =
        Post("/api/render", Json{{"input", 0}, {"chain", chain}, {"output", "out.nut"}});
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 200) << started->body;
    Json status;
    for (int i = 0; i < 600; ++i) {
        auto const r = Client().Get("/api/render");
        ASSERT_TRUE(r);
        status = Json::parse(r->body);
        if (!status["running"].get<bool>())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(status["running"].get<bool>());
    EXPECT_EQ(status["exitStatus"], 0) << status.dump();
    EXPECT_EQ(status["percent"], 100);
    EXPECT_EQ(status["output"], Path("out.nut"));
    Result const direct =
        Run({"apply", "-q", "-i", clip, "-o", Path("direct.nut"), "-e", "negate:channels=7"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    Clip const rendered = ReadClip(Path("out.nut")), applied = ReadClip(Path("direct.nut"));
    ASSERT_TRUE(rendered.opened);
    ASSERT_EQ(rendered.pictures.size(), 10u);
    ASSERT_EQ(rendered.pictures.size(), applied.pictures.size());
    for (std::size_t i = 0; i < applied.pictures.size(); ++i)
        EXPECT_TRUE(rendered.pictures[i].bgr0 == applied.pictures[i].bgr0) << "picture " << i;

    struct Case {
        int input;
        std::string output;
    };
    std::vector<Case> const refused = {
        {0, "out.nut"},       // exists now
        {0, "fixture.nut"},   // the input
        {0, "../out2.nut"},   // another folder
        {0, "sub/out2.nut"},  //
        {0, ".out2.nut"},     // hidden
        {0, "out%03d.png"},   // a sequence of files
        {0, "out2.unknown"},  // no kind apply writes
        {0, ""},              //
        {1, "out2.nut"},      // a generated input has no folder
    };
    for (auto const& r : refused) {
        auto const res =
            Post("/api/render", Json{{"input", r.input}, {"chain", chain}, {"output", r.output}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << r.output << ": " << res->body;
    }
    for (auto const& n : DirEntries(dir_))
        EXPECT_TRUE(n == "fixture.nut" || n == "out.nut" || n == "direct.nut" || n[0] == '.') << n;
}

TEST_F(EffectsffServe, AnOvertakenRequestIsDropped) {
    Start({FixtureClip()});
    auto request = [&](std::string const& client, int seq) {
        Json body = Preview(0, 0, {Step("negate", {{"channels", 7}})});
        body["client"] = client;
        body["seq"] = seq;
        auto const r = Post("/api/preview", body);
        return r ? r->status : -1;
    };
    EXPECT_EQ(request("a", 2), 200);
    EXPECT_EQ(request("a", 1), 409);  // came after a newer one of its page
    EXPECT_EQ(request("b", 1), 200);  // another page's count is its own
    EXPECT_EQ(request("a", 3), 200);
}

// As every command's: one dash or two, the value after '=' too, and what it
// prints is the same.
TEST_F(EffectsffServe, TakesItsOptionsInAnySpelling) {
    StartWith({"-port=0", "--i=" + FixtureClip(), "-i", FixtureClip()});
    auto const inputs = Client().Get("/api/inputs");
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->status, 200);
    EXPECT_EQ(Json::parse(inputs->body)["inputs"].size(), 2u) << inputs->body;
    EXPECT_EQ(ReadFile(Path(".serve-out")),
              "effectsff: serving on http://127.0.0.1:" + std::to_string(port_) +
                  "/ (open it in a browser; Ctrl-C stops)\n");
}

TEST_F(EffectsffServe, BadCommandLinesGiveOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> const cases = {
        {{"serve"}, "serve needs at least one -i INPUT"},
        {{"serve", "-i", Path("missing.nut")}, "cannot open"},
        {{"serve", "-i", "test:1x1:1", "--port", "http"}, "--port takes a number"},
        {{"serve", "-i", "test:1x1:1", "--host", "0.0.0.0"}, "unknown option '--host'"},
    };
    for (auto const& c : cases) {
        Result const r = Run(c.args);
        ExpectRefused(r, c.message);
    }
}

}  // namespace

#pragma once
// The command-line host run as a user runs it, from tests: the built binary
// spawned with its arguments as they are (no shell between), in a fresh
// directory per test, with its status and both streams kept.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClipFiles.h"

extern char** environ;

namespace tooltest {

struct Result {
    int status = -1;
    std::string out, err;
};

inline std::string ReadFile(std::string const& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool Exists(std::string const& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

inline std::vector<std::string> DirEntries(std::string const& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string const n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// Pixels of the fixture clip: every channel and frame differ.
inline uint8_t Pattern(int index, int x, int y, int channel) {
    return static_cast<uint8_t>(x * 7 + y * 13 + channel * 50 + index * 3);
}

class EffectsffTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/effectsff-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }

    std::string Path(std::string const& name) const { return dir_ + "/" + name; }

    // Runs effectsff with the plug-in built beside it; the arguments are
    // passed as they are, no shell between. `in`: a file for standard input.
    Result Run(std::vector<std::string> const& args, std::string const& in = "") const {
        std::vector<std::string> argv = {EFFECTSFF_TOOL, "--plugin", EFFECTSFF_PLUGIN};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string const out = Path(".stdout"), err = Path(".stderr");
        pid_t const pid = Spawn(argv, out, err, in);
        int status = 0;
        waitpid(pid, &status, 0);
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        std::remove(out.c_str());
        std::remove(err.c_str());
        return r;
    }

    pid_t Spawn(std::vector<std::string> const& argv, std::string const& out,
                std::string const& err, std::string const& in = "") const {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!in.empty())
            posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> raw;
        for (auto const& a : argv)
            raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        pid_t pid = 0;
        int const rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        return pid;
    }

    // testsrc2 at 25 fps with a 440 Hz tone, as ffmpeg writes it.
    std::string Made(std::string const& name, double seconds,
                     std::vector<std::string> const& codecs) {
        std::string const duration = std::to_string(seconds);
        std::vector<std::string> args = {
            "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=" + duration,
            "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration};
        args.insert(args.end(), codecs.begin(), codecs.end());
        args.push_back(Path(name));
        EXPECT_EQ(FFmpeg(args), 0) << name;
        return Path(name);
    }

    // `apply -q` from `input` to the fixture's file `output`, `options` after.
    Result ApplyTo(std::string const& input, std::string const& output,
                   std::vector<std::string> const& options) const {
        std::vector<std::string> args = {"apply", "-q", "-i", input, "-o", Path(output)};
        args.insert(args.end(), options.begin(), options.end());
        return Run(args);
    }

    // Runs the ffmpeg command line (quiet, overwriting) to make a fixture;
    // its status, 0 when the file was made.
    int FFmpeg(std::vector<std::string> const& args) const {
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto const& a : argv)
            raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, raw.data(), environ) != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string FixtureClip(int frames = 10, int width = 32, int height = 24, int sarNum = 4,
                            int sarDen = 3) {
        std::string const path = Path("fixture.nut");
        tooltest::WriteClip(path, frames, width, height, sarNum, sarDen, Pattern);
        return path;
    }

    // Whether `list` shows the effect. Every effect of the catalog is
    // registered (the registration tests pin that), so one missing from the
    // listing is a fault of its own here, never a reason to skip.
    bool Listed(std::string const& shortName) {
        static std::string const list = Run({"list"}).out;
        bool const listed = list.find("\n" + shortName + " ") != std::string::npos ||
                            list.rfind(shortName + " ", 0) == 0;
        EXPECT_TRUE(listed) << "effectsff list does not show " << shortName << ":\n" << list;
        return listed;
    }

    // Nothing under the output's name nor a temporary left beside it.
    void ExpectNothingWritten(std::string const& name) {
        EXPECT_FALSE(Exists(Path(name))) << name;
        for (auto const& n : DirEntries(dir_))
            EXPECT_EQ(n.find(".part-"), std::string::npos) << "left behind: " << n;
    }

    std::string dir_;
};

inline std::string OneLine(std::string const& text) {
    // Messages are one line starting with the tool's name.
    EXPECT_EQ(text.rfind("effectsff: ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    return text;
}

// A refusal: status 2 and one line saying `message`.
inline void ExpectRefused(Result const& r, std::string const& message) {
    EXPECT_EQ(r.status, 2) << message << ": " << r.err;
    EXPECT_NE(OneLine(r.err).find(message), std::string::npos) << r.err;
}

// Appends to an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(char const* name, std::string const& tail) : name_(name) {
        char const* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv(name, (old_ + tail).c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    char const* name_;
    bool had_ = false;
    std::string old_;
};

// The project's suppressions (if a sanitizer run names them) plus libvidstab.
inline std::string VidstabSuppressionsIn(std::string const& dir, std::string const& more = "") {
    std::string text = "leak:libvidstab.so\n" + more;
    if (char const* options = std::getenv("LSAN_OPTIONS")) {
        std::string const o = options;
        auto const at = o.find("suppressions=");
        if (at != std::string::npos) {
            auto const end = o.find(':', at);
            text += ReadFile(o.substr(at + 13, end == std::string::npos ? end : end - at - 13));
        }
    }
    std::string const path = dir + "/vidstab.supp";
    std::ofstream(path) << text;
    return path;
}

}  // namespace tooltest

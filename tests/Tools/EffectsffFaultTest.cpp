// The command-line host under faults a careless user or a hostile system
// brings: names that reach the input another way, signals mid-run, full
// file systems. Whatever happens, the input is intact and nothing is left
// but a whole output under its final name.
#include <signal.h>
#include <sys/mount.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "ToolFixture.h"

namespace {

using namespace tooltest;

// A case marked as overwriting must end with status 2 and a message containing "is the input". The
// other cases must not be given that reason. The file contents are compared once, after all the
// cases have run.
TEST_F(EffectsffTool, ApplyRefusesInputsReachedThroughUrlsAndPatterns) {
    std::string const clip = FixtureClip(3);
    // This run turns the three-picture clip into img001.png to img003.png, which then serve as the
    // picture inputs of the pattern cases below.
    ASSERT_EQ(Run({"apply", "-q", "-i", clip, "-o", Path("img%03d.png")}).status, 0);
    std::vector<std::string> const inputs = {"fixture.nut", "img001.png", "img002.png",
                                             "img003.png"};
    // The bytes are kept from before any case runs, since a file that still exists could have been
    // rewritten under the same name.
    std::vector<std::string> before;
    for (auto const& n : inputs)
        before.push_back(ReadFile(Path(n)));
    // Lists the concat demuxer, the concatf protocol and the HLS demuxer
    // follow, naming the clip relatively, through a URL, or through a list.
    std::ofstream(Path("list.ffconcat")) << "ffconcat version 1.0\n# the clip\n"
                                         << "file 'fixture.nut'\n";
    std::ofstream(Path("url.ffconcat")) << "ffconcat version 1.0\nfile file:" << clip << "\n";
    // This list names another list, so the clip is only found by following two levels.
    std::ofstream(Path("nested.ffconcat")) << "ffconcat version 1.0\nfile list.ffconcat\n";
    std::ofstream(Path("other.ffconcat")) << "ffconcat version 1.0\nfile other.nut\n";
    std::ofstream(Path("urls.txt")) << Path("other.nut") << "\n" << clip << "\n";
    std::ofstream(Path("play.m3u8")) << "#EXTM3U\n#EXTINF:1,\nfixture.nut\n";
    // This is plain text and not a clip, so reading it as input fails. That is why cases naming it
    // are checked by message and not by a zero status.
    std::ofstream(Path("other.nut")) << "another clip";
    // One apply run: `overwrites` says whether the output would land on a file the input reads.
    // `in` names the file given to the child as its standard input, and is empty for the cases
    // that don't need one.
    struct Case {
        std::string input, output;
        bool overwrites;
        std::string in = "";  // standard input
    };
    // Patterns are compared by the names they produce, not by their text. For example, img%03d.png
    // covers img002.png, so that output is refused, and img00%d.png produces img002.png too. But
    // img%d.png gives img1.png, which is no input, so that run must succeed.
    std::vector<Case> const cases = {
        {"cache:" + clip, clip, true},
        {"async:" + clip, clip, true},
        {"async:file:" + clip, clip, true},
        {"async:cache:subfile,,start,0,end,0,,:" + clip, clip, true},
        {"concat:" + clip, clip, true},
        {"concat:" + Path("other.nut") + "|" + clip, clip, true},
        {"concatf:" + Path("urls.txt"), clip, true},
        {"crypto+file:" + clip, clip, true},
        {Path("list.ffconcat"), clip, true},
        {Path("url.ffconcat"), clip, true},
        {"file:" + Path("nested.ffconcat"), clip, true},
        {Path("play.m3u8"), clip, true},
        {"pipe:0", clip, true, clip},
        {"pipe:", clip, true, clip},
        {"pipe:0", Path("img%03d.png"), true, Path("img002.png")},
        // Lists and parts that name other files only (they fail to read,
        // but are not refused as the input).
        {Path("other.ffconcat"), clip, false},
        {"concat:" + Path("other.nut") + "|" + Path("other.nut"), clip, false},
        {"pipe:0", clip, false, Path("other.nut")},
        {"file:" + clip, clip, true},
        {"file:" + clip, "file:" + dir_ + "/./fixture.nut", true},
        {"subfile,,start,0,end,0,,:" + clip, clip, true},
        {"subfile,,start,0,end,0,,:file:" + clip, dir_ + "//fixture.nut", true},
        {Path("img%03d.png"), "file:" + Path("img%03d.png"), true},
        {Path("img%03d.png"), dir_ + "/./img%03d.png", true},
        {Path("img%03d.png"), Path("img002.png"), true},
        {Path("img001.png"), dir_ + "/./img%03d.png", true},
        {Path("img002.png"), Path("img00%d.png"), true},
        // img1.png...: other files.
        {Path("img%03d.png"), Path("img%d.png"), false},
    };
    for (auto const& c : cases) {
        Result const r =
            Run({"apply", "-i", c.input, "-o", c.output, "-e", "negate:channels=7"}, c.in);
        if (!c.overwrites) {
            // Of the cases that are not refused, only the one writing img%d.png has readable input
            // and must succeed. The ones using other.nut, by name or through standard input, may
            // fail for their own reasons.
            if (c.input.find("other") == std::string::npos && c.in.empty()) {
                EXPECT_EQ(r.status, 0) << c.input << " -> " << c.output << ": " << r.err;
            } else {
                EXPECT_EQ(r.err.find("is the input"), std::string::npos) << c.input << r.err;
            }
            continue;
        }
        EXPECT_EQ(r.status, 2) << c.input << " -> " << c.output;
        EXPECT_NE(OneLine(r.err).find("is the input"), std::string::npos) << r.err;
    }
    // Every input is compared, not just the one a case named, so damage done by any of the runs
    // above shows here.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_TRUE(ReadFile(Path(inputs[i])) == before[i]) << inputs[i] << " was written over";

    // Only files are written.
    for (std::string const url : {"http://127.0.0.1:9/x.mkv", "pipe:1.nut", "tcp://x:1/y.nut"}) {
        Result const r = Run({"apply", "-i", clip, "-o", url});
        EXPECT_EQ(r.status, 2) << url;
        EXPECT_NE(OneLine(r.err).find("only files are written"), std::string::npos) << r.err;
    }
    ExpectNothingWritten("none");
}

// Each output is read back as a clip, because a zero status alone would not show that the file
// reached its final name with usable content. The long names leave almost no room: 250 characters
// plus ".nut" make 254, where common Linux file systems allow 255 bytes.
TEST_F(EffectsffTool, TemporaryNamesStayPlainFilesThatFit) {
    std::string const clip = FixtureClip(3);
    std::string const longName(250, 'x');
    std::string const longPattern = std::string(240, 'y') + "%03d.png";
    struct Case {
        std::string output;                // as given
        std::vector<std::string> written;  // what must exist after
    };
    // The numbering starts at 1, so the three pictures of the clip turn p%d_%d.png into p1_1.png,
    // p2_2.png and p3_3.png.
    std::vector<Case> const cases = {
        // Not a protocol: a file whose name holds a colon.
        {Path("a:b.nut"), {"a:b.nut"}},
        {"file:" + Path("c.nut"), {"c.nut"}},
        // The final name fits; a temporary one longer would not.
        {Path(longName + ".nut"), {longName + ".nut"}},
        {Path(longPattern), {std::string(240, 'y') + "001.png", std::string(240, 'y') + "003.png"}},
        // Every %d takes the number, as in the image2 muxer.
        {Path("p%d_%d.png"), {"p1_1.png", "p2_2.png", "p3_3.png"}},
    };
    for (auto const& c : cases) {
        Result const r = Run({"apply", "-q", "-i", clip, "-o", c.output});
        // Stopping here keeps a failed run from being reported again as missing or unreadable
        // files.
        ASSERT_EQ(r.status, 0) << c.output << ": " << r.err;
        for (auto const& n : c.written) {
            Clip const written = ReadClip(Path(n));
            EXPECT_TRUE(written.opened) << n;
            EXPECT_EQ(written.width, 32) << n;
        }
    }
    // A fourth name would mean that more pictures were written than the clip holds.
    EXPECT_FALSE(Exists(Path("p4_4.png")));
    ExpectNothingWritten("none");
}

// A picture sequence is committed whole or not at all: a name that cannot
// be replaced part way through puts back every picture the earlier renames
// replaced, and leaves none of the new ones.
TEST_F(EffectsffTool, APictureSequenceIsCommittedWholeOrNotAtAll) {
    std::string const clip = FixtureClip(5);
    std::ofstream(Path("pic1.png")) << "an older picture";
    // A regular file cannot be renamed onto a directory, not even by root, so this blocks the
    // third name reliably. Two pictures come before it, one replacing an older file and one new,
    // and two come after it.
    ASSERT_EQ(mkdir(Path("pic3.png").c_str(), 0755), 0);
    Result const r = Run({"apply", "-y", "-i", clip, "-o", Path("pic%d.png")});
    ExpectRefused(r, "pic3.png': Is a directory");
    // The old text must be back: pic1.png comes before the blocked name, so it tests the restoring
    // of a replaced file, while pic2.png tests the removal of a new one.
    EXPECT_TRUE(ReadFile(Path("pic1.png")) == "an older picture") << "pic1.png replaced";
    for (std::string const name : {"pic2.png", "pic4.png", "pic5.png"})
        EXPECT_FALSE(Exists(Path(name))) << name;
    // An empty directory shows that no picture was moved into it in place of replacing it.
    EXPECT_TRUE(DirEntries(Path("pic3.png")).empty());
    ExpectNothingWritten("none");

    // Once the name is free, the same run writes all five.
    ASSERT_EQ(rmdir(Path("pic3.png").c_str()), 0);
    ASSERT_EQ(Run({"apply", "-q", "-y", "-i", clip, "-o", Path("pic%d.png")}).status, 0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ReadClip(Path("pic" + std::to_string(i) + ".png")).width, 32) << i;
    ExpectNothingWritten("none");
}

// Spawns an apply run, waits until `started` holds for a file of the test
// directory, sends `signal` and gives the exit status (-1: never started).
struct Stopped {
    // An ordinary exit gives its own code, and death by a signal gives 128 plus the signal number,
    // as a shell reports it.
    int status = -1;
    std::string err;
};

class SignalledRun : public EffectsffTool {
protected:
    // The child runs while this method polls the directory every 10 ms, for up to 60 seconds.
    // `started` gets the bare name and size of each entry, including the child's own .o and .e
    // files, so it must not match those. The signal is sent once an entry matches, and the child
    // is then reaped before its messages are read.
    Stopped RunAndSignal(std::vector<std::string> const& args, int signal,
                         std::function<bool(std::string const&, off_t)> const& started) {
        std::vector<std::string> argv = {EFFECTSFF_TOOL, "--plugin", EFFECTSFF_PLUGIN, "apply"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t const pid = Spawn(argv, Path(".o"), Path(".e"));
        // A steady clock keeps the limit at 60 seconds even if the system time is changed during
        // the wait.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            for (auto const& n : DirEntries(dir_)) {
                struct stat st {};
                // A file can be renamed or removed between the listing and this call. A failing
                // stat just means the entry is passed over until the next round.
                if (stat(Path(n).c_str(), &st) == 0 && started(n, st.st_size))
                    seen = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // If nothing matched in time, SIGKILL ends the child for certain, so the wait below cannot
        // hang. A child that has already exited keeps its process id until waitpid, so the signal
        // cannot reach an unrelated process.
        kill(pid, seen ? signal : SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        Stopped s;
        // The messages are complete only after waitpid. Both capture files are then removed, so
        // that later checks of the directory don't find them.
        s.err = ReadFile(Path(".e"));
        std::remove(Path(".o").c_str());
        std::remove(Path(".e").c_str());
        // The status stays -1 if the awaited file never appeared, even though the child was
        // killed, so callers can tell that from a run stopped midway. SIGTERM, for example, gives
        // 128 + 15 = 143, whether the tool exits with that code or dies of the signal.
        if (seen)
            s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return s;
    }
};

// The size matters: an empty temporary only shows that the file was created, while one with data
// shows that writing is under way.
bool IsTemporary(std::string const& name, off_t size) {
    return name.find(".part-") != std::string::npos && size > 0;
}

// Both signals are tried on a single file and on a picture sequence, as the sequence may have many
// temporaries to clear away when the signal arrives.
TEST_F(SignalledRun, SigtermAndSighupMidRunLeaveNothing) {
    for (int const signal : {SIGTERM, SIGHUP}) {
        for (std::string const output : {"long.nut", "f%d_%d.png"}) {
            Stopped const s = RunAndSignal(
                {"-i", "test:320x240:600", "-o", Path(output), "-e", "negate:channels=7"}, signal,
                [](std::string const& n, off_t size) { return IsTemporary(n, size); });
            // Without this check, a run that never produced a temporary would look like a wrong
            // exit status.
            ASSERT_NE(s.status, -1) << output << ": no output appeared";
            EXPECT_EQ(s.status, 128 + signal) << s.err;
            // The message shows that the tool handled the signal itself, since a process ended by
            // the default action prints nothing. The status alone, 143 for SIGTERM or 129 for
            // SIGHUP, would be the same either way.
            EXPECT_NE(s.err.find("nothing written"), std::string::npos) << s.err;
            EXPECT_FALSE(Exists(Path("long.nut")));
            EXPECT_FALSE(Exists(Path("f1_1.png")));
            ExpectNothingWritten("none");
        }
    }
}

TEST_F(SignalledRun, SigtermDuringTheMotionAnalysisRemovesTheTransforms) {
    ASSERT_TRUE(Listed("stabilizer"));
    // The slower unwinder gives full call stacks through libraries built without frame pointers,
    // which leak suppressions need in order to match a function name.
    ScopedEnv const asan("ASAN_OPTIONS", ":fast_unwind_on_malloc=0");
    ScopedEnv const lsan("LSAN_OPTIONS",
                         ":fast_unwind_on_malloc=0:suppressions=" + VidstabSuppressionsIn(dir_));
    // The transforms file goes to the temporary directory, and RunAndSignal watches only the test
    // directory, so the two must be the same.
    setenv("TMPDIR", dir_.c_str(), 1);
    Stopped const s =
        RunAndSignal({"-i", "test:320x240:600", "-o", Path("steady.nut"), "--stabilize"}, SIGTERM,
                     [](std::string const& n, off_t size) {
                         // A transforms file with data in it means the analysis has begun writing,
                         // so the signal arrives during that stage.
                         return n.find("effectsff-transforms") != std::string::npos && size > 0;
                     });
    // The variable is cleared before the assertions, because a failing ASSERT returns at once and
    // would leave it set for later tests.
    unsetenv("TMPDIR");
    ASSERT_NE(s.status, -1) << "the analysis wrote nothing";
    EXPECT_EQ(s.status, 128 + SIGTERM) << s.err;
    for (auto const& n : DirEntries(dir_))
        EXPECT_EQ(n.find("effectsff-transforms"), std::string::npos) << "left behind: " << n;
    ExpectNothingWritten("steady.nut");
}

// SIGKILL leaves the temporaries behind; the next run in that directory
// removes them (saying so at -v 1), but never one of a process still running.
TEST_F(SignalledRun, TheNextRunRemovesWhatAKilledRunLeft) {
    ScopedEnv const asan("ASAN_OPTIONS", ":fast_unwind_on_malloc=0");
    ScopedEnv const lsan("LSAN_OPTIONS",
                         ":fast_unwind_on_malloc=0:suppressions=" + VidstabSuppressionsIn(dir_));
    setenv("TMPDIR", dir_.c_str(), 1);
    // The last argument, 0, keeps a value that the environment already has.
    setenv("OMP_WAIT_POLICY", "passive", 0);
    // Collects matching names from the test directory. For ".part-" this includes the file of the
    // living process, which the loop below has to skip.
    auto leftOver = [&](std::string const& part) {
        std::vector<std::string> names;
        for (auto const& n : DirEntries(dir_))
            if (n.find(part) != std::string::npos)
                names.push_back(n);
        return names;
    };
    struct Case {
        std::vector<std::string> args;
        std::string part;  // in the name of what the killed run leaves
    };
    std::vector<Case> const cases = {
        {{"-i", "test:320x240:600", "-o", Path("long.nut")}, ".part-"},
        {{"-i", "test:320x240:600", "-o", Path("f%d.png")}, ".part-"},
        {{"-i", "test:320x240:600", "-o", Path("steady.nut"), "--stabilize"},
         "effectsff-transforms-"},
    };
    // Ours, alive: the test itself.
    std::string const live = ".busy.nut.part-" + std::to_string(getpid());
    // The name has the form of a temporary and ends in the id of this test's process, which is
    // alive throughout, so each later run must leave it alone.
    std::ofstream(Path(live)) << "in use";
    for (auto const& c : cases) {
        // The living process's file has content and matches ".part-", so without excluding it the
        // child would be killed before it had written anything itself.
        Stopped const s = RunAndSignal(c.args, SIGKILL, [&](std::string const& n, off_t size) {
            return n.find(c.part) != std::string::npos && n != live && size > 0;
        });
        // SIGKILL cannot be caught, so the run has no chance to clean up and the status must be
        // 128 + 9 = 137. A run in which no temporary was seen is killed the same way but reports
        // -1, and stops the test here.
        ASSERT_EQ(s.status, 128 + SIGKILL) << c.args[3] << ": " << s.err;
        // The names are listed before the next run starts, as that run is expected to remove them.
        std::vector<std::string> const left = leftOver(c.part);
        ASSERT_FALSE(left.empty()) << c.args[3];

        std::vector<std::string> next = {"-v",           "1",  "apply",         "-q", "-i",
                                         "test:64x48:1", "-o", Path("next.nut")};
        // The transforms file lies in the temporary directory and comes from the stabilizer, so
        // for that case the next run uses the stabilizer as well.
        if (c.args.back() == "--stabilize")
            next.push_back("--stabilize");
        Result const r = Run(next);
        ASSERT_EQ(r.status, 0) << r.err;
        for (auto const& n : left) {
            if (n == live)
                continue;
            EXPECT_FALSE(Exists(Path(n))) << n << " is still there";
            // Each removed file must be named in the messages with its full path, so a user can
            // see exactly what was deleted.
            EXPECT_NE(r.err.find("removed '" + Path(n) + "', left by a run that no longer exists"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_TRUE(Exists(Path(live)));
        // The next round writes the same name, so it is removed to start afresh.
        std::remove(Path("next.nut").c_str());
    }
    unsetenv("TMPDIR");
}

// A tmpfs of `bytes` mounted on `dir` for the life of the object.
class SmallFileSystem {
public:
    // Failure is not thrown: the object is still built, and `why_` holds the reason. A test must
    // ask Mounted() first and skip itself with Why(), otherwise it would run on the ordinary file
    // system.
    SmallFileSystem(std::string dir, std::size_t bytes) : dir_(std::move(dir)) {
        mkdir(dir_.c_str(), 0755);
        if (geteuid() != 0) {
            why_ = "needs root to mount a small tmpfs";
            return;
        }
        std::string const options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        // Set only after the mount succeeded, so the destructor never unmounts something this
        // object did not mount.
        mounted_ = true;
    }
    // A lazy unmount detaches the directory at once even if a file on it is still open, where a
    // plain one would fail as busy.
    ~SmallFileSystem() {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    std::string const& Why() const { return why_; }
    // Leaves `bytes` free (to the page) by a file filling the rest.
    void LeaveFree(std::size_t total, std::size_t bytes) const {
        // Truncating lets one object be used with growing amounts of free space: with 128 KiB in
        // total and 4 KiB to leave, the filler is 124 KiB. The comparison avoids an unsigned
        // wrap-around when more is asked for than exists. The stream is closed at the end of the
        // statement, so the space is taken on return.
        std::ofstream(dir_ + "/filler", std::ios::binary | std::ios::trunc)
            << std::string(total > bytes ? total - bytes : 0, 'f');
    }

private:
    std::string dir_, why_;
    bool mounted_ = false;
};

// The outputs cover a container, a numbered sequence and a single picture, all too large for 64
// KiB. The output itself is on the small file system here, whereas the next test puts only the
// temporary directory there.
TEST_F(EffectsffTool, AFullOutputFileSystemGivesStatusTwoAndLeavesNothing) {
    SmallFileSystem const small(Path("small"), 64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    for (std::string const output : {"out.nut", "out%03d.png", "out.png"}) {
        Result const r = Run({"apply", "-i", "test:1280x720:2", "-o", Path("small/" + output)});
        EXPECT_EQ(r.status, 2) << output << ": " << r.err;
        EXPECT_NE(OneLine(r.err).find("No space left on device"), std::string::npos) << r.err;
        // Leftovers would be wrong in themselves, and would also take space from the next output,
        // so that it failed for a different reason.
        EXPECT_TRUE(DirEntries(Path("small")).empty());
    }
}

TEST_F(EffectsffTool, AFullTemporaryDirectoryFailsTheStabilizerWithStatusTwo) {
    ASSERT_TRUE(Listed("stabilizer"));
    constexpr std::size_t TOTAL = 128 * 1024;
    SmallFileSystem const small(Path("small"), TOTAL);
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    ScopedEnv const asan("ASAN_OPTIONS", ":fast_unwind_on_malloc=0");
    // FFmpeg 5.1's vidstabdetect keeps the frame it failed to write a
    // record for: forgiven here, where that failure is the point.
    ScopedEnv const lsan("LSAN_OPTIONS",
                         ":fast_unwind_on_malloc=0:print_suppressions=0:suppressions=" +
                             VidstabSuppressionsIn(dir_,
                                                   "leak:vidstabdetect\n"
                                                   "leak:av_buffersrc_add_frame_flags\n"));
    // The clip's transforms take some 20 kB: the runs with less room fail,
    // whether the analysis sees the write fail or the file ends short.
    std::string const clip = "test:160x120:2";
    // Only the transforms go to the small file system. The output stays on the ordinary one, so
    // lack of space can only stop the analysis.
    setenv("TMPDIR", Path("small").c_str(), 1);
    // vid.stab's OpenMP threads spin while they wait, which on a loaded
    // machine makes a dozen runs take a minute.
    setenv("OMP_WAIT_POLICY", "passive", 0);
    int refused = 0;
    // Twelve runs go from 4 to 48 kB in steps of 4, so that the space runs out at different points
    // of the analysis, including close to its end.
    for (std::size_t kb = 4; kb <= 48; kb += 4) {
        small.LeaveFree(TOTAL, kb * 1024);
        Result const r = Run({"apply", "-q", "-i", clip, "-o", Path("steady.nut"), "--stabilize"});
        // With about 20 kB needed, 12 kB or less must fail and 40 kB or more must succeed. In
        // between, either result is accepted, as the exact size is not fixed, but a refusal must
        // still be a tidy one.
        if (kb <= 12) {
            EXPECT_EQ(r.status, 2) << kb << " kB free: " << r.err;
        }
        if (kb >= 40) {
            EXPECT_EQ(r.status, 0) << kb << " kB free: " << r.err;
        }
        // Rules out a crash or another error code, for the sizes in between too, where no
        // particular result is demanded.
        ASSERT_TRUE(r.status == 0 || r.status == 2) << r.err;
        if (r.status == 2) {
            ++refused;
            EXPECT_NE(OneLine(r.err).find("motion analysis"), std::string::npos) << r.err;
            ExpectNothingWritten("steady.nut");
        }
        std::remove(Path("steady.nut").c_str());
        // The filler file is expected here, so the names are searched for transforms and the
        // directory is not required to be empty.
        for (auto const& n : DirEntries(Path("small")))
            EXPECT_EQ(n.find("effectsff-transforms"), std::string::npos) << "left behind: " << n;
    }
    unsetenv("TMPDIR");
    EXPECT_GT(refused, 0);
}

TEST_F(EffectsffTool, BadValuesAreRefusedBeforeAnyWorkWithTheRange) {
    std::string const input = FixtureClip(2);
    // The text is well-formed JSON: 13000 nested objects around a single number, with one more
    // closing brace for the outermost object. Only its depth can be the reason for refusing it.
    std::string deep = "{\"effect\": \"negate\", \"settings\": ";
    for (int i = 0; i < 13000; ++i)
        deep += "{\"a\": ";
    deep += "1" + std::string(13000, '}') + "}";
    std::ofstream(Path("deep.json")) << deep;
    // This number is 2^64 - 1, which fits an unsigned 64-bit integer but lies beyond the signed
    // maximum of 2^63 - 1.
    std::ofstream(Path("huge.json"))
        << "{\"effect\": \"negate\", \"settings\": {\"channels\": 18446744073709551615}}";
    std::ofstream(Path("colors.json"))
        << "{\"effect\": \"posterize\", \"settings\": {\"colors\": 1000}}";
    std::ofstream(Path("sizemode.json"))
        << "{\"effect\": \"rotate\", \"settings\": {\"sizeMode\": 7}}";
    // The doubled backslash puts a JSON escape in the file, which the parser turns into a real NUL
    // in the middle of the string. Used as a C string, the path would end after "a".
    std::ofstream(Path("nul.json"))
        << "{\"effect\": \"stabilizer\", \"settings\": {\"transformsPath\": \"a\\u0000b\"}}";
    struct Case {
        std::string effect;  // shown by list
        std::vector<std::string> args;
        std::string message;
    };
    std::string const out = Path("out.nut");
    // Values arrive by preset file, by -e and through describe, and must be refused with the same
    // kind of message on each way. The number 257 is the first one beyond the range of colors, and
    // nan and inf test what a plain comparison with limits can miss.
    std::vector<Case> const cases = {
        {"negate",
         {"apply", "-i", input, "-o", out, "--preset", Path("deep.json")},
         "nested deeper than 64 levels"},
        {"negate",
         {"apply", "-i", input, "-o", out, "--preset", Path("huge.json")},
         "beyond the signed 64-bit range"},
        {"posterize",
         {"apply", "-i", input, "-o", out, "--preset", Path("colors.json")},
         "'colors' is outside its range [0, 256]: 1000"},
        {"stabilizer",
         {"apply", "-i", input, "-o", out, "--preset", Path("nul.json")},
         "'transformsPath' holds a NUL character"},
        {"posterize",
         {"apply", "-i", input, "-o", out, "-e", "posterize:colors=257"},
         "'colors' is outside its range [0, 256]: 257"},
        {"edgedetect",
         {"apply", "-i", input, "-o", out, "-e", "edgedetect:low=nan"},
         "'low' must be a finite number in [0, 1]"},
        {"rotate", {"describe", "rotate", "angle=inf"}, "'angle' must be a finite number"},
        // A choice by a number none of its names has, as by an unknown name.
        {"border",
         {"apply", "-i", input, "-o", out, "-e", "border:mode=99"},
         "'mode' has no value 99 (pixels=0, side=1, width=2, height=3, shorter=4, longer=5)"},
        {"border",
         {"apply", "-i", input, "-o", out, "-e", "border:mode=sharp"},
         "'mode' has no value \"sharp\""},
        {"rotate",
         {"apply", "-i", input, "-o", out, "--preset", Path("sizemode.json")},
         "'sizeMode' has no value 7 (keep=0, size=1, crop=2, pad=3)"},
        {"edgedetect", {"describe", "edgedetect", "mode=0"}, "'mode' has no value 0 (wires=1"},
    };
    for (auto const& c : cases) {
        // An effect that is not available would also be refused, but with another message, so its
        // presence is checked first.
        ASSERT_TRUE(Listed(c.effect));
        Result const r = Run(c.args);
        ExpectRefused(r, c.message);
        // Standard output must stay empty for describe as well, so a script reading it never gets
        // half a description.
        EXPECT_TRUE(r.out.empty()) << r.out;
        ExpectNothingWritten("out.nut");
    }
    // The listing tells a hard range from a hint.
    Result const list = Run({"list", "--json"});
    ASSERT_EQ(list.status, 0);
    int listed = 0;
    for (auto const& e : nlohmann::json::parse(list.out)) {
        for (auto const& p : e["parameters"]) {
            if (e["name"] == "posterize" && p["key"] == "colors") {
                EXPECT_EQ(p["hard"], true);
                ++listed;
            }
            if (e["name"] == "negate" && p["key"] == "channels") {
                EXPECT_EQ(p["hard"], false);
                ++listed;
            }
        }
    }
    // The checks above run only if the parameter is found, so the count proves that both were in
    // the listing and neither was silently passed over.
    EXPECT_EQ(listed, 2);
}

// The defaults are reached in two ways, by a bare name after -e and by a preset without settings,
// and both must give the same picture.
TEST_F(EffectsffTool, AnEffectWithoutKeysAppliesItsListedDefaults) {
    std::string const input = FixtureClip(2);
    std::ofstream(Path("edges.json")) << "{\"effect\": \"edgedetect\"}";
    ASSERT_EQ(Run({"apply", "-q", "-i", input, "-o", Path("a.nut"), "-e", "edgedetect"}).status, 0);
    ASSERT_EQ(Run({"apply", "-q", "-i", input, "-o", Path("b.nut"), "--preset", Path("edges.json")})
                  .status,
              0);
    Clip const a = ReadClip(Path("a.nut")), b = ReadClip(Path("b.nut"));
    ASSERT_EQ(a.pictures.size(), 2u);
    ASSERT_EQ(b.pictures.size(), 2u);
    EXPECT_EQ(a.pictures[1].bgr0, b.pictures[1].bgr0);
    // Two untouched copies would also be equal, so one value is compared with the source pattern
    // to show that the effect did something.
    EXPECT_NE(a.pictures[1].At(3, 3, 1), Pattern(1, 3, 3, 1));
}

// The values 5 and 9 get as far as FFmpeg, which refuses them when it sets up the filter. The
// expected status is therefore 3, not the 2 of a refused input.
TEST_F(EffectsffTool, FFmpegMessagesInSeveralPiecesAreQuotedWhole) {
    std::string const input = FixtureClip(2);
    Result const r =
        Run({"apply", "-i", input, "-o", Path("out.nut"), "-e", "edgedetect:low=5:high=9"});
    EXPECT_EQ(r.status, 3) << r.err;
    // FFmpeg logs the filter's name and its arguments in separate calls, so this text is found
    // only if the pieces are joined before they are printed.
    EXPECT_NE(r.err.find("Error initializing filter 'edgedetect' with args 'low=5:high=9'"),
              std::string::npos)
        << r.err;
}

}  // namespace

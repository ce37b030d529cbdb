// The README's recipes run as written: `apply`'s examples on small files
// made by ffmpeg, and the batch recipe's every one-machine line on a
// handful of files, twice, the second run skipping what the first wrote.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "ToolFixture.h"

namespace {

using namespace tooltest;

// The lines of the README's blocks under `heading`, up to the next heading.
std::vector<std::vector<std::string>> ReadmeBlocks(std::string const& heading) {
    std::string const readme = ReadFile(EFFECTSFF_SOURCE_DIR "/README.md");
    std::vector<std::vector<std::string>> blocks;
    auto at = readme.find("\n" + heading + "\n");
    if (at == std::string::npos)
        return blocks;
    // The next heading of this level or above (lines in blocks may start with '#').
    auto const end = std::min(readme.find("\n#### ", at + heading.size() + 2),
                              readme.find("\n## ", at + heading.size() + 2));
    std::istringstream in(readme.substr(at, end - at));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            inside = !inside;
            if (inside)
                blocks.emplace_back();
            continue;
        }
        if (inside)
            blocks.back().push_back(line);
    }
    return blocks;
}

class EffectsffBatch : public EffectsffTool {
protected:
    // Runs `script` with bash in the test directory, effectsff on the PATH.
    int Shell(std::string const& script, std::string const& environment = "") {
        std::string const tool = EFFECTSFF_TOOL;
        std::string const bin = tool.substr(0, tool.rfind('/'));
        std::ofstream(Path("script.sh")) << script << "\n";
        std::string const command = "cd '" + dir_ + "' && PATH='" + bin + "':\"$PATH\" " +
                                    environment + " bash script.sh > .batch.out 2>&1";
        int const status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static long long ModifiedNs(std::string const& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            return -1;
        return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
};

// Each example, and the summary's count is what the output holds: the
// pictures an mp4 that ffmpeg made from Matroska holds (ffmpeg adds one
// where the first picture comes after the audio's start), no more.
TEST_F(EffectsffBatch, TheReadmeApplyExamplesRunAsWritten) {
    auto const blocks = ReadmeBlocks("### `apply`: effect chains over media files");
    auto const examples = std::find_if(blocks.begin(), blocks.end(), [](auto const& b) {
        return !b.empty() && b[0].rfind("# ", 0) == 0;
    });
    ASSERT_NE(examples, blocks.end()) << "the examples' block";
    std::vector<std::string> const clip = {"-f", "lavfi", "-i",
                                           "testsrc2=size=64x48:rate=25:duration=1"};
    auto make = [&](std::vector<std::string> tail) {
        tail.insert(tail.begin(), clip.begin(), clip.end());
        ASSERT_EQ(FFmpeg(tail), 0) << tail.back();
    };
    make(
        {"-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-c:a", "aac", Path("in.mkv")});
    ASSERT_EQ(FFmpeg({"-i", Path("in.mkv"), Path("in.mp4")}), 0);
    make({"-c:v", "libx264", Path("holiday.mkv")});
    make({"-vf", "tinterlace=interleave_top", "-c:v", "ffv1", Path("tape25i.nut")});
    make({"-vf", "format=argb", "-c:v", "qtrle", Path("in.mov")});
    std::string script = "set -e\n";
    for (auto const& line : *examples)
        script += line + "\n";
    ASSERT_EQ(Shell(script), 0) << ReadFile(Path(".batch.out"));
    std::string const log = ReadFile(Path(".batch.out"));
    EXPECT_EQ(ReadClip(Path("in.mp4")).pictures.size(), 26u);
    std::istringstream lines(log);
    std::size_t summaries = 0, videos = 0;
    for (std::string line; std::getline(lines, line);) {
        auto const arrow = line.find(" -> ");
        if (line.rfind("effectsff: ", 0) != 0 || arrow == std::string::npos)
            continue;
        ++summaries;
        std::string const output = line.substr(arrow + 4);
        if (output.find('%') != std::string::npos || output.size() < 4 ||
            output.substr(output.size() - 4) == ".wav")
            continue;
        ++videos;
        long const frames = std::strtol(line.c_str() + 11, nullptr, 10);
        EXPECT_EQ(std::size_t(frames), ReadClip(Path(output)).pictures.size()) << line;
        if (output == "out.mp4") {
            EXPECT_EQ(frames, 26) << line;
        }
    }
    EXPECT_EQ(summaries,
              std::count_if(examples->begin(), examples->end(),
                            [](auto const& l) { return l.rfind("effectsff apply", 0) == 0; }))
        << log;
    EXPECT_GE(videos, 7u) << log;
}

TEST_F(EffectsffBatch, TheReadmeRecipeRunsAndResumes) {
    auto const blocks = ReadmeBlocks("#### Many files at once");
    ASSERT_EQ(blocks.size(), 3u) << "the one-machine lines, the machines, the Slurm script";
    // Four clips, one with a blank and a quote in its name.
    mkdir(Path("clips").c_str(), 0755);
    std::vector<std::string> const names = {"a", "b", "c d", "it's"};
    for (auto const& n : names) {
        ASSERT_EQ(FFmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.2", "-c:v",
                          "libx264", Path("clips/" + n + ".mkv")}),
                  0);
    }
    auto check = [&](std::string const& what) {
        for (auto const& n : names) {
            Clip const clip = ReadClip(Path("out/" + n + ".nut"));
            EXPECT_EQ(clip.pictures.size(), 5u) << what << ": " << n;
            EXPECT_EQ(clip.videoCodec, "ffv1") << what << ": " << n;
        }
    };
    struct Run {
        std::string what, script, environment;
    };
    std::vector<Run> runs;
    for (auto const& line : blocks[0])
        runs.push_back({line.substr(0, line.find(' ')), line, ""});
    // The array's tasks one after the other, as Slurm would start them.
    std::string slurm;
    for (auto const& line : blocks[2])
        slurm += line + "\n";
    std::ofstream(Path("batch.sh")) << slurm;
    std::string array;
    for (std::size_t i = 0; i < names.size(); ++i) {
        array += "SLURM_ARRAY_TASK_ID=" + std::to_string(i) +
                 " SLURM_CPUS_PER_TASK=2 bash batch.sh || exit $?\n";
    }
    runs.push_back({"slurm", array, ""});
    for (auto const& run : runs) {
        SCOPED_TRACE(run.what);
        ASSERT_EQ(std::system(("rm -rf '" + Path("out") + "'").c_str()), 0);
        mkdir(Path("out").c_str(), 0755);
        ASSERT_EQ(Shell(run.script), 0) << ReadFile(Path(".batch.out"));
        check("first run");
        // Again: every output is there, so nothing is written.
        long long const kept = ModifiedNs(Path("out/a.nut"));
        std::remove(Path("out/b.nut").c_str());
        ASSERT_EQ(Shell(run.script), 0) << ReadFile(Path(".batch.out"));
        EXPECT_EQ(ModifiedNs(Path("out/a.nut")), kept);
        check("resumed");
    }
    // The machines' line as GNU parallel reads it (run nowhere): one job per
    // file, names quoted for the remote shell.
    ASSERT_EQ(blocks[1].size(), 1u);
    std::string const line = blocks[1][0];
    ASSERT_EQ(line.rfind("parallel ", 0), 0u) << line;
    ASSERT_EQ(Shell("parallel --dry-run " + line.substr(9)), 0) << ReadFile(Path(".batch.out"));
    std::string const dry = ReadFile(Path(".batch.out"));
    std::size_t jobs = 0;
    for (auto at = dry.find("effectsff apply -q -n -threads 2 -i "); at != std::string::npos;
         at = dry.find("effectsff apply -q -n -threads 2 -i ", at + 1))
        ++jobs;
    EXPECT_EQ(jobs, names.size()) << dry;
    EXPECT_NE(dry.find("-i 'clips/c d.mkv' -o 'c d'.nut"), std::string::npos) << dry;
}

}  // namespace

// `apply` as a user of the ffmpeg command line types it, on files made by
// ffmpeg itself: what a container cannot hold, repeated options, values
// that do nothing or too much, escapes, and damaged input.
#include <pty.h>

#include <algorithm>
#include <chrono>

#include "ToolFixture.h"

namespace {

using namespace tooltest;

class EffectsffCommandLine : public EffectsffTool {
protected:
    // Counts by the tool's own prefix, so lines from FFmpeg's log do not add to the number and
    // several warnings are told from one.
    static int WarningLines(std::string const& err) {
        int lines = 0;
        for (std::size_t at = err.find("effectsff: warning: "); at != std::string::npos;
             at = err.find("effectsff: warning: ", at + 1))
            ++lines;
        return lines;
    }
};

// A WAV file holds PCM only: AAC or Vorbis copied into it cannot be played.
TEST_F(EffectsffCommandLine, AudioAWavCannotHoldIsDecodedIntoPcm) {
    // The input's container follows from its name; the codecs are what its sound and pictures are
    // encoded with.
    struct Case {
        std::string input;
        std::vector<std::string> codecs;
    };
    for (Case const& c : {Case{"in.mp4", {"-c:v", "libx264", "-c:a", "aac"}},
                          Case{"in.mkv", {"-c:v", "libx264", "-c:a", "libvorbis"}}}) {
        SCOPED_TRACE(c.input);
        std::string const input = Made(c.input, 1, c.codecs);
        Result const r = Run({"apply", "-i", input, "-o", Path("sound.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        Wav const wav = ReadWav(Path("sound.wav"));
        // ReadWav accepts 16-bit integers and 32-bit floats only, so a compressed stream copied
        // into the file leaves read false.
        ASSERT_TRUE(wav.read) << "not PCM";
        EXPECT_EQ(wav.formatTag, 1);
        EXPECT_EQ(wav.bitsPerSample, 16);
        EXPECT_EQ(wav.sampleRate, 44100);
        // The whole second (encoders' padding aside), and the tone in it.
        EXPECT_NEAR(double(wav.Frames()), 44100, 2048);
        // A 440 Hz tone changes sign 880 times in its second. The margin of 8 is under one
        // percent, so dropped or repeated stretches show.
        EXPECT_NEAR(Crossings(wav), 880, 8);
        // Without -y an existing output is refused, so the next case needs the name free.
        std::remove(Path("sound.wav").c_str());
    }
    // PCM is still copied as it is.
    std::string const pcm = Made("pcm.mkv", 1, {"-c:v", "ffv1", "-c:a", "pcm_s16le"});
    Result const r = Run({"apply", "-i", pcm, "-o", Path("copy.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // No -q on this run, so the missing warning means that none was raised, not that it was
    // hidden.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_NEAR(Crossings(ReadWav(Path("copy.wav"))), 880, 8);
}

// A hand-written preset names the effect and the keys it sets, nothing of
// the implementation's own tree.
TEST_F(EffectsffCommandLine, AHandWrittenAudioPresetNeedsNoTypeId) {
    // The two files differ in three ways: a single object against an array, "effect" against
    // "classId", and a Layout against none. The second therefore expects two channels, as no
    // setting asks for mono.
    std::ofstream(Path("by-name.json"))
        << R"({"effect": "resample", "settings": {"SampleRate": 8000, "Layout": "mono"}})";
    std::ofstream(Path("by-class.json"))
        << R"([{"classId": "Resample", "settings": {"SampleRate": 22050}}])";
    struct Case {
        std::string preset;
        int rate, channels;
    };
    for (Case const& c : {Case{"by-name.json", 8000, 1}, Case{"by-class.json", 22050, 2}}) {
        Result const r = Run({"apply", "-q", "-i", "test:64x48:1", "-o", Path("out.wav"),
                              "--preset", Path(c.preset)});
        ASSERT_EQ(r.status, 0) << c.preset << ": " << r.err;
        // A file that could not be parsed yields zeros here, which fails the checks below.
        Wav const wav = ReadWav(Path("out.wav"));
        EXPECT_EQ(wav.sampleRate, c.rate) << c.preset;
        EXPECT_EQ(wav.channels, c.channels) << c.preset;
        // One second of sound has as many frames as the rate, 8000 or 22050. Frames divides by the
        // channel count, so mono and stereo are held to the same figure.
        EXPECT_NEAR(double(wav.Frames()), c.rate, 64) << c.preset;
        std::remove(Path("out.wav").c_str());
    }
}

TEST_F(EffectsffCommandLine, ASecondInputOrOutputIsRefusedAndPresetsApplyInOrder) {
    // Two pictures, so that the checks below can look at one that is not the first.
    std::string const input = FixtureClip(2);
    // One line repeats the input and the other the output. The first entry spells out its type so
    // that the loop's list has one.
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{"-i", input, "-i", "test:64x48:1", "-o", Path("out.nut")},
          {"-i", input, "-o", Path("out.nut"), "-o", Path("other.nut")}}) {
        std::vector<std::string> all = {"apply"};
        all.insert(all.end(), args.begin(), args.end());
        Result const r = Run(all);
        // Cut off before the option's letter, so it fits the message for -i as well as for -o.
        ExpectRefused(r, "apply takes one -");
        // Neither name may appear: the refusal has to come before an output is opened, including
        // the one that was given first.
        ExpectNothingWritten("out.nut");
        ExpectNothingWritten("other.nut");
    }
    ASSERT_TRUE(Listed("flip") && Listed("border"));
    // A border on the left, then a mirror: the border ends on the right.
    std::ofstream(Path("border.json"))
        << R"({"effect": "border", "settings": {"left": 4, "color": "#ff0000ff"}})";
    std::ofstream(Path("flip.json")) << R"({"effect": "flip", "settings": {"horizontal": true}})";
    // Runs one chain on the same input and reads the result back. It uses EXPECT and not ASSERT
    // because ASSERT can only return from a function without a result; a failed run shows up again
    // in the picture counts below.
    auto run = [&](std::string const& out, std::vector<std::string> const& more) {
        std::vector<std::string> args = {"apply", "-q", "-i", input, "-o", Path(out)};
        args.insert(args.end(), more.begin(), more.end());
        Result const r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadClip(Path(out));
    };
    // The same two effects three times: from presets, from presets in the opposite order, and from
    // -e options in the first order.
    Clip const presets =
        run("p.nut", {"--preset", Path("border.json"), "--preset", Path("flip.json")});
    Clip const reversed =
        run("r.nut", {"--preset", Path("flip.json"), "--preset", Path("border.json")});
    Clip const line =
        run("l.nut", {"-e", "border:left=4:color=#ff0000ff", "-e", "flip:horizontal=true"});
    // These stop the test before the second picture of a shorter clip is touched.
    ASSERT_EQ(presets.pictures.size(), 2u);
    ASSERT_EQ(line.pictures.size(), 2u);
    ASSERT_EQ(reversed.pictures.size(), 2u);
    // Equal bytes over the whole picture mean that the presets gave the same settings and the same
    // order as the -e options.
    EXPECT_EQ(presets.pictures[1].bgr0, line.pictures[1].bgr0);
    Picture const& p = presets.pictures[1];
    // Channel 2 is red. The border was put on the left and then mirrored, so it is looked for in
    // the last column.
    EXPECT_EQ(p.At(p.width - 1, 5, 2), 255);
    // With the mirror first, the border is added afterwards and stays in column 0.
    EXPECT_EQ(reversed.pictures[1].At(0, 5, 2), 255);
    // Guards the comparison itself: if order made no difference, the equality above would prove
    // nothing.
    EXPECT_NE(p.bgr0, reversed.pictures[1].bgr0);
}

TEST_F(EffectsffCommandLine, ValuesThatDoNothingOrTooMuchGetOneWarningAndBadRatesStatusTwo) {
    std::string const input = FixtureClip(2);
    // With channels at 0 negate has nothing to invert, so this preset is valid but without effect.
    std::ofstream(Path("nothing.json")) << R"({"effect": "negate", "settings": {"channels": 0}})";
    // effect is there only to ask whether the tool lists it; options is what goes on the command
    // line.
    struct Case {
        std::string effect;
        std::vector<std::string> options;
        std::string warning;
    };
    // Two values outside their range and two effects that do nothing, the latter once with default
    // settings and once from a preset. The vignette text stops before the value, so how -3 is
    // printed is left open.
    std::vector<Case> const cases = {
        {"negate",
         {"-e", "negate:channels=99"},
         "'channels' is outside its usual range [0, 15]: 99"},
        {"vignette",
         {"-e", "vignette:strength=-3"},
         "'strength' is outside its usual range [0, 10]"},
        {"negate", {"-e", "negate"}, "negate changes nothing with these settings"},
        {"negate", {"--preset", Path("nothing.json")}, "negate changes nothing"},
    };
    for (auto const& c : cases) {
        // An effect the tool does not list is passed over without failing the test.
        if (!Listed(c.effect))
            continue;
        std::vector<std::string> args = {"apply", "-i", input, "-o", Path("out.nut")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result const r = Run(args);
        // A warning does not change the outcome: the run still succeeds and writes its output.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(WarningLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("effectsff: warning: " + c.warning), std::string::npos) << r.err;
        // -q: nothing but errors.
        args.insert(args.begin() + 1, {"-q", "-y"});
        // -y is needed because the run above left out.nut behind. The same settings now have to
        // give no text at all, the warning included.
        EXPECT_EQ(Run(args).err, "");
        std::remove(Path("out.nut").c_str());
    }
    // The counterpart: 7 lies within [0, 15] and changes the picture, so no warning may appear.
    // This shows that the counts above come from the settings and not from the input or output.
    EXPECT_EQ(
        WarningLines(
            Run({"apply", "-i", input, "-o", Path("fine.nut"), "-e", "negate:channels=7"}).err),
        0);

    // A rate of none or fewer samples fails before any frame is read.
    std::ofstream(Path("zero.json")) << R"({"effect": "resample", "settings": {"SampleRate": 0}})";
    // A rate of 0 can arrive by option or by preset, so both ways are tried, and a negative one by
    // option.
    for (std::vector<std::string> const& options :
         {std::vector<std::string>{"--audio", "resample:rate=-5:layout=mono"},
          {"--audio", "resample:rate=0:layout=mono"},
          {"--preset", Path("zero.json")}}) {
        std::vector<std::string> args = {"apply", "-i", "test:64x48:1", "-o", Path("out.wav")};
        args.insert(args.end(), options.begin(), options.end());
        Result const r = Run(args);
        // options[1] is the effect text or the preset's path, which tells the three cases apart in
        // a failure.
        EXPECT_EQ(r.status, 2) << options[1] << ": " << r.err;
        EXPECT_NE(OneLine(r.err).find("must be above 0 samples per second"), std::string::npos)
            << r.err;
        // The check comes before the output is opened, so not even an empty file is left.
        ExpectNothingWritten("out.wav");
    }
}

// As in FFmpeg's filter options, "\:" is a colon inside a value.
TEST_F(EffectsffCommandLine, ABackslashKeepsAColonInAValue) {
    ASSERT_TRUE(Listed("stabilizer"));
    std::string const input = Made("in.mp4", 1, {"-c:v", "libx264", "-an"});
    // FFmpeg's own analysis writes the transforms under a name with a colon.
    ASSERT_EQ(FFmpeg({"-i", input, "-vf", "vidstabdetect=result='" + Path("a\\:b.trf") + "'", "-f",
                      "null", "-"}),
              0);
    // FFmpeg must have read a\:b.trf as a:b.trf. If it had not, the tool's run below would fail
    // for want of the file and say nothing about its own escapes.
    ASSERT_TRUE(Exists(Path("a:b.trf")));
    // These matter only where the tool is built with sanitizers. Slow unwinding gives whole call
    // stacks through libraries without frame pointers, which leak suppressions need in order to
    // match a function by name.
    ScopedEnv const asan("ASAN_OPTIONS", ":fast_unwind_on_malloc=0");
    ScopedEnv const lsan("LSAN_OPTIONS",
                         ":fast_unwind_on_malloc=0:suppressions=" + VidstabSuppressionsIn(dir_));
    // The C++ literal's two backslashes reach the tool as one. If it were ignored, the value would
    // end before the colon and b.trf would be taken for another setting.
    Result const r =
        Run({"apply", "-q", "-i", input, "-o", Path("steady.nut"), "-e",
             "stabilizer:enabled=true:analysisPass=false:transformsPath=" + dir_ + "/a\\:b.trf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One second at 25 pictures per second, none lost on the way.
    EXPECT_EQ(ReadClip(Path("steady.nut")).pictures.size(), 25u);
}

TEST_F(EffectsffCommandLine, DecodingErrorsAreCountedInOneWarningLine) {
    // H.264 in MPEG-TS with a run of damaged bytes a third of the way in
    // (packet headers left alone, so the demuxer reads on).
    ASSERT_EQ(FFmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=2", "-c:v",
                      "libx264", "-g", "10", Path("clean.ts")}),
              0);
    std::string bytes = ReadFile(Path("clean.ts"));
    // Transport stream packets are 188 bytes long and the file starts with one, so i % 188 is the
    // place within a packet, and bytes 0 to 4 are spared. In steps of 7 over 3000 bytes at most
    // 429 are changed, spread over some 16 packets. The xor value is not zero, so each byte it
    // meets really changes.
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000 && i < bytes.size(); i += 7)
        if (i % 188 > 4)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    // Binary mode, as these bytes must reach the disk unaltered.
    std::ofstream(Path("damaged.ts"), std::ios::binary) << bytes;

    // The undamaged file first: it gives no warning, so the one below is due to the changed bytes
    // alone.
    Result const clean = Run({"apply", "-i", Path("clean.ts"), "-o", Path("clean.nut")});
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(WarningLines(clean.err), 0) << clean.err;

    Result const r = Run({"apply", "-i", Path("damaged.ts"), "-o", Path("damaged.nut")});
    // Damage inside the stream is reported but does not fail the run.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(WarningLines(r.err), 1) << r.err;
    // Without a plural ending, so that it fits one error as well as several.
    auto const at = r.err.find(" decoding error");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in '" + Path("damaged.ts") + "'"), std::string::npos) << r.err;
    // FFmpeg's own lines stay hidden at the default level.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

// As ffmpeg spells them: one dash or two, the value after a blank or '='.
TEST_F(EffectsffCommandLine, OptionsTakeOneDashOrTwoAndTheirValueAfterABlankOrAnEqualsSign) {
    // Three pictures, the same number that -vframes 3 asks for below, so every spelling ends with
    // the same count.
    std::string const input = FixtureClip(3);
    // Each list mixes dashes and separators within one command. The third gives -e twice, which is
    // allowed since effects form a chain; channels=0 keeps them from altering the picture, and -q
    // hides the warning that would bring.
    std::vector<std::vector<std::string>> const spellings = {
        {"-c:v", "libx264", "-crf", "30", "-threads", "2"},
        {"--c:v=libx264", "-crf=30", "--threads", "2"},
        {"-e", "negate:channels=0", "--e=negate:channels=0", "-c:v=libx264", "--crf", "30"},
        // ffmpeg's older spellings.
        {"-vcodec", "libx264", "-vframes", "3", "-acodec", "aac"},
    };
    for (auto const& options : spellings) {
        // -y, because every spelling writes to the same file.
        std::vector<std::string> args = {"apply", "-q", "-y", "-i", input, "-o", Path("out.mp4")};
        args.insert(args.end(), options.begin(), options.end());
        Result const r = Run(args);
        ASSERT_EQ(r.status, 0) << options[0] << ": " << r.err;
        Clip const clip = ReadClip(Path("out.mp4"));
        // The encoder shows that the value was read and not merely the option accepted.
        EXPECT_EQ(clip.videoCodec, "h264") << options[0];
        EXPECT_EQ(clip.pictures.size(), 3u) << options[0];
    }
    // message is looked for as a part of the error, so a case may give only its telling words.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Repeats are found across spellings: -vframes with -frames:v is reported as -frames:v, and
    // -acodec with -c:a as -c:a. The last two cases stand before any command, where the tool's own
    // options are read. In all of them the input is fine, so only the mistake named can cause the
    // refusal.
    std::vector<Case> const cases = {
        {{"apply", "-i", input, "-o", Path("x.nut"), "-frobnicate"},
         "apply: unknown option '-frobnicate' (effectsff apply --help lists them)"},
        {{"apply", "-i", input, "-o", Path("x.nut"), "--frobnicate=1"}, "unknown option"},
        {{"apply", "-i", input, "-o", Path("x.nut"), "-c:v", "ffv1", "--c:v=ffv1"},
         "apply takes one -c:v"},
        {{"apply", "-i", input, "-o", Path("x.nut"), "-vframes", "2", "-frames:v", "2"},
         "apply takes one -frames:v"},
        {{"apply", "-i", input, "-o", Path("x.nut"), "-acodec", "aac", "-c:a", "aac"},
         "apply takes one -c:a"},
        {{"apply", "-i", input, "-o"}, "apply: -o needs a value"},
        {{"apply", "-i", input, "-o", Path("x.nut"), "-q=1"}, "apply: -q takes no value"},
        {{"apply", "-i", input, "-o", Path("x.nut"), "stray"},
         "apply: unexpected argument 'stray'"},
        {{"apply", "-y", "-n", "-i", input, "-o", Path("x.nut")}, "-y (overwrite) or -n"},
        {{"-frobnicate", "list"}, "unknown option '-frobnicate' (effectsff --help lists them)"},
        {{"-v"}, "-v needs a value"},
    };
    for (auto const& c : cases) {
        Result const r = Run(c.args);
        ExpectRefused(r, c.message);
        // Cases without an output pass this trivially; for the others it shows that the arguments
        // are judged before anything is opened.
        ExpectNothingWritten("x.nut");
    }
}

// The man page is made from these by help2man: every option, the output
// kinds and the exit statuses, on standard output.
TEST_F(EffectsffCommandLine, EachCommandsHelpListsEveryOptionItsOutputsAndStatuses) {
    Result const apply = Run({"apply", "--help"});
    ASSERT_EQ(apply.status, 0) << apply.err;
    // A line break and two blanks are put before each name, so it is found only where an entry
    // begins and not where the text mentions it. The blank after -y, -n, -q and -sn keeps longer
    // names from matching.
    for (char const* option : {"-i INPUT",
                               "-o OUTPUT",
                               "-e EFFECT",
                               "--audio EFFECT",
                               "--preset FILE.json",
                               "-c:v, -vcodec ENCODER",
                               "-c:a, -acodec ENCODER",
                               "-frames:v, -vframes N",
                               "-crf N",
                               "-pix_fmt FMT",
                               "-threads N",
                               "--interlaced tff|bff",
                               "--stabilize",
                               "-y ",
                               "-n ",
                               "-q ",
                               "-h, --help",
                               "-map 0",
                               "-sn ",
                               "-f FORMAT"})
        EXPECT_NE(apply.out.find("\n  " + std::string(option)), std::string::npos) << option;
    for (char const* section : {"\nOptions:\n", "\nOutput kinds", "\nStreams", "\nExit status:\n"})
        EXPECT_NE(apply.out.find(section), std::string::npos) << section;
    // The blank after the number serves the same end: "2 " does not match a longer number.
    for (char const* status : {"\n  0 ", "\n  2 ", "\n  3 ", "\n  130 "})
        EXPECT_NE(apply.out.find(status), std::string::npos) << status;
    // Wherever it stands, and whatever else is given.
    EXPECT_EQ(Run({"apply", "-i", "x", "-h"}).out, apply.out);

    Result const tool = Run({"--help"});
    ASSERT_EQ(tool.status, 0);
    // rfind with position 0 can only match at the start, so this asks whether the text begins with
    // the usage.
    EXPECT_EQ(tool.out.rfind("usage: effectsff", 0), 0u) << tool.out;
    for (char const* text : {"\n  --plugin PATH", "\n  -v N", "\n  -h, --help", "\n  --version",
                             "\nCommands:\n", "\nExit status:\n", "\n  apply -i INPUT"})
        EXPECT_NE(tool.out.find(text), std::string::npos) << text;
    // Only the beginning is compared, so whatever follows the prefix in the version is left open.
    EXPECT_EQ(Run({"--version"}).out.rfind("effectsff " EFFECTSFF_TEST_VERSION_PREFIX, 0), 0u);

    // Every command is listed with its usage, and its own help (from its
    // table, as apply's) has that usage and every option it takes.
    struct CommandHelp {
        std::string usage;
        std::vector<std::string> options;
    };
    // Each usage is compared in two places, the tool's list and the command's own help. For apply
    // only the two required options are repeated, as its full list was checked above.
    std::vector<CommandHelp> const commands = {
        {"list [EFFECT] [--json]", {"--json"}},
        {"describe EFFECT [key=value ...]", {}},
        {"gallery [-o DIR]", {"-o DIR"}},
        {"apply -i INPUT -o OUTPUT [options]", {"-i INPUT", "-o OUTPUT"}},
        {"serve -i INPUT [-i INPUT]... [--port N]", {"-i INPUT", "--port N"}},
    };
    for (auto const& c : commands) {
        EXPECT_NE(tool.out.find("\n  " + c.usage), std::string::npos) << c.usage;
        // The command's name is what stands before the first blank: "list" from "list [EFFECT]
        // [--json]".
        std::string const name = c.usage.substr(0, c.usage.find(' '));
        Result const help = Run({name, "--help"});
        EXPECT_EQ(help.status, 0) << name;
        // The line break belongs to the comparison, so a usage that went on past the expected text
        // would fail.
        EXPECT_EQ(help.out.rfind("usage: effectsff [global options] " + c.usage + "\n", 0), 0u)
            << help.out;
        // The blank after the option means that something must follow it on the line.
        for (std::string option : c.options)
            EXPECT_NE(help.out.find("\n  " + option + " "), std::string::npos) << option;
        EXPECT_NE(help.out.find("\n  -h, --help "), std::string::npos) << name;
    }
}

// Every command is read as apply is: one dash or two, '=' or a blank before
// the value; unknown, repeated or incomplete options and stray words get one
// line and status 2, help wins over any words.
TEST_F(EffectsffCommandLine, EveryCommandTakesTheSameSpellingsAndRefusesTheSameMistakes) {
    // first is compared with the entire first line, unlike the messages of the test above, which
    // may be parts.
    struct Line {
        std::vector<std::string> args;
        int status;
        std::string first;  // line of standard output (status 0) or of the message
    };
    std::string const gallery = Path("pictures");
    auto usage = [](std::string const& rest) {
        return "usage: effectsff [global options] " + rest;
    };
    // Accepted lines are known by how their output opens: "[" for list's array, "{" for a
    // description, a usage line for help, and nothing for gallery under -q. Help wins even with a
    // word too many, as in list -h negate rotate. The serve lines are all either help or mistakes,
    // so none gets as far as serving.
    std::vector<Line> const lines = {
        {{"list", "-json", "negate"}, 0, "["},
        {{"list", "negate", "--json"}, 0, "["},
        {{"list", "--json=yes"}, 2, "effectsff: list: --json takes no value"},
        {{"list", "--json", "-json"}, 2, "effectsff: list takes one --json"},
        {{"list", "--xml"},
         2,
         "effectsff: list: unknown option '--xml' (effectsff list --help lists them)"},
        {{"list", "negate", "rotate"},
         2,
         "effectsff: list: unexpected argument 'rotate' (effectsff list --help shows the usage)"},
        {{"list", "-h", "negate", "rotate"}, 0, usage("list [EFFECT] [--json]")},
        {{"describe", "negate", "channels=3"}, 0, "{"},
        {{"describe", "-help"}, 0, usage("describe EFFECT [key=value ...]")},
        {{"describe"}, 2, "effectsff: describe needs an effect name"},
        {{"describe", "negate", "-channels=3"},
         2,
         "effectsff: describe: unknown option '-channels' (effectsff describe --help lists them)"},
        {{"-q", "gallery", "--o=" + gallery}, 0, ""},
        {{"gallery", "--help"}, 0, usage("gallery [-o DIR]")},
        {{"gallery", "-o"}, 2, "effectsff: gallery: -o needs a value"},
        {{"gallery", "-o="}, 2, "effectsff: gallery: -o needs a value"},
        {{"gallery", "-o", Path("a"), "--o=" + Path("b")}, 2, "effectsff: gallery takes one -o"},
        {{"gallery", "pictures"},
         2,
         "effectsff: gallery: unexpected argument 'pictures' (effectsff gallery --help shows the "
         "usage)"},
        {{"serve", "-h"}, 0, usage("serve -i INPUT [-i INPUT]... [--port N]")},
        {{"serve", "--port=1", "-port", "2", "-i", "test:8x8:1"},
         2,
         "effectsff: serve takes one --port"},
        {{"serve", "-i"}, 2, "effectsff: serve: -i needs a value"},
        {{"serve", "-i", "test:8x8:1", "clip.mp4"},
         2,
         "effectsff: serve: unexpected argument 'clip.mp4' (effectsff serve --help shows the "
         "usage)"},
        {{"serve", "-port=http", "-i=test:8x8:1"},
         2,
         "effectsff: --port takes a number from 0 (any free port) to 65535, not 'http'"},
        {{"serve", "-host", "0.0.0.0", "-i", "test:8x8:1"},
         2,
         "effectsff: serve: unknown option '-host' (effectsff serve --help lists them)"},
        {{"apply", "--help", "stray"}, 0, usage("apply -i INPUT -o OUTPUT [options]")},
        {{"apply", "-i", "x", "-o", Path("x.nut"), "-c:v="},
         2,
         "effectsff: apply: -c:v needs a value"},
        {{"frobnicate"},
         2,
         "effectsff: unknown command 'frobnicate' (list, describe, gallery, apply, serve)"},
    };
    for (auto const& line : lines) {
        Result const r = Run(line.args);
        // Results belong on standard output and messages on standard error, so the status decides
        // which of them is compared.
        std::string const& text = line.status == 0 ? r.out : r.err;
        EXPECT_EQ(r.status, line.status) << line.first << ": " << r.err;
        // With no line break find gives npos and the whole text is taken, so empty output compares
        // equal to "".
        EXPECT_EQ(text.substr(0, text.find('\n')), line.first) << r.err;
        if (line.status == 0) {
            // The other stream has to stay empty, or scripts that read one of them would meet
            // stray text.
            EXPECT_EQ(r.err, "");
        } else {
            OneLine(r.err);
            EXPECT_EQ(r.out, "");
        }
    }
    // Shows that the accepted gallery line did its work in spite of its silence, while the refused
    // ones below left nothing.
    EXPECT_TRUE(Exists(gallery + "/contact-sheet.png"));
    ExpectNothingWritten("a");
    ExpectNothingWritten("x.nut");
}

TEST_F(EffectsffCommandLine, AnExistingOutputIsKeptUnlessMinusYIsGiven) {
    std::string const input = FixtureClip(2);
    // output is what the command line names; firstFile is the file whose presence has to be
    // noticed.
    struct Case {
        std::string output, firstFile;
    };
    // A numbered pattern is never a file itself, so there the question is whether its first
    // picture, seq1.png, exists.
    for (Case const& c : {Case{"out.nut", "out.nut"}, Case{"seq%d.png", "seq1.png"}}) {
        SCOPED_TRACE(c.output);
        // Not a media file at all, so finding the same text later proves that the file was not
        // touched.
        std::ofstream(Path(c.firstFile)) << "mine";
        // No terminal to ask: refused.
        Result const refused = Run({"apply", "-i", input, "-o", Path(c.output)});
        // A refusal counts as a usage error, in contrast to the 0 that -n gives below for the same
        // situation.
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(OneLine(refused.err).find("exists; -y overwrites it, -n leaves it"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(ReadFile(Path(c.firstFile)), "mine");
        // -n: left, and the run is skipped without failing a batch.
        Result const kept = Run({"apply", "-n", "-i", input, "-o", Path(c.output)});
        EXPECT_EQ(kept.status, 0) << kept.err;
        EXPECT_NE(OneLine(kept.err).find("left as it is (-n)"), std::string::npos) << kept.err;
        EXPECT_EQ(ReadFile(Path(c.firstFile)), "mine");
        // -y: replaced.
        Result const replaced = Run({"apply", "-q", "-y", "-i", input, "-o", Path(c.output)});
        // -q still applies together with -y, and replacing the file is not an error.
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        // The clip holds both pictures and a png only one: the comparison adds 1 for out.nut and 0
        // for seq1.png.
        EXPECT_EQ(ReadClip(Path(c.firstFile)).pictures.size(), 1u + (c.output == "out.nut"));
    }
    // Nothing there: written without asking.
    Result const fresh = Run({"apply", "-q", "-n", "-i", input, "-o", Path("new.nut")});
    // -n only protects what exists; with a free name it has no effect on the run.
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(ReadClip(Path("new.nut")).pictures.size(), 2u);
}

// On a terminal the question is asked, as ffmpeg asks it.
TEST_F(EffectsffCommandLine, OnATerminalAnExistingOutputIsAskedAbout) {
    std::string const input = FixtureClip(2);
    for (std::string const answer : {"n", "y"}) {
        // Written anew for each answer, so the second round does not depend on what the first one
        // left.
        std::ofstream(Path("out.nut")) << "mine";
        int terminal = -1;
        // The child gets a pseudo-terminal as its input, output and error, which makes the tool
        // see a terminal; the parent holds the other end.
        pid_t const pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(EFFECTSFF_TOOL, EFFECTSFF_TOOL, "--plugin", EFFECTSFF_PLUGIN, "apply", "-q", "-i",
                  input.c_str(), "-o", Path("out.nut").c_str(), static_cast<char*>(nullptr));
            // Reached only if the tool could not be started. _exit skips the test program's own
            // cleanup in the child, and 127 is neither of the statuses expected below.
            _exit(127);
        }
        std::string seen;
        char buffer[256];
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The question may arrive in pieces, so text is gathered until all of it has been seen.
        // The deadline is looked at between reads.
        while (seen.find("Overwrite? [y/N]") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            ssize_t const n = read(terminal, buffer, sizeof buffer);
            // When the child has gone, Linux reports an error on this end instead of an end of
            // file, so both end the loop and the check below shows what had arrived.
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_NE(seen.find("exists. Overwrite? [y/N]"), std::string::npos) << seen;
        std::string const line = answer + "\n";
        // The line break matters: a terminal hands over its input line by line, so the answer
        // alone would not reach the tool.
        EXPECT_EQ(write(terminal, line.data(), line.size()), ssize_t(line.size()));
        // Read what follows, so that the tool never waits on a full terminal.
        while (read(terminal, buffer, sizeof buffer) > 0) {
        }
        int status = 0;
        // Comes after the terminal has been read to its end, so the child is not left blocked on
        // output while it is waited for.
        waitpid(pid, &status, 0);
        close(terminal);
        ASSERT_TRUE(WIFEXITED(status));
        if (answer == "y") {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(ReadClip(Path("out.nut")).pictures.size(), 2u);
        } else {
            // Declining gives the same status as the refusal without a terminal, and the file
            // keeps its text.
            EXPECT_EQ(WEXITSTATUS(status), 2);
            EXPECT_EQ(ReadFile(Path("out.nut")), "mine");
        }
    }
}

}  // namespace

// The command-line host run as a user runs it: list, describe, gallery and
// apply, their outputs read back, and every error path's exit status.
#include <signal.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "ToolFixture.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace tooltest;

// Checks both forms of list: the text one loosely, by looking for substrings, and the JSON one
// field by field for a single known effect, so that new effects can be added without touching this
// test.
TEST_F(EffectsffTool, ListShowsEffectsWithTheirParameters) {
    Result const text = Run({"list"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("negate"), std::string::npos);
    EXPECT_NE(text.out.find("EffectNegateVideo"), std::string::npos);
    EXPECT_NE(text.out.find("channels"), std::string::npos);

    Result const json = Run({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    Json const all = Json::parse(json.out);
    ASSERT_TRUE(all.is_array());
    // Set once negate turns up. Without it the loop would pass on a catalog that lacks the effect,
    // since its detailed checks run only on a match.
    bool found = false;
    for (auto const& e : all) {
        // Checked before the skip below, so it holds for each entry and not just for negate.
        EXPECT_TRUE(e["kind"] == "video" || e["kind"] == "audio");
        if (e["name"] != "negate")
            continue;
        found = true;
        EXPECT_EQ(e["classId"], "EffectNegateVideo");
        EXPECT_EQ(e["implName"], "FFMPEG");
        // An assertion that ends the test, because the next line indexes the first parameter.
        ASSERT_EQ(e["parameters"].size(), 1u);
        Json const& p = e["parameters"][0];
        EXPECT_EQ(p["key"], "channels");
        EXPECT_EQ(p["type"], "int");
        // The default is compared as text while the range is a pair of numbers. A catalog that
        // printed the default as a bare 0 would fail here, as a JSON string and a JSON number
        // never compare equal.
        EXPECT_EQ(p["default"], "0");
        EXPECT_EQ(p["range"], Json::array({0.0, 15.0}));
        EXPECT_FALSE(p["help"].get<std::string>().empty());
    }
    EXPECT_TRUE(found);
}

TEST_F(EffectsffTool, DescribeAppliesSettingsByShortNameOrClassId) {
    // The short name and the class id must lead to the same effect, so the same checks run for
    // both.
    for (char const* name : {"negate", "EffectNegateVideo"}) {
        Result const r = Run({"describe", name, "channels=3"});
        ASSERT_EQ(r.status, 0) << r.err;
        Json const j = Json::parse(r.out);
        EXPECT_EQ(j["settings"]["channels"], 3);
        // channels is a bit mask: 1 is red, 2 green, 4 blue. The value 3 is 1 + 2, so the filter
        // string built from it negates r and g and has no entry for b.
        EXPECT_EQ(j["statistics"]["Options"], "lutrgb='r=negval:g=negval:'");
    }
    // Booleans as words or digits; enumerations by name or number.
    ASSERT_TRUE(Listed("emboss"));
    {
        // The setting is given as the digit 1 but must come back as a JSON true, which shows that
        // describe prints the parsed value and not the text it was given. The offset shows that a
        // minus sign is accepted.
        Result const r = Run({"describe", "emboss", "keepColor=1", "offset=-3"});
        ASSERT_EQ(r.status, 0) << r.err;
        Json const j = Json::parse(r.out);
        EXPECT_EQ(j["settings"]["keepColor"], true);
        EXPECT_EQ(j["settings"]["offset"], -3);
    }
    Result const e = Run({"describe", "edgedetect", "mode=colormix"});
    ASSERT_EQ(e.status, 0) << e.err;
    // The name given on the command line comes back as its number: colormix is 2.
    EXPECT_EQ(Json::parse(e.out)["settings"]["mode"], 2);
}

// Mistakes found while the command line is read. Each must end with status 2, exactly one line on
// standard error that holds the given text, and nothing on standard output, so that a script
// reading the output never takes an error for a result.
TEST_F(EffectsffTool, BadCommandLinesGiveOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> const cases = {
        {{"describe", "nosuch"}, "unknown effect 'nosuch'"},
        {{"describe", "negate", "chanels=3"}, "has no parameter 'chanels'"},
        {{"describe", "negate", "channels=red"}, "'channels' expects an integer"},
        {{"describe", "negate", "channels"}, "expected key=value"},
        {{"describe", "emboss", "keepColor=yes"}, "'keepColor' expects true, false, 1 or 0"},
        {{"describe", "edgedetect", "mode=sharp"}, "'mode' has no value"},
        {{"frobnicate"}, "unknown command"},
        {{"list", "--xml"}, "list: unknown option '--xml'"},
    };
    for (auto const& c : cases) {
        Result const r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(OneLine(r.err).find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Kept out of the table because the loader's message is only required to name the library; it
    // is not held to one line here.
    Result const r = Run({"--plugin", Path("missing.so"), "list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("missing.so"), std::string::npos) << r.err;
}

// Runs the same describe with and without -v 30. The first must show the filter string the library
// built, where channels=1 gives red alone; the second must leave standard error completely empty.
TEST_F(EffectsffTool, VerboseLevelThirtyShowsTheLibraryTrace) {
    Result const r = Run({"-v", "30", "describe", "negate", "channels=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("EffectNegateVideo settings: lutrgb='r=negval:'"), std::string::npos)
        << r.err;
    EXPECT_EQ(Run({"describe", "negate", "channels=1"}).err, "");
}

// Takes the list of effects from list --json and looks for one picture per video effect, so the
// test follows the catalog. It then checks one picture's pixels and the layout of the contact
// sheet.
TEST_F(EffectsffTool, GalleryWritesOnePictureEachAndALabelledSheet) {
    Result const r = Run({"gallery", "-o", Path("gallery")});
    ASSERT_EQ(r.status, 0) << r.err;
    Result const json = Run({"list", "--json"});
    // Counts the video effects, for the number of tiles expected on the contact sheet further
    // down.
    int videoEffects = 0;
    for (auto const& e : Json::parse(json.out)) {
        if (e["kind"] != "video")
            continue;
        ++videoEffects;
        // An effect without a short name is listed as "-". Its picture is then named after the
        // class id, which keeps such effects from all sharing one file name.
        std::string const name =
            e["name"] != "-" ? e["name"].get<std::string>() : e["classId"].get<std::string>();
        Clip const picture = ReadClip(Path("gallery/" + name + ".png"));
        ASSERT_TRUE(picture.opened) << name;
        ASSERT_EQ(picture.pictures.size(), 1u) << name;
    }
    // The untouched test picture, written beside the effects' pictures, serves as the reference
    // for the negated one.
    Clip const original = ReadClip(Path("gallery/original.png"));
    Clip const negated = ReadClip(Path("gallery/negate.png"));
    ASSERT_EQ(original.pictures.size(), 1u);
    ASSERT_EQ(negated.pictures.size(), 1u);
    // The gallery setting inverts red, green and blue of the test picture.
    auto const& o = original.pictures[0];
    auto const& n = negated.pictures[0];
    ASSERT_EQ(o.width, n.width);
    // One pixel is enough, as inverting is the same everywhere: a channel value of 40 must become
    // 215. The equal widths asserted above make the same coordinates mean the same place in both
    // pictures.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(n.At(10, 20, c), 255 - o.At(10, 20, c));

    Clip const sheet = ReadClip(Path("gallery/contact-sheet.png"));
    ASSERT_EQ(sheet.pictures.size(), 1u);
    // The original, every effect, and the interlaced picture the
    // deinterlacers are shown on.
    int const tiles = videoEffects + 1 + (Exists(Path("gallery/interlaced.png")) ? 1 : 0),
              rows = (tiles + 3) / 4;
    // Four columns of 320 pixel tiles, each followed by a gap of 8, after a left margin of 8: 8 +
    // 4 * 328 = 1320.
    EXPECT_EQ(sheet.width, 8 + 4 * (320 + 8));
    // Each row is a 240 pixel tile, a 22 pixel label strip and a gap of 8. The row count is
    // rounded up, so 9 tiles give (9 + 3) / 4 = 3 rows and a height of 8 + 3 * 270 = 818.
    EXPECT_EQ(sheet.height, 8 + rows * (240 + 22 + 8));
    // A label: light pixels in the strip under the first tile.
    auto const& s = sheet.pictures[0];
    // Scans the strip from y 248 to 269 below the first tile. Only the number of light pixels is
    // checked and not the text, so a change of font does not break the test.
    int light = 0;
    for (int y = 8 + 240; y < 8 + 240 + 22; ++y)
        for (int x = 8; x < 8 + 320; ++x)
            light += s.At(x, y, 0) > 200;
    EXPECT_GT(light, 50);
}

// ------------------------------------------------------------------ apply

TEST_F(EffectsffTool, ApplyNegateAndFlipGiveExactPicturesTimesAndAspect) {
    // The fixture's pixels come from Pattern(frame, x, y, channel), so the expected output can be
    // computed exactly. Every step from reading to writing must be lossless for that to hold,
    // which is why the output is .nut with ffv1.
    std::string const input = FixtureClip();
    struct Case {
        std::string effect;
        // Gives the value expected at one place of the output. The arguments are the output clip,
        // the frame number, x, y and the channel, where 0 is blue, 1 green and 2 red.
        std::function<uint8_t(Clip const&, int, int, int, int)> expected;
    };
    ASSERT_TRUE(Listed("flip"));
    std::vector<Case> const cases = {
        {"negate:channels=7",
         [](Clip const&, int i, int x, int y, int c) {
             // Mask 7 sets all three colour bits, so each channel is inverted.
             return static_cast<uint8_t>(255 - Pattern(i, x, y, c));
         }},
        {"negate:channels=2",
         [](Clip const&, int i, int x, int y, int c) {
             // Mask 2 is green alone, which is channel 1 here. Blue and red must come through
             // unchanged, so a filter that touched a neighbouring channel would be caught.
             return static_cast<uint8_t>(c == 1 ? 255 - Pattern(i, x, y, c) : Pattern(i, x, y, c));
         }},
        {"flip:horizontal=true", [](Clip const& clip, int i, int x, int y,
                                    int c) { return Pattern(i, clip.width - 1 - x, y, c); }},
        {"flip:vertical=true", [](Clip const& clip, int i, int x, int y,
                                  int c) { return Pattern(i, x, clip.height - 1 - y, c); }},
    };
    for (auto const& c : cases) {
        std::string const output = Path("out.nut");
        Result const r = Run({"apply", "-q", "-i", input, "-o", output, "-e", c.effect});
        ASSERT_EQ(r.status, 0) << c.effect << ": " << r.err;
        Clip const clip = ReadClip(output);
        ASSERT_EQ(clip.pictures.size(), 10u) << c.effect;
        EXPECT_EQ(clip.videoCodec, "ffv1");
        // The aspect ratio is compared by cross multiplication, so 4:3 and an unreduced 8:6 both
        // pass.
        EXPECT_EQ(clip.sarNum * 3, clip.sarDen * 4) << c.effect;
        for (int i = 0; i < 10; ++i) {
            auto const& p = clip.pictures[i];
            ASSERT_EQ(p.width, 32);
            ASSERT_EQ(p.height, 24);
            EXPECT_EQ(p.timeUs, i * 40000) << c.effect;
            // Mismatches are counted and reported once per frame. A check on each value could
            // print up to 32 * 24 * 3 = 2304 failures for a single wrong frame.
            int wrong = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 32; ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        wrong += p.At(x, y, ch) != c.expected(clip, i, x, y, ch);
            EXPECT_EQ(wrong, 0) << c.effect << " frame " << i;
        }
        // The next case writes the same name without -y, and a file left from this case must not
        // be read as the next one's result.
        std::remove(output.c_str());
    }
}

// N frames marked interlaced give 2N - 1 pictures half a frame apart at the
// doubled rate; unmarked frames pass as they are, in a stream that declares
// the input's rate.
TEST_F(EffectsffTool, ApplyDeinterlacersFollowTheFramesInterlaceMark) {
    ASSERT_TRUE(Listed("deinterlace2x"));
    // Ten frames with square pixels. The frames carry no interlace mark of their own, so
    // --interlaced in the cases below is what marks them.
    std::string const input = FixtureClip(10, 32, 24, 1, 1);
    struct Case {
        std::vector<std::string> options;
        size_t pictures;
        int64_t step;
        bool exact;
        int rate;  // declared frames a second
    };
    // With ten marked frames, deinterlace2x gives 2 * 10 - 1 = 19 pictures, 20000 microseconds
    // apart, in a stream declared at 50 a second. deinterlace keeps the count and the 40000
    // microsecond step. Without the mark, both must hand the frames through unchanged, which is
    // what exact stands for.
    for (Case const& c :
         {Case{{"--interlaced", "tff", "-e", "deinterlace2x"}, 19, 20000, false, 50},
          Case{{"--interlaced", "bff", "-e", "deinterlace2x"}, 19, 20000, false, 50},
          Case{{"--interlaced", "tff", "-e", "deinterlace"}, 10, 40000, false, 25},
          Case{{"-e", "deinterlace2x"}, 10, 40000, true, 25},
          Case{{"-e", "deinterlace"}, 10, 40000, true, 25}}) {
        std::string const output = Path("out.nut");
        std::vector<std::string> args = {"apply", "-q", "-i", input, "-o", output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // A label for failure messages made of the first two options and the last. Each case has
        // at least two options, so the indexing is valid.
        std::string const what = c.options[0] + " " + c.options[1] + " " + c.options.back();
        Result const r = Run(args);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        Clip const clip = ReadClip(output);
        ASSERT_EQ(clip.pictures.size(), c.pictures) << what;
        EXPECT_EQ(clip.rateNum, c.rate) << what;
        EXPECT_EQ(clip.rateDen, 1) << what;
        for (size_t i = 0; i < clip.pictures.size(); ++i) {
            auto const& p = clip.pictures[i];
            // The pictures must be evenly spaced from zero. For the doubled rate, picture 3 is due
            // at 60000 microseconds, halfway between input frames 1 and 2.
            EXPECT_EQ(p.timeUs, int64_t(i) * c.step) << what << " picture " << i;
            ASSERT_EQ(p.width, 32);
            ASSERT_EQ(p.height, 24);
            // Marked frames are filtered, so their pixels have no simple expected value here. The
            // woven clip below checks which field they show.
            if (!c.exact)
                continue;
            int wrong = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 32; ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        wrong += p.At(x, y, ch) != Pattern(int(i), x, y, ch);
            EXPECT_EQ(wrong, 0) << what << " picture " << i;
        }
        std::remove(output.c_str());
    }

    // Each frame woven from two flat fields, top (even rows) and bottom,
    // both brighter frame by frame. Each frame's own picture shows its top
    // field (the deinterlacer keeps the even rows); the picture between two
    // frames starts with the second field of the earlier one: the bottom
    // field when the top comes first, the top field when the bottom does.
    auto top = [](int i) { return 20 + 10 * i; };
    // The two fields stay far apart in brightness: over the four frames the top runs from 20 to 50
    // and the bottom from 150 to 180. A picture built from the wrong field, or from the wrong
    // frame, therefore misses the tolerance of 3.
    auto bottom = [](int i) { return 150 + 10 * i; };
    WriteClip(Path("woven.nut"), 4, 32, 24, 1, 1,
              [&](int i, int, int y, int) { return uint8_t(y % 2 == 0 ? top(i) : bottom(i)); });
    for (std::string const order : {"tff", "bff"}) {
        Result const woven = Run({"apply", "-q", "-y", "-i", Path("woven.nut"), "-o",
                                  Path("out.nut"), "--interlaced", order, "-e", "deinterlace2x"});
        ASSERT_EQ(woven.status, 0) << order << ": " << woven.err;
        Clip const clip = ReadClip(Path("out.nut"));
        // Four frames give 2 * 4 - 1 = 7 pictures. The test must stop on any other count, as the
        // loop indexes all seven.
        ASSERT_EQ(clip.pictures.size(), 7u) << order;
        for (int k = 0; k < 7; ++k) {
            int const frame = k / 2;
            // Even pictures stand for a frame itself, odd ones for the moment after it. Picture 3
            // belongs to frame 1: with tff it shows the bottom field, 160, and with bff the top
            // field, 30. Swapping the field order in the tool would exchange exactly these odd
            // pictures.
            int const expected = k % 2 == 0 || order == "bff" ? top(frame) : bottom(frame);
            int wrong = 0;
            // The rows next to the edges are filtered with fewer neighbours.
            for (int y = 2; y < 22; ++y)
                for (int x = 0; x < 32; ++x)
                    wrong += std::abs(clip.pictures[k].At(x, y, 1) - expected) > 3;
            EXPECT_EQ(wrong, 0) << order << " picture " << k << " should show "
                                << (expected == top(frame) ? "top" : "bottom") << " field " << frame
                                << " (" << expected << "), shows "
                                << int(clip.pictures[k].At(5, 10, 1));
        }
    }

    // Anything but the two known words is refused instead of falling back to a default order, and
    // the refusal must come before an output file is left behind.
    Result const r = Run(
        {"apply", "-i", input, "-o", Path("bad.nut"), "--interlaced", "top", "-e", "deinterlace"});
    ExpectRefused(r, "--interlaced takes tff or bff, not 'top'");
    ExpectNothingWritten("bad.nut");
}

TEST_F(EffectsffTool, ApplyRotateAndBorderChangeTheGeometryTheyNegotiate) {
    // A pixel aspect of 4:3 that is not square, so that the quarter turn below has to change it
    // and a forgotten swap shows up.
    std::string const input = FixtureClip(5, 32, 24, 4, 3);
    ASSERT_TRUE(Listed("rotate"));
    {
        Result const r = Run({"apply", "-q", "-i", input, "-o", Path("rot.nut"), "-e",
                              "rotate:angle=90:sizeMode=pad"});
        ASSERT_EQ(r.status, 0) << r.err;
        Clip const clip = ReadClip(Path("rot.nut"));
        ASSERT_EQ(clip.pictures.size(), 5u);
        ASSERT_EQ(clip.width, 24);
        ASSERT_EQ(clip.height, 32);
        // Turned pixels: wide ones become tall.
        EXPECT_EQ(clip.sarNum * 4, clip.sarDen * 3);
        // A clockwise quarter turn: the left column becomes the top row.
        auto const& p = clip.pictures[2];
        // Maps each output pixel back to its source. Output (0, 0) comes from input (0, 23), the
        // bottom of the left column, and output (23, 0) from input (0, 0). A turn the other way,
        // or a mirrored one, gives other coordinates.
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 24; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += p.At(x, y, c) != Pattern(2, y, 23 - x, c);
        EXPECT_EQ(wrong, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(clip.pictures[i].timeUs, i * 40000);

        // Any other angle on a canvas that holds the turned picture: the
        // output takes the size the frames come in, unsqueezed.
        ASSERT_EQ(Run({"apply", "-q", "-i", input, "-o", Path("rot20.nut"), "-e",
                       "rotate:angle=20:sizeMode=pad"})
                      .status,
                  0);
        Clip const turned = ReadClip(Path("rot20.nut"));
        ASSERT_EQ(turned.pictures.size(), 5u);
        // 32x24 turned by 20 degrees needs about 38x34.
        EXPECT_GE(turned.width, 38);
        // The height needed is 32 * sin 20 + 24 * cos 20, about 10.9 + 22.6 = 33.5, and the width
        // 32 * cos 20 + 24 * sin 20, about 38.3. Only lower bounds are checked, which leaves the
        // filter free to round up or to pad to an even size.
        EXPECT_GE(turned.height, 33);
        // The corners are uncovered: black.
        EXPECT_EQ(turned.pictures[0].At(0, 0, 0), 0);
        EXPECT_EQ(turned.pictures[0].At(0, 0, 2), 0);
    }
    ASSERT_TRUE(Listed("border"));
    {
        Result const r = Run({"apply", "-q", "-i", input, "-o", Path("border.nut"), "-e",
                              "border:left=4:right=4:top=2:bottom=2:color=#ff0000ff"});
        ASSERT_EQ(r.status, 0) << r.err;
        Clip const clip = ReadClip(Path("border.nut"));
        ASSERT_EQ(clip.pictures.size(), 5u);
        auto const& p = clip.pictures[0];
        // A red frame around the picture, whatever the size it gives.
        EXPECT_EQ(p.At(0, 0, 2), 255);
        EXPECT_EQ(p.At(0, 0, 1), 0);
        EXPECT_EQ(p.At(p.width - 1, p.height - 1, 2), 255);
        // The centre must not have both no blue and full red. This fails if the border's colour
        // covered the whole picture instead of only its edges.
        EXPECT_EQ(
            p.At(p.width / 2, p.height / 2, 0) == 0 && p.At(p.width / 2, p.height / 2, 2) == 255,
            false);
    }
}

// What describe prints must be usable as a preset. Each case runs apply twice, once with the
// preset and once with the same settings given by -e, and compares the two outputs picture by
// picture.
TEST_F(EffectsffTool, PresetFromDescribeGivesTheCommandLineResult) {
    std::string const input = FixtureClip(6);
    Result const d = Run({"describe", "negate", "channels=5"});
    ASSERT_EQ(d.status, 0);
    { std::ofstream(Path("one.json")) << d.out; }
    // A chain: an array of describe objects.
    Result const e = Run({"describe", "edgedetect", "low=0.2", "high=0.5"});
    { std::ofstream(Path("chain.json")) << "[" << d.out << "," << e.out << "]"; }
    // A class with two implementations: the preset's implName decides
    // everything, down to the pictures held back for the doubled rate.
    Result const twice = Run({"describe", "deinterlace2x"});
    ASSERT_EQ(twice.status, 0) << twice.err;
    { std::ofstream(Path("twice.json")) << twice.out; }
    // Both ways of asking for the same chain, and the number of pictures both must give.
    struct Case {
        std::vector<std::string> preset, commandLine;
        std::size_t pictures;
    };
    // Six frames in give six out, except for the doubled rate on marked frames, where 2 * 6 - 1 =
    // 11 are due. The count is stated and not just compared, so two runs that both lost a picture
    // do not pass as equal.
    std::vector<Case> const cases = {
        {{"--preset", Path("one.json")}, {"-e", "negate:channels=5"}, 6},
        {{"--preset", Path("chain.json")},
         {"-e", "negate:channels=5", "-e", "edgedetect:low=0.2:high=0.5"},
         6},
        {{"--interlaced", "tff", "--preset", Path("twice.json")},
         {"--interlaced", "tff", "-e", "deinterlace2x"},
         11},
    };
    for (auto const& c : cases) {
        // -y is needed because every case writes a.nut and b.nut again.
        std::vector<std::string> a = {"apply", "-q", "-y", "-i", input, "-o", Path("a.nut")};
        a.insert(a.end(), c.preset.begin(), c.preset.end());
        std::vector<std::string> b = {"apply", "-q", "-y", "-i", input, "-o", Path("b.nut")};
        b.insert(b.end(), c.commandLine.begin(), c.commandLine.end());
        ASSERT_EQ(Run(a).status, 0);
        ASSERT_EQ(Run(b).status, 0);
        Clip const ca = ReadClip(Path("a.nut")), cb = ReadClip(Path("b.nut"));
        ASSERT_EQ(ca.pictures.size(), c.pictures) << c.preset.back();
        ASSERT_EQ(cb.pictures.size(), c.pictures) << c.preset.back();
        for (std::size_t i = 0; i < c.pictures; ++i) {
            EXPECT_EQ(ca.pictures[i].timeUs, cb.pictures[i].timeUs) << i;
            EXPECT_EQ(ca.pictures[i].bgr0, cb.pictures[i].bgr0) << i;
        }
        // And it did something.
        EXPECT_NE(ca.pictures[0].At(3, 3, 0), Pattern(0, 3, 3, 0));
    }
}

// Runs apply with one thing wrong at a time: inputs, effects, presets, encoders, output names and
// option values. Whatever the stage at which the error is found, the run must be refused with the
// given message and no output may remain.
TEST_F(EffectsffTool, ApplyErrorsExitTwoAndLeaveNothing) {
    std::string const input = FixtureClip(3);
    // Has sound but no picture, for the case that asks for a video effect on it.
    tooltest::WriteWav(Path("tone.wav"), 8000, 8000);
    {
        // Three presets that fail at different steps: text that ends inside the object, valid JSON
        // naming no known effect, and a known effect with a misspelt key. Each stream is a
        // temporary, closed at the end of its statement, so the contents are on disk before the
        // tool reads them.
        std::ofstream(Path("broken.json")) << "{\"effect\": \"negate\", ";
        std::ofstream(Path("unknown.json")) << "{\"effect\": \"nosuch\"}";
        std::ofstream(Path("badkey.json"))
            << "{\"effect\": \"negate\", \"settings\": {\"chanels\": 1}}";
        std::ofstream(Path("text.mkv")) << "not a video";
    }
    // Found only when the finished file is renamed into place.
    ASSERT_EQ(mkdir(Path("dir.nut").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::string const out = Path("out.nut"), wav = Path("out.wav");
    // The audio cases use a generated test: input since it carries a tone. The fixture clip has no
    // audio stream, and the last case relies on that. The directory case passes -y so that the
    // name being taken is not what stops it.
    std::vector<Case> const cases = {
        {{"-i", Path("missing.nut"), "-o", out}, "cannot open"},
        {{"-i", Path("text.mkv"), "-o", out}, "cannot open"},
        {{"-i", Path("tone.wav"), "-o", out, "-e", "negate:channels=7"}, "has no video stream"},
        {{"-i", input, "-o", out, "-e", "nosuch"}, "unknown effect 'nosuch'"},
        {{"-i", input, "-o", out, "-e", "negate:chanels=1"}, "has no parameter 'chanels'"},
        {{"-i", input, "-o", out, "-e", "negate:channels=x"}, "expects an integer"},
        {{"-i", input, "-o", out, "-c:v", "nosuch"}, "unknown encoder 'nosuch'"},
        {{"-i", input, "-o", out, "--preset", Path("broken.json")}, "is not valid JSON"},
        {{"-i", input, "-o", out, "--preset", Path("unknown.json")}, "unknown effect 'nosuch'"},
        {{"-i", input, "-o", out, "--preset", Path("badkey.json")}, "has no parameter 'chanels'"},
        {{"-i", input, "-o", out, "--preset", Path("none.json")}, "cannot read preset"},
        {{"-i", input, "-o", Path("out.xyz")}, "cannot tell the output format"},
        {{"-i", input, "-o", Path("no/such/dir/out.nut")}, "cannot write"},
        {{"-y", "-i", input, "-o", Path("dir.nut")}, "dir.nut': Is a directory"},
        {{"-i", "test:0x10:1", "-o", out}, "test:WIDTHxHEIGHT:SECONDS"},
        {{"-i", input}, "needs -o"},
        {{"-i", input, "-o", out, "--audio", "negate"}, "negate is a video effect"},
        {{"-i", input, "-o", out, "-pix_fmt", "purple"}, "unknown pixel format 'purple'"},
        {{"-i", input, "-o", out, "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-i", input, "-o", out, "-threads", "two"}, "-threads takes a whole number"},
        {{"-i", input, "-o", out, "-threads", "-1"}, "-threads takes a whole number"},
        {{"-i", input, "-o", out, "-threads", "4x"}, "-threads takes a whole number"},
        {{"-i", input, "-o", out, "-threads", " 2"}, "-threads takes a whole number"},
        {{"-i", input, "-o", out, "-threads", "+2"}, "-threads takes a whole number"},
        {{"-i", input, "-o", out, "-e", "colorspace"}, "colorspace needs formats="},
        {{"-i", input, "-o", out, "-e", "colorspace:formats="}, "colorspace needs formats="},
        {{"-i", "test:64x48:1", "-o", wav, "--audio", "resample:rate=8000"},
         "resample needs layout="},
        {{"-i", "test:64x48:1", "-o", wav, "--audio", "resample:layout=mono"},
         "resample needs rate="},
        {{"-i", "test:64x48:1", "-o", wav, "--audio", "resample:rate=8000:layout=nine"},
         "Unknown channel layout nine"},
        {{"-i", "test:64x48:1", "-o", wav, "--audio", "resample:rate=8000:layout=mono:format=x"},
         "Unknown sample format x"},
        {{"-i", "test:64x48:1", "-o", wav, "-e", "negate"}, "takes no video"},
        {{"-i", input, "-o", wav}, "has no audio stream"},
    };
    for (auto const& c : cases) {
        std::vector<std::string> args = {"apply"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result const r = Run(args);
        ExpectRefused(r, c.message);
        ExpectNothingWritten("out.nut");
        ExpectNothingWritten("out.xyz");
        ExpectNothingWritten("out.wav");
        // The directory that stood in the way of the output must be left as it was, with no
        // finished or partial file moved into it.
        EXPECT_TRUE(DirEntries(Path("dir.nut")).empty());
    }
}

TEST_F(EffectsffTool, ApplyRefusesToWriteOverItsInput) {
    std::string const input = FixtureClip(3);
    std::string const before = ReadFile(input);
    // The same file under two spellings. The second has an extra "/./", so comparing the two path
    // strings alone would not notice that input and output are one file.
    for (std::string const& output : {input, dir_ + "/./fixture.nut"}) {
        Result const r = Run({"apply", "-i", input, "-o", output, "-e", "negate:channels=7"});
        ExpectRefused(r, "is the input");
    }
    // The refusal has to come before the file is opened for writing; otherwise the input would
    // already be cut short although the message was right.
    EXPECT_EQ(ReadFile(input), before);
    ExpectNothingWritten("none");
}

TEST_F(EffectsffTool, AnEffectFailingOnAFrameExitsThreeAndLeavesNothing) {
    std::string const input = FixtureClip(3);
    // FFmpeg refuses the threshold when the graph is built for the first frame.
    Result const r =
        Run({"apply", "-i", input, "-o", Path("out.nut"), "-e", "edgedetect:low=5:high=9"});
    // Status 3 separates a failure during processing from a bad command line, which gives 2. The
    // settings are well formed here, so describing them finds nothing wrong.
    EXPECT_EQ(r.status, 3) << r.err;
    // FFmpeg may log lines of its own first, so only the tool's last message is examined. If there
    // is none, rfind gives npos and substr throws, which fails the test too.
    std::string const last = r.err.substr(r.err.rfind("effectsff: "));
    EXPECT_NE(last.find("frame 0 at 0.000 s"), std::string::npos) << r.err;
    ExpectNothingWritten("out.nut");
}

TEST_F(EffectsffTool, TestClipsCarryATimedPictureAndATone) {
    Result const r = Run({"apply", "-q", "-i", "test:64x48:2", "-o", Path("t.nut")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    Clip const clip = ReadClip(Path("t.nut"));
    // Two seconds at 25 frames a second are 50 pictures, the last of them starting at 49 * 40000 =
    // 1960000 microseconds.
    ASSERT_EQ(clip.pictures.size(), 50u);
    EXPECT_EQ(clip.pictures[49].timeUs, 49 * 40000);
    EXPECT_EQ(clip.audioCodec, "pcm_s16le");
    EXPECT_GT(clip.audioPackets, 0);

    // Copied when no audio effect is given and the container takes it.
    ASSERT_EQ(Run({"apply", "-q", "-i", Path("t.nut"), "-o", Path("copy.mkv")}).status, 0);
    Clip const copy = ReadClip(Path("copy.mkv"));
    EXPECT_EQ(copy.audioCodec, "pcm_s16le");
    // The same codec with the same number of packets shows that the sound was passed on as it was
    // and not encoded anew.
    EXPECT_EQ(copy.audioPackets, clip.audioPackets);
    EXPECT_EQ(copy.pictures.size(), 50u);
    // Encoded where it cannot be copied.
    ASSERT_EQ(Run({"apply", "-q", "-i", Path("t.nut"), "-o", Path("enc.mp4")}).status, 0);
    Clip const mp4 = ReadClip(Path("enc.mp4"));
    EXPECT_EQ(mp4.audioCodec, "aac");
    EXPECT_EQ(mp4.audioSampleRate, 48000);
    // All two seconds of it: 1024 samples a packet at 48 kHz.
    EXPECT_GE(mp4.audioPackets, 93);
    EXPECT_EQ(mp4.pictures.size(), 50u);
}

// The test clip's two seconds of 440 Hz through the resampler: the file
// holds the rate, layout and sample format asked for (the input's format
// when none is), all two seconds of samples and the tone itself.
// A line the resampler logs on every buffer past its room: once a run at
// the default level, never with -q, each time at -v 1.
TEST_F(EffectsffTool, RepeatedLibraryLinesArePrintedOncePerRun) {
    struct Case {
        std::vector<std::string> options;
        int least, most;
    };
    // The bounds on how often the line may appear: exactly once by default, not at all with -q,
    // and at least twice with -v 1, where repeats are not held back. The 1000 is only a generous
    // ceiling.
    for (Case const& c : {Case{{}, 1, 1}, Case{{"-q"}, 0, 0}, Case{{"-v", "1"}, 2, 1000}}) {
        std::vector<std::string> args = c.options;
        // The empty string marks the place of the output path, which the loop body fills in. The
        // very high rate makes each converted buffer outgrow its room, which provokes the line; a
        // tenth of a second keeps the run short.
        for (std::string const a : {"apply", "-i", "test:64x48:0.1", "-o", "", "--audio",
                                    "resample:rate=72000000:layout=mono:format=s16"})
            args.push_back(a.empty() ? Path("huge.wav") : a);
        Result const r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        int lines = 0;
        // Counts the occurrences by searching on from one character past the last hit, until find
        // gives npos.
        for (std::size_t at = r.err.find("audio buffer is probably too small");
             at != std::string::npos; at = r.err.find("audio buffer is probably too small", at + 1))
            ++lines;
        std::string const what = c.options.empty() ? "default" : c.options[0];
        EXPECT_GE(lines, c.least) << what << ": " << r.err;
        EXPECT_LE(lines, c.most) << what << ": " << r.err;
        // At 72 million two-byte samples a second, even this short file is about 14 MB, so it is
        // removed between the cases.
        std::remove(Path("huge.wav").c_str());
    }
}

TEST_F(EffectsffTool, ApplyResampleWritesWhatTheChainNegotiated) {
    struct Case {
        std::string input, output, effect;
        int formatTag, channels, rate, bits;
    };
    // The order of the cases matters: the last one reads the mono.wav that the first one wrote.
    // Format tag 1 is integer PCM and 3 is floating point. Where no sample format is given, the
    // input's 16 bits must be kept.
    std::vector<Case> const cases = {
        {"test:64x48:2", "mono.wav", "resample:rate=44100:layout=mono:format=s16", 1, 1, 44100, 16},
        {"test:64x48:2", "float.wav", "resample:rate=22050:layout=stereo:format=fltp", 3, 2, 22050,
         32},
        {"test:64x48:2", "kept.wav", "resample:layout=stereo:rate=32000", 1, 2, 32000, 16},
        // An audio-only input.
        {Path("mono.wav"), "again.wav", "resample:rate=48000:layout=stereo", 1, 2, 48000, 16},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        Result const r =
            Run({"apply", "-q", "-i", c.input, "-o", Path(c.output), "--audio", c.effect});
        ASSERT_EQ(r.status, 0) << r.err;
        tooltest::Wav const wav = tooltest::ReadWav(Path(c.output));
        ASSERT_TRUE(wav.read);
        EXPECT_EQ(wav.formatTag, c.formatTag);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.sampleRate, c.rate);
        EXPECT_EQ(wav.bitsPerSample, c.bits);
        // Two seconds, and at most the resampler's cleared delay past them.
        EXPECT_GE(wav.Frames(), 2 * c.rate);
        // At 44100 Hz the file must hold from 88200 to 88264 samples per channel: no sound cut off
        // at the end, and no more than the small delay added.
        EXPECT_LE(wav.Frames(), 2 * c.rate + 64);
        // A 440 Hz tone crosses zero twice in each period, so two seconds give 440 * 2 * 2 = 1760
        // crossings, whatever the sample rate. A tone played at the wrong speed would change the
        // count, and checking each channel finds one left silent.
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(Crossings(wav, ch), 1760, 3) << "channel " << ch;
        // Crossings say nothing about loudness, so this makes sure that the tone did not come out
        // nearly silent.
        EXPECT_GT(*std::max_element(wav.samples.begin(), wav.samples.end()), 0.05);
    }
    // Into a container with video: the audio encoder takes the chain's rate.
    Result const r = Run({"apply", "-q", "-i", "test:64x48:2", "-o", Path("r.mkv"), "--audio",
                          "resample:rate=22050:layout=mono"});
    ASSERT_EQ(r.status, 0) << r.err;
    Clip const mkv = ReadClip(Path("r.mkv"));
    EXPECT_EQ(mkv.audioCodec, "aac");
    EXPECT_EQ(mkv.audioSampleRate, 22050);
    EXPECT_EQ(mkv.pictures.size(), 50u);
}

TEST_F(EffectsffTool, OutputKindsFollowTheExtension) {
    std::string const input = FixtureClip(4);
    struct Case {
        std::string output;
        std::string codec;
        std::size_t pictures;
    };
    // Four frames go in. The video containers keep all four, while a plain .png name without a
    // number pattern holds a single picture.
    std::vector<Case> const cases = {
        {"o.mkv", "", 4},
        {"o.mp4", "", 4},
        {"o.y4m", "wrapped_avframe", 4},
        {"o.png", "png", 1},
    };
    for (auto const& c : cases) {
        Result const r =
            Run({"apply", "-q", "-i", input, "-o", Path(c.output), "-e", "negate:channels=7"});
        ASSERT_EQ(r.status, 0) << c.output << ": " << r.err;
        Clip const clip = ReadClip(Path(c.output));
        EXPECT_EQ(clip.pictures.size(), c.pictures) << c.output;
        EXPECT_EQ(clip.width, 32) << c.output;
    }
    // A numbered sequence: one file per frame, from 1.
    ASSERT_EQ(Run({"apply", "-q", "-i", input, "-o", Path("seq%02d.png")}).status, 0);
    // File numbers start at 1 and fixture frames at 0, hence the i - 1 below: seq01.png is frame
    // 0.
    for (int i = 1; i <= 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seq%02d.png", i);
        Clip const still = ReadClip(Path(name));
        ASSERT_EQ(still.pictures.size(), 1u) << name;
        // Lossless: the fixture's own picture.
        EXPECT_EQ(still.pictures[0].At(5, 6, 2), Pattern(i - 1, 5, 6, 2)) << name;
    }
    // A fifth file would mean that a frame was written twice or that the numbering ran on past the
    // input.
    EXPECT_FALSE(Exists(Path("seq05.png")));
    // Explicit encoder and quality.
    ASSERT_EQ(Run({"apply", "-q", "-i", input, "-o", Path("m.mkv"), "-c:v", "mpeg4"}).status, 0);
    EXPECT_EQ(ReadClip(Path("m.mkv")).videoCodec, "mpeg4");
    // The default encoder for .nut is ffv1, which is lossless and has no such quality setting. The
    // option must be refused with status 2 and not silently ignored.
    Result const crf = Run({"apply", "-q", "-i", input, "-o", Path("c.nut"), "-crf", "20"});
    EXPECT_EQ(crf.status, 2);
    EXPECT_NE(crf.err.find("takes no -crf"), std::string::npos) << crf.err;
}

// Mean absolute difference of consecutive pictures inside a central window.
double Shake(Clip const& clip, int margin) {
    double sum = 0;
    long count = 0;
    for (std::size_t i = 1; i < clip.pictures.size(); ++i) {
        auto const& a = clip.pictures[i - 1];
        auto const& b = clip.pictures[i];
        // The margin leaves out the edges, where a stabilized picture may have been shifted or
        // filled in. With 160x120 pictures and a margin of 30, a window of 100x60 is compared.
        for (int y = margin; y < a.height - margin; ++y)
            for (int x = margin; x < a.width - margin; ++x) {
                sum += std::abs(a.At(x, y, 1) - b.At(x, y, 1));
                ++count;
            }
    }
    // Gives 0 when there was nothing to compare: fewer than two pictures, or a margin that leaves
    // no window. Since 0 also reads as perfectly steady, the caller checks the number of pictures
    // first.
    return count ? sum / count : 0;
}

TEST_F(EffectsffTool, StabilizeRunsBothStepsAndRemovesTheTransforms) {
    ASSERT_TRUE(Listed("stabilizer"));
    // A still, textured scene seen by a shaking camera.
    auto scene = [](int i, int x, int y, int c) {
        // The camera's offset, at most 6 pixels sideways and 5 up or down. The two unrelated
        // frequencies keep the motion from settling into a short cycle that smoothing could
        // mistake for a pan.
        int const dx = static_cast<int>(6 * std::sin(i * 1.7)),
                  dy = static_cast<int>(5 * std::cos(i * 2.3));
        // Adding 20 keeps both coordinates positive, at least 14, so the divisions and remainders
        // below never meet a negative number.
        int const sx = x + dx + 20, sy = y + dy + 20;
        // Blocks of 6 pixels with a fine grain give the motion search something to follow. The
        // largest value is 199 + 2 * 20 = 239, so the cast to eight bits never wraps.
        return static_cast<uint8_t>(((sx / 6) * 37 + (sy / 6) * 91 + (sx * sy) % 7) % 200 + c * 20);
    };
    tooltest::WriteClip(Path("shaky.nut"), 40, 160, 120, 1, 1, scene);
    // libvidstab 1.1 never frees the transforms it reads (vsReadLocalMotionsFile,
    // cameraPathGaussian); under LeakSanitizer these runs forgive that library
    // alone, found by full unwinding since it keeps no frame pointers.
    ScopedEnv const asan("ASAN_OPTIONS", ":fast_unwind_on_malloc=0");
    ScopedEnv const lsan("LSAN_OPTIONS",
                         ":fast_unwind_on_malloc=0:suppressions=" + VidstabSuppressionsIn(dir_));
    // The child process inherits this, so its temporary transforms file lands in the test's own
    // folder, where the directory scan below would find it if it were left behind.
    setenv("TMPDIR", dir_.c_str(), 1);
    Result const r =
        Run({"apply", "-q", "-i", Path("shaky.nut"), "-o", Path("steady.nut"), "--stabilize"});
    unsetenv("TMPDIR");
    ASSERT_EQ(r.status, 0) << r.err;
    Clip const shaky = ReadClip(Path("shaky.nut"));
    Clip const steady = ReadClip(Path("steady.nut"));
    ASSERT_EQ(steady.pictures.size(), 40u);
    EXPECT_EQ(steady.width, 160);
    // Requires at least 30 percent less change between pictures than in the shaky clip. A ratio
    // against the input avoids a fixed limit that would depend on the texture.
    EXPECT_LT(Shake(steady, 30), 0.7 * Shake(shaky, 30))
        << Shake(steady, 30) << " vs " << Shake(shaky, 30);
    for (auto const& n : DirEntries(dir_))
        EXPECT_EQ(n.find("effectsff-transforms"), std::string::npos) << "left behind: " << n;

    // A failing run removes them too: a missing input, and pictures of an
    // odd size, which vid.stab would abort the process on (the analysis
    // runs through the graph builder that refuses them for the effect).
    tooltest::WriteClip(Path("tiny.nut"), 3, 3, 3, 1, 1, scene);
    // An odd width with an even height; the tiny clip is odd in both. Each has to be refused for
    // its size.
    tooltest::WriteClip(Path("odd.nut"), 3, 33, 24, 1, 1, scene);
    struct Case {
        std::string input, message;
    };
    for (Case const& c : {Case{"missing.nut", "cannot open"},
                          Case{"tiny.nut", "needs an even frame width and height"},
                          Case{"odd.nut", "needs an even frame width and height"}}) {
        setenv("TMPDIR", dir_.c_str(), 1);
        Result const bad = Run({"apply", "-i", Path(c.input), "-o", Path("x.nut"), "--stabilize"});
        unsetenv("TMPDIR");
        // An ordinary exit with status 2 is also the proof that the process was not aborted inside
        // the stabilizing library.
        EXPECT_EQ(bad.status, 2) << c.input << ": " << bad.err;
        EXPECT_NE(OneLine(bad.err).find(c.message), std::string::npos) << bad.err;
        ExpectNothingWritten("x.nut");
        for (auto const& n : DirEntries(dir_))
            EXPECT_EQ(n.find("effectsff-transforms"), std::string::npos) << "left behind: " << n;
    }
}

// libgomp prints the settings it took when OMP_DISPLAY_ENV is set; the
// passive policy is the one that never spins.
TEST_F(EffectsffTool, OpenMPThreadsWaitPassivelyUnlessTheUserChose) {
    char const* old = std::getenv("OMP_WAIT_POLICY");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // variable is changed below.
    std::string const kept = old ? old : "";
    setenv("OMP_DISPLAY_ENV", "verbose", 1);
    unsetenv("OMP_WAIT_POLICY");
    Result const unset = Run({"--version"});
    setenv("OMP_WAIT_POLICY", "active", 1);
    Result const chosen = Run({"--version"});
    // The environment is put back before the first assertion. A failed ASSERT leaves the function
    // at once and would otherwise pass the changed variables on to later tests in this process.
    unsetenv("OMP_DISPLAY_ENV");
    if (old)
        setenv("OMP_WAIT_POLICY", kept.c_str(), 1);
    else
        unsetenv("OMP_WAIT_POLICY");
    ASSERT_EQ(unset.status, 0) << unset.err;
    EXPECT_NE(unset.out.find("effectsff"), std::string::npos) << unset.out;
    // Only a build that loads OpenMP prints this block, and without it there is nothing to check.
    // The runs have still shown that --version works.
    if (unset.err.find("OPENMP DISPLAY ENVIRONMENT") == std::string::npos)
        GTEST_SKIP() << "the tool loads no OpenMP runtime";
    // The runtime that ran the command is the last to print.
    std::string const spin = "GOMP_SPINCOUNT = '";
    auto const at = unset.err.rfind(spin);
    ASSERT_NE(at, std::string::npos) << unset.err;
    // Compares two characters, the digit and the closing quote, so only a spin count of exactly 0
    // passes; a longer number that starts with 0 does not.
    EXPECT_EQ(unset.err.compare(at + spin.size(), 2, "0'"), 0) << unset.err;
    // The user's own choice must reach the runtime unchanged: the tool may supply a default but
    // not override a value already set.
    EXPECT_NE(chosen.err.find("OMP_WAIT_POLICY = 'ACTIVE'"), std::string::npos) << chosen.err;
}

// Interrupts a long run once it is clearly writing, then checks that what was finished so far ends
// up as a readable file under the requested name. It works in three steps: wait for the partial
// file to grow, send the signal, read the output.
TEST_F(EffectsffTool, InterruptFinalisesAPlayableOutput) {
    std::string const output = Path("long.nut");
    std::vector<std::string> argv = {
        EFFECTSFF_TOOL,     "--plugin", EFFECTSFF_PLUGIN, "apply", "-i",
        "test:320x240:600", "-o",       output,           "-e",    "negate:channels=7"};
    // Started without waiting, since the process id is needed to send the signal while it runs. At
    // 25 frames a second the 600 second clip has 15000 frames, enough for the signal to arrive
    // well before the end.
    pid_t const pid = Spawn(argv, Path(".o"), Path(".e"));
    // Wait for frames to be written, then press Ctrl-C.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string temp;
    while (std::chrono::steady_clock::now() < deadline && temp.empty()) {
        for (auto const& n : DirEntries(dir_)) {
            struct stat st {};
            // The output grows under a temporary name containing ".part-". Waiting for more than
            // 200000 bytes means that frames have been written and not just a header. The stat
            // call can fail if the file vanishes after the listing, and that entry is then
            // skipped.
            if (n.find(".part-") != std::string::npos && stat(Path(n).c_str(), &st) == 0 &&
                st.st_size > 200000) {
                temp = n;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(temp.empty()) << "no output appeared";
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // The tool has to catch the signal and leave by a normal exit. Being killed by SIGINT would
    // make this false, and the file would not have been finished.
    ASSERT_TRUE(WIFEXITED(status));
    // 128 plus the number of the signal, 2 for SIGINT, as shells report it.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(ReadFile(Path(".e")).find("interrupted"), std::string::npos);
    Clip const clip = ReadClip(output);
    ASSERT_TRUE(clip.opened);
    EXPECT_GT(clip.pictures.size(), 0u);
    // Fewer than the full 15000 shows that the signal really cut the run short.
    EXPECT_LT(clip.pictures.size(), 15000u);
    // The pictures kept must run from the first without a gap, each 40000 microseconds after the
    // one before, so only the end is missing.
    for (std::size_t i = 0; i < clip.pictures.size(); ++i)
        ASSERT_EQ(clip.pictures[i].timeUs, static_cast<int64_t>(i) * 40000);
    ExpectNothingWritten("none");
}

}  // namespace

namespace {

// Adds nothing to its base; it gives the tests on help, version and suggestions a suite name of
// their own.
class EffectsffUsage : public EffectsffTool {};

TEST_F(EffectsffUsage, HelpAndVersionGoToStandardOutputWithStatusZero) {
    Result const version = Run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    // rfind with position 0 only looks at the very start, so this is a test for a prefix: nothing
    // may be printed before the name.
    EXPECT_EQ(version.out.rfind("effectsff ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("libavfilter "), std::string::npos) << version.out;
    // The long and the short flag, on their own and after a command. All four must print usage on
    // standard output and leave standard error empty, as help that was asked for is not an error.
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"apply", "--help"}, {"list", "-h"}}) {
        Result const r = Run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out.rfind("usage: effectsff", 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    EXPECT_NE(Run({"apply", "--help"}).out.find("-i INPUT -o OUTPUT"), std::string::npos);
    // Help for one command must not include the usage of another.
    EXPECT_EQ(Run({"list", "--help"}).out.find("apply -i"), std::string::npos);
}

TEST_F(EffectsffUsage, MistypedNamesSuggestTheClosestAndListTakesOneEffect) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A difference in case alone is still a mistake, so CHANNELS is refused, but it is close
    // enough to get the suggestion. Suggestions cover parameter keys and effect names, for
    // describe and list alike.
    std::vector<Case> const cases = {
        {{"describe", "negate", "chanels=3"}, "(did you mean 'channels'?)"},
        {{"describe", "negate", "CHANNELS=3"}, "(did you mean 'channels'?)"},
        {{"describe", "negat"}, "(did you mean 'negate'?)"},
        {{"list", "rotat"}, "(did you mean 'rotate'?)"},
    };
    for (auto const& c : cases) {
        Result const r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing close: no suggestion.
    EXPECT_EQ(Run({"describe", "zzzzzzzz"}).err.find("did you mean"), std::string::npos);

    Result const one = Run({"list", "negate"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.rfind("negate ", 0), 0u) << one.out;
    EXPECT_NE(one.out.find("channels"), std::string::npos);
    // With a name given, the listing is narrowed to that effect, so another effect's class must
    // not show up.
    EXPECT_EQ(one.out.find("EffectFlip"), std::string::npos) << one.out;
    Result const json = Run({"list", "EffectNegateVideo", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // One entry, found by class id, with the option accepted after the name.
    EXPECT_EQ(Json::parse(json.out).size(), 1u);
}

}  // namespace

// ffmpeg's habits in `apply`, on files made by ffmpeg: containers by
// extension or -f, pipes, encoder options, trimming, progress for programs,
// log levels, and the issue's own command lines as written.
#include <algorithm>
#include <cmath>

#include "ToolFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using namespace tooltest;

// Shared pieces for the tests below: a media file with several labelled streams and two checks on
// what was written. The checks are static and keep no state; Tracks writes into the test's own
// paths, so a second call with the same name in one test names the same file again.
class EffectsffHabits : public EffectsffTool {
protected:
    // Two seconds of testsrc2 with two AAC tracks, as ffmpeg writes them:
    // English at 440 Hz, French at 880 Hz titled "Commentary"; in an mkv
    // also a German subrip track (One 0.2-0.6 s, Two 1.0-1.4, Three 1.6-1.9).
    std::string Tracks(std::string const& name, bool subtitles) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before ffmpeg opens the file. It is written even when no subtitles are wanted, because
        // the command below names it as an input in both cases.
        std::ofstream(Path("subs.srt")) << "1\n00:00:00,200 --> 00:00:00,600\nOne\n\n"
                                           "2\n00:00:01,000 --> 00:00:01,400\nTwo\n\n"
                                           "3\n00:00:01,600 --> 00:00:01,900\nThree\n";
        // ffmpeg numbers its inputs in the order given: 0 the pictures, 1 the 440 Hz tone, 2 the
        // 880 Hz tone, 3 the subtitles. The explicit maps are needed because ffmpeg would
        // otherwise keep one audio stream. They also fix the order in the file, on which tests
        // that use streams[2] and streams[3] depend.
        std::vector<std::string> args = {"-f",   "lavfi",
                                         "-i",   "testsrc2=size=64x48:rate=25:duration=2",
                                         "-f",   "lavfi",
                                         "-i",   "sine=frequency=440:duration=2",
                                         "-f",   "lavfi",
                                         "-i",   "sine=frequency=880:duration=2",
                                         "-i",   Path("subs.srt"),
                                         "-map", "0",
                                         "-map", "1",
                                         "-map", "2"};
        // Without this map the subtitle file is opened but nothing of it is written, since
        // explicit maps switch off ffmpeg's own choice of streams. Copying keeps the codec subrip,
        // which the summaries and the warning text in the tests name.
        if (subtitles)
            args.insert(args.end(),
                        {"-map", "3", "-c:s", "copy", "-metadata:s:s:0", "language=deu"});
        // The a:0 and a:1 in these options count the audio streams of the output, not the inputs.
        // Just the French one gets a title, and the map test relies on that: there 0:m:title has
        // to select this stream alone.
        args.insert(args.end(), {"-c:v", "libx264", "-c:a", "aac", "-metadata:s:a:0",
                                 "language=eng", "-metadata:s:a:1", "language=fra",
                                 "-metadata:s:a:1", "title=Commentary", Path(name)});
        // An ASSERT cannot be used in a function that returns a value, so a failed ffmpeg run is
        // recorded here and the caller goes on with the path; its later checks then fail as well.
        EXPECT_EQ(FFmpeg(args), 0) << name;
        return Path(name);
    }

    // Decodable audio streams carrying the tones in this order (440 Hz,
    // 880 Hz), `seconds` long.
    static void ExpectTones(Streams const& file, std::vector<int> const& tones, double seconds) {
        // Pointers into the caller's `file`, which outlives them. Streams of other types are
        // skipped, so tones[i] belongs to the i-th audio stream whatever lies between them.
        std::vector<StreamRead const*> audio;
        for (auto const& s : file.streams)
            if (s.type == "audio")
                audio.push_back(&s);
        // The counts must agree before the loop uses one index for both lists. The ASSERT leaves
        // this helper but not the test that called it.
        ASSERT_EQ(audio.size(), tones.size()) << file.Summary();
        for (std::size_t i = 0; i < tones.size(); ++i) {
            SCOPED_TRACE("audio stream " + std::to_string(i));
            EXPECT_EQ(audio[i]->damaged, 0);
            // AAC's priming and last frame may add up to two frames of silence.
            EXPECT_NEAR(double(audio[i]->samples) / audio[i]->sampleRate, seconds, 0.1);
            // A sine crosses zero twice in a period, so 440 Hz should give 880 crossings a second,
            // and 2 percent allows 17.6 either way. The nominal length is the divisor, not the
            // decoded one: padding is silent and would lower the rate without changing the tone.
            EXPECT_NEAR(audio[i]->crossings / seconds, 2.0 * tones[i], 0.02 * 2 * tones[i]);
        }
    }

    // Tells whether b is a flipped left to right, exactly and without tolerance. It therefore
    // suits pictures that went through lossless codecs between the two readings, as in both tests
    // that call it.
    static bool SamePicturesMirrored(Picture const& a, Picture const& b) {
        if (a.width != b.width || a.height != b.height)
            return false;
        // With equal sizes settled, each component of a is compared with the one at the mirrored
        // column of b: at a width of 64, column 0 against 63 and column 1 against 62. One
        // differing component is enough to fail.
        int wrong = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += a.At(x, y, c) != b.At(a.width - 1 - x, y, c);
        return wrong == 0;
    }
};

// One H.264 and AAC input is written to ten outputs, and the codecs found in each tell what was
// chosen for that container. The second loop covers the cases where no container can be settled
// on.
TEST_F(EffectsffHabits, ContainersFollowTheExtensionOrMinusFWithCodecsThatSuitThem) {
    std::string const input = Made("in.mp4", 0.5, {"-c:v", "libx264", "-c:a", "aac"});
    // An empty codec name means the output must have no stream of that kind, as ReadClip reports
    // it. The audio containers therefore leave `video` empty, and the picture formats leave
    // `audio` empty.
    struct Case {
        std::string output;
        std::vector<std::string> options;
        std::string video, audio;
        std::size_t pictures;  // 0: no video
    };
    // Half a second at 25 pictures a second is 12.5, written here as 13 and compared with a
    // tolerance of one. The row for o.bin shows -f deciding where the extension says nothing.
    std::vector<Case> const cases = {
        {"o.mov", {}, "h264", "aac", 13},
        {"o.webm", {}, "vp9", "opus", 13},
        {"o.ts", {}, "h264", "aac", 13},
        // FFmpeg's own defaults for what we do not name (its AAC copied).
        {"o.avi", {}, "mpeg4", "aac", 13},
        {"o.flac", {}, "", "flac", 0},
        {"o.mp3", {}, "", "mp3", 0},
        {"o.ogg", {}, "", "vorbis", 0},
        {"o.jpg", {}, "mjpeg", "", 1},
        {"o.gif", {}, "gif", "", 13},
        {"o.bin", {"-f", "matroska"}, "h264", "aac", 13},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        Result const r = ApplyTo(input, c.output, c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        Clip const clip = ReadClip(Path(c.output));
        // Stops at this row if the file could not be opened, since the codecs and counts below
        // would then say nothing about the choice made.
        ASSERT_TRUE(clip.opened);
        EXPECT_EQ(clip.videoCodec, c.video);
        EXPECT_EQ(clip.audioCodec, c.audio);
        // The tolerance of one picture is for the moving outputs. With a count of 0 or 1 it drops
        // to nothing: an audio file must hold no picture, and the jpg exactly one, though the
        // input has about thirteen.
        EXPECT_NEAR(double(clip.pictures.size()), double(c.pictures), c.pictures > 1 ? 1 : 0);
        if (c.pictures) {
            EXPECT_EQ(clip.width, 64);
        }
    }
    for (auto const& [options, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-o", Path("o.xyz")}, "cannot tell the output format"},
             {{"-o", Path("o.bin"), "-f", "nosuch"}, "unknown output format 'nosuch'"},
             {{"-o", "-"}, "writing to standard output needs -f FORMAT"}}) {
        // The rows bring their own -o, because the output name, or the dash for standard output,
        // is part of what is refused.
        std::vector<std::string> args = {"apply", "-i", input};
        args.insert(args.end(), options.begin(), options.end());
        Result const r = Run(args);
        ExpectRefused(r, message);
    }
}

// What ffmpeg writes is read, and each stream goes into the output as ffmpeg
// would put it there: copied where the container takes it as it is (its
// header tells, not only its codec list), else encoded; an input without
// pictures gives an output without them.
TEST_F(EffectsffHabits, EveryKindOfInputGoesIntoEveryContainerAsFFmpegPutsIt) {
    // Kept in a variable of its own because this input without pictures is treated apart below: it
    // is exempt from the picture count, and the refusals at the end are made with it.
    std::string const flac = Path("in.flac");
    ASSERT_EQ(FFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", flac}), 0);
    // One input and what becomes of it. The summaries are matched by position with `outputs`
    // further down, so a container added to or moved in one list needs the same change in the
    // other.
    struct Case {
        std::string input;
        std::vector<std::string> summaries;  // of the mkv, mp4, mov and nut made from it
    };
    // The pictures are encoded anew in each row, to H.264 or, for NUT, to FFV1, whatever the input
    // held. The audio is what varies: Opus stays Opus in mkv, mp4 and nut but becomes AAC in mov.
    std::vector<Case> const cases = {
        {Made("in.mov", 1, {"-c:v", "libx264", "-c:a", "aac"}),
         {"video:h264 audio:aac", "video:h264 audio:aac", "video:h264 audio:aac",
          "video:ffv1 audio:aac"}},
        {Made("in.webm", 1, {}),
         {"video:h264 audio:opus", "video:h264 audio:opus", "video:h264 audio:aac",
          "video:ffv1 audio:opus"}},
        // MP4 names MPEG audio of every layer mp3, as with ffmpeg's copy.
        {Made("in.ts", 1, {}),
         {"video:h264 audio:mp2", "video:h264 audio:mp3", "video:h264 audio:mp2",
          "video:ffv1 audio:mp2"}},
        // MP4 takes FLAC only as experimental, MOV not at all.
        {Made("in.mkv", 1, {"-c:v", "libx264", "-c:a", "flac"}),
         {"video:h264 audio:flac", "video:h264 audio:aac", "video:h264 audio:aac",
          "video:ffv1 audio:flac"}},
        {flac, {"audio:flac", "audio:aac", "audio:aac", "audio:flac"}},
    };
    std::vector<std::string> const outputs = {"o.mkv", "o.mp4", "o.mov", "o.nut"};
    for (auto const& c : cases) {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE(c.input.substr(c.input.rfind('/') + 1) + " -> " + outputs[i]);
            // The -y is needed because the inputs take turns at the same four output names; from
            // the second input on, the file is already there.
            Result const r = Run({"apply", "-q", "-y", "-i", c.input, "-o", Path(outputs[i])});
            ASSERT_EQ(r.status, 0) << r.err;
            Streams const out = ReadStreams(Path(outputs[i]));
            EXPECT_EQ(out.Summary(), c.summaries[i]);
            // A stream listed with the right codec could still be empty or broken. Decoding it and
            // counting the tone's crossings shows that the sound itself came through, copied or
            // encoded.
            ExpectTones(out, {440}, 1);
            if (c.input != flac) {
                EXPECT_EQ(ReadClip(Path(outputs[i])).pictures.size(), 25u);
            }
        }
    }
    // Without pictures, what is asked of them is refused; -c:a copy where
    // the header refuses the codec too.
    for (auto const& [options, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-i", flac, "-o", Path("x.mkv"), "-e", "flip:horizontal=true"},
              "'" + flac + "' has no video stream"},
             {{"-i", flac, "-o", Path("x.mkv"), "-c:v", "ffv1"}, "has no video stream"},
             {{"-i", flac, "-o", Path("x.mp4"), "-c:a", "copy"},
              "-c:a copy: flac audio cannot go into mp4 as it is"}}) {
        // The rows differ in container, so the checks after the run look for both names; a refusal
        // must come before either file is created.
        std::vector<std::string> args = {"apply"};
        args.insert(args.end(), options.begin(), options.end());
        Result const r = Run(args);
        ExpectRefused(r, message);
        ExpectNothingWritten("x.mkv");
        ExpectNothingWritten("x.mp4");
    }
}

// -i - and -o -: the media through standard input and output, nothing
// written beside.
TEST_F(EffectsffHabits, PipesCarryTheMediaInAndOut) {
    // Stops with a plain message if the effect is not listed, as the run below names it with -e
    // and would otherwise fail less clearly.
    ASSERT_TRUE(Listed("flip"));
    // Both codecs are lossless, and NUT output gets FFV1 by default, so the pictures that come out
    // can be compared exactly with those that went in.
    std::string const input = Made("in.nut", 0.5, {"-c:v", "ffv1", "-c:a", "pcm_s16le"});
    // The second argument of Run is the file fed to standard input. The -f here stands after -i
    // and so names the output's format; the input's is found from the data.
    Result const r =
        Run({"apply", "-i", "-", "-f", "nut", "-o", "-", "-e", "flip:horizontal=true"}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    // Binary mode keeps the bytes of the media as they are, and the temporary stream closes the
    // file before ReadClip opens it on the next line.
    std::ofstream(Path("piped.nut"), std::ios::binary) << r.out;
    Clip const in = ReadClip(input), out = ReadClip(Path("piped.nut"));
    // Must hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(out.pictures.size(), in.pictures.size());
    EXPECT_EQ(out.audioCodec, "pcm_s16le");
    for (std::size_t i = 0; i < in.pictures.size(); ++i)
        EXPECT_TRUE(SamePicturesMirrored(in.pictures[i], out.pictures[i])) << "picture " << i;
    // Raw pictures to a player.
    Result const y4m = Run({"apply", "-q", "-i", "-", "-f", "yuv4mpegpipe", "-o", "-"}, input);
    ASSERT_EQ(y4m.status, 0) << y4m.err;
    // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
    // the output begins with the header. Anything else the tool printed to standard output first
    // would make it fail, and a player could not read the stream.
    EXPECT_EQ(y4m.out.rfind("YUV4MPEG2 W64 H48", 0), 0u);
    ExpectNothingWritten("none");
}

// An option counts as delivered when two opposite values for it move the size of the file the
// expected way. Refusals follow for options that the encoder or the container does not take.
TEST_F(EffectsffHabits, EncoderOptionsReachTheEncoders) {
    std::string const input = Made("in.mkv", 2, {"-c:v", "libx264", "-c:a", "libvorbis"});
    // Runs the tool with the given options and returns the size of o.mp4 in bytes. It needs at
    // least one option, as the failure message prints the first. Each call replaces the file and
    // leaves its own behind, which the pixel format check below makes use of.
    auto size = [&](std::vector<std::string> const& options) {
        std::vector<std::string> args = {"apply", "-q", "-y", "-i", input, "-o", Path("o.mp4")};
        args.insert(args.end(), options.begin(), options.end());
        Result const r = Run(args);
        EXPECT_EQ(r.status, 0) << options[0] << ": " << r.err;
        return ReadFile(Path("o.mp4")).size();
    };
    EXPECT_LT(size({"-b:v", "10k"}), size({"-b:v", "2M"}));
    // At the same -crf, x264's fastest preset compresses less well than its slowest, so the file
    // is larger. Equal sizes would mean that -preset was dropped on the way.
    EXPECT_GT(size({"-preset", "ultrafast", "-crf", "20"}),
              size({"-preset", "veryslow", "-crf", "20"}));
    // The high -crf keeps the pictures small, so that the difference between 32 and 256 kbit/s of
    // audio is not lost in the total. Naming aac makes the audio be encoded; a copied stream has
    // no bit rate to set.
    EXPECT_LT(size({"-b:a", "32k", "-c:a", "aac", "-crf", "40"}),
              size({"-b:a", "256k", "-c:a", "aac", "-crf", "40"}));
    // A higher quantizer means coarser pictures and fewer bytes, so qp=50 must give the smaller
    // file. The next line sends the same setting through -x264-params, where several pairs are
    // joined by colons.
    EXPECT_LT(size({"-opt:v", "qp=50"}), size({"-opt:v", "qp=5"}));
    EXPECT_LT(size({"-x264-params", "qp=50:bframes=0"}), size({"-x264-params", "qp=5"}));
    // Called for the file it leaves, not for its size; the next line reads the pixel format from
    // that o.mp4.
    size({"-pix_fmt", "yuv444p"});
    EXPECT_EQ(ReadClip(Path("o.mp4")).pixelFormat, "yuv444p");
    Result const mov =
        Run({"apply", "-q", "-i", input, "-o", Path("o.mov"), "-c:a", "aac", "-b:a", "64k"});
    ASSERT_EQ(mov.status, 0) << mov.err;
    EXPECT_EQ(ReadClip(Path("o.mov")).audioCodec, "aac");

    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // Which encoder refuses depends on the container when none is named: -preset fails for x.nut
    // because its pictures go to ffv1, though mp4 takes the same option above. The wav row fails
    // on the vorbis audio the input was made with.
    for (auto const& c : std::vector<Case>{
             {{"-o", Path("x.nut"), "-preset", "fast"}, "encoder 'ffv1' takes no -preset"},
             {{"-o", Path("x.mp4"), "-opt:v", "nosuch=1"},
              "encoder 'libx264' takes no -opt:v nosuch"},
             {{"-o", Path("x.mp4"), "-opt:v", "nosuch"}, "-opt:v takes KEY=VALUE"},
             {{"-o", Path("x.mp4"), "-c:a", "nosuch"}, "unknown encoder 'nosuch'"},
             {{"-o", Path("x.mp4"), "-c:v", "copy"}, "-c:v copy is not offered"},
             {{"-o", Path("x.wav"), "-c:a", "copy"}, "vorbis audio cannot go into wav as it is"}}) {
        std::vector<std::string> args = {"apply", "-i", input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result const r = Run(args);
        ExpectRefused(r, c.message);
        ExpectNothingWritten("x.nut");
        ExpectNothingWritten("x.mp4");
        ExpectNothingWritten("x.wav");
    }
}

// -ss before -i seeks, after it decodes up to the point; both give the
// same pictures, timed from 0.
TEST_F(EffectsffHabits, TrimmingKeepsThePicturesAskedFor) {
    // Twenty pictures 40 ms apart, 0.8 s in all. The values in them follow from Pattern and the
    // picture's number, so a picture in the output can be traced back to its place in the input.
    std::string const input = FixtureClip(20, 32, 24, 1, 1);
    // `first` is the number of the input picture that must come out first, and `count` how many
    // must follow from there, itself included.
    struct Case {
        std::vector<std::string> before, after;
        int first;
        std::size_t count;
    };
    // At 40 ms a picture, 0.2 s is picture 5, which leaves 15 of the 20. A range from 0.2 to 0.4
    // holds pictures 5 to 9: the one that starts exactly at the end, number 10, is not part of it.
    std::vector<Case> const cases = {
        {{"-ss", "0.2"}, {}, 5, 15},           {{}, {"-ss", "0.2"}, 5, 15},
        {{"-ss", "0.2"}, {"-t", "0.2"}, 5, 5}, {{}, {"-ss", "0.2", "-to", "0.4"}, 5, 5},
        {{}, {"-to", "00:00:00.4"}, 0, 10},    {{}, {"-frames:v", "3"}, 0, 3},
    };
    for (auto const& c : cases) {
        std::vector<std::string> args = {"apply", "-q", "-y"};
        args.insert(args.end(), c.before.begin(), c.before.end());
        args.insert(args.end(), {"-i", input, "-o", Path("t.nut")});
        args.insert(args.end(), c.after.begin(), c.after.end());
        // Only a label for failures. It reads after[1] without a check, so a row with anything in
        // `after` must hold an option and its value.
        std::string const what = (c.before.empty() ? "" : c.before[0] + " ") +
                                 (c.after.empty() ? "" : c.after[0] + " " + c.after[1]);
        Result const r = Run(args);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        Clip const clip = ReadClip(Path("t.nut"));
        ASSERT_EQ(clip.pictures.size(), c.count) << what;
        for (std::size_t i = 0; i < clip.pictures.size(); ++i) {
            // Times start at 0 whatever was cut away in front. With -ss 0.2 the first picture
            // stood at 200000 microseconds in the input and must stand at 0 here, the second at
            // 40000.
            EXPECT_EQ(clip.pictures[i].timeUs, int64_t(i) * 40000) << what << " picture " << i;
            // One value of one pixel is compared, exactly, which NUT's lossless default codec
            // allows. With `first` at 5, output picture 2 must show the pattern of input picture
            // 7.
            EXPECT_EQ(clip.pictures[i].At(3, 4, 1), Pattern(c.first + int(i), 3, 4, 1))
                << what << " picture " << i;
        }
    }
    for (auto const& [options, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-ss", "soon"}, "-ss"},
             {{"-t", "1", "-to", "2"}, "apply takes -t or -to, not both"},
             {{"-frames:v", "-1"}, "-frames:v takes a whole number above 0"},
             // ffmpeg writes a file it cannot read back.
             {{"-frames:v", "0"}, "-frames:v takes a whole number above 0, not '0'"},
             {{"-ss", "5"}, "-ss is past the end of '" + input + "', which lasts"},
             {{"-ss", "0.3", "-to", "0.2"}, "-to"}}) {
        std::vector<std::string> args = {"apply", "-i", input, "-o", Path("bad.nut")};
        args.insert(args.end(), options.begin(), options.end());
        Result const r = Run(args);
        // These are usage errors with status 2, found before bad.nut is created. That includes an
        // -ss past the end, which can be told only once the input's length is known.
        EXPECT_EQ(r.status, 2) << options[0] << ": " << r.err;
        EXPECT_NE(OneLine(r.err).find(message), std::string::npos) << r.err;
        ExpectNothingWritten("bad.nut");
    }
}

// Decoded audio is cut to the sample as ffmpeg's trim filter cuts it,
// whichever side of -i the times are on; copied audio goes by whole packets
// as ffmpeg's -c:a copy does.
TEST_F(EffectsffHabits, TrimmedAudioIsCutToTheSampleAndCopiesAsFFmpegCopies) {
    // A 440 Hz tone at 44.1 kHz as AAC in mp4 (frames of 1024 samples), FLAC
    // in Matroska (4608 samples, times in milliseconds) and PCM in WAV.
    std::string const mp4 = Made("in.mp4", 2, {"-c:v", "libx264", "-c:a", "aac"});
    std::string const mkv = Made("in.mkv", 2, {"-c:v", "ffv1", "-c:a", "flac"});
    std::string const wav = Path("in.wav");
    ASSERT_EQ(FFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", wav}), 0);
    Wav const tone = ReadWav(wav);
    // Two seconds at 44100 samples. The expected lengths and offsets below multiply seconds by
    // 44100, so the rate has to be this one.
    ASSERT_EQ(tone.Frames(), 88200);
    // Puts the input between the options that belong before it and those that belong after. The
    // tool and ffmpeg get the same piece of command line from here, so both read the times on the
    // same side of -i; each caller adds its own output.
    auto command = [&](std::vector<std::string> const& before, std::string const& input,
                       std::vector<std::string> const& after) {
        std::vector<std::string> args = before;
        args.push_back("-i");
        args.push_back(input);
        args.insert(args.end(), after.begin(), after.end());
        return args;
    };
    // The expected range depends on the side of -i. With -t 1.2 before and -ss 0.5 after, the
    // input ends at 1.2 s and the first 0.5 s are dropped, which leaves 0.7 s. With both -ss 0.51
    // and -to 1.23 before, the end is on the input's timeline, so 0.72 s remain.
    struct Case {
        std::vector<std::string> before, after;
        double start, duration;  // what the output holds, in the input's seconds
    };
    // 0.5105 s is sample 22513, inside an AAC and a FLAC frame; -to after -i
    // counts on the output's timeline, which starts at -ss.
    std::vector<Case> const cases = {
        {{"-ss", "0.5", "-t", "0.7"}, {}, 0.5, 0.7},
        {{}, {"-ss", "0.5105", "-to", "1.23"}, 0.5105, 0.7195},
        {{"-ss", "0.5105"}, {"-to", "1.23"}, 0.5105, 1.23},
        {{"-ss", "0.51", "-to", "1.23"}, {}, 0.51, 0.72},
        {{"-t", "1.2"}, {"-ss", "0.5"}, 0.5, 0.7},
        {{}, {"-t", "0.3333"}, 0, 0.3333},
    };
    for (auto const& c : cases) {
        for (std::string const& input : {mp4, wav, mkv}) {
            std::vector<std::string> const line = command(c.before, input, c.after);
            // The label shows the command as tried, with the file's name in front and IN in place
            // of its full path.
            std::string what = input.substr(input.rfind('/') + 1);
            for (auto const& a : line)
                what += " " + (a == input ? std::string("IN") : a);
            SCOPED_TRACE(what);
            std::vector<std::string> args = {"apply", "-q", "-y", "-o", Path("ours.wav")};
            args.insert(args.end(), line.begin(), line.end());
            Result const r = Run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            Wav const ours = ReadWav(Path("ours.wav"));
            // Before -i, Matroska's seek may land after the first audio
            // packet that -ss needs (ffmpeg's does: the output then starts
            // up to a packet late), and its millisecond times place what
            // follows within a millisecond.
            bool const seeked = !c.before.empty() && c.before[0] == "-ss";
            // The exact checks below do not hold for this combination, so it gets a range and
            // skips the rest. For 0.7 s, or 30870 samples, anything from 26262 to 30914 passes: up
            // to one FLAC packet of 4608 samples short, or a millisecond, 44 samples, too long.
            if (input == mkv && seeked) {
                EXPECT_LE(ours.Frames(), std::llround(c.duration * 44100) + 44);
                EXPECT_GE(ours.Frames(), std::llround(c.duration * 44100) - 4608);
                continue;
            }
            // The length is rounded to the nearest sample: 0.3333 s is 14698.53 samples and must
            // give 14699, and 0.7195 s is 31729.95 and must give 31730.
            EXPECT_EQ(ours.Frames(), std::llround(c.duration * 44100));
            if (input != mkv) {
                // ffmpeg's own output, sample for sample (its AAC decoder is
                // ours, from the same packet).
                std::vector<std::string> reference = line;
                // The output goes last, after the options that follow -i, where ffmpeg expects it.
                // The copy leaves `line` as it was.
                reference.push_back(Path("ref.wav"));
                ASSERT_EQ(FFmpeg(reference), 0);
                EXPECT_TRUE(ours.samples == ReadWav(Path("ref.wav")).samples);
            }
            // WAV and FLAC give back the tone's own samples, so the output must be a stretch of
            // the original; AAC changes them and can be compared just with ffmpeg's decoding. The
            // offset counts frames but is used as an index into the samples, which relies on the
            // sine being mono.
            if (input != mp4) {
                auto const from = tone.samples.begin() + std::llround(c.start * 44100);
                EXPECT_TRUE(ours.Frames() <= tone.Frames() &&
                            std::equal(ours.samples.begin(), ours.samples.end(), from));
            }
        }
    }

    // With pictures, into a container that keeps times: the audio starts
    // with the first picture.
    Result const mkvOut = Run({"apply", "-q", "-i", mp4, "-o", Path("cut.mkv"), "-c:a", "flac",
                               "-ss", "0.5105", "-to", "1.23"});
    ASSERT_EQ(mkvOut.status, 0) << mkvOut.err;
    // FLAC loses nothing, so decoding the cut file gives exactly the samples the tool kept. They
    // are compared with ffmpeg's own cut of the same source, which shows that the presence of
    // pictures does not shift the audio cut.
    ASSERT_EQ(FFmpeg({"-i", Path("cut.mkv"), Path("cut.wav")}), 0);
    ASSERT_EQ(FFmpeg({"-i", mp4, "-ss", "0.5105", "-to", "1.23", Path("ref.wav")}), 0);
    EXPECT_TRUE(ReadWav(Path("cut.wav")).samples == ReadWav(Path("ref.wav")).samples);
    Clip const cut = ReadClip(Path("cut.mkv"));
    // The pictures are read by index just below, so an empty clip must stop the test here.
    ASSERT_FALSE(cut.pictures.empty());
    EXPECT_EQ(cut.audioFirstUs, 0);
    EXPECT_EQ(cut.pictures[0].timeUs, 0);

    // Copied AAC: the packets ffmpeg copies, from the same first time.
    for (auto const& [before, after] :
         std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
             {{"-ss", "0.51", "-t", "0.7"}, {}}, {{}, {"-ss", "0.51", "-t", "0.7"}}, {{}, {}}}) {
        std::vector<std::string> const line = command(before, mp4, after);
        // Both lists are empty in one row only, the untrimmed one, which checks that plain copying
        // agrees with ffmpeg before any cut is involved.
        SCOPED_TRACE(before.empty() ? after.empty() ? "untrimmed" : "after -i" : "before -i");
        std::vector<std::string> args = {"apply", "-q", "-y", "-o", Path("copy.mp4")};
        args.insert(args.end(), line.begin(), line.end());
        Result const r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> reference = line;
        // The tool copies AAC into mp4 without being told. ffmpeg would encode it again, so the
        // reference has to ask for the copy, and for the same picture encoder.
        reference.insert(reference.end(), {"-c:v", "libx264", "-c:a", "copy", Path("ref.mp4")});
        ASSERT_EQ(FFmpeg(reference), 0);
        Clip const ours = ReadClip(Path("copy.mp4")), theirs = ReadClip(Path("ref.mp4"));
        // A copy cannot cut inside a packet, and 0.51 s falls inside one: it is sample 22491, or
        // 21.96 packets of 1024. Which packet comes first and what time it gets are therefore
        // matters of convention, and ffmpeg's result is the measure.
        EXPECT_EQ(ours.audioPackets, theirs.audioPackets);
        EXPECT_EQ(ours.audioFirstUs, theirs.audioFirstUs);
    }
}

// Pictures are turned upright as their display matrix says, as ffmpeg's
// autorotate turns them; with -noautorotate they stay as stored and the
// output carries a matrix with which ffmpeg shows what the chain gives on
// the upright pictures.
TEST_F(EffectsffHabits, RotatedPicturesAreTurnedUprightOrKeepAMatrixThatShowsThemSo) {
    // The one source of all the inputs below. They are copies of its stream, so the stored
    // pictures are the same in each and just the matrix that tells how to show them differs.
    std::string const plain = Made("plain.mp4", 0.2, {"-c:v", "libx264", "-an"});
    // Later lines pick inputs by position, so the order matters: 0 to 2 are turned by 90, 180 and
    // 270 degrees, 3 and 4 mirrored, 5 and 6 turned and mirrored, 7 turned by 45. A new input
    // belongs at the end.
    std::vector<std::string> inputs;
    // ffmpeg 5.1 writes rotations on a stream copy; mirrored matrices are
    // written by its muxer from here.
    for (char const* degrees : {"90", "180", "270"}) {
        inputs.push_back(Path(std::string("rotate") + degrees + ".mp4"));
        ASSERT_EQ(FFmpeg({"-i", plain, "-c", "copy", "-metadata:s:v",
                          std::string("rotate=") + degrees, inputs.back()}),
                  0);
    }
    // A turn together with the axis the display is mirrored on. The rows set one flag each,
    // because mirroring on both axes at once is just a half turn, which the plain rotations
    // already cover.
    struct Matrix {
        char const* name;
        double degrees;
        bool leftRight, topBottom;
    };
    for (Matrix const& m :
         {Matrix{"flipH", 0, true, false}, Matrix{"flipV", 0, false, true},
          Matrix{"turnFlipH", 90, true, false}, Matrix{"turnFlipV", -90, false, true}}) {
        inputs.push_back(Path(std::string(m.name) + ".mp4"));
        CopyWithDisplayMatrix(plain, inputs.back(), m.degrees, m.leftRight, m.topBottom);
    }
    // No quarter turn: rotated on its own canvas.
    inputs.push_back(Path("rotate45.mp4"));
    ASSERT_EQ(FFmpeg({"-i", plain, "-c", "copy", "-metadata:s:v", "rotate=45", inputs.back()}), 0);
    // Equal means the same number of pictures, the same sizes and the same bytes. Two empty clips
    // count as different, so that two failed readings cannot pass for a match.
    auto same = [](Clip const& a, Clip const& b) {
        if (a.pictures.size() != b.pictures.size() || a.pictures.empty())
            return false;
        for (std::size_t i = 0; i < a.pictures.size(); ++i) {
            if (a.pictures[i].width != b.pictures[i].width ||
                a.pictures[i].height != b.pictures[i].height ||
                a.pictures[i].bgr0 != b.pictures[i].bgr0)
                return false;
        }
        return true;
    };
    // Takes its arguments by value because it puts the common ones in front. The -y lets the loops
    // below write ours.nut, kept.mp4 and upright.nut again and again.
    auto apply = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"apply", "-q", "-y"});
        Result const r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
    };
    // Kept as stored, losslessly, in a container that holds the matrix.
    std::vector<std::string> const lossless = {"-c:v", "libx264", "-opt:v", "qp=0"};
    // What a viewer sees: ffmpeg applies the matrix by default while decoding, and ffv1 stores the
    // result unchanged. shown.nut is written anew by each call, but the clip has been read by
    // then, so earlier results stay valid.
    auto shownByFFmpeg = [&](std::string const& path) {
        EXPECT_EQ(FFmpeg({"-i", path, "-c:v", "ffv1", Path("shown.nut")}), 0);
        return ReadClip(Path("shown.nut"));
    };
    for (std::string const& input : inputs) {
        SCOPED_TRACE(input.substr(input.rfind('/') + 1));
        Clip const upright = shownByFFmpeg(input);
        ASSERT_FALSE(upright.pictures.empty());
        apply({"-i", input, "-o", Path("ours.nut")});
        EXPECT_TRUE(same(ReadClip(Path("ours.nut")), upright));
        // The three that go on to -noautorotate are rotate90, flipV and turnFlipV: a plain quarter
        // turn, a plain mirroring and the two together.
        if (input != inputs[0] && input != inputs[4] && input != inputs[6])
            continue;
        std::vector<std::string> args = {"-noautorotate", "-i", input, "-o", Path("kept.mp4")};
        args.insert(args.end(), lossless.begin(), lossless.end());
        apply(args);
        Clip const kept = ReadClip(Path("kept.mp4"));
        // Nothing is done to the pictures here, so the matrix must be the input's own. The width
        // shows that they were not turned: a quarter turn of the 64x48 pictures would be 48 wide.
        EXPECT_EQ(kept.displayMatrix, ReadClip(input).displayMatrix);
        EXPECT_EQ(kept.width, 64);
        EXPECT_TRUE(same(shownByFFmpeg(Path("kept.mp4")), upright));
    }

    // A chain's flips and quarter turns, kept as stored: ffmpeg shows what
    // the chain gives on the upright pictures.
    for (std::vector<std::string> const& chain :
         {std::vector<std::string>{"-e", "flip:horizontal=true"},
          {"-e", "transpose:quarterTurns=1", "-e", "flip:vertical=true", "-e",
           "rotate:angle=90:sizeMode=3", "-e", "negate:channels=7"}}) {
        // A display that is just turned, rotate90, and one that is also mirrored, turnFlipH. On
        // the second a flip and a turn do not commute, so a matrix combined in the wrong order
        // would show.
        for (std::string const& input : {inputs[0], inputs[5]}) {
            SCOPED_TRACE(input.substr(input.rfind('/') + 1) + " " + chain[1]);
            std::vector<std::string> args = {"-i", input, "-o", Path("upright.nut")};
            args.insert(args.end(), chain.begin(), chain.end());
            apply(args);
            // The second of two runs with the same chain. The first applied it to upright
            // pictures; this one applies it to the stored ones and has to write a matrix that
            // makes up the difference. `args` is assigned afresh, so nothing of the first command
            // remains.
            args = {"-noautorotate", "-i", input, "-o", Path("kept.mp4")};
            args.insert(args.end(), lossless.begin(), lossless.end());
            args.insert(args.end(), chain.begin(), chain.end());
            apply(args);
            // The reference is read directly, since its pictures are already upright, while the
            // kept file is read as ffmpeg shows it. The second chain also negates the colours, so
            // the effects themselves must have run, not just the matrix changed.
            EXPECT_TRUE(same(shownByFFmpeg(Path("kept.mp4")), ReadClip(Path("upright.nut"))));
        }
    }

    // Upright pictures carry no matrix.
    apply({"-i", inputs[0], "-o", Path("ours.mp4")});
    // The pictures have been turned by the tool itself. If the matrix stayed in the file too,
    // players would turn them a second time.
    EXPECT_TRUE(ReadClip(Path("ours.mp4")).displayMatrix.empty());

    // What no matrix can show: a tilt on a mirrored display; a container
    // that keeps no matrix is said.
    Result const tilted = Run(
        {"apply", "-noautorotate", "-i", inputs[3], "-o", Path("x.mp4"), "-e", "rotate:angle=20"});
    EXPECT_EQ(tilted.status, 2);
    EXPECT_NE(OneLine(tilted.err).find("-noautorotate: the input is shown mirrored"),
              std::string::npos);
    ExpectNothingWritten("x.mp4");
    Result const mirrored = Run({"apply", "-noautorotate", "-i", inputs[7], "-o", Path("x.mp4"),
                                 "-e", "flip:vertical=true"});
    // The other way round from the case above: here the display is tilted, by 45 degrees, and it
    // is the chain that mirrors.
    EXPECT_EQ(mirrored.status, 2);
    EXPECT_NE(OneLine(mirrored.err).find("cannot be kept for a chain that mirrors"),
              std::string::npos);
    ExpectNothingWritten("x.mp4");
    Result const nut = Run({"apply", "-noautorotate", "-i", inputs[0], "-o", Path("x.nut")});
    // Not refused, unlike the two before: the file is written with the pictures as stored, and the
    // warning tells that the information on how to show them is lost.
    EXPECT_EQ(nut.status, 0) << nut.err;
    EXPECT_NE(nut.err.find("warning: -noautorotate: nut keeps no display matrix"),
              std::string::npos)
        << nut.err;
}

// Progress goes to standard output or a file in ffmpeg's key=value lines, and messages to standard
// error. The test checks that the two stay apart and that the numbers in the last block are those
// of the finished file.
TEST_F(EffectsffHabits, ProgressBlocksAndLogLevelsAreFFmpegs) {
    std::string const input = FixtureClip(10);
    Result const r = Run({"apply", "-hide_banner", "-loglevel", "error", "-progress", "pipe:1",
                          "-i", input, "-o", Path("p.nut"), "-e", "negate"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Not even the warning that negate changes nothing.
    EXPECT_EQ(r.err, "");
    // The text looked for is 13 characters long with its line end. Without this check a shorter
    // output would make the unsigned subtraction below wrap around, and substr would throw.
    ASSERT_GE(r.out.size(), 13u);
    EXPECT_EQ(r.out.substr(r.out.size() - 13), "progress=end\n") << r.out;
    // Progress may be reported several times in a run. The last block begins at the last frame=
    // line, and the searches below start there, so values from earlier blocks cannot satisfy them.
    auto const last = r.out.rfind("frame=");
    ASSERT_NE(last, std::string::npos);
    // All ten pictures are counted, while out_time is where the last of them starts: nine steps of
    // 40 ms are 360000 microseconds. The line break searched for in front of each key makes sure
    // that it begins a line.
    EXPECT_EQ(r.out.substr(last, r.out.find('\n', last) - last), "frame=10");
    for (char const* key :
         {"fps=", "out_time_us=360000", "out_time=00:00:00.360000", "speed=", "bitrate="})
        EXPECT_NE(r.out.find(std::string("\n") + key, last), std::string::npos) << key;
    auto const size = r.out.find("\ntotal_size=", last);
    ASSERT_NE(size, std::string::npos) << r.out;
    // The 12 skips the line break, the name and the equals sign; stoll then reads up to the end of
    // the digits. The value must be the size of the finished file, including what is written when
    // it is closed.
    EXPECT_EQ(std::stoll(r.out.substr(size + 12)),
              static_cast<long long>(ReadFile(Path("p.nut")).size()));

    // Into a file; warnings without the summary at "warning".
    Result const file = Run({"apply", "-loglevel", "warning", "-progress", Path("progress.txt"),
                             "-i", input, "-o", Path("q.nut"), "-e", "negate"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_NE(ReadFile(Path("progress.txt")).find("progress=end\n"), std::string::npos);
    // The same effect gave no output at "error" above, so this also shows that the level decides
    // and that the warning is not simply missing.
    EXPECT_NE(OneLine(file.err).find("negate changes nothing"), std::string::npos);

    Result const bad = Run({"apply", "-loglevel", "chatty", "-i", input, "-o", Path("x.nut")});
    ExpectRefused(bad, "-loglevel takes quiet");
}

// The command lines a user of ffmpeg types, as written (a shell pipe made
// of files here).
TEST_F(EffectsffHabits, TheCommandLinesOfFFmpegUsersWorkAsWritten) {
    // Four and two seconds at 25 pictures a second, hence the 100 and 50 pictures expected below.
    // The blocks use output names of their own and can be read one by one.
    std::string const mp4 = Made("in.mp4", 4, {"-c:v", "libx264", "-c:a", "aac"});
    std::string const mkv = Made("in.mkv", 2, {"-c:v", "libx264", "-c:a", "libvorbis"});
    {
        Result const r = Run({"apply", "-y", "-ss", "1", "-t", "2", "-i", mp4, "-o",
                              Path("out.webm"), "-e", "negate:channels=7"});
        ASSERT_EQ(r.status, 0) << r.err;
        Clip const webm = ReadClip(Path("out.webm"));
        EXPECT_EQ(webm.videoCodec, "vp9");
        EXPECT_EQ(webm.audioCodec, "opus");
        // Two seconds from the middle of the four: 50 pictures, give or take one at the edges.
        EXPECT_NEAR(double(webm.pictures.size()), 50, 1);
        // As ffmpeg writes the same line: Opus's priming samples before the
        // start move the pictures' times in WebM.
        ASSERT_EQ(FFmpeg({"-ss", "1", "-t", "2", "-i", mp4, Path("ffmpeg.webm")}), 0);
        EXPECT_EQ(webm.pictures[0].timeUs, ReadClip(Path("ffmpeg.webm")).pictures[0].timeUs);
    }
    {
        // With -n an existing file would not be replaced. No out.mov is there yet, so the run has
        // to go ahead like any other.
        Result const r = Run({"apply", "-n", "-i", mkv, "-o", Path("out.mov"), "-c:a", "aac",
                              "-b:a", "128k", "-preset", "fast"});
        ASSERT_EQ(r.status, 0) << r.err;
        Clip const mov = ReadClip(Path("out.mov"));
        EXPECT_EQ(mov.videoCodec, "h264");
        EXPECT_EQ(mov.audioCodec, "aac");
        EXPECT_EQ(mov.pictures.size(), 50u);
    }
    {
        ASSERT_TRUE(Listed("flip"));
        // Whatever ffmpeg's encoder loses is lost in this file already. The comparison below is
        // between this stage and the next, and the tool's own NUT output is lossless, so it can be
        // exact.
        ASSERT_EQ(FFmpeg({"-i", mp4, "-f", "nut", Path("stage1.nut")}), 0);
        Result const r =
            Run({"apply", "-i", "-", "-f", "nut", "-o", "-", "-e", "flip:horizontal=true"},
                Path("stage1.nut"));
        ASSERT_EQ(r.status, 0) << r.err;
        std::ofstream(Path("stage2.nut"), std::ios::binary) << r.out;
        Clip const before = ReadClip(Path("stage1.nut")), after = ReadClip(Path("stage2.nut"));
        // Both counts are settled before picture 50 is taken from each clip; equal counts also
        // show that the pipe dropped nothing.
        ASSERT_EQ(after.pictures.size(), 100u);
        ASSERT_EQ(before.pictures.size(), 100u);
        EXPECT_TRUE(SamePicturesMirrored(before.pictures[50], after.pictures[50]));
    }
    {
        Result const r = Run({"apply", "-hide_banner", "-loglevel", "error", "-progress", "pipe:1",
                              "-i", mkv, "-o", Path("out.ts")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The line break after the number keeps a count such as 500 from matching.
        EXPECT_NE(r.out.find("frame=50\n"), std::string::npos) << r.out;
        Clip const ts = ReadClip(Path("out.ts"));
        EXPECT_EQ(ts.videoCodec, "h264");
        EXPECT_EQ(ts.audioCodec, "aac");
        EXPECT_EQ(ts.pictures.size(), 50u);
    }
    {
        Result const r = Run({"apply", "-i", mp4, "-o", Path("sound.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        Wav const wav = ReadWav(Path("sound.wav"));
        ASSERT_TRUE(wav.read);
        // Format tag 1 is plain integer PCM in the WAV header, which practically any program can
        // read.
        EXPECT_EQ(wav.formatTag, 1);
        // Four seconds are 176400 samples. The allowance of 2048 is two AAC frames, for the
        // padding the encoder adds at the ends.
        EXPECT_NEAR(double(wav.Frames()), 4 * 44100, 2048);
    }
}

// Tags, chapters and the streams kept, as ffmpeg carries them; a picture
// sequence at the rate it is given.
TEST_F(EffectsffHabits, TagsChaptersAndStreamsAreCarried) {
    // ffmpeg's own metadata format. The first line identifies it, tags before the first section
    // belong to the whole file, and with a time base of 1/1000 the chapters run from 0 to 500 and
    // from 500 to 1000 ms.
    std::ofstream(Path("meta.txt"))
        << ";FFMETADATA1\ntitle=Holiday\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=One\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two\n";
    // The metadata file is input 2 and has no streams to map; -map_metadata and -map_chapters take
    // its tags and chapters instead. The language is set on the audio stream, so that a tag of the
    // file and one of a stream are both tested.
    ASSERT_EQ(FFmpeg({"-f",
                      "lavfi",
                      "-i",
                      "testsrc2=size=64x48:rate=25:duration=1",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=duration=1",
                      "-i",
                      Path("meta.txt"),
                      "-map",
                      "0",
                      "-map",
                      "1",
                      "-map_metadata",
                      "2",
                      "-map_chapters",
                      "2",
                      "-metadata:s:a:0",
                      "language=fra",
                      "-c:v",
                      "libx264",
                      "-c:a",
                      "aac",
                      Path("tagged.mkv")}),
              0);
    // An effect that changes the pictures is part of the run, so tags and chapters have to survive
    // a real encode.
    Result const r = Run({"apply", "-q", "-i", Path("tagged.mkv"), "-o", Path("out.mkv"), "-e",
                          "negate:channels=7"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Starting from null, avformat_open_input allocates the context, and avformat_close_input
    // below frees it. The tag entries read in between point into it, so they must be used before
    // it is closed.
    AVFormatContext* in = nullptr;
    ASSERT_EQ(avformat_open_input(&in, Path("out.mkv").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    // av_dict_get returns null for a missing tag, hence the test of the pointer before its value
    // is read, here and for the two tags below.
    AVDictionaryEntry const* title = av_dict_get(in->metadata, "title", nullptr, 0);
    EXPECT_TRUE(title && std::string(title->value) == "Holiday");
    // Also guards the next line, which reads the second chapter by index.
    ASSERT_EQ(in->nb_chapters, 2u);
    AVDictionaryEntry const* second = av_dict_get(in->chapters[1]->metadata, "title", nullptr, 0);
    EXPECT_TRUE(second && std::string(second->value) == "Two");
    // Set as soon as one audio stream carries the language, wherever the tool placed it among the
    // streams.
    bool french = false;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVDictionaryEntry const* language =
            av_dict_get(in->streams[i]->metadata, "language", nullptr, 0);
        french = french || (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                            language && std::string(language->value) == "fra");
    }
    EXPECT_TRUE(french);
    avformat_close_input(&in);

    // -an and -vn leave a stream out.
    ASSERT_EQ(
        Run({"apply", "-q", "-an", "-i", Path("tagged.mkv"), "-o", Path("silent.mkv")}).status, 0);
    // An empty codec name is how ReadClip reports that there is no such stream. The count of 25 on
    // the next line shows that the pictures were not harmed by leaving the sound out.
    EXPECT_EQ(ReadClip(Path("silent.mkv")).audioCodec, "");
    EXPECT_EQ(ReadClip(Path("silent.mkv")).pictures.size(), 25u);
    ASSERT_EQ(Run({"apply", "-q", "-vn", "-i", Path("tagged.mkv"), "-o", Path("sound.mkv")}).status,
              0);
    EXPECT_EQ(ReadClip(Path("sound.mkv")).videoCodec, "");
    EXPECT_EQ(ReadClip(Path("sound.mkv")).audioCodec, "aac");

    // Pictures ffmpeg wrote at 50 a second, read at that rate with
    // -framerate and at 25 without, as ffmpeg reads them.
    ASSERT_EQ(FFmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=50", "-frames:v", "6",
                      Path("pic%02d.png")}),
              0);
    // The empty string stands for a run without -framerate, where ffmpeg's default of 25 applies.
    for (std::string const rate : {"50", ""}) {
        SCOPED_TRACE("-framerate " + rate);
        std::vector<std::string> reading = {"-i", Path("pic%02d.png")};
        // The rate is an option of the input, so it has to stand before -i; hence the insertion at
        // the front.
        if (!rate.empty())
            reading.insert(reading.begin(), {"-framerate", rate});
        std::vector<std::string> args = {"apply", "-q", "-y", "-o", Path("fifty.nut")};
        args.insert(args.end(), reading.begin(), reading.end());
        ASSERT_EQ(Run(args).status, 0);
        // Up to here `reading` held what both programs share and was copied into the tool's
        // arguments. Now it becomes ffmpeg's own command, so this must stay after that copy.
        reading.insert(reading.end(), {"-c:v", "ffv1", Path("ffmpeg.nut")});
        ASSERT_EQ(FFmpeg(reading), 0);
        Clip const ours = ReadClip(Path("fifty.nut")), theirs = ReadClip(Path("ffmpeg.nut"));
        ASSERT_EQ(ours.pictures.size(), 6u);
        ASSERT_EQ(theirs.pictures.size(), 6u);
        // The sixth picture starts after five intervals: 100000 microseconds at 50 a second,
        // 200000 at 25.
        EXPECT_EQ(ours.pictures[5].timeUs, 5 * (rate.empty() ? 40000 : 20000));
        EXPECT_EQ(ours.pictures[5].timeUs, theirs.pictures[5].timeUs);
        // Cross multiplication compares the two rates as fractions, so 50/1 and 100/2 would count
        // as equal.
        EXPECT_EQ(ours.rateNum * theirs.rateDen, theirs.rateNum * ours.rateDen);
    }
    Result const notSequence =
        Run({"apply", "-framerate", "50", "-i", Path("tagged.mkv"), "-o", Path("x.nut")});
    ExpectRefused(notSequence, "-framerate is for picture sequences");
}

// Every audio stream is kept (copied where the container holds it, else
// encoded), each with its tags and, with --audio, an effect of its own; a
// container of one audio stream gets the best one, as ffmpeg chooses.
TEST_F(EffectsffHabits, EveryAudioStreamIsKeptWithItsTagsAndItsOwnEffects) {
    std::string const input = Tracks("tracks.mp4", false);
    // The summary lists the streams in file order as type, codec and language, so one comparison
    // covers the number of streams, their order, their codecs and their language tags.
    struct Case {
        std::string output;
        std::vector<std::string> options;
        std::string summary;
        int rate;  // of every audio stream
    };
    // Opus is decoded at 48000 whatever went in, hence the rate for WebM. The r.mkv row changes
    // rate and layout, so its audio must be encoded again although Matroska could have taken the
    // AAC as it was.
    std::vector<Case> const cases = {
        {"o.mkv", {}, "video:h264 audio:aac:eng audio:aac:fra", 44100},
        {"o.mov", {"-c:a", "copy"}, "video:h264 audio:aac:eng audio:aac:fra", 44100},
        {"o.webm", {}, "video:vp9 audio:opus:eng audio:opus:fra", 48000},
        {"o.ts", {}, "video:h264 audio:aac:eng audio:aac:fra", 44100},
        {"r.mkv",
         {"--audio", "resample:rate=22050:layout=mono"},
         "video:h264 audio:aac:eng audio:aac:fra",
         22050},
        // WAV keeps no stream tags.
        {"o.wav", {"-map", "0:a:1"}, "audio:pcm_s16le", 44100},
    };
    // Stream 2 is the French one, after the video and the English track. Its title is taken as the
    // input file gives it back, so the outputs are measured against what the tool itself could
    // read.
    std::string const title = ReadStreams(input).streams[2].title;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        Result const r = ApplyTo(input, c.output, c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        Streams const out = ReadStreams(Path(c.output));
        EXPECT_EQ(out.Summary(), c.summary);
        // The WAV row maps the second audio stream alone, so just the 880 Hz tone may be heard in
        // it; the other rows must have both tones, in the input's order.
        bool const french = c.output == "o.wav";
        ExpectTones(out, french ? std::vector<int>{880} : std::vector<int>{440, 880}, 2);
        for (auto const& s : out.streams) {
            if (s.type != "audio")
                continue;
            EXPECT_EQ(s.sampleRate, c.rate);
            if (c.output == "r.mkv") {
                EXPECT_EQ(s.channels, 1);
            }
            // Matroska and WebM keep a stream's title.
            if (s.language == "fra" && (c.output.find(".mkv") != std::string::npos ||
                                        c.output.find(".webm") != std::string::npos)) {
                EXPECT_EQ(s.title, title);
            }
        }
    }
    // A WAV holds one stream: without -map the best is kept and the other
    // named; a map of both is refused before anything is written.
    Result const wav = Run({"apply", "-loglevel", "warning", "-i", input, "-o", Path("s.wav")});
    ASSERT_EQ(wav.status, 0) << wav.err;
    // Streams are named as input:stream, so 0:1 and 0:2 are the two audio tracks behind the video
    // at 0:0. The tone checked next, 440 Hz, proves that the one named as kept is the one in the
    // file.
    EXPECT_NE(wav.err.find("'" + Path("s.wav") +
                           "' holds one audio stream: 0:1 kept, 0:2 left out (-map 0:a:N picks "
                           "another)"),
              std::string::npos)
        << wav.err;
    ExpectTones(ReadStreams(Path("s.wav")), {440}, 2);
    Result const both = Run({"apply", "-i", input, "-map", "0:a", "-o", Path("x.wav")});
    ExpectRefused(both, "holds one audio stream, and -map selects 2 (0:1, 0:2)");
    ExpectNothingWritten("x.wav");
}

// Subtitles go as they are where the container takes them, into its text
// codec where it takes another, and are left out with one warning where
// it takes none; -ss and -t cut their events like everything else.
TEST_F(EffectsffHabits, SubtitlesAreCopiedConvertedOrLeftOutWithOneWarning) {
    std::string const input = Tracks("subtitled.mkv", true);
    Streams const in = ReadStreams(input);
    // The subtitle track is taken as streams[3] on the next line, so the file must have its four
    // streams.
    ASSERT_EQ(in.streams.size(), 4u) << in.Summary();
    // The expected events are derived from what is read back from the input, not from the text of
    // the subtitle file, so rounding in the input itself does not count against the tool.
    std::vector<StreamRead::Event> const events = in.streams[3].events;
    ASSERT_EQ(events.size(), 3u);
    ASSERT_EQ(events[2].text, "Three");
    // The events a -ss/-t run should keep, cut to the range and moved to 0.
    auto cut = [&](int64_t fromMs, int64_t lengthMs) {
        std::vector<StreamRead::Event> kept;
        for (auto e : events) {
            // Events wholly outside the range go, and one that just touches an edge counts as
            // outside. For cut(500, 1000) the range is 500 to 1500: One becomes 0-100, Two becomes
            // 500-900, and Three, which starts at 1600, is dropped.
            if (e.endMs <= fromMs || e.startMs >= fromMs + lengthMs)
                continue;
            e.startMs = std::max(e.startMs, fromMs) - fromMs;
            e.endMs = std::min(e.endMs, fromMs + lengthMs) - fromMs;
            kept.push_back(e);
        }
        return kept;
    };
    // An output, the times on either side of -i, and the events that must be found in it. slackMs
    // is how far a start or end may be off; rows that do not set it get 2 ms.
    struct Case {
        std::string output;
        std::vector<std::string> before, after;
        std::string subtitles;  // the codec written; empty: left out with a warning
        std::vector<StreamRead::Event> events;
        double slackMs = 2;
    };
    // The same range is cut with -ss on either side of -i and must give the same events. The
    // length of 10000 ms in the last row lies far beyond the file and stands for no end: Two
    // becomes 0-200 and Three 400-700.
    std::vector<Case> const cases = {
        {"o.mkv", {}, {}, "subrip", events},
        {"o.mp4", {}, {}, "mov_text", events},
        // WebM moves every stream by Opus's 6.5 ms of priming, as with ffmpeg.
        {"o.webm", {}, {}, "webvtt", events, 8},
        {"o.ts", {}, {}, "", {}},
        {"cut.mkv", {}, {"-ss", "0.5", "-t", "1"}, "subrip", cut(500, 1000)},
        {"cut.mp4", {"-ss", "0.5"}, {"-t", "1"}, "mov_text", cut(500, 1000)},
        {"late.mkv", {}, {"-ss", "1.2"}, "subrip", cut(1200, 10000)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        // At this level warnings are printed but not the summary, so the text on standard error
        // can be searched for the one warning, or be required to be empty.
        std::vector<std::string> args = {"apply", "-loglevel", "warning"};
        args.insert(args.end(), c.before.begin(), c.before.end());
        args.insert(args.end(), {"-i", input, "-o", Path(c.output)});
        args.insert(args.end(), c.after.begin(), c.after.end());
        Result const r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Streams const out = ReadStreams(Path(c.output));
        StreamRead const* sub = nullptr;
        for (auto const& s : out.streams)
            if (s.type == "subtitle")
                sub = &s;
        // The row for MPEG-TS, which must have no subtitle stream but a warning that names the
        // stream, its codec and the file. The second run writes the same file again, hence its -y.
        if (c.subtitles.empty()) {
            EXPECT_EQ(sub, nullptr) << out.Summary();
            EXPECT_NE(OneLine(r.err).find("warning: subtitles left out (0:3 subrip): '" +
                                          Path(c.output) + "' cannot hold them"),
                      std::string::npos)
                << r.err;
            // -sn: left out without a word.
            Result const quiet = Run(
                {"apply", "-loglevel", "warning", "-y", "-sn", "-i", input, "-o", Path(c.output)});
            ASSERT_EQ(quiet.status, 0);
            EXPECT_EQ(quiet.err, "");
            continue;
        }
        // Where the subtitles are kept, even if converted to another codec, nothing may be said
        // about them.
        EXPECT_EQ(r.err.find("subtitles"), std::string::npos) << r.err;
        ASSERT_NE(sub, nullptr) << out.Summary();
        EXPECT_EQ(sub->codec, c.subtitles);
        EXPECT_EQ(sub->language, "deu");
        // Must hold before the loop indexes both lists; it also catches an event that should have
        // been cut away.
        ASSERT_EQ(sub->events.size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            SCOPED_TRACE("event " + std::to_string(i));
            EXPECT_EQ(sub->events[i].text, c.events[i].text);
            EXPECT_NEAR(double(sub->events[i].startMs), double(c.events[i].startMs), c.slackMs);
            EXPECT_NEAR(double(sub->events[i].endMs), double(c.events[i].endMs), c.slackMs);
        }
        // The other streams are all there.
        EXPECT_EQ(out.streams.size(), 4u) << out.Summary();
    }
}

// -map as ffmpeg spells it: only the streams mapped, in the order mapped.
TEST_F(EffectsffHabits, MapChoosesTheStreamsAndTheirOrderAsFFmpegDoes) {
    std::string const mkv = Tracks("subtitled.mkv", true);
    std::string const mp4 = Tracks("tracks.mp4", false);
    std::string const all = "video:h264 audio:aac:eng audio:aac:fra subtitle:subrip:deu";
    struct Case {
        std::vector<std::string> options;
        std::string summary;
        std::string const* input = nullptr;  // null: the mkv
    };
    // The summary shows which streams were written and in what order. 0:m:title names a key
    // without a value and finds the one stream that has a title. The last row's question mark lets
    // a map match nothing: the mp4 has no subtitles, and the run still succeeds.
    std::vector<Case> const cases = {
        {{}, all},
        {{"-map", "0"}, all},
        {{"-map", "0:v"}, "video:h264"},
        {{"-map", "0:a"}, "audio:aac:eng audio:aac:fra"},
        {{"-map", "0:a:1"}, "audio:aac:fra"},
        {{"-map", "0:2"}, "audio:aac:fra"},
        {{"-map", "0:s", "-map", "0:v"}, "subtitle:subrip:deu video:h264"},
        {{"-map", "0:a:1", "-map", "0:a:0"}, "audio:aac:fra audio:aac:eng"},
        {{"-map", "0:a:0", "-map", "0:a:0"}, "audio:aac:eng audio:aac:eng"},
        {{"-map", "0", "-map", "-0:a:1"}, "video:h264 audio:aac:eng subtitle:subrip:deu"},
        // A negative map takes out only what the maps before it chose.
        {{"-map", "-0:a:1", "-map", "0"}, all},
        {{"-map", "0:V", "-map", "0:a:0", "-map", "0:s:0?"},
         "video:h264 audio:aac:eng subtitle:subrip:deu"},
        {{"-map", "0:a:m:language:fra"}, "audio:aac:fra"},
        {{"-map", "0:m:language:deu", "-map", "0:V"}, "subtitle:subrip:deu video:h264"},
        {{"-map", "0:m:title"}, "audio:aac:fra"},
        {{"-map", "0", "-map", "-0:m:language:eng"},
         "video:h264 audio:aac:fra subtitle:subrip:deu"},
        {{"-map", "0", "-an"}, "video:h264 subtitle:subrip:deu"},
        {{"-map", "0", "-vn"}, "audio:aac:eng audio:aac:fra subtitle:subrip:deu"},
        {{"-map", "0", "-sn"}, "video:h264 audio:aac:eng audio:aac:fra"},
        {{"-map", "0:v", "-map", "0:s?"}, "video:h264", &mp4},
    };
    for (auto const& c : cases) {
        std::string what;
        for (auto const& o : c.options)
            what += o + " ";
        SCOPED_TRACE(what);
        // One output name serves all the rows, hence the -y. The maps come after -i and -o, as
        // options of the output.
        std::vector<std::string> args = {
            "apply", "-q", "-y", "-i", c.input ? *c.input : mkv, "-o", Path("m.mkv")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result const r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Streams const out = ReadStreams(Path("m.mkv"));
        EXPECT_EQ(out.Summary(), c.summary);
        // A stream may be written twice or moved to another place, and its packets must still
        // decode without damage.
        for (auto const& s : out.streams)
            EXPECT_EQ(s.damaged, 0) << s.type;
    }
    struct Refused {
        std::vector<std::string> options;
        std::string message;
        std::string const* input = nullptr;
    };
    // Some of these are accepted above in another setting: 0:s finds nothing in the mp4 and is not
    // enough alone in the mkv, and mapping a stream twice works for audio but not for video. The
    // video option in the last row has no stream left to act on.
    std::vector<Refused> const refused = {
        {{"-map", "0:a:5"}, "-map 0:a:5 matches no stream of '" + mkv + "' (a trailing ?"},
        {{"-map", "0:v:1"}, "-map 0:v:1 matches no stream"},
        {{"-map", "0:s"}, "-map 0:s matches no stream", &mp4},
        {{"-map", "1"}, "-map 1: there is one input, 0"},
        {{"-map", "0:x"}, "-map 0:x: not a stream (-map takes 0, 0:N, 0:v"},
        {{"-map", "v"}, "-map v: no input number"},
        {{"-map", "0:a:m:language:xx"}, "-map 0:a:m:language:xx matches no stream"},
        {{"-map", "0:m"}, "-map 0:m: not a stream"},
        {{"-map", "0:v", "-map", "0:v"}, "the effects run on one video stream, and -map selects 2"},
        {{"-map", "0:s"}, "no video or audio stream to write"},
        {{"-map", "0:a", "-an"}, "no video or audio stream to write"},
        {{"-map", "0:a", "-e", "flip:horizontal=true"},
         "no video stream is written, but video options were given"},
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"apply", "-i", c.input ? *c.input : mkv, "-o",
                                         Path("x.mkv")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result const r = Run(args);
        ExpectRefused(r, c.message);
        ExpectNothingWritten("x.mkv");
    }
    // Kept apart from the table because the output is a WAV: the map itself is valid, but the
    // container has no place for what it selects.
    Result const video = Run({"apply", "-i", mkv, "-map", "0:v", "-o", Path("x.wav")});
    ExpectRefused(video, "takes no video, but -map selects 0:0");
    ExpectNothingWritten("x.wav");
}

// -f before -i names the input's format, as ffmpeg reads it; after -i the
// output's.
TEST_F(EffectsffHabits, FormatBeforeTheInputNamesTheInputsFormat) {
    std::string const clip = FixtureClip(10, 32, 24, 1, 1);
    // Checks the number of pictures and one value in each. The picture number is taken modulo 10,
    // the length of the clip, so a file that holds the clip twice must show 0 to 9 and then 0 to 9
    // again.
    auto expectPictures = [&](std::string const& path, int count) {
        Clip const c = ReadClip(path);
        ASSERT_EQ(c.pictures.size(), std::size_t(count)) << path;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(c.pictures[i].At(3, 4, 1), Pattern(i % 10, 3, 4, 1)) << path << " " << i;
    };
    {
        // Matroska gets H.264 by default, which would change the pixel values; ffv1 keeps them
        // exact for expectPictures.
        Result const r =
            Run({"apply", "-q", "-f", "nut", "-i", "-", "-o", Path("p.mkv"), "-c:v", "ffv1"}, clip);
        ASSERT_EQ(r.status, 0) << r.err;
        // libavformat has one reader for both containers, and this is its name for it.
        EXPECT_EQ(ReadStreams(Path("p.mkv")).format, "matroska,webm");
        expectPictures(Path("p.mkv"), 10);
    }
    {
        // Two -f in one command: the one before -i describes what arrives on standard input, the
        // one after it what goes to standard output.
        Result const r =
            Run({"apply", "-q", "-f", "nut", "-i", "-", "-f", "matroska", "-o", "-"}, clip);
        ASSERT_EQ(r.status, 0) << r.err;
        std::ofstream(Path("piped.mkv"), std::ios::binary) << r.out;
        EXPECT_EQ(ReadStreams(Path("piped.mkv")).format, "matroska,webm");
    }
    // A concat list without its header line is read only when named so;
    // the files it lists are inputs too.
    std::ofstream(Path("list.txt")) << "file fixture.nut\nfile fixture.nut\n";
    {
        // The concat reader takes the names in the list relative to the list's own folder, which
        // is where the fixture clip lies.
        Result const r =
            Run({"apply", "-q", "-f", "concat", "-i", Path("list.txt"), "-o", Path("twice.nut")});
        ASSERT_EQ(r.status, 0) << r.err;
        expectPictures(Path("twice.nut"), 20);
    }
    // A copy of the clip's bytes from before the refused runs. One of them asks, with -y, to write
    // over the clip while reading it through the list.
    std::string const before = ReadFile(clip);
    // The rows hold the whole command after `apply`, input included, because the place of -f
    // relative to -i is what they test.
    struct Refused {
        std::vector<std::string> args;
        std::string message;
    };
    for (auto const& c : std::vector<Refused>{
             {{"-f", "concat", "-i", Path("list.txt"), "-y", "-o", clip}, "is the input"},
             {{"-f", "matroska", "-i", clip, "-o", Path("x.nut")}, "cannot open"},
             {{"-f", "nosuch", "-i", clip, "-o", Path("x.nut")}, "unknown input format 'nosuch'"},
             {{"-f", "nut", "-f", "nut", "-i", clip, "-o", Path("x.nut")},
              "apply takes one -f before -i"},
             {{"-i", clip, "-f", "nut", "-f", "nut", "-o", Path("x.nut")},
              "apply takes one -f after -i"}}) {
        std::vector<std::string> args = {"apply"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result const r = Run(args);
        ExpectRefused(r, c.message);
        ExpectNothingWritten("x.nut");
    }
    // Checks the row that names the clip as its output: the refusal must come before the file is
    // opened for writing, as opening it would already empty it.
    EXPECT_EQ(ReadFile(clip), before);
}

}  // namespace

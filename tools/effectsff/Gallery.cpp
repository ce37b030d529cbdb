// effectsff gallery: every registered video effect on one test picture.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "BitmapFont.h"
#include "CommandLine.h"
#include "Conf/Interfaces/IFormatCodec.h"
#include "Core/Interfaces/Exception.h"
#include "EffectCatalog.h"
#include "Interrupt.h"
#include "Media.h"
#include "Output.h"
#include "Proc/Data/DataVideoFF.h"
#include "Tool.h"

namespace effectsff {

using namespace Tramid;
using namespace Tramid::Proc;

namespace {

constexpr int PICTURE_W = 320, PICTURE_H = 240;
constexpr int COLUMNS = 4, PAD = 8, LABEL_H = 22, LABEL_SCALE = 2;

// `picture` comes from FitTile, so it is RGB24 and at most 320x240. ContactSheet relies on both
// when it copies rows without clipping.
struct Tile {
    std::string label;
    FramePtr picture;
};

// Scaled to fit the tile box, keeping the picture's shape.
FramePtr FitTile(AVFrame const& frame) {
    // A ratio of 0 means unknown; the pixels are then taken as square.
    double const sar = frame.sample_aspect_ratio.num > 0 ? av_q2d(frame.sample_aspect_ratio) : 1.0;
    double const shown = frame.width * sar / frame.height;
    // The full width is tried first. A 240x320 picture has a shape of 0.75 and would be 427 high,
    // so the height becomes 240 and the width 180.
    int w = PICTURE_W, h = static_cast<int>(PICTURE_W / shown + 0.5);
    if (h > PICTURE_H) {
        h = PICTURE_H;
        w = static_cast<int>(PICTURE_H * shown + 0.5);
    }
    // Clearing the lowest bit makes the sizes even, and the minimum of 2 keeps a very thin picture
    // from shrinking to nothing.
    return ConvertFrame(frame, AV_PIX_FMT_RGB24, std::max(w & ~1, 2), std::max(h & ~1, 2));
}

std::string ContactSheet(std::vector<Tile> const& tiles) {
    // Rounds up so that a partly filled row counts: 9 tiles need (9 + 3) / 4 = 3 rows. The sheet
    // is then 8 + 4 * 328 = 1320 wide and 8 + 3 * 270 = 818 high.
    int const rows = (static_cast<int>(tiles.size()) + COLUMNS - 1) / COLUMNS;
    FramePtr sheet = NewFrame();
    sheet->format = AV_PIX_FMT_RGB24;
    sheet->width = PAD + COLUMNS * (PICTURE_W + PAD);
    sheet->height = PAD + rows * (PICTURE_H + LABEL_H + PAD);
    if (av_frame_get_buffer(sheet.get(), 0) < 0)
        throw std::bad_alloc();
    // A new frame buffer has undefined contents, so the dark grey has to cover every row. Rows are
    // filled one at a time because `linesize` may include padding.
    for (int y = 0; y < sheet->height; ++y)
        std::memset(sheet->data[0] + y * sheet->linesize[0], 40, sheet->width * 3);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        int const col = static_cast<int>(i) % COLUMNS, row = static_cast<int>(i) / COLUMNS;
        int const x0 = PAD + col * (PICTURE_W + PAD), y0 = PAD + row * (PICTURE_H + LABEL_H + PAD);
        AVFrame const& p = *tiles[i].picture;
        // Pictures smaller than the tile box are centred in it.
        int const dx = x0 + (PICTURE_W - p.width) / 2, dy = y0 + (PICTURE_H - p.height) / 2;
        for (int y = 0; y < p.height; ++y) {
            std::memcpy(sheet->data[0] + (dy + y) * sheet->linesize[0] + dx * 3,
                        p.data[0] + y * p.linesize[0], p.width * 3);
        }
        int const tx = x0 + (PICTURE_W - TextWidth(tiles[i].label, LABEL_SCALE)) / 2;
        DrawText(*sheet, tx, y0 + PICTURE_H + 4, tiles[i].label, LABEL_SCALE, 240, 240, 240);
    }
    return EncodePng(*sheet);
}

// Prepares a progressive and an interlaced source, then runs each video effect on its own copy of
// one of them. A failing effect is reported and counted while the others go on; the contact sheet
// comes last, from the tiles kept in memory.
int RunGallery(Options const& options, ParsedOptions const& parsed) {
    std::string const dir = parsed.Get("-o", "gallery");
    EffectFactory& factory = Factory(options);
    // With the error code, a failure comes back here to be reported as bad input, and a directory
    // that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throw UsageError{"cannot create '" + dir + "': " + ec.message()};

    FilterGraph source("testsrc2=size=" + std::to_string(PICTURE_W) + "x" +
                       std::to_string(PICTURE_H) + ":rate=25,format=rgb24");
    FramePtr const testFrame = source.Next();
    if (!testFrame)
        throw UsageError{"the test source gave no picture"};
    Conf::FrameInfo info;
    info.width = PICTURE_W;
    info.height = PICTURE_H;
    auto const picture = DataVideoFF::Create(PixFmt::RGB24, PICTURE_W, PICTURE_H, 1, 1,
                                             testFrame->data, testFrame->linesize);
    picture->SetDuration(40000);

    // Fields from two moments a fifth of a second apart, woven as a camera
    // that shoots fields would: moving parts comb.
    for (int i = 0; i < 4; ++i)
        source.Next();
    // `testFrame` was frame 0 and the loop passed over frames 1 to 4, so this is frame 5, and 5 /
    // 25 = 0.2 s.
    FramePtr const later = source.Next();
    if (!later)
        throw UsageError{"the test source gave no picture"};
    // A copy, so weaving does not change `picture`, which the other effects are given.
    boost::intrusive_ptr<IDataVideo> const interlaced = picture->Clone(false);
    AVFrame* const woven = interlaced->GetWritableAVFrame();
    // Only odd rows are replaced. Row 0 and the other even rows keep the earlier moment, which is
    // why the top field is marked as first below.
    for (int y = 1; y < PICTURE_H; y += 2) {
        std::memcpy(woven->data[0] + y * woven->linesize[0],
                    later->data[0] + y * later->linesize[0], PICTURE_W * 3);
    }
    interlaced->SetInterlaced(true);
    interlaced->SetTopFieldFirst(true);
    // Set once the interlaced picture has been written, so that it appears a single time and only
    // if an effect needs it. The final count depends on it too.
    bool interlacedShown = false;

    std::vector<Tile> tiles;
    tiles.push_back({"original", FitTile(*testFrame)});
    WriteFileAtomically(dir + "/original.png", EncodePng(*testFrame));
    int failed = 0;
    InstallInterruptHandler();
    for (auto const& r : factory.GetRegistrations()) {
        // Stopped between pictures, so that none is left half written.
        if (Interrupted()) {
            std::cerr << "effectsff: gallery: stopped\n";
            // Follows the shell's convention for a run ended by a signal: signal 2 gives 130. The
            // contact sheet is not written in this case.
            return TerminatingSignal() ? 128 + TerminatingSignal() : EXIT_INTERRUPTED;
        }
        if (r.kind != EffectFactory::Kind::Video)
            continue;
        // An effect without a catalog entry is still drawn: under its class id, with no settings,
        // on the progressive picture.
        CatalogEntry const* entry = FindCatalogEntry(r.classId, r.implName);
        std::string const name = entry ? entry->shortName : r.classId;
        try {
            EffectRequest const request = ResolveEffect(factory, name);
            VideoEffect v = CreateVideoEffect(
                factory, request, entry ? entry->gallerySettings : std::vector<std::string>{});
            auto format = Conf::IFormatCodecVideo::Create(PixFmt::RGB24, info, Core::Ratio(25));
            // The effect has to know the picture format before its first Process call.
            v.effect->UpdateFormatCodec(format);
            bool const fields = entry && entry->interlacedGallery;
            if (fields && !interlacedShown) {
                WriteFileAtomically(dir + "/interlaced.png", EncodePng(*woven));
                tiles.push_back({"interlaced", FitTile(*woven)});
                interlacedShown = true;
            }
            // A deep copy: an effect may work in place.
            boost::intrusive_ptr<IDataVideo> frame = (fields ? interlaced : picture)->Clone(false);
            v.effect->Process(frame);
            // Process takes the frame by reference and may leave it null. Calling it again with
            // the null frame asks for the picture held back; if that gives nothing either, the
            // effect counts as failed.
            if (!frame)
                v.effect->Process(frame);  // one held back: drain it
            if (!frame)
                throw UsageError{"gave no picture"};
            AVFrame const& out = *frame->GetAVFrame();
            WriteFileAtomically(dir + "/" + name + ".png", EncodePng(out));
            // Added only after the file is written, so an effect that failed earlier has no tile
            // on the contact sheet.
            tiles.push_back({name, FitTile(out)});
        } catch (UsageError const& e) {
            std::cerr << "effectsff: gallery: " << name << ": " << e.message << "\n";
            ++failed;
        } catch (std::exception const& e) {
            std::cerr << "effectsff: gallery: " << name << ": " << DescriptionOf(e) << "\n";
            ++failed;
        }
    }
    // Written even when some effects failed, with those that worked.
    WriteFileAtomically(dir + "/contact-sheet.png", ContactSheet(tiles));
    if (!options.quiet) {
        // The tiles include the original and perhaps the interlaced source, which are not effects:
        // 14 tiles with both make 12 effects.
        std::cout << "gallery: " << tiles.size() - 1 - (interlacedShown ? 1 : 0) << " effects in "
                  << dir << " (contact-sheet.png)\n";
    }
    return failed ? EXIT_FRAME_FAILED : EXIT_OK;
}

}  // namespace

Command const& GalleryCommand() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static Command const command{
        "gallery",
        "[-o DIR]",
        "every video effect on a built-in test picture",
        "Renders every registered video effect on a test picture into DIR: NAME.png for\n"
        "each, original.png (interlaced.png for the deinterlacers) and contact-sheet.png\n"
        "with every picture labelled.",
        {{"-o", "DIR", "where the pictures go (default: gallery)"}},
        0,
        RunGallery,
        "\n"
        "Exit status:\n"
        "  0    done\n"
        "  2    bad input: options, the directory\n"
        "  3    an effect failed (one line each); the others are written\n",
    };
    return command;
}

}  // namespace effectsff

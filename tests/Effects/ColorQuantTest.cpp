// The octree palette quantizer: palettes and index planes computed by hand,
// the fold order, the colour bounds, dithering, and the fast paths against a
// plain per-pixel run of the same operations.
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "Proc/Effects/EffectsFF/ColorSpacePal8.h"

namespace test {
namespace {

using Tramid::Proc::ColorQuant;
using Tramid::Proc::node_heap;
using Tramid::Proc::oct_node_t;
using Pixel = std::array<uint8_t, 3>;  // memory order: component 0, 1, 2

// A packed 3-byte picture and its palettised output, in plain buffers sized
// exactly (the palette holds 256 entries and not a byte more).
struct Picture {
    int width, height, inLine, outLine;
    std::vector<uint8_t> in, index, palette;
    AVFrame inFrame{}, outFrame{};

    Picture(int w, int h, std::vector<Pixel> const& pixels = {})
        : width(w),
          height(h),
          inLine(w * 3 + 5),  // line sizes wider than the rows
          outLine(w + 3),
          in(size_t(inLine) * size_t(h), 0xEE),
          index(size_t(outLine) * size_t(h), 0xEE),
          palette(256 * 4, 0xAA) {
        for (size_t i = 0; i < pixels.size(); ++i)
            Set(int(i) % w, int(i) / w, pixels[i]);
        inFrame.width = outFrame.width = w;
        inFrame.height = outFrame.height = h;
        inFrame.data[0] = in.data();
        inFrame.linesize[0] = inLine;
        outFrame.data[0] = index.data();
        outFrame.linesize[0] = outLine;
        outFrame.data[1] = palette.data();
        outFrame.linesize[1] = 4;
    }
    void Set(int x, int y, Pixel p) {
        for (int k = 0; k < 3; ++k)
            in[size_t(y * inLine + x * 3 + k)] = p[size_t(k)];
    }
    Pixel Get(int x, int y) const {
        uint8_t const* p = &in[size_t(y * inLine + x * 3)];
        return {p[0], p[1], p[2]};
    }
    uint8_t Index(int x, int y) const { return index[size_t(y * outLine + x)]; }
    std::array<uint8_t, 4> Entry(int i) const {
        uint8_t const* e = &palette[size_t(4 * i)];
        return {e[0], e[1], e[2], e[3]};
    }
    void Run(int colors, int dither = 0) {
        EXPECT_TRUE(ColorQuant().Process(inFrame, outFrame, colors, dither));
    }
    std::set<uint8_t> Indices() const {
        std::set<uint8_t> used;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                used.insert(Index(x, y));
        return used;
    }
};

std::array<uint8_t, 4> Opaque(Pixel p) {
    return {p[0], p[1], p[2], 255};
}
std::array<uint8_t, 4> const BLACK = {0, 0, 0, 255};
std::array<uint8_t, 4> const UNTOUCHED = {0xAA, 0xAA, 0xAA, 0xAA};

TEST(ColorQuant, HandComputedFoldsPaletteAndIndices) {
    // P1 and P2 differ only in bit 1 of component 0: two leaves under one
    // depth-6 node Q. P3 lies elsewhere, twice. All counts shifted by depth
    // are 0, so leaves pop in heap order: P1, then P3 (Q, which still has a
    // kid, sorts after every leaf), then P2, which leaves Q childless.
    Pixel const p1{8, 8, 8}, p2{11, 8, 8}, p3{200, 200, 200};
    Picture pic(4, 1, {p1, p2, p3, p3});
    pic.Run(2);
    EXPECT_EQ(pic.Entry(0), BLACK);
    EXPECT_EQ(pic.Entry(1), Opaque(p3));                               // P3's depth-6 parent
    EXPECT_EQ(pic.Entry(2), (std::array<uint8_t, 4>{10, 8, 8, 255}));  // Q: 9.5 rounds up
    EXPECT_EQ(pic.Entry(3), UNTOUCHED);
    std::vector<uint8_t> const expected = {2, 2, 1, 1};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pic.Index(x, 0), expected[size_t(x)]) << x;
    // Bytes past the row are not the quantizer's.
    EXPECT_EQ(pic.index[4], 0xEE);

    // With room for all three, they keep their own leaves in insertion order.
    Picture all(4, 1, {p1, p2, p3, p3});
    all.Run(255);
    EXPECT_EQ(all.Entry(1), Opaque(p1));
    EXPECT_EQ(all.Entry(2), Opaque(p2));
    EXPECT_EQ(all.Entry(3), Opaque(p3));
    EXPECT_EQ(all.Entry(4), UNTOUCHED);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(all.Index(x, 0), (std::vector<uint8_t>{1, 2, 3, 3})[size_t(x)]);
}

// 255 colours whose bits 7..1 differ, so each has its own depth-7 leaf.
std::vector<Pixel> DistinctLeafColours(int count) {
    std::vector<Pixel> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back({uint8_t(2 * (i & 127)), uint8_t(2 * (i >> 7) + 100), uint8_t(50)});
    return colours;
}

TEST(ColorQuant, UpTo255LeavesAreKeptExactly) {
    std::vector<Pixel> const colours = DistinctLeafColours(255);
    std::mt19937 rng(7);
    int const w = 97, h = 31;
    std::vector<Pixel> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.push_back(i < 255 ? colours[size_t(i)] : colours[rng() % 255]);
    for (int dither : {0, 1}) {
        Picture pic(w, h, pixels);
        pic.Run(255, dither);
        EXPECT_EQ(pic.Entry(0), BLACK);
        std::set<std::array<uint8_t, 4>> entries;
        for (int i = 1; i <= 255; ++i)
            entries.insert(pic.Entry(i));
        EXPECT_EQ(entries.size(), 255u);
        // Every pixel's entry is its own colour (dithering has no error to spread).
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t const i = pic.Index(x, y);
                ASSERT_GE(i, 1);
                ASSERT_EQ(pic.Entry(i), Opaque(pic.Get(x, y))) << x << "," << y;
            }
    }
}

TEST(ColorQuant, SingleColourAndEmptyPicture) {
    Pixel const c{12, 34, 56};
    Picture one(5, 3, std::vector<Pixel>(15, c));
    one.Run(255);
    EXPECT_EQ(one.Entry(0), BLACK);
    EXPECT_EQ(one.Entry(1), Opaque(c));
    EXPECT_EQ(one.Entry(2), UNTOUCHED);
    EXPECT_EQ(one.Indices(), std::set<uint8_t>{1});

    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}}) {
        Picture empty(w, h);
        empty.Run(255);
        EXPECT_EQ(empty.Entry(0), BLACK);
        for (int i = 1; i < 256; ++i)
            ASSERT_EQ(empty.Entry(i), UNTOUCHED) << i;
    }
}

TEST(ColorQuant, ColourCountIsBroughtIntoOneTo255) {
    // 4096 leaves; a count above 255 must neither write past the 256 palette
    // entries (the buffer is exact) nor wrap indices; one below 1 keeps one
    // colour instead of folding the root.
    int const w = 64, h = 64;
    std::vector<Pixel> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.push_back(
            {uint8_t(2 * (i & 15)), uint8_t(2 * ((i >> 4) & 15)), uint8_t(2 * ((i >> 8) & 15))});
    struct Case {
        int colors, expected;
    };
    for (Case c :
         {Case{1000, 255}, Case{256, 255}, Case{0, 1}, Case{-7, 1}, Case{1, 1}, Case{17, 17}}) {
        Picture pic(w, h, pixels);
        pic.Run(c.colors);
        std::set<uint8_t> const used = pic.Indices();
        EXPECT_EQ(int(used.size()), c.expected) << c.colors;
        EXPECT_EQ(*used.begin(), 1) << c.colors;
        EXPECT_EQ(*used.rbegin(), c.expected) << c.colors;
        if (c.expected < 255) {
            EXPECT_EQ(pic.Entry(c.expected + 1), UNTOUCHED) << c.colors;
        }
    }
}

TEST(ColorQuant, FoldsOnlyChildlessNodesAndNeverTheRoot) {
    ColorQuant q;
    oct_node_t* root = q.node_new(0, 0, nullptr);
    Pixel const a{0, 0, 0}, b{0, 0, 2};  // siblings at depth 7
    oct_node_t* la = q.node_insert(root, a.data());
    oct_node_t* lb = q.node_insert(root, b.data());
    oct_node_t* parent = la->parent;
    ASSERT_EQ(parent, lb->parent);
    EXPECT_EQ(parent->n_kids, 2);
    EXPECT_EQ(q.node_fold(parent), nullptr);  // has kids: refused, nothing changed
    EXPECT_EQ(parent->n_kids, 2);
    EXPECT_EQ(parent->count, 0);
    EXPECT_EQ(q.node_fold(la), parent);
    EXPECT_EQ(parent->n_kids, 1);
    EXPECT_EQ(parent->kids[la->kid_idx], nullptr);
    EXPECT_EQ(parent->count, 1);

    oct_node_t* lone = q.node_new(0, 0, nullptr);
    EXPECT_EQ(q.node_fold(lone), nullptr);  // a root has no parent to fold into

    // Random pictures and colour counts: every run stops at the asked number,
    // which a refused fold would exceed.
    std::mt19937 rng(3);
    for (int run = 0; run < 40; ++run) {
        int const w = 1 + int(rng() % 50), h = 1 + int(rng() % 50);
        std::vector<Pixel> pixels;
        for (int i = 0; i < w * h; ++i)
            pixels.push_back({uint8_t(rng()), uint8_t(rng() & 0xF0), uint8_t(rng())});
        int const colors = 1 + int(rng() % 255);
        Picture pic(w, h, pixels);
        pic.Run(colors, int(run & 1));
        std::set<uint8_t> const used = pic.Indices();
        ASSERT_GE(*used.begin(), 1);
        ASSERT_LE(int(*used.rbegin()), colors) << w << "x" << h;
    }
}

TEST(ColorQuant, HeapOrderFewerKidsThenCountByDepth) {
    ColorQuant q;
    oct_node_t* root = q.node_new(0, 0, nullptr);
    auto node = [&](uint8_t depth, int count, int kids) {
        oct_node_t* n = q.node_new(0, depth, root);
        n->count = count;
        n->n_kids = uint8_t(kids);
        return n;
    };
    oct_node_t* bigLeaf = node(7, 256, 0);    // 256 >> 7 = 2
    oct_node_t* withKid = node(6, 1, 1);      // sorts after every childless node
    oct_node_t* smallLeaf = node(7, 127, 0);  // 127 >> 7 = 0
    oct_node_t* shallow = node(3, 8, 0);      // 8 >> 3 = 1
    node_heap heap;
    for (oct_node_t* n : {bigLeaf, withKid, smallLeaf, shallow})
        q.heap_add(&heap, n);
    EXPECT_EQ(heap.n, 5);
    EXPECT_EQ(q.pop_heap(&heap), smallLeaf);
    EXPECT_EQ(q.pop_heap(&heap), shallow);
    // A count change re-sorts a node already in the heap.
    bigLeaf->count = 1;
    q.heap_add(&heap, bigLeaf);
    EXPECT_EQ(heap.n, 3);
    EXPECT_EQ(q.pop_heap(&heap), bigLeaf);
    EXPECT_EQ(q.pop_heap(&heap), withKid);
    EXPECT_EQ(q.pop_heap(&heap), nullptr);
    EXPECT_EQ(heap.n, 1);
}

TEST(ColorQuant, DitheringAlternatesBetweenTwoPaletteColours) {
    // Palette: black and white; a flat mid-grey area lies between them.
    ColorQuant q;
    oct_node_t* root = q.node_new(0, 0, nullptr);
    node_heap heap;
    oct_node_t* black = q.node_new(0, 1, root);
    oct_node_t* white = q.node_new(7, 1, root);
    for (int k = 0; k < 3; ++k) {
        black->sum[k] = 0;
        white->sum[k] = 255;
    }
    black->count = white->count = 1;
    q.heap_add(&heap, black);
    q.heap_add(&heap, white);
    int const w = 16, h = 4;
    Picture pic(w, h, std::vector<Pixel>(size_t(w * h), Pixel{128, 128, 128}));
    q.error_diffuse(pic.inFrame, pic.outFrame, &heap);
    // Grey 128 is nearer white (1270 against 1280); the spread error then
    // flips every next pixel of the first row.
    for (int x = 0; x < w; ++x)
        EXPECT_EQ(pic.Index(x, 0), x % 2 == 0 ? white->heap_idx : black->heap_idx) << x;
    for (int y = 1; y < h; ++y) {
        int changes = 0;
        for (int x = 1; x < w; ++x)
            changes += pic.Index(x, y) != pic.Index(x - 1, y);
        EXPECT_GE(changes, w / 2) << y;
    }
    EXPECT_EQ(pic.Indices(), (std::set<uint8_t>{1, 2}));
    EXPECT_EQ(q.nearest_color(&heap, std::array<int, 3>{128, 128, 128}.data()), white);
    EXPECT_EQ(q.nearest_color(&heap, std::array<int, 3>{127, 127, 127}.data()), black);

    // Without dithering a flat area maps to one index.
    Picture flat(w, h, std::vector<Pixel>(size_t(w * h), Pixel{128, 128, 128}));
    flat.Run(2);
    EXPECT_EQ(flat.Indices(), std::set<uint8_t>{1});
}

// The same operations, one pixel at a time and without any shortcut.
void PlainProcess(Picture& pic, int colors) {
    ColorQuant q;
    node_heap heap;
    oct_node_t* root = q.node_new(0, 0, nullptr);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            q.heap_add(&heap, q.node_insert(root, &pic.in[size_t(y * pic.inLine + x * 3)]));
    while (heap.n > colors + 1)
        q.heap_add(&heap, q.node_fold(q.pop_heap(&heap)));
    pic.palette[0] = pic.palette[1] = pic.palette[2] = 0;
    pic.palette[3] = 255;
    for (int i = 1; i < heap.n; ++i) {
        oct_node_t* n = heap.buf[size_t(i)];
        for (int k = 0; k < 3; ++k) {
            n->sum[k] = int64_t(double(n->sum[k]) / n->count + 0.5);
            pic.palette[size_t(4 * i + k)] = uint8_t(n->sum[k]);
        }
        pic.palette[size_t(4 * i + 3)] = 255;
    }
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            q.color_replace(root, &pic.in[size_t(y * pic.inLine + x * 3)],
                            &pic.index[size_t(y * pic.outLine + x)]);
}

TEST(ColorQuant, ShortcutsGiveThePlainResultToTheByte) {
    std::mt19937 rng(11);
    int const w = 120, h = 120;
    // Runs of repeated colours (as in rendered pictures), gradients, noise,
    // and flat areas whose leaves count past many multiples of 128.
    std::vector<Pixel> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (y < 30)  // first, so these leaves start at the top of the heap
                pixels.push_back({uint8_t(x < 70 ? 10 : 200), uint8_t(x < 100 ? 30 : 90), 60});
            else if (y < 60)
                pixels.push_back({uint8_t(x / 7 * 20), uint8_t(y * 8), uint8_t(255 - x / 7 * 20)});
            else if (y < 90)
                pixels.push_back({uint8_t(x * 2), uint8_t(y * 4), uint8_t(x + y)});
            else
                pixels.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
        }
    for (int colors : {255, 64, 8}) {
        Picture fast(w, h, pixels), plain(w, h, pixels);
        fast.Run(colors);
        PlainProcess(plain, colors);
        EXPECT_EQ(fast.palette, plain.palette) << colors;
        EXPECT_EQ(fast.index, plain.index) << colors;
    }
}

}  // namespace
}  // namespace test

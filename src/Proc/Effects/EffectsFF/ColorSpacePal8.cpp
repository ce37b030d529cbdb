/*
 * Reduces a picture of three bytes per pixel to a palette and one index per pixel with an octree.
 * Process counts each pixel in a leaf seven levels down and keeps the leaves in a heap, least
 * important first. It then folds the first node into its parent until few enough nodes remain.
 * What is left in the heap becomes the palette, a node's heap position being its palette index,
 * and the pixels are mapped by walking the tree or by dithering. Nodes live in pools owned by the
 * object, so node_free must wait until the mapping is done.
 */
#include "Proc/Effects/EffectsFF/ColorSpacePal8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/frame.h>
}

namespace Tramid::Proc {

namespace {

// Set when a node enters the heap and not cleared by pop_heap; this holds because a popped node is
// folded away and not added again.
constexpr uint8_t IN_HEAP = 1;
constexpr int DEPTH_LEAF = 7;
constexpr int WEIGHT_TOTAL = 16;  // 8 right, 5 below, 2 below-right, 1 below-left

// Nodes without children come first, as only they can be folded. Among equals the smaller count
// goes first, weakened by depth: 200 pixels count as 1 at depth 7 but as 6 at depth 5, so deep
// nodes fold earlier.
inline bool Before(oct_node_t const* a, oct_node_t const* b) {
    if (a->n_kids != b->n_kids)
        return a->n_kids < b->n_kids;
    return (a->count >> a->depth) < (b->count >> b->depth);
}

// Builds a child number from one bit of each component. With bit 0x80, the bytes 0x80, 0, 0x80
// give 0 + 2 + 1 = 3. Building and walking must use the same order.
inline uint8_t Code(uint8_t const* pixel, uint8_t bit) {
    return uint8_t(((pixel[1] & bit) ? 4 : 0) | ((pixel[0] & bit) ? 2 : 0) |
                   ((pixel[2] & bit) ? 1 : 0));
}

inline uint32_t Key(uint8_t const* pixel) {
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
}

// The walks' shortcuts. Nothing is folded while leaves are counted, so the
// node the first levels of a colour lead to never changes then: one table
// keeps it for every combination of the components' top bits. Colours met
// lately keep their leaf (while counting) or their index (while mapping) in
// a small table by colour. Both give exactly what the walk from the root
// gives, only without the chase through the levels above.
constexpr int CELL_DEPTH = 4;
constexpr int CELLS = 1 << (3 * CELL_DEPTH);
constexpr int RECENT_BITS = 13;
constexpr uint32_t NO_KEY = ~0u;  // keys have 24 bits

// The shifts by 4 match a CELL_DEPTH of 4 and must change with it.
inline uint32_t Cell(uint8_t const* pixel) {
    return uint32_t(pixel[0] >> 4) << 8 | uint32_t(pixel[1] >> 4) << 4 | uint32_t(pixel[2] >> 4);
}

// The top 13 bits of the product choose one of 8192 slots. Colours that share a slot just replace
// each other, because the full key is compared on lookup.
inline uint32_t Recent(uint32_t key) {
    return (key * 2654435761u) >> (32 - RECENT_BITS);
}

template <class T>
struct Remembered {
    uint32_t key = NO_KEY;
    T value{};
};

}  // namespace

ColorQuant::~ColorQuant() {
    node_free();
}

oct_node_t* ColorQuant::node_new(uint8_t kidIndex, uint8_t depth, oct_node_t* parent) {
    // Slot 0 of a pool holds no node: its parent field links to the pool before. Nodes are handed
    // out from the last slot downwards, zeroed by calloc, so their sums, children and flags need
    // no setup.
    if (free_ < 2) {
        auto* pool = static_cast<oct_node_t*>(std::calloc(POOL_SIZE, sizeof(oct_node_t)));
        if (!pool)
            throw std::bad_alloc();
        pool->parent = pool_;
        pool_ = pool;
        free_ = POOL_SIZE - 1;
    }
    oct_node_t* node = pool_ + free_--;
    node->kid_idx = kidIndex;
    node->depth = depth;
    node->parent = parent;
    if (parent)
        ++parent->n_kids;
    return node;
}

oct_node_t* ColorQuant::descend(oct_node_t* node, uint8_t const* pixel, uint8_t from, uint8_t to) {
    // Level 1 tests bit 0x80; starting at level 5, as Process does below a cell, tests 0x08 first.
    uint8_t bit = uint8_t(0x80 >> (from - 1));
    for (uint8_t depth = from; depth <= to; ++depth, bit >>= 1) {
        uint8_t const i = Code(pixel, bit);
        if (!node->kids[i])
            node->kids[i] = node_new(i, depth, node);
        node = node->kids[i];
    }
    return node;
}

oct_node_t* ColorQuant::node_insert(oct_node_t* root, uint8_t const* pixel) {
    root = descend(root, pixel, 1, DEPTH_LEAF);
    root->sum[0] += pixel[0];
    root->sum[1] += pixel[1];
    root->sum[2] += pixel[2];
    ++root->count;
    return root;
}

oct_node_t* ColorQuant::node_fold(oct_node_t* node) {
    oct_node_t* parent = node->parent;
    // A node with children or without a parent cannot be folded; null tells the caller so.
    if (node->n_kids != 0 || !parent)
        return nullptr;
    parent->count += node->count;
    for (int k = 0; k < 3; ++k)
        parent->sum[k] += node->sum[k];
    --parent->n_kids;
    parent->kids[node->kid_idx] = nullptr;
    return parent;
}

void ColorQuant::heap_add(node_heap* heap, oct_node_t* node) {
    // The key of a node already in the heap may have moved either way: more pixels push it down, a
    // lost child lifts it. Both directions are therefore tried.
    if (node->flags & IN_HEAP) {
        down_heap(heap, node);
        up_heap(heap, node);
        return;
    }
    node->flags |= IN_HEAP;
    // Slot 0 stays empty, so the children of n are 2n and 2n + 1, and palette index 0 remains free
    // for black.
    if (!heap->n)
        heap->n = 1;
    if (heap->n >= heap->alloc) {
        while (heap->n >= heap->alloc)
            heap->alloc += 1024;
        heap->buf.resize(size_t(heap->alloc));
    }
    node->heap_idx = heap->n;
    heap->buf[size_t(heap->n++)] = node;
    up_heap(heap, node);
}

void ColorQuant::up_heap(node_heap* heap, oct_node_t* node) {
    int n = node->heap_idx;
    while (n > 1) {
        oct_node_t* above = heap->buf[size_t(n / 2)];
        if (!Before(node, above))
            break;
        // Parents slide down into the gap and the node is written once at the end; heap_idx has to
        // follow each move.
        heap->buf[size_t(n)] = above;
        above->heap_idx = n;
        n /= 2;
    }
    heap->buf[size_t(n)] = node;
    node->heap_idx = n;
}

void ColorQuant::down_heap(node_heap* heap, oct_node_t* node) {
    int n = node->heap_idx;
    for (;;) {
        int m = n * 2;
        if (m >= heap->n)
            break;
        if (m + 1 < heap->n && Before(heap->buf[size_t(m + 1)], heap->buf[size_t(m)]))
            ++m;
        if (!Before(heap->buf[size_t(m)], node))
            break;
        heap->buf[size_t(n)] = heap->buf[size_t(m)];
        heap->buf[size_t(n)]->heap_idx = n;
        n = m;
    }
    heap->buf[size_t(n)] = node;
    node->heap_idx = n;
}

oct_node_t* ColorQuant::pop_heap(node_heap* heap) {
    if (heap->n < 2)
        return nullptr;
    oct_node_t* top = heap->buf[1];
    // The last entry takes the top's place. If the top was the last entry, slot 1 is cleared by
    // the next line and nothing is left to sift.
    heap->buf[1] = heap->buf[size_t(--heap->n)];
    heap->buf[size_t(heap->n)] = nullptr;
    if (heap->n > 1) {
        heap->buf[1]->heap_idx = 1;
        down_heap(heap, heap->buf[1]);
    }
    return top;
}

oct_node_t* ColorQuant::walk(oct_node_t* node, uint8_t const* pixel, unsigned from,
                             unsigned until) {
    // Stops early where a child is missing. After folding, that is the node which took in the
    // missing child's pixels, so its heap_idx is the colour's index.
    for (unsigned bit = from; bit > until; bit >>= 1) {
        oct_node_t* kid = node->kids[Code(pixel, uint8_t(bit))];
        if (!kid)
            break;
        node = kid;
    }
    return node;
}

void ColorQuant::color_replace(oct_node_t* root, uint8_t const* pixel, uint8_t* index) {
    *index = uint8_t(walk(root, pixel, 0x80, 0)->heap_idx);
}

oct_node_t* ColorQuant::nearest_color(node_heap* heap, int const* c) {
    oct_node_t* best = nullptr;
    int bestDistance = 0;
    for (int i = 1; i < heap->n; ++i) {
        oct_node_t* node = heap->buf[size_t(i)];
        // Expects Process to have replaced the sums by averages. On a tie the lower index stays.
        int const d = 3 * std::abs(c[0] - int(node->sum[0])) +
                      5 * std::abs(c[1] - int(node->sum[1])) +
                      2 * std::abs(c[2] - int(node->sum[2]));
        if (!best || d < bestDistance) {
            best = node;
            bestDistance = d;
            if (d == 0)
                break;
        }
    }
    return best;
}

void ColorQuant::error_diffuse(AVFrame const& in, AVFrame const& out, node_heap* heap) {
    size_t const w = size_t(in.width), h = size_t(in.height);
    // Values are held in sixteenths so that the shares stay whole: an error of 3 adds 24, 15, 6
    // and 3, together 48, which is 3 again. Shares that fall outside the picture are dropped.
    std::vector<int32_t> work(w * h * 3);
    for (size_t y = 0; y < h; ++y) {
        uint8_t const* row = in.data[0] + ptrdiff_t(y) * in.linesize[0];
        int32_t* px = work.data() + y * w * 3;
        for (size_t i = 0; i < w * 3; ++i)
            px[i] = int32_t(row[i]) * WEIGHT_TOTAL;
    }
    auto at = [&](size_t y, size_t x) { return work.data() + (y * w + x) * 3; };
    for (size_t y = 0; y < h; ++y) {
        uint8_t* index = out.data[0] + ptrdiff_t(y) * out.linesize[0];
        for (size_t x = 0; x < w; ++x) {
            int32_t* px = at(y, x);
            int v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = std::clamp(px[k] / WEIGHT_TOTAL, 0, 255);
            oct_node_t* node = nearest_color(heap, v);
            index[x] = uint8_t(node->heap_idx);
            for (int k = 0; k < 3; ++k) {
                int32_t const e = v[k] - int32_t(node->sum[k]);
                if (x + 1 < w)
                    at(y, x + 1)[k] += 8 * e;
                if (y + 1 >= h)
                    continue;
                at(y + 1, x)[k] += 5 * e;
                if (x + 1 < w)
                    at(y + 1, x + 1)[k] += 2 * e;
                if (x > 0)
                    at(y + 1, x - 1)[k] += 1 * e;
            }
        }
    }
}

void ColorQuant::node_free() {
    while (pool_) {
        oct_node_t* next = pool_->parent;
        std::free(pool_);
        pool_ = next;
    }
    free_ = 0;
}

bool ColorQuant::Process(AVFrame const& in, AVFrame const& out, int colors, int dither) {
    colors = std::clamp(colors, 1, MAX_COLORS);
    node_free();
    node_heap heap;
    oct_node_t* root = node_new(0, 0, nullptr);
    int const w = std::max(in.width, 0), h = std::max(in.height, 0);

    // The leaf of each pixel is the one node_insert reaches (see the
    // shortcuts above); the counting and heap order are exactly its. A leaf
    // already in the heap whose key (count >> depth) did not change would
    // not move in heap_add (the heap is in order), so it is not asked to.
    std::vector<oct_node_t*> cells(CELLS);
    std::vector<Remembered<oct_node_t*>> leaves(1 << RECENT_BITS);
    for (int y = 0; y < h; ++y) {
        uint8_t const* pixel = in.data[0] + ptrdiff_t(y) * in.linesize[0];
        for (int x = 0; x < w; ++x, pixel += 3) {
            // No test for a repeat of the last colour: where colours
            // alternate, its mispredictions cost more than the lookup.
            uint32_t const key = Key(pixel);
            auto& recent = leaves[Recent(key)];
            if (recent.key != key) {
                oct_node_t*& cell = cells[Cell(pixel)];
                if (!cell)
                    cell = descend(root, pixel, 1, CELL_DEPTH);
                recent.key = key;
                recent.value = descend(cell, pixel, CELL_DEPTH + 1, DEPTH_LEAF);
            }
            oct_node_t* const leaf = recent.value;
            leaf->sum[0] += pixel[0];
            leaf->sum[1] += pixel[1];
            leaf->sum[2] += pixel[2];
            ++leaf->count;
            // Leaves are at depth 7, so the key changes only when the count reaches a multiple of
            // 128; until then the heap is left alone.
            if ((leaf->flags & IN_HEAP) && (leaf->count & ((1 << leaf->depth) - 1)) != 0)
                continue;
            heap_add(&heap, leaf);
        }
    }

    // n is one past the last entry, so 257 means 256 nodes. The number falls only when the parent
    // is in the heap already; otherwise the parent takes the popped node's place.
    while (heap.n > colors + 1) {
        oct_node_t* parent = node_fold(pop_heap(&heap));
        if (!parent)
            break;  // unreachable: a childless node always sorts first
        heap_add(&heap, parent);
    }

    uint8_t* palette = out.data[1];
    // Index 0 is opaque black and belongs to no node; the colours below start at 1.
    palette[0] = palette[1] = palette[2] = 0;
    palette[3] = 255;
    for (int i = 1; i < heap.n; ++i) {
        oct_node_t* node = heap.buf[size_t(i)];
        for (int k = 0; k < 3; ++k) {
            // The average replaces the sum, rounded to nearest: 301 over 2 pixels gives 151.
            // error_diffuse compares against these values.
            node->sum[k] = int64_t(double(node->sum[k]) / node->count + 0.5);
            palette[4 * i + k] = uint8_t(node->sum[k]);
        }
        palette[4 * i + 3] = 255;
    }

    if (dither) {
        error_diffuse(in, out, &heap);
    } else {
        // The folds changed the tree: the cells start again, each the node
        // the first levels now lead to, or where the walk ends above them.
        std::fill(cells.begin(), cells.end(), nullptr);
        std::vector<Remembered<uint8_t>> indices(1 << RECENT_BITS);
        for (int y = 0; y < h; ++y) {
            uint8_t const* pixel = in.data[0] + ptrdiff_t(y) * in.linesize[0];
            uint8_t* index = out.data[0] + ptrdiff_t(y) * out.linesize[0];
            for (int x = 0; x < w; ++x, pixel += 3) {
                uint32_t const key = Key(pixel);
                auto& recent = indices[Recent(key)];
                if (recent.key != key) {
                    oct_node_t*& cell = cells[Cell(pixel)];
                    // 0x80 >> 4 is 0x08, where the walk stops, so it tests bits 0x80 to 0x10, the
                    // four levels a cell stands for.
                    if (!cell)
                        cell = walk(root, pixel, 0x80, 0x80 >> CELL_DEPTH);
                    recent.key = key;
                    // A cell above its depth is where the walk ended.
                    oct_node_t const* end =
                        cell->depth < CELL_DEPTH ? cell : walk(cell, pixel, 0x80 >> CELL_DEPTH, 0);
                    recent.value = uint8_t(end->heap_idx);
                }
                index[x] = recent.value;
            }
        }
    }
    // Comes last because the heap, the cells and the remembered leaves are plain pointers into the
    // pools.
    node_free();
    return true;
}

}  // namespace Tramid::Proc

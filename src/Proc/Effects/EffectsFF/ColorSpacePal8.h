#pragma once
// Octree palette quantizer: a packed 24-bit picture to at most 255 colours
// in FFmpeg's 8-bit palette layout (index plane 0, 4-byte entries in plane 1).

#include <cstdint>
#include <vector>

#include "Proc/Effects/EffectsFF/Export.h"

struct AVFrame;

namespace Tramid::Proc {

struct oct_node_t {
    int64_t sum[3];  // per component; after palette building, the average
    int32_t count;
    int32_t heap_idx;  // 1-based; its low byte is the palette index
    uint8_t n_kids;
    uint8_t kid_idx;
    uint8_t flags;  // bit 0: in the heap
    uint8_t depth;
    oct_node_t* kids[8];
    oct_node_t* parent;
};

struct node_heap {
    int32_t alloc = 0;
    int32_t n = 0;  // slot 0 is never used
    std::vector<oct_node_t*> buf;
};

class EFFECTSFF_EXPORT ColorQuant {
public:
    static constexpr int POOL_SIZE = 2048;
    static constexpr int MAX_COLORS = 255;

    ColorQuant() = default;
    ~ColorQuant();
    ColorQuant(ColorQuant const&) = delete;
    ColorQuant& operator=(ColorQuant const&) = delete;

    // `colors` is brought into 1..255: the palette plane holds 256 entries,
    // entry 0 is reserved, and at least one leaf must stay.
    bool Process(AVFrame const& in, AVFrame const& out, int colors, int dither);

    oct_node_t* node_new(uint8_t kidIndex, uint8_t depth, oct_node_t* parent);
    oct_node_t* node_insert(oct_node_t* root, uint8_t const* pixel);
    // Merges a childless node into its parent and returns the parent. A node
    // with kids, or the root, is left alone and null is returned; Process
    // never asks for either (a childless node always sorts first).
    oct_node_t* node_fold(oct_node_t* node);
    void heap_add(node_heap* heap, oct_node_t* node);
    void up_heap(node_heap* heap, oct_node_t* node);
    void down_heap(node_heap* heap, oct_node_t* node);
    oct_node_t* pop_heap(node_heap* heap);
    void color_replace(oct_node_t* root, uint8_t const* pixel, uint8_t* index);
    oct_node_t* nearest_color(node_heap* heap, int const* components);
    void error_diffuse(AVFrame const& in, AVFrame const& out, node_heap* heap);
    void node_free();

private:
    // Down from `node` (at depth from - 1) to the node at depth `to` that
    // `pixel` leads to, making the missing ones.
    oct_node_t* descend(oct_node_t* node, uint8_t const* pixel, uint8_t from, uint8_t to);
    // Down from `node` by the pixel's bits from `from` while bits are above
    // `until` and kids exist; the node where it stops.
    static oct_node_t* walk(oct_node_t* node, uint8_t const* pixel, unsigned from, unsigned until);

    oct_node_t* pool_ = nullptr;
    int free_ = 0;
};

}  // namespace Tramid::Proc

// The one plane walker of the kernels: hands each row of every plane to a
// row function. Not exported.
#pragma once

#include <cstddef>
#include <cstdint>

#define EFFECTSFF_ALWAYS_INLINE inline __attribute__((always_inline))

namespace EffectsFFKernels {

// Where byte `index` of a 4-byte pixel sits in the pixel read as one native
// 32-bit word (the portable packed kernels work on whole words).
constexpr int PixelByteShift(int index) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return 8 * (3 - index);
#else
    return 8 * index;
#endif
}

// A plane as the walker sees it: rows `step` elements apart, each row holding
// `perCount` elements for every unit of the row function's count.
template <class T>
struct Rows {
    T* data;
    size_t step;
    size_t perCount;
};

template <class T>
Rows<T> RowsOf(T* data, size_t lineSize, size_t perCount = 1) {
    return {data, lineSize, perCount};
}

// A plane read two rows for every row walked (the row function reads the
// second one lineSize past the first).
template <class T>
Rows<T> PairsOfRows(T* data, size_t lineSize, size_t perCount) {
    return {data, 2 * lineSize, perCount};
}

// Calls row(count, row pointers...) for rows 0 .. rows - 1 in address order.
// When every plane's rows follow each other without a gap, the plane is one
// row: a single call with count * rows, so that the row's tail runs once. (A
// plane read in pairs of rows never qualifies: its step exceeds its row.)
template <class Row, class... T>
EFFECTSFF_ALWAYS_INLINE void EachRow(uint32_t count, uint32_t rows, Row row, Rows<T>... planes) {
    if (count == 0 || rows == 0) {
        return;
    }
    if (((planes.step == planes.perCount * count) && ...)) {
        row(size_t(count) * rows, planes.data...);
        return;
    }
    for (uint32_t y = 0; y < rows; ++y) {
        row(size_t(count), (planes.data + size_t(y) * planes.step)...);
    }
}

}  // namespace EffectsFFKernels

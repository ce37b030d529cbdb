// The one plane walker of the kernels: hands each row of every plane to a
// row function. Not exported.
#pragma once

#include <cstddef>
#include <cstdint>

#define EFFECTSFF_ALWAYS_INLINE inline __attribute__((always_inline))

namespace EffectsFFKernels {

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
template <class Row, class... T>
EFFECTSFF_ALWAYS_INLINE void EachRow(uint32_t count, uint32_t rows, Row row, Rows<T>... planes) {
    if (count == 0 || rows == 0) {
        return;
    }
    for (uint32_t y = 0; y < rows; ++y) {
        row(size_t(count), (planes.data + size_t(y) * planes.step)...);
    }
}

}  // namespace EffectsFFKernels

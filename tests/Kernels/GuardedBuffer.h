// A buffer whose last byte sits just before an inaccessible page, so any read
// or write past its end faults at once (the way libyuv and checkasm catch
// kernels that load whole vector blocks past a row's end).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : m_size(size) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t body = (size + page - 1) / page * page;
        m_mapped = body + page;
        void* base =
            mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            throw std::runtime_error("mmap failed");
        }
        m_base = static_cast<uint8_t*>(base);
        if (mprotect(m_base + body, page, PROT_NONE) != 0) {
            munmap(m_base, m_mapped);
            throw std::runtime_error("mprotect failed");
        }
        m_data = m_base + body - size;
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    GuardedBuffer(GuardedBuffer&& other) noexcept
        : m_base(std::exchange(other.m_base, nullptr)),
          m_data(other.m_data),
          m_size(other.m_size),
          m_mapped(other.m_mapped) {}
    ~GuardedBuffer() {
        if (m_base) {
            munmap(m_base, m_mapped);
        }
    }

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    std::vector<uint8_t> bytes() const { return {m_data, m_data + m_size}; }
    void assign(const std::vector<uint8_t>& from) {
        if (m_size != 0) {
            std::memcpy(m_data, from.data(), m_size);
        }
    }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;
};

// A plane of `rows` rows of `rowBytes` bytes, `lineSize` apart, allocated
// tightly: the last row ends at the guard page.
struct GuardedPlane {
    GuardedPlane(uint32_t rowBytes_, uint32_t rows_, uint32_t lineSize_)
        : rowBytes(rowBytes_),
          rows(rows_),
          lineSize(lineSize_),
          buffer(rows_ == 0 ? 0 : size_t(rows_ - 1) * lineSize_ + rowBytes_) {}

    uint8_t* data() const { return buffer.data(); }
    uint8_t* row(uint32_t y) const { return buffer.data() + size_t(y) * lineSize; }

    void fill(std::mt19937& rng, uint32_t maxValue = 255) {
        std::uniform_int_distribution<uint32_t> value(0, maxValue);
        for (size_t i = 0; i < buffer.size(); ++i) {
            buffer.data()[i] = uint8_t(value(rng));
        }
    }

    uint32_t rowBytes;
    uint32_t rows;
    uint32_t lineSize;
    GuardedBuffer buffer;
};

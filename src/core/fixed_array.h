#pragma once

#include <array>
#include <cassert>

namespace velmora {

// Fixed table with 1-based indexes, so that code indexes it the way the analysis is described:
// ObsTime(p, k) for process p = 1..10 and point k = 1..100.
template <typename T, int N>
class Table1 {
public:
    static constexpr int upper = N;

    constexpr T& operator()(int i) {
        assert(i >= 1 && i <= N);
        return cells_[static_cast<std::size_t>(i - 1)];
    }
    constexpr const T& operator()(int i) const {
        assert(i >= 1 && i <= N);
        return cells_[static_cast<std::size_t>(i - 1)];
    }

private:
    std::array<T, N> cells_{};
};

template <typename T, int Rows, int Cols>
class Table2 {
public:
    static constexpr int rows = Rows;
    static constexpr int cols = Cols;

    constexpr T& operator()(int r, int c) {
        assert(r >= 1 && r <= Rows && c >= 1 && c <= Cols);
        return cells_[static_cast<std::size_t>((r - 1) * Cols + (c - 1))];
    }
    constexpr const T& operator()(int r, int c) const {
        assert(r >= 1 && r <= Rows && c >= 1 && c <= Cols);
        return cells_[static_cast<std::size_t>((r - 1) * Cols + (c - 1))];
    }

private:
    std::array<T, static_cast<std::size_t>(Rows) * Cols> cells_{};
};

}  // namespace velmora

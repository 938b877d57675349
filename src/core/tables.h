#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace velmora {

// Tables with 1-based indexes, so that code indexes them the way the analysis is described:
// ObsTime(p, k) for process p and point k. They hold at least their minimum size (the block reader's
// limits) and grow on request; growing keeps the entries already there.
template <typename T, int MinSize>
class Table1 {
public:
    Table1() : cells_(MinSize) {}

    T& operator()(int i) {
        assert(i >= 1 && i <= size());
        return cells_[static_cast<std::size_t>(i - 1)];
    }
    const T& operator()(int i) const {
        assert(i >= 1 && i <= size());
        return cells_[static_cast<std::size_t>(i - 1)];
    }

    [[nodiscard]] int size() const { return static_cast<int>(cells_.size()); }

    // Makes 1..n (at least 1..MinSize) valid.
    void resize(int n) { cells_.resize(static_cast<std::size_t>(std::max(n, MinSize))); }

private:
    std::vector<T> cells_;
};

// One row per process, each as long as that process needs: memory follows the points kept, not the
// longest process times the number of processes. The first MinRows rows hold at least MinCols
// entries; rows added later start empty and grow as they are sized or filled.
template <typename T, int MinRows, int MinCols>
class Table2 {
public:
    Table2() : rows_(MinRows, Row(MinCols)) {}

    T& operator()(int r, int c) {
        assert(r >= 1 && r <= rowCount() && c >= 1 && c <= rowSize(r));
        return rows_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
    }
    const T& operator()(int r, int c) const {
        assert(r >= 1 && r <= rowCount() && c >= 1 && c <= rowSize(r));
        return rows_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
    }

    [[nodiscard]] int rowCount() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] int rowSize(int r) const { return static_cast<int>(rows_[static_cast<std::size_t>(r - 1)].size()); }

    // Makes rows 1..n (at least 1..MinRows) valid.
    void resizeRows(int n) { rows_.resize(static_cast<std::size_t>(std::max(n, MinRows))); }

    // Row r takes over these entries without copying them.
    void adoptRow(int r, std::vector<T>&& cells) {
        Row& row = rows_[static_cast<std::size_t>(r - 1)];
        row = std::move(cells);
        row.resize(std::max(row.size(), minimumRowSize(r)));
    }

    // Appends after the first n entries of row r, growing it as needed (amortised).
    void put(int r, int n, const T& value) {
        Row& row = rows_[static_cast<std::size_t>(r - 1)];
        const auto at = static_cast<std::size_t>(n);
        if (at >= row.size()) row.resize(std::max(at + 1, row.size() * 2));
        row[at] = value;
    }

    // Trims every row to its count and drops rows past n, giving memory back.
    template <typename Count>
    void shrinkTo(int n, const Count& count) {
        rows_.resize(static_cast<std::size_t>(std::max(n, MinRows)));
        rows_.shrink_to_fit();
        for (int r = 1; r <= rowCount(); ++r) {
            Row& row = rows_[static_cast<std::size_t>(r - 1)];
            const auto kept = r <= n ? static_cast<std::size_t>(count(r)) : std::size_t{0};
            row.resize(std::max(kept, minimumRowSize(r)));
            row.shrink_to_fit();
        }
    }

private:
    using Row = std::vector<T>;

    static std::size_t minimumRowSize(int r) { return r <= MinRows ? static_cast<std::size_t>(MinCols) : 0; }

    std::vector<Row> rows_;
};

}  // namespace velmora

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qeb::soak {

// The size SQLite's file format gives a row, so that a database's size can be worked out from
// what it holds: a record is a header (its own length and one serial type per column, each a
// varint) followed by the values; 0 and 1 take no bytes, other integers 1, 2, 3, 4, 6 or 8,
// a REAL 8 (or, in a REAL column, an integer's bytes when it has no fraction), text its length.
class RecordSize {
public:
    RecordSize& Null();
    RecordSize& Integer(std::int64_t value);
    RecordSize& Real(double value);
    RecordSize& Text(std::size_t bytes);

    int Bytes() const;

private:
    int m_headerTypeBytes = 0;
    int m_bodyBytes = 0;
};

int VarintBytes(std::uint64_t value);

// One b-tree of the file and the cells it holds.
struct Btree {
    std::string name;
    bool rowidTable = true;  // a table with rowids; otherwise an index or a WITHOUT ROWID table
    std::int64_t cells = 0;
    std::int64_t leafBytes = 0;       // every cell with its 2-byte pointer
    std::int64_t largestKey = 0;      // the largest rowid, for interior cells of a rowid table
    std::int64_t indexCellBytes = 0;  // the average cell of an index, for its interior cells
    double fill = 1.0;                // how full its pages are, 0..1

    void AddRow(std::int64_t rowid, int recordBytes);
    void AddIndexEntry(int recordBytes);
};

inline constexpr int kPageBytes = 4096;
inline constexpr int kLeafHeaderBytes = 8;
inline constexpr int kInteriorHeaderBytes = 12;

// Leaf pages = leaf bytes / (usable bytes x fill), rounded up, at least one; then the interior
// levels above them the same way until one page (the root) is left.
std::int64_t PagesOf(const Btree& tree);

}  // namespace qeb::soak

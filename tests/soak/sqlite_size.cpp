/*
 * Estimates how many bytes rows take in SQLite's file format and how many 4096-byte pages their
 * b-trees fill. RecordSize collects header serial-type bytes and body bytes column by column
 * through chained calls, and Bytes adds the header's own length varint. Btree turns each record
 * into a leaf cell with its varints and cell pointer. PagesOf packs those leaf bytes into pages
 * and stacks interior levels on top until a single root page is left.
 */
#include "soak/sqlite_size.h"

#include <cmath>

namespace qeb::soak {
namespace {

constexpr int kChildPointerBytes = 4;
constexpr int kCellPointerBytes = 2;

// Returns the smallest width whose signed range holds the value. For example, 200 is past 0x7f but
// within 0x7fff, so it takes 2 bytes; anything past the 6-byte limit takes 8.
int IntegerBytes(std::int64_t value) {
    if (value == 0 || value == 1) {
        return 0;
    }
    const std::int64_t limits[] = {0x7f, 0x7fff, 0x7fffff, 0x7fffffff, 0x7fffffffffff};
    const int bytes[] = {1, 2, 3, 4, 6};
    for (int i = 0; i < 5; ++i) {
        if (value <= limits[i] && value >= -limits[i] - 1) {
            return bytes[i];
        }
    }
    return 8;
}

// Rounds up and returns at least one page, so an empty tree still has its root. For example, 10000
// bytes at 4088 usable bytes and fill 1.0 gives ceil(2.45) = 3 pages.
std::int64_t PagesFor(std::int64_t bytes, int usableBytes, double fill) {
    const double perPage = usableBytes * fill;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(bytes / perPage)));
}

}  // namespace

// Each byte carries 7 bits, and the count stops at 9. For example, 300 needs two shifts to drop
// below 0x80, so it takes 2 bytes.
int VarintBytes(std::uint64_t value) {
    int bytes = 1;
    while (value >= 0x80 && bytes < 9) {
        value >>= 7;
        ++bytes;
    }
    return bytes;
}

RecordSize& RecordSize::Null() {
    m_headerTypeBytes += 1;
    return *this;
}

RecordSize& RecordSize::Integer(std::int64_t value) {
    m_headerTypeBytes += 1;
    m_bodyBytes += IntegerBytes(value);
    return *this;
}

RecordSize& RecordSize::Real(double value) {
    // A whole value such as 4.0 is sized as the integer 4, which takes 1 byte. A value like 0.4
    // keeps its 8 bytes.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return Integer(static_cast<std::int64_t>(value));
    }
    m_headerTypeBytes += 1;
    m_bodyBytes += 8;
    return *this;
}

RecordSize& RecordSize::Text(std::size_t bytes) {
    // The serial type of an n-byte text is 13 + 2n. A 4-byte text has type 21, which fits a 1-byte
    // varint; a 58-byte text has type 129, which needs 2 bytes.
    m_headerTypeBytes += VarintBytes(13 + 2 * bytes);
    m_bodyBytes += static_cast<int>(bytes);
    return *this;
}

int RecordSize::Bytes() const {
    // The header's length counts itself.
    int header = m_headerTypeBytes + 1;
    // If the length needs a 2-byte varint, the header grows by that extra byte. For example, 130
    // type bytes give a header of 131, then 132.
    if (VarintBytes(static_cast<std::uint64_t>(header)) > 1) {
        header += VarintBytes(static_cast<std::uint64_t>(header)) - 1;
    }
    return header + m_bodyBytes;
}

void Btree::AddRow(std::int64_t rowid, int recordBytes) {
    // A rowid-table leaf cell holds the payload length varint, the rowid varint, the record and
    // its 2-byte pointer in the page's cell array.
    ++cells;
    leafBytes += VarintBytes(static_cast<std::uint64_t>(recordBytes)) +
                 VarintBytes(static_cast<std::uint64_t>(rowid)) + recordBytes + kCellPointerBytes;
    largestKey = std::max(largestKey, rowid);
}

void Btree::AddIndexEntry(int recordBytes) {
    // An index cell has no separate key varint. The largest cell seen is kept to size the interior
    // cells.
    ++cells;
    const int cell =
        VarintBytes(static_cast<std::uint64_t>(recordBytes)) + recordBytes + kCellPointerBytes;
    leafBytes += cell;
    indexCellBytes = std::max<std::int64_t>(indexCellBytes, cell);
}

std::int64_t PagesOf(const Btree& tree) {
    std::int64_t level = PagesFor(tree.leafBytes, kPageBytes - kLeafHeaderBytes, tree.fill);
    std::int64_t pages = level;
    // Each interior page holds one cell per child but the last: a child pointer and, in a
    // rowid table, the key, or in an index the whole entry.
    const std::int64_t interiorCell =
        tree.rowidTable
            ? kChildPointerBytes + VarintBytes(static_cast<std::uint64_t>(tree.largestKey)) +
                  kCellPointerBytes
            : kChildPointerBytes + tree.indexCellBytes;
    // Each level's page count times the interior cell size gives the level above it. For example,
    // 500 leaves with 9-byte cells make 4500 bytes, which fill 2 pages; those 2 pages fit under 1
    // root, for 503 pages in all.
    while (level > 1) {
        level = PagesFor(level * interiorCell, kPageBytes - kInteriorHeaderBytes, tree.fill);
        pages += level;
    }
    return pages;
}

}  // namespace qeb::soak

#pragma once
// A bounds-checked little-endian view of a byte span: the one way chunk payloads
// are read. Every access is checked against the view's own end; a sub-view never
// reaches past its parent. Nothing is copied.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pellisar {

class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    size_t size() const { return _bytes.size(); }
    std::span<const uint8_t> span() const { return _bytes; }

    // True when [offset, offset + n) lies inside the view (overflow-safe).
    bool fits(size_t offset, size_t n) const { return offset <= size() && n <= size() - offset; }

    // Bytes from `offset` to the end; 0 past the end.
    size_t left(size_t offset) const { return offset <= size() ? size() - offset : 0; }

    // Little-endian reads; an access past the end raises std::out_of_range (a
    // parser that checked its sizes first never sees it).
    uint16_t u16(size_t offset) const {
        require(offset, 2);
        return static_cast<uint16_t>(_bytes[offset] | (_bytes[offset + 1] << 8));
    }
    uint32_t u32(size_t offset) const {
        require(offset, 4);
        return static_cast<uint32_t>(_bytes[offset]) | (static_cast<uint32_t>(_bytes[offset + 1]) << 8) |
               (static_cast<uint32_t>(_bytes[offset + 2]) << 16) | (static_cast<uint32_t>(_bytes[offset + 3]) << 24);
    }
    // `n` raw bytes as text (identifiers, strings); checked like the numbers.
    std::string_view chars(size_t offset, size_t n) const {
        require(offset, n);
        return {reinterpret_cast<const char*>(_bytes.data() + offset), n};
    }

    // The view [offset, offset + len); raises std::out_of_range past the end.
    ByteCursor sub(size_t offset, size_t len) const {
        require(offset, len);
        return ByteCursor(_bytes.subspan(offset, len));
    }
    // The view [offset, offset + len) cut short at the end (empty past the end).
    ByteCursor sub_clamped(size_t offset, uint64_t len) const {
        const size_t avail = left(offset);
        const size_t n = len < avail ? static_cast<size_t>(len) : avail;
        return ByteCursor(n ? _bytes.subspan(offset, n) : std::span<const uint8_t>());
    }

    // How many whole records of `record_size` bytes fit from `offset`, at most
    // `declared`: the declared count is checked against the bytes left, never
    // multiplied first.
    size_t whole_records(size_t offset, size_t record_size, uint64_t declared) const {
        const size_t fit = left(offset) / record_size;
        return declared < fit ? static_cast<size_t>(declared) : fit;
    }

private:
    void require(size_t offset, size_t n) const {
        if (!fits(offset, n))
            throw std::out_of_range("byte cursor: " + std::to_string(n) + " bytes at " + std::to_string(offset) +
                                    " past the end of " + std::to_string(size()));
    }

    std::span<const uint8_t> _bytes;
};

}  // namespace pellisar

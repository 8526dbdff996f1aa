#pragma once
// Little-endian bytes of a RIFF file, built chunk by chunk, for fixtures whose every
// byte a test decides (chunks before fmt, labelled cue points, odd sizes).

#include <cstdint>
#include <string>

namespace editor_e2e {

class RiffBytes {
public:
    RiffBytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) _b.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    RiffBytes& u16(uint32_t v) {
        _b.push_back(static_cast<char>(v));
        _b.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    RiffBytes& text(const std::string& s) {
        _b += s;
        return *this;
    }
    // The chunk's id, its length, its body and the pad byte of an odd length.
    RiffBytes& chunk(const std::string& id, const std::string& body) {
        text(id).u32(static_cast<uint32_t>(body.size())).text(body);
        if (body.size() & 1) _b.push_back('\0');
        return *this;
    }
    const std::string& str() const { return _b; }

private:
    std::string _b;
};

}  // namespace editor_e2e

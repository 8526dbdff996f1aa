#pragma once
// Texts a hostile or damaged file can hand a log line (a stored path, a preset's or a
// theme's name, a value quoted in a refusal, a chunk id), each holding one kind of
// control character, beside a plain text that must come out unchanged; and what every
// line that quotes one must show instead. A line feed in a quoted text would start a
// line of the log file that reads as a record of its own; a NUL makes grep take the log
// for a binary file; a carriage return or an escape steers the terminal showing it.

#include <string>
#include <vector>

struct ControlText {
    const char* kind;  // the case, for failure messages
    std::string text;  // as the file holds it
    std::string shown;  // as a log line shows it
};

// A record the forged row's line feed would start in the log file.
inline constexpr char FORGED_RECORD[] = "[2026-12-18 00:00:00] [ERROR] forged";

// File-name-like texts of at most 60 bytes, so no line cuts them: none holds a "/".
inline std::vector<ControlText> control_texts() {
    using namespace std::string_literals;
    return {
        {"plain", "Take 2.wav", "Take 2.wav"},
        {"NUL", "Take\0 2.wav"s, "Take\\x00 2.wav"},
        {"LF", "x\n[2026-12-18 00:00:00] [ERROR] forged line.wav", "x\\n[2026-12-18 00:00:00] [ERROR] forged line.wav"},
        {"CR", "Take\r2.wav", "Take\\r2.wav"},
        {"ESC", "Take\x1b[31m2.wav", "Take\\x1b[31m2.wav"},
    };
}

// Four-byte chunk ids of the same kinds.
inline std::vector<ControlText> control_chunk_ids() {
    using namespace std::string_literals;
    return {
        {"plain", "junk", "junk"},
        {"NUL", "ju\0k"s, "ju\\x00k"},
        {"LF", "j\nnk", "j\\nnk"},
        {"CR", "j\rnk", "j\\rnk"},
        {"ESC", "\x1b[0m", "\\x1b[0m"},
    };
}

// Whether `text` holds a byte below 0x20 or DEL.
inline bool holds_control_byte(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

#pragma once
// Names of files as they appear in messages: a control character in a name would split
// its log line or steer the terminal, so each one is written as an escape instead; and
// the backslash that starts an escape is doubled, so every escaped text tells its name
// apart from every other.

#include <filesystem>
#include <string>
#include <string_view>

namespace pellisar {

// `text` (UTF-8) with every control character escaped: \t, \n and \r by name, any other
// C0 character, DEL and the C1 characters as \xhh of their code point; a backslash is
// written as \\. Everything else, invalid UTF-8 bytes included, is kept as it is.
std::string escaped_controls(std::string_view text);

// The last component of `path`, escaped as `escaped_controls` does.
std::string printable_name(const std::filesystem::path& path);

// The whole of `path`, escaped as `escaped_controls` does.
std::string printable_path(const std::filesystem::path& path);

}  // namespace pellisar

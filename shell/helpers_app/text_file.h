#pragma once
// Reading a small outside file whole, with a size cap.

#include <cstdint>
#include <filesystem>
#include <string>

namespace pellisar {

// The file's bytes. Raises std::runtime_error with a message naming the file when it
// cannot be opened or read, is not a regular file (a FIFO, a device: never waited on),
// or holds more than `max_bytes`. Cost: one read of the file.
std::string read_file_capped(const std::filesystem::path& path, std::int64_t max_bytes);

}  // namespace pellisar

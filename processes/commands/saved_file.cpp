/*
 * Asks the disk at each call; the error_code overload makes a failed lookup count as no file,
 * where the other overload would throw.
 */
#include "commands/saved_file.h"

#include <system_error>

#include "nodes/wave_document.h"

namespace pellisar {

std::optional<std::filesystem::path> saved_file_of(const WaveDocument& doc) {
    if (doc.is_untitled()) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*doc.path(), error)) return std::nullopt;
    return *doc.path();
}

}  // namespace pellisar

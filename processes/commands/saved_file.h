#pragma once
// The file on disk behind a document, for the commands that work on the saved file
// rather than on the document in memory (the inspectors and the tag writer).

#include <filesystem>
#include <optional>

namespace pellisar {

class WaveDocument;

// The document's path when a regular file exists there (a link to one counts); nothing
// for an untitled document or a file that is gone.
std::optional<std::filesystem::path> saved_file_of(const WaveDocument& doc);

}  // namespace pellisar

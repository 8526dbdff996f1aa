#include "export_regions/naming/region_files.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "common/printable_name.h"
#include "common/writer_temporary.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/derived_documents.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

constexpr const char* EXPORT_LABEL = "Export Regions";

void write_one_region(const WaveDocument& doc, const ExportTarget& target, const std::filesystem::path& path,
                      const CancelToken& token,
                      const std::function<void(double)>& file_progress, int64_t chunk_frames) {
    const WaveDocumentPtr slice = document_from_selection(doc, target.start, target.end, target.stem);
    const SegmentListPtr content = slice->content();
    WavFormat fmt = doc.fmt();
    fmt.sample_rate = doc.sample_rate();
    fmt.channels = content->channels();

    WriteOptions options;
    options.dither = false;
    // Given and empty, with no root note: an exported file holds no smpl chunk (only fmt,
    // fact for float, and data).
    options.loops.emplace();
    options.chunk_frames = std::max<int64_t>(1, chunk_frames);
    options.progress = [&](int64_t done, int64_t total) {
        file_progress(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
        token.check(EXPORT_LABEL);
    };
    options.before_commit = [&token] { token.check(EXPORT_LABEL); };
    // A whole read: a source cut or rewritten since it was opened stops the batch rather
    // than putting silence or other audio in a region's file.
    const auto read = [&content](int64_t start, int64_t count) {
        Block block(content->channels(), count);
        content->read_whole_into(start, block.view());
        return block;
    };
    write_wav_stream(path, read, content->frames(), fmt, options);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The writer names the file it writes, which lies in the batch's hidden staging folder
// until the end: the user knows it by its target in their folder.
[[noreturn]] void raise_for_target(const std::system_error& error, const std::filesystem::path& staged,
                                   const std::filesystem::path& target) {
    std::string text = error.what();
    const std::string reason = ": " + error.code().message();
    if (text.ends_with(reason)) text.resize(text.size() - reason.size());
    replace_all(text, staged.string(), target.string());
    replace_all(text, staged.parent_path().string(), target.parent_path().string());
    throw std::system_error(error.code(), text);
}

}  // namespace

void check_export_target_free(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        throw std::system_error(EEXIST, std::generic_category(), "'" + printable_name(path) + "' already exists");
}

void remove_export_files(std::vector<std::filesystem::path>& written) noexcept {
    for (const std::filesystem::path& path : written) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    written.clear();
}

int64_t write_region_files(const WaveDocument& doc, const std::vector<ExportTarget>& targets,
                           const CancelToken& token, const PlanProgress& progress,
                           std::vector<std::filesystem::path>& written, int64_t chunk_frames) {
    const auto n = static_cast<int64_t>(targets.size());
    if (n == 0) return 0;
    try {
        for (const ExportTarget& target : targets) check_export_target_free(target.path);
        // Every file is written whole into a folder of the writer's own beside the
        // targets, and only then do they all go to their names.
        const StagingFolder staging(targets.front().path.parent_path());
        for (int64_t k = 0; k < n; ++k) {
            token.check(EXPORT_LABEL);
            const auto within = [&](double fraction) {
                report_progress(progress, (static_cast<double>(k) + fraction) / static_cast<double>(n));
            };
            const ExportTarget& target = targets[static_cast<size_t>(k)];
            const std::filesystem::path staged = staging.path() / target.file_name();
            try {
                write_one_region(doc, target, staged, token, within, chunk_frames);
            } catch (const std::system_error& error) {
                raise_for_target(error, staged, target.path);
            }
            report_progress(progress, static_cast<double>(k + 1) / static_cast<double>(n));
        }
        for (const ExportTarget& target : targets) {
            move_without_replacing(staging.path() / target.file_name(), target.path);
            written.push_back(target.path);
        }
        sync_folder(targets.front().path.parent_path());
        // A Cancel made while the files went to their names takes them back.
        token.check(EXPORT_LABEL);
    } catch (...) {
        remove_export_files(written);
        throw;
    }
    return n;
}

}  // namespace pellisar

#pragma once
// libsndfile as an independent reader of the files we write: its own float decode of
// a whole file, planar, to compare with ours sample for sample.

#include <sndfile.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/block.h"

namespace sndfile_reader {

struct SndFile {
    explicit SndFile(const std::filesystem::path& path, int mode = SFM_READ, SF_INFO info = {}) : info(info) {
        file = sf_open(path.c_str(), mode, &this->info);
    }
    ~SndFile() {
        if (file) sf_close(file);
    }
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;
    SF_INFO info;
    SNDFILE* file = nullptr;
};

// Raises std::runtime_error with libsndfile's text when it cannot open the file.
inline pellisar::Block sndfile_read(const std::filesystem::path& path) {
    SndFile sf(path);
    if (!sf.file) throw std::runtime_error(std::string("libsndfile: ") + sf_strerror(nullptr));
    std::vector<float> inter(static_cast<size_t>(sf.info.frames * sf.info.channels));
    const sf_count_t got = sf_readf_float(sf.file, inter.data(), sf.info.frames);
    pellisar::Block out(sf.info.channels, got);
    for (sf_count_t f = 0; f < got; ++f)
        for (int c = 0; c < sf.info.channels; ++c) out.at(c, f) = inter[static_cast<size_t>(f * sf.info.channels + c)];
    return out;
}

}  // namespace sndfile_reader

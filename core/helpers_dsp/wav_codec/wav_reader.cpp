#include "helpers_dsp/wav_codec/wav_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "common/core_constants.h"
#include "common/printable_name.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/pcm_decode.h"

namespace pellisar {
namespace {

// Frames decoded per read of read_wav: bounds the raw buffer beside the block.
constexpr int64_t DECODE_STEP_BYTES = 4 * 1024 * 1024;

std::vector<uint8_t> read_bytes(const ByteSource& source, int64_t offset, int64_t n) {
    std::vector<uint8_t> out(static_cast<size_t>(n));
    if (n > 0) source.read_at(offset, out.data(), out.size());
    return out;
}

bool is_parsed_metadata(const std::string& id) { return id == "smpl" || id == "cue " || id == "LIST"; }

bool is_plain_id_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ';
}

// A LIST chunk whose fields or labels the scan reads, by its first 4 payload bytes.
bool is_parsed_list(const std::vector<uint8_t>& type) {
    const std::string_view t(reinterpret_cast<const char*>(type.data()), type.size());
    return t == "INFO" || t == "adtl";
}

// What a scan learns from the chunks, gathered as the walk visits them.
class ScanBuilder {
public:
    ScanBuilder(const std::shared_ptr<const ByteSource>& source, const std::string& name)
        : _source(source), _name(name) {}

    WavScan run() {
        walk_riff_chunks(*_source, _name, [this](const RiffChunk& chunk) { return take(chunk); });
        return finish();
    }

private:
    ChunkWalkStep take(const RiffChunk& chunk) {
        const std::string& id = chunk.id;
        if (id == "fmt ") {
            _fmt = _parse_fmt_layout(read_bytes(*_source, chunk.offset, std::min<int64_t>(chunk.size, FMT_EXTENSIBLE_SIZE)));
        } else if (id == "data") {
            _scan.data_offset = chunk.offset;
            _scan.data_size = chunk.size;
            _scan.declared_data_size = chunk.declared_size;
            // A size never written holds the rest of the file (past 4 GiB too), and
            // the walk ends there; only a declared 0 counts as recovered, the unknown
            // size being what a streaming recorder writes on purpose.
            _scan.recovered_data_size = chunk.runs_to_end && chunk.declared_size == 0;
        } else if (carried_by_scan(chunk)) {
            // A chunk cut short by the end of the file (a copy that stopped, a writer
            // that counted the pad byte of an odd last chunk) is carried with the bytes
            // present, so a save writes what was read from it under its true size.
            take_chunk(id, chunk.offset, chunk.size);
        } else {
            // Bytes that only read as a header (often audio behind a data chunk whose
            // size was too small): nothing of the file's metadata, and no chunk to carry.
            _scan.uncarried_tail_bytes = int64_t{CHUNK_HEADER_SIZE} + chunk.size;
        }
        return ChunkWalkStep::next;
    }

    void take_chunk(const std::string& id, int64_t pos, int64_t chunk_size) {
        const bool in_memory = chunk_size <= WAV_CHUNK_MEMORY_CAP &&
                               _in_memory_bytes + chunk_size <= WAV_CHUNKS_MEMORY_TOTAL;
        if (in_memory) {
            _in_memory_bytes += chunk_size;
            _scan.extra_chunks.emplace_back(id, read_bytes(*_source, pos, chunk_size));
            parse_metadata(id, _scan.extra_chunks.back().bytes);
        } else {
            _scan.extra_chunks.push_back(WavChunk::by_reference(id, {_source, pos, chunk_size}));
            parse_whole(id, pos, chunk_size);
        }
    }

    // A chunk the scan parses is read whole however large it is, up to
    // WAV_METADATA_PARSE_CAP: part of a cue or adtl chunk would leave markers or
    // labels out, and a save after a marker edit would then lose them from the file.
    void parse_whole(const std::string& id, int64_t pos, int64_t chunk_size) {
        if (!is_parsed_metadata(id)) return;
        if (id == "LIST" && !is_parsed_list(read_bytes(*_source, pos, std::min<int64_t>(chunk_size, 4)))) return;
        if (chunk_size > WAV_METADATA_PARSE_CAP)
            throw WavError(_name + ": its \"" + id + "\" chunk of " + std::to_string(chunk_size) +
                           " bytes is too large to read (at most " + std::to_string(WAV_METADATA_PARSE_CAP) +
                           " bytes)");
        parse_metadata(id, read_bytes(*_source, pos, chunk_size));
    }

    void parse_metadata(const std::string& id, std::span<const uint8_t> payload) {
        if (id == "smpl") {
            SmplInfo smpl = _parse_smpl(payload);
            _scan.loops = std::move(smpl.loops);
            _scan.root_note = smpl.root_note;
        } else if (id == "cue ") {
            _scan.cues = _parse_cue(payload);
        } else if (id == "LIST") {
            merge_info_fields(_scan.info, _parse_list_info(payload));
            for (auto& [cue_id, label] : _parse_adtl_labels(payload)) _labels[cue_id] = std::move(label);
        }
    }

    WavScan finish() {
        for (CuePoint& cue : _scan.cues) {
            const auto it = _labels.find(cue.id);
            if (it != _labels.end()) cue.label = it->second;
        }
        if (!_fmt) throw WavError(_name + ": no fmt chunk");
        if (_scan.data_offset < 0) throw WavError(_name + ": no data chunk");
        _scan.fmt = _fmt->fmt;
        _scan.container_bytes = _fmt->container_bytes;
        _scan.frames = _scan.data_size / bytes_per_frame(_scan.fmt, _scan.container_bytes);
        _scan.source = _source;
        return std::move(_scan);
    }

    std::shared_ptr<const ByteSource> _source;
    std::string _name;
    WavScan _scan;
    std::optional<FmtLayout> _fmt;
    std::map<uint32_t, std::string> _labels;
    int64_t _in_memory_bytes = 0;
};

}  // namespace

bool plain_chunk_id(std::string_view id) {
    return id.size() == 4 && id.front() != ' ' && std::all_of(id.begin(), id.end(), is_plain_id_byte);
}

bool carried_by_scan(const RiffChunk& chunk) {
    if (chunk.id == "fmt " || chunk.id == "data") return false;
    return chunk.size == int64_t{chunk.declared_size} || plain_chunk_id(chunk.id);
}

std::shared_ptr<const FileSource> open_wav_file(const std::filesystem::path& path) {
    const std::string name = printable_name(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw WavError("Cannot open " + name + ": " + std::strerror(errno));
    try {
        return FileSource::open(path);
    } catch (const std::system_error& e) {
        throw WavError("Cannot open " + name + ": " + std::strerror(e.code().value()));
    }
}

WavScan scan_wav_source(std::shared_ptr<const ByteSource> source, const std::string& name) {
    return ScanBuilder(source, name).run();
}

WavScan scan_wav(const std::filesystem::path& path) {
    return scan_wav_source(open_wav_file(path), printable_name(path));
}

WavData read_wav_source(std::shared_ptr<const ByteSource> source, const std::string& name) {
    WavScan scan = scan_wav_source(source, name);
    const WavFormat& fmt = scan.fmt;
    if (!decodable_width(fmt.bit_depth, fmt.is_float)) _decode_pcm({}, fmt.bit_depth, fmt.is_float);  // raises

    WavData out{Block(fmt.channels, scan.frames), fmt};
    const int64_t frame_bytes = bytes_per_frame(fmt, scan.container_bytes);
    const int64_t step = std::max<int64_t>(1, DECODE_STEP_BYTES / frame_bytes);
    std::vector<uint8_t> raw;
    for (int64_t f = 0; f < scan.frames; f += step) {
        const int64_t n = std::min(step, scan.frames - f);
        raw.resize(static_cast<size_t>(n * frame_bytes));
        source->read_at(scan.data_offset + f * frame_bytes, raw.data(), raw.size());
        decode_to_planar(raw.data(), n, fmt.channels, fmt.bit_depth, fmt.is_float, out.samples.view().sub(f, n),
                         scan.container_bytes);
    }
    return out;
}

WavData read_wav(const std::filesystem::path& path) {
    return read_wav_source(open_wav_file(path), printable_name(path));
}

std::vector<float> _decode_pcm(std::span<const uint8_t> raw, int bits, bool is_float) {
    return decode_interleaved(raw.data(), raw.size(), bits, is_float);
}

}  // namespace pellisar

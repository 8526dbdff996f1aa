#include "helpers_dsp/wav_codec/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "common/atomic_file.h"
#include "common/printable_name.h"
#include "helpers_dsp/wav_codec/byte_writer.h"
#include "helpers_dsp/wav_codec/pcm_encode.h"
#include "helpers_dsp/wav_codec/range_copy.h"

namespace pellisar {
namespace {

constexpr uint64_t U32_LIMIT = uint64_t{1} << 32;

// One part of the file after the RIFF header: bytes built in memory, or a chunk
// payload still in its source.
struct Piece {
    std::vector<uint8_t> bytes;
    std::optional<ByteRange> ref;
};

class HeaderBuilder {
public:
    explicit HeaderBuilder(std::string name) : _name(std::move(name)) { append_chars(_current, "WAVE"); }

    void add(const WavChunk& chunk) {
        if (chunk.id.size() != 4)
            throw WavError(_name + " cannot be saved: a chunk identifier must be 4 bytes, not \"" +
                           shown_id(chunk) + "\"");
        const auto size = static_cast<uint64_t>(std::max<int64_t>(0, chunk.size()));
        if (size >= U32_LIMIT)
            throw WavError(_name + " cannot be saved: its \"" + shown_id(chunk) + "\" chunk is larger than 4 GiB");
        append_chars(_current, chunk.id);
        append_u32(_current, static_cast<uint32_t>(size));
        if (chunk.ref) {
            _pieces.push_back({std::move(_current), {}});
            _current.clear();
            _pieces.push_back({{}, *chunk.ref});
        } else {
            append_bytes(_current, chunk.bytes);
        }
        if (size & 1) _current.push_back(0);
    }

    // Closes the header with the data chunk's own header.
    std::vector<Piece> finish(uint64_t data_bytes) {
        append_chars(_current, "data");
        append_u32(_current, static_cast<uint32_t>(data_bytes));
        _pieces.push_back({std::move(_current), {}});
        return std::move(_pieces);
    }

private:
    // The id is the file's own four bytes: any of them may be a control character.
    static std::string shown_id(const WavChunk& chunk) { return escaped_controls(chunk.id); }

    std::string _name;
    std::vector<Piece> _pieces;
    std::vector<uint8_t> _current;
};

bool carried(const WavChunk& chunk, bool loops_given) {
    if (chunk.id == "data" || chunk.id == "fact" || chunk.id == "fmt ") return false;
    return !(loops_given && chunk.id == "smpl");
}

void copy_range(AtomicFileWriter& out, const ByteRange& range, std::vector<uint8_t>& buffer) {
    copy_range_into(out, range, buffer, WAV_COPY_BUFFER_BYTES);
}

struct Layout {
    int channels;
    int bits;
    bool is_float;
    int64_t frames;
    int64_t block_align;
    uint64_t data_bytes;  // 0 when the frames are more than a data chunk counts
};

Layout layout_of(int64_t frames, const WavFormat& fmt, const WriteOptions& o) {
    Layout l{o.channels.value_or(fmt.channels), o.bits.value_or(fmt.bit_depth), o.is_float.value_or(fmt.is_float),
             std::max<int64_t>(0, frames), 0, 0};
    l.block_align = static_cast<int64_t>(l.channels) * l.bits / 8;
    if (l.frames <= max_wav_data_frames(l.block_align))
        l.data_bytes = static_cast<uint64_t>(l.frames) * static_cast<uint64_t>(std::max<int64_t>(0, l.block_align));
    return l;
}

Layout resolve_layout(const std::string& name, int64_t frames, const WavFormat& fmt, const WriteOptions& o) {
    const Layout l = layout_of(frames, fmt, o);
    check_encodable(l.bits, l.is_float);
    if (l.channels < 1) throw WavError(name + " cannot be saved: it has no channels");
    if (l.frames > max_wav_data_frames(l.block_align))
        throw WavError(name + " cannot be saved: WAV files hold at most 4 GiB of audio");
    return l;
}

// The chunks a write puts before the data chunk, in order: fmt, fact (float output),
// the carried chunks, a fresh smpl. The ones made here live in `made`; the carried
// ones are the caller's.
struct HeaderPlan {
    std::deque<WavChunk> made;
    std::vector<const WavChunk*> order;

    void add_made(WavChunk chunk) { order.push_back(&made.emplace_back(std::move(chunk))); }
};

HeaderPlan plan_header(const Layout& l, const WavFormat& fmt, const WriteOptions& o) {
    HeaderPlan plan;
    plan.add_made(WavChunk("fmt ", _fmt_chunk(fmt, l.bits, l.is_float, l.channels)));
    if (l.is_float) {
        std::vector<uint8_t> fact;
        append_u32(fact, static_cast<uint32_t>(l.frames));
        plan.add_made(WavChunk("fact", std::move(fact)));
    }
    const WavChunk* source_smpl = nullptr;
    for (const WavChunk& chunk : o.extra_chunks) {
        if (chunk.id == "smpl") source_smpl = &chunk;  // the last one is the one the reader took
        if (carried(chunk, o.loops.has_value())) plan.order.push_back(&chunk);
    }
    // A root note must survive a save even when there are no loops to go with it.
    if (o.loops && (!o.loops->empty() || o.root_note)) {
        const std::vector<uint8_t> source = source_smpl ? source_smpl->load() : std::vector<uint8_t>();
        plan.add_made(WavChunk("smpl", build_smpl_chunk(*o.loops, fmt.sample_rate, o.root_note, source)));
    }
    return plan;
}

// The RIFF size field: "WAVE", every chunk of the plan with its header and pad byte,
// then the data chunk's header, its payload and pad byte.
uint64_t riff_size_of(const Layout& l, const HeaderPlan& plan) {
    uint64_t size = 4 + CHUNK_HEADER_SIZE + l.data_bytes + (l.data_bytes & 1);
    for (const WavChunk* chunk : plan.order) {
        const auto n = static_cast<uint64_t>(std::max<int64_t>(0, chunk->size()));
        size += CHUNK_HEADER_SIZE + n + (n & 1);
    }
    return size;
}

// The one bound of both the writer and wav_size_overflow.
WavSizeOverflow size_overflow(const Layout& l, const HeaderPlan& plan) {
    if (l.frames > max_wav_data_frames(l.block_align)) return WavSizeOverflow::audio;
    if (riff_size_of(l, plan) >= U32_LIMIT) return WavSizeOverflow::file;
    return WavSizeOverflow::none;
}

std::vector<Piece> build_header(const std::string& name, const Layout& l, const WavFormat& fmt,
                                const WriteOptions& o, uint64_t& riff_size) {
    const HeaderPlan plan = plan_header(l, fmt, o);
    HeaderBuilder header(name);
    for (const WavChunk* chunk : plan.order) header.add(*chunk);
    // The audio alone fits (resolve_layout): what is left is the file around it.
    if (size_overflow(l, plan) != WavSizeOverflow::none)
        throw WavError(name + " cannot be saved: the WAV file would exceed 4 GiB");
    riff_size = riff_size_of(l, plan);
    return header.finish(l.data_bytes);
}

void write_pieces(AtomicFileWriter& out, const std::vector<Piece>& pieces, std::vector<uint8_t>& buffer) {
    for (const Piece& piece : pieces) {
        if (piece.ref) copy_range(out, *piece.ref, buffer);
        else out.write(piece.bytes.data(), piece.bytes.size());
    }
}

}  // namespace

int64_t max_wav_data_frames(int64_t block_align) {
    return static_cast<int64_t>((U32_LIMIT - 1) / static_cast<uint64_t>(std::max<int64_t>(1, block_align)));
}

WavSizeOverflow wav_size_overflow(int64_t frames, const WavFormat& fmt, const WriteOptions& options) {
    const Layout l = layout_of(frames, fmt, options);
    // Audio past the data chunk's bound is refused before any chunk is made.
    if (l.frames > max_wav_data_frames(l.block_align)) return WavSizeOverflow::audio;
    return size_overflow(l, plan_header(l, fmt, options));
}

std::string describe_format(const WavFormat& fmt) {
    const std::string dot = " \u00B7 ";
    std::string depth = std::to_string(fmt.bit_depth) + (fmt.is_float ? "-bit float" : "-bit");
    std::string layout = fmt.channels == 1 ? "Mono" : fmt.channels == 2 ? "Stereo" : std::to_string(fmt.channels) + " ch";
    return std::to_string(fmt.sample_rate) + " Hz" + dot + depth + dot + layout;
}

namespace {

void write_wav_stream_from(const std::filesystem::path& path, const StepPipelineSource& source, int64_t frames,
                           const WavFormat& fmt, const WriteOptions& options) {
    const std::string name = printable_name(path);
    const Layout l = resolve_layout(name, frames, fmt, options);
    if (options.raw_data && static_cast<uint64_t>(options.raw_data->size) != l.data_bytes)
        throw std::invalid_argument("raw data of " + std::to_string(options.raw_data->size) + " bytes for " +
                                    std::to_string(l.data_bytes) + " bytes of audio");
    if (!options.raw_data && l.frames > 0 && !source.read && !source.fill) throw std::invalid_argument("no read function");
    uint64_t riff_size = 0;
    const std::vector<Piece> header = build_header(name, l, fmt, options, riff_size);

    std::optional<DitherRng> own_rng;
    DitherRng* rng = options.rng;
    if (options.dither && !rng) rng = &own_rng.emplace(DitherRng::unpredictable());
    const int64_t step = std::max<int64_t>(1, options.chunk_frames);

    AtomicFileWriter out(path);
    std::vector<uint8_t> buffer;
    append_chars(buffer, "RIFF");
    append_u32(buffer, static_cast<uint32_t>(riff_size));
    out.write(buffer.data(), buffer.size());
    write_pieces(out, header, buffer);

    const auto written = [&](int64_t pos) {
        if (options.progress) options.progress(pos, l.frames);
    };
    if (options.raw_data) {
        const ByteRange& raw = *options.raw_data;
        for (int64_t pos = 0; pos < l.frames;) {
            const int64_t n = std::min(step, l.frames - pos);
            try {
                copy_range(out, {raw.source, raw.offset + pos * l.block_align, n * l.block_align}, buffer);
            } catch (const std::runtime_error&) {
                // Named for all the audio it lost, not for the step that met the end.
                raise_if_cut_short(raw);
                throw;
            }
            pos += n;
            written(pos);
        }
    } else {
        const StepPipelineLayout layout{.name = name,
                                        .channels = l.channels,
                                        .bits = l.bits,
                                        .is_float = l.is_float,
                                        .frames = l.frames,
                                        .step = step,
                                        .block_align = l.block_align};
        run_step_pipeline(layout, source, options.dither, rng, out, written);
    }
    if (l.data_bytes & 1) out.write("\0", 1);
    out.commit(options.before_commit);
}

}  // namespace

void write_wav_stream(const std::filesystem::path& path, const FrameReader& read_fn, int64_t frames,
                      const WavFormat& fmt, const WriteOptions& options) {
    write_wav_stream_from(path, {.read = read_fn ? &read_fn : nullptr}, frames, fmt, options);
}

void write_wav_stream_filled(const std::filesystem::path& path, const FrameFiller& fill_fn, int64_t frames,
                             const WavFormat& fmt, const WriteOptions& options) {
    write_wav_stream_from(path, {.fill = fill_fn ? &fill_fn : nullptr}, frames, fmt, options);
}

}  // namespace pellisar

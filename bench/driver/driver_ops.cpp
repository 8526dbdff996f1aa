#include "driver_ops.h"

#include "driver_common.h"

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "helpers_dsp/channel_routing.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/resample_ratio.h"
#include "helpers_dsp/resample_stream.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/plans/plan_combine.h"
#include "nodes/plans/plan_structural.h"
#include "nodes/save_document.h"
#include "sample_store/file_store.h"

namespace pellisar::bench {
namespace {

// Pulls converted frames in order from a resampling stream over the content, with the
// channel count changed afterwards; the writer asks for consecutive ranges.
class ConvertedReader {
public:
    ConvertedReader(SegmentListPtr content, int64_t src_rate, int64_t dst_rate, int channels)
        : _content(std::move(content)), _channels(channels) {
        const ResampleRatio ratio = resample_ratio(src_rate, dst_rate);
        if (ratio.up != ratio.down)
            _stream.emplace(ratio.up, ratio.down, _content->frames(), STREAM_CHUNK_FRAMES);
    }

    int64_t frames() const { return _stream ? _stream->output_frames() : _content->frames(); }

    Block read(int64_t start, int64_t count) {
        if (!_stream) return convert_channels(_content->read(start, start + count), _channels);
        while (_pending.frames() < count && !_stream->done()) {
            const auto step = _stream->next();
            append(_stream->process(_content->read(step.read_start, step.read_end)));
        }
        const int64_t n = std::min(count, _pending.frames());
        Block out = Block::copy_of(_pending.view().sub(0, n));
        _pending = Block::copy_of(_pending.view().sub(n, _pending.frames() - n));
        return convert_channels(out, _channels);
    }

private:
    void append(const Block& piece) {
        Block joined(_content->channels(), _pending.frames() + piece.frames());
        for (int64_t c = 0; c < joined.channels(); ++c) {
            std::copy_n(_pending.frames() ? _pending.row(c) : nullptr, _pending.frames(), joined.row(c));
            std::copy_n(piece.row(c), piece.frames(), joined.row(c) + _pending.frames());
        }
        _pending = std::move(joined);
    }

    SegmentListPtr _content;
    int _channels;
    std::optional<ResampleStream> _stream;
    Block _pending;
};

// Rate (`rate=`), depth (`bits=`, `float=`, `dither=`) and channel (`channels=`)
// conversion of the whole document streamed into the output.
void convert_to_output(const WaveDocument& doc, const RunArgs& args, Timings& t) {
    if (args.output.empty()) throw std::invalid_argument("convert needs an output file");
    timed(t, "convert_save", [&] {
        WavFormat fmt = doc.fmt();
        fmt.sample_rate = static_cast<int64_t>(args.number("rate", static_cast<double>(doc.sample_rate())));
        fmt.channels = static_cast<int>(args.number("channels", doc.channels()));
        fmt.bit_depth = static_cast<int>(args.number("bits", doc.fmt().bit_depth));
        fmt.is_float = args.flag("float", doc.fmt().is_float && !args.params.count("bits"));
        ConvertedReader reader(doc.content(), doc.sample_rate(), fmt.sample_rate, fmt.channels);
        WriteOptions options;
        options.dither = args.flag("dither", !fmt.is_float && fmt.bit_depth < doc.fmt().bit_depth);
        write_wav_stream(
            args.output, [&](int64_t start, int64_t count) { return reader.read(start, count); }, reader.frames(),
            fmt, options);
    });
}

}  // namespace

double RunArgs::number(const std::string& key, double fallback) const {
    const auto it = params.find(key);
    if (it == params.end()) return fallback;
    size_t used = 0;
    const double value = std::stod(it->second, &used);
    if (used != it->second.size()) throw std::invalid_argument("not a number: " + key + "=" + it->second);
    return value;
}

bool RunArgs::flag(const std::string& key, bool fallback) const {
    const auto it = params.find(key);
    if (it == params.end()) return fallback;
    return it->second == "1" || it->second == "true" || it->second == "yes";
}

std::map<std::string, Operation> operations() {
    std::map<std::string, Operation> ops = {
        {"open", [](const RunArgs& args, Timings& t) { open_input(args, t); }},
        {"scan",
         [](const RunArgs& args, Timings& t) {
             const auto doc = open_input(args, t);
             scan_all(*doc, t);
         }},
        {"save",
         [](const RunArgs& args, Timings& t) {
             const auto doc = open_input(args, t);
             save_output(*doc, args, t);
         }},
        {"cut",
         [](const RunArgs& args, Timings& t) {
             run_edit(args, t, [&](const WaveDocument& doc) {
                 const auto [start, end] = edit_range(doc, args);
                 return plan_replace(doc, start, end, {}, "Cut");
             });
         }},
        {"paste",
         [](const RunArgs& args, Timings& t) {
             run_edit(args, t, [&](const WaveDocument& doc) {
                 const auto [start, end] = edit_range(doc, args);
                 const auto at = static_cast<int64_t>(args.number("at", static_cast<double>(doc.frames())));
                 const auto copied = doc.content()->slice(start, end);
                 ProcessValues values;
                 values[COMBINE_KEY_MODE] = COMBINE_INSERT;
                 return plan_combine(doc, at, copied, doc.sample_rate(), doc.channels(), values, "Paste");
             });
         }},
        {"reverse",
         [](const RunArgs& args, Timings& t) {
             run_edit(args, t, [&](const WaveDocument& doc) {
                 const auto [start, end] = edit_range(doc, args);
                 return plan_reverse(doc, start, end);
             });
         }},
        {"gain",
         [](const RunArgs& args, Timings& t) {
             run_edit(args, t, [&](const WaveDocument& doc) {
                 const bool whole = !args.params.count("start") && !args.params.count("end");
                 const auto [start, end] = whole ? std::pair<int64_t, int64_t>{0, doc.frames()} : edit_range(doc, args);
                 return plan_gain(doc, start, end, db_to_lin(args.number("db", -3.0)), "Gain");
             });
         }},
        {"trim",
         [](const RunArgs& args, Timings& t) {
             run_edit(args, t, [&](const WaveDocument& doc) {
                 const auto [start, end] = edit_range(doc, args);
                 return plan_trim(doc, start, end);
             });
         }},
        {"convert",
         [](const RunArgs& args, Timings& t) {
             const auto doc = open_input(args, t);
             convert_to_output(*doc, args, t);
         }},
    };
    for (auto family : {filter_operations, loop_operations, conversion_operations, restore_operations})
        for (auto& [name, op] : family()) ops.insert_or_assign(name, std::move(op));
    return ops;
}

std::string timings_json(const std::string& op, const RunArgs& args, const Timings& timings,
                         const ProcessStats& before, const ProcessStats& after) {
    std::ostringstream out;
    out.precision(6);
    out << "{\"op\": \"" << op << "\", \"input\": \"" << args.input.filename().string() << "\"";
    double total = 0.0;
    out << ", \"seconds\": {";
    for (size_t i = 0; i < timings.size(); ++i) {
        out << (i ? ", " : "") << "\"" << timings[i].first << "\": " << std::fixed << timings[i].second;
        total += timings[i].second;
    }
    out << "}, \"total_seconds\": " << total;
    out << ", \"rss_mb_start\": " << before.rss_kb / 1024.0 << ", \"rss_mb_end\": " << after.rss_kb / 1024.0
        << ", \"peak_rss_growth_mb\": " << (after.peak_rss_kb - before.rss_kb) / 1024.0 << "}";
    return out.str();
}

}  // namespace pellisar::bench

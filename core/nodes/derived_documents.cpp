/*
 * Builds untitled documents in memory, either without audio or over a range of another document.
 * Both builders fill the options with a format and a name, wrap a new segment list and pass these
 * to the document. The blank one checks its arguments first, while the range one clamps its bounds
 * and takes the rest from the source.
 */
#include "nodes/derived_documents.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace pellisar {
namespace {

bool writable_depth(int bit_depth, bool is_float) {
    if (is_float) return bit_depth == 32 || bit_depth == 64;
    return bit_depth == 8 || bit_depth == 16 || bit_depth == 24 || bit_depth == 32;
}

void check_blank_format(int64_t sample_rate, int channels, int bit_depth, bool is_float) {
    if (sample_rate < 1) throw std::invalid_argument("A new file needs a sample rate of at least 1 Hz");
    // 65535 is the largest count that the 16-bit channel field of a WAV header can hold.
    if (channels < 1 || channels > 65535)
        throw std::invalid_argument("A new file needs between 1 and 65535 channels, not " + std::to_string(channels));
    if (!writable_depth(bit_depth, is_float))
        throw std::invalid_argument("Unsupported sample format for a new file: " + std::to_string(bit_depth) +
                                    (is_float ? "-bit float" : "-bit"));
}

}  // namespace

WaveDocumentPtr blank_document(int64_t sample_rate, int channels, int bit_depth, bool is_float,
                               const std::string& name) {
    check_blank_format(sample_rate, channels, bit_depth, is_float);
    DocumentOptions options;
    options.fmt = WavFormat{sample_rate, channels, bit_depth, is_float, 0, false};
    options.untitled_name = name;
    return std::make_shared<WaveDocument>(std::make_shared<SegmentList>(channels), sample_rate, std::move(options));
}

WaveDocumentPtr document_from_selection(const WaveDocument& source, int64_t start, int64_t end,
                                        const std::string& name) {
    const SegmentListPtr content = source.content();  // one snapshot for the whole build
    start = std::max<int64_t>(0, start);
    end = std::min(content->frames(), end);
    // With 100 frames, -5 to 250 becomes [0, 100), while 120 to 250 becomes 120 to 100 and takes
    // the empty branch, so slice is never asked for a reversed range.
    std::vector<Segment> segments = end > start ? content->slice(start, end) : std::vector<Segment>{};
    DocumentOptions options;
    options.fmt = source.fmt();
    options.info = source.info();
    options.untitled_name = name;
    // The channel count is passed explicitly because an empty range has no segment to tell it.
    return std::make_shared<WaveDocument>(std::make_shared<SegmentList>(std::move(segments), content->channels()),
                                          source.sample_rate(), std::move(options));
}

}  // namespace pellisar

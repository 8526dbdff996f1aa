/*
 * Carries a driver operation through its common phases: the input is opened, perhaps scanned, and
 * the result saved, each phase adding its seconds to the caller's Timings. The edited range and
 * the save format come from the key=value parameters, with defaults taken from the opened
 * document. The key lists are filled during static initialization, so another file's static
 * initializer must not read them.
 */
#include "driver_common.h"

#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"

namespace pellisar::bench {

const Keys RANGE_KEYS = {"start", "end"};
const Keys SAVE_KEYS = {"bits", "float", "dither"};
const Keys EDIT_KEYS = {"undo", "bits", "float", "dither"};

Keys keys_of(std::initializer_list<std::span<const std::string>> groups) {
    Keys keys;
    for (const std::span<const std::string> group : groups) keys.insert(keys.end(), group.begin(), group.end());
    return keys;
}

Keys keys_of(std::span<const char* const> keys) { return Keys(keys.begin(), keys.end()); }

WaveDocumentPtr open_input(const RunArgs& args, Timings& timings) {
    return timed(timings, "open", [&] { return open_document(args.input); });
}

void scan_all(const WaveDocument& doc, Timings& timings) {
    timed(timings, "scan", [&] {
        for (const auto& store : doc.scanning_stores()) store->scan_pyramid();
    });
}

void save_output(const WaveDocument& doc, const RunArgs& args, Timings& timings) {
    if (args.output.empty()) return;
    // Presence alone picks the writer path, so float=0 goes there too; the bit depth stays the
    // document's unless bits= is given.
    const bool reformat = args.params.count("bits") || args.params.count("float");
    timed(timings, "save", [&] {
        if (!reformat) {
            save_document(doc, args.output);
            return;
        }
        WriteOptions options;
        options.bits = static_cast<int>(args.number("bits", doc.fmt().bit_depth));
        options.is_float = args.flag("float", false);
        options.dither = args.flag("dither", false);
        options.extra_chunks = save_chunks(doc);
        const auto content = doc.content();
        // The writer asks by start and count, while read takes an end: 100 and 50 become read(100,
        // 150).
        write_wav_stream(
            args.output, [&](int64_t start, int64_t count) { return content->read(start, start + count); },
            content->frames(), doc.fmt(), options);
    });
}

std::pair<int64_t, int64_t> edit_range(const WaveDocument& doc, const RunArgs& args) {
    const int64_t frames = doc.frames();
    // Integer division drops the remainder: 10 frames give 3 to 6.
    return {static_cast<int64_t>(args.number("start", static_cast<double>(frames / 3))),
            static_cast<int64_t>(args.number("end", static_cast<double>(2 * frames / 3)))};
}

}  // namespace pellisar::bench

/*
 * Packs a document's format, a frame range and the loop settings into a playback source whose
 * reader fetches frames from the document's content.
 */
#include "audio_engine/playback_source.h"

#include "nodes/wave_document.h"

namespace pellisar {

PlaybackSource source_from_document(std::shared_ptr<const WaveDocument> document, int64_t start,
                                    int64_t end, bool loop, std::optional<int64_t> begin) {
    PlaybackSource source;
    source.channels = document->channels();
    source.sample_rate = document->sample_rate();
    source.start = start;
    source.end = end;
    source.loop = loop;
    source.begin = begin;
    // Must follow the reads of channels and rate, because the move empties `document`.
    source.read_fn = [document = std::move(document)](int64_t a, int64_t b) { return document->content()->read(a, b); };
    return source;
}

}  // namespace pellisar

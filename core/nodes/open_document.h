#pragma once
// Opening a WAV file into a document that views its data chunk where it lies: costs
// the chunk scan and one open, no sample is read. Runs on any thread; touches no
// shared state.

#include <filesystem>
#include <functional>

#include "common/log_fn.h"
#include "nodes/wave_document.h"

namespace pellisar {

// Points inside an open where a test acts on the file system at a fixed moment, in
// place of a race; production callers leave them empty.
struct OpenSeams {
    // Called once the chunks are scanned, before the store takes over the scanned
    // file's descriptor: the moment another program's save could rename a new file
    // over the path. What it raises ends the open.
    std::function<void()> after_scan;
};

// Scans the chunks, views the data as a FileStore with its empty pyramid published
// (the document then reports the store as scanning until a scan completes), and
// makes the document: path, format, half-open loops, cues as markers, root note,
// INFO fields, extra chunks and `recovered_data_size`. Raises the scanner's WavError
// texts, "Unsupported bit depth for mapping: {bits}", or the system's error.
// `log` hears WARN lines about a file that opens but is not whole or cannot be saved
// as it is (a data chunk shorter than its header says, unless the header says
// 0xFFFFFFFF, a size never patched; bytes at its end that read as no chunk, which a
// save leaves out (carried_by_scan); audio that the writer's bound refuses, alone or
// with the chunks a save writes around it, which only a data size taken from the
// file's length gives; a format the writer refuses),
// and the store's own line when the file is cut short while open. The file is opened
// once: the store reads the very file the scan read, so a file saved over the path
// meanwhile never lends the document its samples.
WaveDocumentPtr open_document(const std::filesystem::path& path, const LogFn& log = {}, const OpenSeams& seams = {});

}  // namespace pellisar

#pragma once
// Reading the NKS tags of a WAV file and writing them back into it.

#include <filesystem>
#include <string>

#include "helpers_dsp/wav_codec/byte_source.h"
#include "nks_tags/payload/id3_frames.h"
#include "nks_tags/payload/nks_tags.h"

namespace pellisar {

// The tags of the file: the payload of the last chunk whose id is "id3 " in any
// letter case and that holds NKS_MARKER, among the chunks the codec's walk finds (so
// nothing in the audio of a data chunk whose size was never written, which holds the
// rest of the file, is taken for a tag chunk). Never fails: a missing, unreadable or
// non-RIFF/WAVE file, no such chunk, or a payload that does not decode to a non-empty
// map give the defaults with `present` false and `name` the file's name without its
// last extension. Seeks past every other chunk; reads at most NKS_READ_CAP_BYTES of
// a tag chunk, and decodes at most MSGPACK_MAX_VALUES values: tags beyond that give
// the defaults with `too_large` set.
NksTags read_nks(const std::filesystem::path& path);

// read_nks over any byte source (an in-memory image for the fuzzer): `name` stands for
// the file in messages, `stem` is the name the defaults get.
NksTags read_nks_source(const ByteSource& source, const std::string& name, const std::string& stem);

// Replaces every tag chunk of the file by one "id3 " chunk at its end holding `tags`
// and the frames of the file's own ID3 tag other than the NKS frame (id3_frames.h):
// the other chunks are copied in order (odd ones padded, also where the source left
// the pad byte out; stray bytes after the last dropped) into a temporary file of the
// writer's own beside it (common/atomic_file.h), the RIFF size set to the new length,
// and the file replaced atomically, synced first. A symbolic link is followed, so the
// link stays a link. A data chunk whose size was never written (0 or
// WAV_DATA_SIZE_UNKNOWN) holds the rest of the file, as the reader takes it: it is
// copied whole with the real size of that audio in its header, so the file reads back
// with the same samples and the tag chunk after them. Returns the frames of the file's
// tag that the new tag leaves out (ID3v2.3 frames that ID3v2.4 does not define, frames
// to be discarded when the tag is altered), for the user to be told.
// Refuses, before anything is written: a file the codec does not open (its WavError,
// "{name}: no data chunk" and the rest); tags it could not read whole, when
// `tags.too_large` is set or the file's tags read now come out `too_large` (read_nks);
// ID3 frames it cannot carry (foreign_id3_frames) or frames of their own in two tag
// chunks; a chunk other than data that runs past the end of the file under an id no
// writer gives a chunk (bytes that only read as one, which the codec does not carry
// either: plain_chunk_id), while one of a plain id is written with the bytes present
// under their true size; and what would not read back as it stands: such audio of 4 GiB
// or more, a result past the 4 GiB a RIFF size counts, or an empty data chunk (the
// tags after it would read as audio). Raises an error meant for the user ("{name} is
// not a RIFF/WAVE file", WavError, NksError, std::system_error); the file is then
// unchanged and no temporary file is left. Cost: a scan and one pass over the chunk
// headers, then the file copied through NKS_COPY_BLOCK_BYTES at a time.
DroppedId3Frames write_nks(const std::filesystem::path& path, const NksTags& tags);

}  // namespace pellisar

#pragma once
// One open audio document: its content (a segment list over immutable stores), the
// format a save writes, loops, markers, root note, INFO fields, carried chunks, the
// state every view shares (selection with channel mask, cursor, visible range), a
// version counter, a persistent id, its undo stack and its own scratch store.
//
// Threads. Everything that changes a document runs on the GUI thread, which also
// receives every listener call. Other threads only read: `content` is an atomic
// snapshot (take it once and read that list), `read`, `frames`, `channels` and
// `column_minmax` go through such a snapshot, and the scratch space (reached through
// `scratch_factory`, also on a const document) serves the one job thread that
// appends while a job runs.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/block.h"
#include "common/core_constants.h"
#include "common/log_fn.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "nodes/document_events.h"
#include "nodes/document_subscription.h"
#include "nodes/edit_stack.h"
#include "nodes/frame_range.h"
#include "sample_store/materialise.h"
#include "sample_store/scratch_space.h"
#include "sample_store/scratch_store.h"
#include "sample_store/scratch_usage.h"
#include "sample_store/segment_columns.h"
#include "sample_store/segment_list.h"

namespace pellisar {

// The named construction arguments of a document.
struct DocumentOptions {
    std::optional<std::filesystem::path> path = std::nullopt;
    // Absent: the content's channels at the document's rate, 32-bit float.
    std::optional<WavFormat> fmt = std::nullopt;
    std::vector<LoopRange> loops = {};    // taken unchanged
    std::vector<CuePoint> cues = {};      // become markers, in file order, unchanged
    std::optional<int64_t> root_note = std::nullopt;
    std::vector<InfoField> info = {};
    std::vector<WavChunk> extra_chunks = {};  // every source chunk but fmt and data, in file order
    std::optional<std::string> untitled_name = std::nullopt;
    bool recovered_data_size = false;     // the source's data size was taken from the file
};

class WaveDocument {
public:
    // Version 0, clean, selection (0, 0) on every channel, cursor 0, view
    // (0, frames), no listeners, no scratch store. A null content counts as an empty
    // list of the format's channel count.
    WaveDocument(SegmentListPtr content, int64_t sample_rate, DocumentOptions options = {});
    WaveDocument(const WaveDocument&) = delete;
    WaveDocument& operator=(const WaveDocument&) = delete;
    ~WaveDocument();

    // ---- identity and file ----
    // 32 lower-case hex digits of a random version-4 UUID, made at construction.
    const std::string& uid() const { return _uid; }
    const std::optional<std::filesystem::path>& path() const { return _path; }
    const std::optional<std::string>& untitled_name() const { return _untitled_name; }
    // The last path component, else the untitled name, else "Untitled".
    std::string name() const;
    bool is_untitled() const { return !_path || _path->empty(); }
    bool recovered_data_size() const { return _recovered_data_size; }
    // Replaces the path; no event.
    void set_path(std::optional<std::filesystem::path> path);

    // ---- format and metadata ----
    int64_t sample_rate() const { return _sample_rate; }
    const WavFormat& fmt() const { return _fmt; }
    std::optional<int64_t> root_note() const { return _root_note; }
    const std::vector<InfoField>& info() const { return _info; }
    const std::vector<WavChunk>& extra_chunks() const { return _extra_chunks; }
    // Whether the markers, and the loops with the root note, are still what the
    // carried chunks describe: unchanged since the document was built, at the rate it
    // was built with. A save then writes the cue, adtl and smpl chunks back as they are.
    bool markers_as_opened() const;
    bool loops_as_opened() const;
    // The ids of the file's cue points the markers were read from, in file order.
    std::vector<uint32_t> source_cue_ids() const;
    // Replaces the format, and the sample rate when given; sends "data". No version change.
    void set_format(const WavFormat& fmt, std::optional<int64_t> sample_rate = std::nullopt);

    // ---- content and reading (any thread) ----
    // The current content; a snapshot that stays valid while held.
    SegmentListPtr content() const { return _content.load(std::memory_order_acquire); }
    int64_t frames() const { return content()->frames(); }
    int channels() const { return content()->channels(); }
    double duration_seconds() const;
    // The content's read of [start, end): the accessor of a document's audio for every
    // pass that computes from it. A file cut short on disk since it was opened, or
    // rewritten in place since, raises ShortSourceError here rather than lending silence
    // or another file's audio to a process's result; drawing and playback read content()
    // and take what is there.
    Block read(int64_t start, int64_t end) const { return content()->read_whole(start, end); }
    ColumnMinMax column_minmax(int64_t start, int64_t end, int64_t n_cols) const {
        return pellisar::column_minmax(*content(), start, end, n_cols);
    }
    // Distinct stores of the content (first appearance) whose pyramid is partial.
    std::vector<std::shared_ptr<const Store>> scanning_stores() const;
    bool is_scanning() const { return !scanning_stores().empty(); }

    // Swaps the content (GUI thread): version + 1, selection and cursor clamped, the
    // view clamped (an empty one becomes the whole file); "view" when it moved, then
    // "data". No audio is copied. A list of another channel count is refused with
    // std::invalid_argument and changes nothing (a null list counts as an empty one).
    void set_content(SegmentListPtr content);
    // Bumped by every content swap; only grows.
    int64_t version() const { return _version; }
    // The version at which a format conversion already put the samples on the target
    // lattice, or absent; saves do not dither that version again.
    std::optional<int64_t> dither_applied_at_version() const { return _dither_applied_at_version; }
    void set_dither_applied_at_version(std::optional<int64_t> version) { _dither_applied_at_version = version; }

    // ---- listeners ----
    // Subscribes `fn` and returns its handle.
    ListenerHandle add_listener(DocumentListener fn);
    // Subscribes a handle unless it already is.
    void add_listener(const ListenerHandle& handle);
    // Unsubscribes; an unknown handle is ignored.
    void remove_listener(const ListenerHandle& handle);
    // Subscribes `fn` for as long as the returned subscription lives (and the document).
    [[nodiscard]] DocumentSubscription subscribe(DocumentListener fn);
    size_t listener_count() const { return _listeners->size(); }

    // ---- selection, cursor, view (positions clamped to 0 … frames) ----
    FrameRange selection() const { return _selection; }
    bool has_selection() const { return _selection.start != _selection.end; }
    // The channel mask: absent = every channel.
    const std::optional<std::vector<int>>& channel_mask() const { return _channel_mask; }
    // The mask, or every channel 0 … channels − 1 when there is none or the document is mono.
    std::vector<int> selected_channels() const;
    bool all_channels_selected() const;
    // Ends clamped and ordered; channels sorted, de-duplicated, stripped of missing
    // ones, absent when none or all remain. Sends "selection" and returns true only
    // when range or mask changed.
    bool set_selection(int64_t start, int64_t end, std::optional<std::vector<int>> channels = std::nullopt);
    bool select_all();
    int64_t cursor() const { return _cursor; }
    bool set_cursor(int64_t frame);
    FrameRange view() const { return _view; }
    int64_t view_frames() const { return _view.end - _view.start; }
    // Span at least min(WF_MIN_VIEW_FRAMES, frames) and at most frames; a window past
    // an edge slides back inside keeping its span. "view" and true on a change.
    bool set_view(int64_t start, int64_t end);
    bool view_all();

    // ---- markers and loops ----
    const std::vector<Marker>& markers() const { return _markers; }
    const std::vector<LoopRange>& loops() const { return _loops; }
    // Frames clamped, the first entry per frame kept, sorted by frame; "markers" always.
    void set_markers(std::vector<Marker> markers);
    // Stored as given (no clamping, ordering or length check); "loops" always.
    void set_loops(std::vector<LoopRange> loops);
    // Both ends clamped and ordered; absent when shorter than WF_MIN_LOOP_FRAMES.
    std::optional<LoopRange> normalize_loop(int64_t start, int64_t end) const;
    // The first loop in list order with start ≤ frame < end.
    std::optional<size_t> loop_at(int64_t frame) const;
    // The current loops plus normalize_loop(start, end) when not absent; nothing stored.
    std::vector<LoopRange> loops_with(int64_t start, int64_t end) const;
    // The current loops without the one at `index`; nothing stored.
    std::vector<LoopRange> loops_without(size_t index) const;
    // Live drag step: moves marker `index` to the clamped frame (no re-sort); "markers"
    // and true when it moved.
    bool move_marker(size_t index, int64_t frame);
    // Live drag step: `which` "start" moves the start to min(frame, end − 2), anything
    // else the end to max(frame, start + 2) (frame clamped to the file first); "loops"
    // and true when the pair changed.
    bool set_loop_edge(size_t index, std::string_view which, int64_t frame);

    // ---- undo and save state ----
    EditStack& edits() { return _edits; }
    const EditStack& edits() const { return _edits; }
    // True when the history position differs from the one last saved (also when a push
    // discarded the redo branch that held it).
    bool dirty() const;
    bool needs_save() const { return dirty() || is_untitled(); }
    int64_t saved_depth() const { return _saved_depth; }
    // Records the current position as saved; "dirty" when the state flipped.
    void mark_saved();

    // ---- scratch space ----
    // The document's scratch store for `channels` (made on first use; a store of
    // another channel count is let go and lives on while segments view it). Thread-safe.
    std::shared_ptr<ScratchStore> _scratch_for(int channels);
    // The factory planners hand to `materialise`: it holds the document's scratch
    // space, not the document, so it outlives neither and changes nothing else.
    ScratchFactory scratch_factory() const { return ScratchFactory(_scratch); }
    // The content, then every content list of the undo and redo commands that is not
    // the current content object (duplicates possible).
    std::vector<SegmentListPtr> segment_lists() const;
    // (total, live) bytes of the scratch and memory stores those lists reach.
    ScratchUsage scratch_usage() const;
    // What forgetting the k oldest undo steps would leave, for every k from 0 to the
    // undo steps (scratch_after_drops over the content and redo lists, then each undo
    // step's; `holders` are lists outside the history that view its audio, as for
    // enforce_scratch_cap). Cost: one walk of the lists' segments.
    ScratchAfterDrops scratch_after_drops(const std::vector<SegmentListPtr>& holders = {}) const;
    // Keeps the scratch under `cap` (SCRATCH_CAP_BYTES; tests pass a small one, and the
    // log lines name the cap in force). `holders` are the lists outside the history that
    // view audio of its stores (the clipboard's, every other document's): what they view
    // stays alive beside the cap, never costs a step, and is kept by a reclaim.
    // Drops the fewest oldest undo steps that bring the live bytes a drop can free
    // within the cap; when no number of drops does, those that bring them down to what
    // the content, the redo list and the newest undo step hold, so the scratch stays
    // bounded and the newest step stays. Dead bytes (a cancelled job's output, a
    // discarded redo branch) never cost a step, and a store held by anything else (a
    // reader's snapshot, another document's scratch space) is not weighed, so a step
    // whose going frees nothing is never dropped; the document's own scratch file, once
    // so held, takes no more output. A drop is one WARN line through `log`. Then
    // reclaims: every dead frame of a scratch file that nothing else holds is freed in
    // place at once (free_dead_scratch), so no live audio is copied and the files stay
    // near what is live; dead bytes only a copy frees are copied away (compact_scratch)
    // when either at least SCRATCH_COMPACT_DEAD_FRACTION of the scratch is dead or
    // reclaiming it brings a total over the cap within it. Logs "Reclaimed {mb} MB of
    // scratch."; a reclaim that fails (a full disk under a copy) is one WARN line and
    // changes no list. Returns the bytes reclaimed. Cost: a walk of the history's and the
    // holders' segments that compares each list with the one before it (a second one after
    // steps were dropped), a system call per new hole, and the copy when one is due.
    int64_t enforce_scratch_cap(const LogFn& log = {}, int64_t cap = SCRATCH_CAP_BYTES,
                                const std::vector<SegmentListPtr>& holders = {});

private:
    // Frees the dead scratch of the document's lists (and of `left_to_holders`, down to
    // what `holders` view), copies what only a copy frees when that is due under `cap`,
    // and lets go of its scratch store when no list views it any more; the bytes
    // reclaimed. A failure is one WARN line through `log`, and 0.
    // `walked` is the walk of the history as it stands, when the caller has one.
    int64_t reclaim_scratch(const LogFn& log, int64_t cap, const std::vector<SegmentListPtr>& holders,
                            const std::vector<std::weak_ptr<const Store>>& left_to_holders, ScratchHistory* walked);
    // The walk of the history for the cap: the content and redo lists kept, each undo
    // step's lists, and `holders`.
    ScratchHistory scratch_history(const std::vector<SegmentListPtr>& holders) const;
    // The references to the document's own scratch store that the document holds
    // itself: the scratch space's and the caller's `own`.
    static std::vector<const Store*> own_references(const std::shared_ptr<ScratchStore>& own);

    void notify(std::string_view event, const EventValues& values = {});
    void refresh_dirty();
    void clamp_to_content();

    std::string _uid;
    std::atomic<SegmentListPtr> _content;
    int64_t _sample_rate;
    std::optional<std::filesystem::path> _path;
    std::optional<std::string> _untitled_name;
    WavFormat _fmt;
    std::vector<LoopRange> _loops;
    std::vector<Marker> _markers;
    std::optional<int64_t> _root_note;
    std::vector<InfoField> _info;
    std::vector<WavChunk> _extra_chunks;
    // The metadata as the document was built, which the carried chunks describe.
    struct OpenedMetadata {
        int64_t sample_rate = 0;
        std::vector<LoopRange> loops;
        std::vector<Marker> markers;
        std::optional<int64_t> root_note;
    };
    OpenedMetadata _opened;
    int64_t _version = 0;
    std::optional<int64_t> _dither_applied_at_version;
    bool _recovered_data_size = false;

    FrameRange _selection;
    std::optional<std::vector<int>> _channel_mask;
    int64_t _cursor = 0;
    FrameRange _view;
    // Shared so that subscriptions can tell whether the document still lives.
    std::shared_ptr<ListenerList> _listeners = std::make_shared<ListenerList>();

    EditStack _edits;
    int64_t _saved_depth = 0;
    uint64_t _saved_position = 0;
    bool _announced_dirty = false;

    std::shared_ptr<ScratchSpace> _scratch = std::make_shared<ScratchSpace>();
};

using WaveDocumentPtr = std::shared_ptr<WaveDocument>;

}  // namespace pellisar

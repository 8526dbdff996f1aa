#include "nodes/wave_document.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>

#include "common/core_constants.h"
#include "nodes/marker_loop_rules.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {
namespace {

std::string make_uid() {
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    uint64_t hi = gen(), lo = gen();
    hi = (hi & ~0xF000ULL) | 0x4000ULL;                          // version 4
    lo = (lo & ~(0xC000ULL << 48)) | (0x8000ULL << 48);          // RFC 4122 variant
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hi),
                  static_cast<unsigned long long>(lo));
    return text;
}

WavFormat default_format(int channels, int64_t sample_rate) {
    WavFormat fmt;
    fmt.sample_rate = sample_rate;
    fmt.channels = channels;
    fmt.bit_depth = 32;
    fmt.is_float = true;
    return fmt;
}

int64_t clamp_frame(int64_t f, int64_t frames) { return std::clamp<int64_t>(f, 0, frames); }

}  // namespace

WaveDocument::WaveDocument(SegmentListPtr content, int64_t sample_rate, DocumentOptions options)
    : _uid(make_uid()),
      _sample_rate(sample_rate),
      _path(std::move(options.path)),
      _untitled_name(std::move(options.untitled_name)),
      _fmt(options.fmt.value_or(default_format(content ? content->channels() : 0, sample_rate))),
      _loops(std::move(options.loops)),
      _markers(_cues_to_markers(options.cues)),
      _root_note(options.root_note),
      _info(std::move(options.info)),
      _extra_chunks(std::move(options.extra_chunks)),
      _recovered_data_size(options.recovered_data_size) {
    _opened = {_sample_rate, _loops, _markers, _root_note};
    if (!content) content = std::make_shared<const SegmentList>(_fmt.channels);
    _view = {0, content->frames()};
    _content.store(std::move(content), std::memory_order_release);
    _edits.set_on_change([this] { refresh_dirty(); });
}

WaveDocument::~WaveDocument() = default;

bool WaveDocument::markers_as_opened() const {
    // The links count too: a marker deleted and made again at the same frame under the
    // same name is a new marker, which the file's records about the old one do not describe.
    const auto same_link = [](const Marker& a, const Marker& b) { return a.source_cue == b.source_cue; };
    return _sample_rate == _opened.sample_rate && _markers == _opened.markers &&
           std::equal(_markers.begin(), _markers.end(), _opened.markers.begin(), same_link);
}

std::vector<uint32_t> WaveDocument::source_cue_ids() const {
    std::vector<uint32_t> ids;
    for (const Marker& m : _opened.markers)
        if (m.source_cue) ids.push_back(*m.source_cue);
    return ids;
}

bool WaveDocument::loops_as_opened() const {
    return _sample_rate == _opened.sample_rate && _loops == _opened.loops && _root_note == _opened.root_note;
}

// ---- identity ----

std::string WaveDocument::name() const {
    if (_path && !_path->empty()) return _path->filename().string();
    if (_untitled_name) return *_untitled_name;
    return "Untitled";
}

void WaveDocument::set_path(std::optional<std::filesystem::path> path) { _path = std::move(path); }

void WaveDocument::set_format(const WavFormat& fmt, std::optional<int64_t> sample_rate) {
    _fmt = fmt;
    if (sample_rate) _sample_rate = *sample_rate;
    notify(EV_DATA);
}

double WaveDocument::duration_seconds() const {
    return static_cast<double>(frames()) / static_cast<double>(std::max<int64_t>(1, _sample_rate));
}

std::vector<std::shared_ptr<const Store>> WaveDocument::scanning_stores() const {
    std::vector<std::shared_ptr<const Store>> out;
    std::set<const Store*> seen;
    for (const Segment& s : *content()->segments()) {
        if (!seen.insert(s.store.get()).second) continue;
        const auto pyramid = s.store->pyramid();
        if (pyramid && pyramid->is_partial()) out.push_back(s.store);
    }
    return out;
}

// ---- content ----

void WaveDocument::set_content(SegmentListPtr content) {
    if (!content) content = std::make_shared<const SegmentList>(channels());
    const int now = channels();
    if (now > 0 && content->channels() > 0 && content->channels() != now)
        throw std::invalid_argument("A content of " + std::to_string(content->channels()) +
                                    " channels cannot replace the document's " + std::to_string(now) + " channels");
    const FrameRange old_view = _view;
    const int64_t n = content->frames();
    _content.store(std::move(content), std::memory_order_release);
    ++_version;
    _selection = {clamp_frame(_selection.start, n), clamp_frame(_selection.end, n)};
    _cursor = clamp_frame(_cursor, n);
    _view = {clamp_frame(_view.start, n), clamp_frame(_view.end, n)};
    if (_view.end <= _view.start) _view = {0, n};
    if (_view != old_view) notify(EV_VIEW, {.start = _view.start, .end = _view.end});
    notify(EV_DATA);
}

// ---- listeners ----

ListenerHandle WaveDocument::add_listener(DocumentListener fn) {
    auto handle = std::make_shared<const DocumentListener>(std::move(fn));
    add_listener(handle);
    return handle;
}

void WaveDocument::add_listener(const ListenerHandle& handle) {
    if (!handle || std::find(_listeners->begin(), _listeners->end(), handle) != _listeners->end()) return;
    _listeners->push_back(handle);
}

void WaveDocument::remove_listener(const ListenerHandle& handle) {
    std::erase(*_listeners, handle);
}

DocumentSubscription WaveDocument::subscribe(DocumentListener fn) {
    return DocumentSubscription(_listeners, std::make_shared<const DocumentListener>(std::move(fn)));
}

void WaveDocument::notify(std::string_view event, const EventValues& values) {
    // A snapshot: listeners added or removed by a listener take effect from the next event.
    const ListenerList snapshot = *_listeners;
    for (const ListenerHandle& listener : snapshot)
        if (*listener) (*listener)(event, values);
}

// ---- selection, cursor, view ----

std::vector<int> WaveDocument::selected_channels() const {
    if (_channel_mask && channels() > 1) return *_channel_mask;
    std::vector<int> all(static_cast<size_t>(std::max(channels(), 0)));
    for (size_t c = 0; c < all.size(); ++c) all[c] = static_cast<int>(c);
    return all;
}

bool WaveDocument::all_channels_selected() const {
    return static_cast<int64_t>(selected_channels().size()) >= channels();
}

bool WaveDocument::set_selection(int64_t start, int64_t end, std::optional<std::vector<int>> channels) {
    const int64_t n = frames();
    start = clamp_frame(start, n);
    end = clamp_frame(end, n);
    if (start > end) std::swap(start, end);
    std::optional<std::vector<int>> mask;
    if (channels) {
        const int count = this->channels();
        std::vector<int> kept;
        for (int c : *channels)
            if (c >= 0 && c < count) kept.push_back(c);
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        if (!kept.empty() && static_cast<int>(kept.size()) < count) mask = std::move(kept);
    }
    const FrameRange range{start, end};
    if (range == _selection && mask == _channel_mask) return false;
    _selection = range;
    _channel_mask = std::move(mask);
    notify(EV_SELECTION, {.start = start, .end = end});
    return true;
}

bool WaveDocument::select_all() { return set_selection(0, frames()); }

bool WaveDocument::set_cursor(int64_t frame) {
    frame = clamp_frame(frame, frames());
    if (frame == _cursor) return false;
    _cursor = frame;
    notify(EV_CURSOR, {.frame = frame});
    return true;
}

bool WaveDocument::set_view(int64_t start, int64_t end) {
    const int64_t n = frames();
    const int64_t min_span = std::min(WF_MIN_VIEW_FRAMES, n);
    int64_t span = 0;
    if (__builtin_sub_overflow(end, start, &span)) span = end > start ? INT64_MAX : INT64_MIN;
    span = std::max(span, min_span);
    if (n > 0) span = std::min(span, n);
    if (start < 0) start = 0;
    else if (start > n - span) start = std::max<int64_t>(0, n - span);
    const FrameRange view{clamp_frame(start, n), clamp_frame(start + span, n)};
    if (view == _view) return false;
    _view = view;
    notify(EV_VIEW, {.start = view.start, .end = view.end});
    return true;
}

bool WaveDocument::view_all() { return set_view(0, frames()); }

// ---- markers and loops ----

void WaveDocument::set_markers(std::vector<Marker> markers) {
    const int64_t n = frames();
    for (Marker& m : markers) m.frame = clamp_frame(m.frame, n);
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.frame < b.frame; });
    markers.erase(std::unique(markers.begin(), markers.end(),
                              [](const Marker& a, const Marker& b) { return a.frame == b.frame; }),
                  markers.end());
    _markers = std::move(markers);
    notify(EV_MARKERS);
}

void WaveDocument::set_loops(std::vector<LoopRange> loops) {
    _loops = std::move(loops);
    notify(EV_LOOPS);
}

std::optional<LoopRange> WaveDocument::normalize_loop(int64_t start, int64_t end) const {
    const int64_t n = frames();
    start = clamp_frame(start, n);
    end = clamp_frame(end, n);
    if (start > end) std::swap(start, end);
    if (end - start < WF_MIN_LOOP_FRAMES) return std::nullopt;
    return LoopRange{start, end};
}

std::optional<size_t> WaveDocument::loop_at(int64_t frame) const {
    for (size_t i = 0; i < _loops.size(); ++i)
        if (_loops[i].start <= frame && frame < _loops[i].end) return i;
    return std::nullopt;
}

std::vector<LoopRange> WaveDocument::loops_with(int64_t start, int64_t end) const {
    std::vector<LoopRange> out = _loops;
    if (const auto loop = normalize_loop(start, end)) out.push_back(*loop);
    return out;
}

std::vector<LoopRange> WaveDocument::loops_without(size_t index) const {
    std::vector<LoopRange> out = _loops;
    if (index < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
    return out;
}

bool WaveDocument::move_marker(size_t index, int64_t frame) {
    if (index >= _markers.size()) return false;
    frame = clamp_frame(frame, frames());
    if (_markers[index].frame == frame) return false;
    _markers[index].frame = frame;
    notify(EV_MARKERS);
    return true;
}

bool WaveDocument::set_loop_edge(size_t index, std::string_view which, int64_t frame) {
    if (index >= _loops.size()) return false;
    frame = clamp_frame(frame, frames());
    LoopRange loop = _loops[index];
    // The partner distance wins over the file edges.
    if (which == "start") loop.start = std::min(frame, loop.end - WF_MIN_LOOP_FRAMES);
    else loop.end = std::max(frame, loop.start + WF_MIN_LOOP_FRAMES);
    if (loop == _loops[index]) return false;
    _loops[index] = loop;
    notify(EV_LOOPS);
    return true;
}

// ---- undo and save state ----

bool WaveDocument::dirty() const { return _edits.position_id() != _saved_position; }

void WaveDocument::mark_saved() {
    _saved_depth = _edits.depth();
    _saved_position = _edits.position_id();
    refresh_dirty();
}

void WaveDocument::refresh_dirty() {
    const bool now = dirty();
    if (now == _announced_dirty) return;
    _announced_dirty = now;
    notify(EV_DIRTY, {.dirty = now});
}

// ---- scratch space ----

std::shared_ptr<ScratchStore> WaveDocument::_scratch_for(int channels) { return _scratch->store_for(channels); }

std::vector<SegmentListPtr> WaveDocument::segment_lists() const {
    const SegmentListPtr current = content();
    std::vector<SegmentListPtr> lists{current};
    for (const EditCommandPtr& cmd : _edits.commands())  // the undo list first, oldest first
        for (SegmentListPtr& list : cmd->content_lists())
            if (list && list != current) lists.push_back(std::move(list));
    return lists;
}

std::vector<const Store*> WaveDocument::own_references(const std::shared_ptr<ScratchStore>& own) {
    if (!own) return {};
    return {own.get(), own.get()};
}

ScratchHistory WaveDocument::scratch_history(const std::vector<SegmentListPtr>& holders) const {
    const std::vector<EditCommandPtr> commands = _edits.commands();  // the undo list first, oldest first
    const auto undo_count = static_cast<size_t>(_edits.undo_count());
    std::vector<SegmentListPtr> kept{content()};
    for (size_t i = undo_count; i < commands.size(); ++i)
        for (SegmentListPtr& list : commands[i]->content_lists()) kept.push_back(std::move(list));
    std::vector<std::vector<SegmentListPtr>> steps;
    for (size_t i = 0; i < undo_count; ++i) steps.push_back(commands[i]->content_lists());
    const std::shared_ptr<ScratchStore> own = _scratch->current();
    return ScratchHistory(kept, steps, own_references(own), holders);
}

ScratchAfterDrops WaveDocument::scratch_after_drops(const std::vector<SegmentListPtr>& holders) const {
    return scratch_history(holders).figures();
}

ScratchUsage WaveDocument::scratch_usage() const { return pellisar::scratch_usage(segment_lists()); }

namespace {

// Bytes in millions with one decimal: 96 million bytes give "96.0".
std::string megabytes(int64_t bytes) {
    char mb[64];
    std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(bytes) / 1e6);
    return mb;
}

// Dead bytes that only a copy frees (memory blocks, a scratch file whose file system has
// no holes) are worth it only when reclaiming them brings a total over the cap within
// it, or when they are SCRATCH_COMPACT_DEAD_FRACTION of it: a rewrite copies every live
// byte of a partly dead store, so a few dead bytes never pay for it. A store the history
// let go that only holders still view pins its dead frames for them alone: it is
// rewritten once they are that fraction of it, whatever the rest holds. Holders' frames
// stay beside the cap.
bool copy_due(const ScratchFreedInPlace& weighed, int64_t cap) {
    const int64_t dead = weighed.copy_dead;
    const int64_t within = cap + weighed.outside_live;
    const auto fraction_of = [](int64_t part, int64_t whole) {
        return static_cast<double>(part) >= static_cast<double>(whole) * SCRATCH_COMPACT_DEAD_FRACTION;
    };
    if (dead > 0 && ((weighed.total > within && weighed.total - dead <= within) || fraction_of(dead, weighed.total)))
        return true;
    return weighed.only_holders_dead > 0 && fraction_of(weighed.only_holders_dead, weighed.only_holders);
}

// "2 GiB" for SCRATCH_CAP_BYTES; a cap that is no whole number of GiB or MiB reads in
// millions of bytes with one decimal, as the reclaimed figure does.
std::string cap_text(int64_t cap) {
    constexpr int64_t MIB = 1024 * 1024, GIB = 1024 * MIB;
    if (cap > 0 && cap % GIB == 0) return std::to_string(cap / GIB) + " GiB";
    if (cap > 0 && cap % MIB == 0) return std::to_string(cap / MIB) + " MiB";
    return megabytes(cap) + " MB";
}

std::string cap_drop_message(int64_t steps, bool newest_too, int64_t cap) {
    const std::string under = "to keep scratch under " + cap_text(cap);
    if (newest_too) return "Undo: every step was dropped " + under + "; this one cannot be undone.";
    if (steps == 1) return "Undo: the oldest step was dropped " + under + ".";
    return "Undo: the " + std::to_string(steps) + " oldest steps were dropped " + under + ".";
}

// Only live bytes a drop can free are weighed: the dead ones go with the compaction
// that follows, whatever the steps; what holders view and stores held elsewhere stay
// whatever is dropped. The fewest oldest steps that bring the live bytes within the cap
// go. When no number does (the content and the redo list hold more), the cap still
// keeps the history to what the newest undo step needs beside them: every older step
// that keeps more goes. Either way the last step dropped freed something.
int64_t steps_to_drop_for(const ScratchAfterDrops& figures, int64_t cap) {
    const size_t undo_steps = figures.kept_live.size() - 1;
    if (undo_steps == 0) return 0;
    const int64_t target = figures.kept_live[undo_steps] <= cap ? cap : figures.kept_live[undo_steps - 1];
    size_t steps = 0;
    while (figures.kept_live[steps] > target) ++steps;
    return static_cast<int64_t>(steps);
}

}  // namespace

int64_t WaveDocument::reclaim_scratch(const LogFn& log, int64_t cap, const std::vector<SegmentListPtr>& holders,
                                      const std::vector<std::weak_ptr<const Store>>& left_to_holders,
                                      ScratchHistory* walked) {
    const std::vector<SegmentListPtr> lists = segment_lists();
    const std::shared_ptr<ScratchStore> own = _scratch->current();
    int64_t reclaimed = 0;
    try {
        const ScratchFreedInPlace weighed =
            walked ? walked->free_dead() : free_dead_scratch(lists, own_references(own), holders, left_to_holders);
        reclaimed = weighed.freed;
        if (copy_due(weighed, cap)) reclaimed += compact_scratch(lists, own_references(own), holders, left_to_holders);
    } catch (const std::exception& e) {
        // Nothing a reclaim does changes what a list reads: the history stands as it is.
        log_if(log, std::string("Reclaiming scratch failed: ") + e.what(), "WARN");
    }
    if (reclaimed <= 0) return 0;

    if (own) {
        bool referenced = false;
        for (const SegmentListPtr& list : lists)
            for (const Segment& s : *list->segments()) referenced = referenced || s.store == own;
        if (!referenced) _scratch->release(own);
    }
    return reclaimed;
}

int64_t WaveDocument::enforce_scratch_cap(const LogFn& log, int64_t cap, const std::vector<SegmentListPtr>& holders) {
    ScratchHistory history = scratch_history(holders);
    const ScratchAfterDrops& figures = history.figures();
    // A scratch file something else holds whole would grow without the cap seeing it:
    // the next output goes to a fresh one.
    if (const std::shared_ptr<ScratchStore> own = _scratch->current();
        own && std::ranges::find(figures.held_stores, own.get()) != figures.held_stores.end())
        _scratch->release(own);
    const int64_t steps = steps_to_drop_for(figures, cap);
    if (steps > 0) {
        const bool newest_too = steps == _edits.undo_count();
        for (int64_t i = 0; i < steps; ++i) _edits.drop_oldest();
        log_if(log, cap_drop_message(steps, newest_too, cap), "WARN");
    }
    // With no step dropped the walk made for the figures is the one the reclaim needs;
    // after a drop it would hold the dropped steps' audio.
    if (steps > 0) history.forget_walk();
    const int64_t reclaimed = reclaim_scratch(log, cap, holders, figures.outside_viewed, steps == 0 ? &history : nullptr);
    if (reclaimed > 0) log_if(log, "Reclaimed " + megabytes(reclaimed) + " MB of scratch.", "INFO");
    return reclaimed;
}

}  // namespace pellisar

// The scratch cap over histories of edits on ranges of one file: which undo steps the
// cap drops, what it says, when the dead scratch is worth a rewrite, and the figures
// for every number of drops that its decision rests on.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nodes/clipboard.h"
#include "nodes/edit_commands.h"
#include "nodes/wave_document.h"
#include "sample_store/memory_store.h"
#include "sample_store/scratch_usage.h"
#include "scratch_on_disk.h"
#include "scratch_reclaim_support.h"
#include "test_document_support.h"

namespace {

using namespace pellisar;
using namespace document_test;
using Lines = std::vector<std::pair<std::string, std::string>>;
using scratch_reclaim::Reclaim;

constexpr int64_t MIB = 1024 * 1024;
constexpr int64_t MIB_FRAMES = MIB / 4;  // mono float frames in a MiB

LogFn scratch_cap_into(Lines& lines) {
    return [&lines](const std::string& m, const std::string& level) { lines.emplace_back(m, level); };
}

struct Range {
    int64_t start_mib;  // document position, in MiB of mono scratch
    int64_t end_mib;
};

// A mono document over a long file that costs no scratch, as opened.
std::shared_ptr<WaveDocument> long_file_document() {
    const auto file = std::make_shared<segment_test::ComputedStore>("file", 1, 64 * MIB_FRAMES);
    return std::make_shared<WaveDocument>(segment_list_from_store(file), 48000);
}

// Where the outputs of a history's processes land: each in a scratch store of its own,
// or one after the other in a single scratch file, as a document's own scratch file
// takes them.
class ProcessOutputs {
public:
    // `frames` of the whole history when `one_file`; 0 for a store per output.
    explicit ProcessOutputs(int64_t one_file_frames) {
        if (one_file_frames > 0) _file = std::make_shared<segment_test::ComputedStore>("scratch", 1, one_file_frames);
        _one_file = _file;
        _file_frames = one_file_frames;
    }
    // Only the document may hold the single file: a reference kept here would count as
    // held from outside. The first output takes it over.
    Segment next(int64_t frames) {
        if (_file_frames == 0) return Segment{std::make_shared<segment_test::ComputedStore>("scratch", 1, frames), 0, frames};
        std::shared_ptr<const Store> file = _file ? std::move(_file) : _one_file.lock();
        const Segment output{std::move(file), _at, frames};
        _at += frames;
        return output;
    }

private:
    std::shared_ptr<const Store> _file;
    std::weak_ptr<const Store> _one_file;
    int64_t _file_frames = 0;
    int64_t _at = 0;
};

// A materialising process over `range`: its output replaces that part of the content.
// Returns the content after it.
SegmentListPtr process_range(WaveDocument& doc, ProcessOutputs& outputs, const Range& range, const std::string& label) {
    const int64_t start = range.start_mib * MIB_FRAMES, frames = (range.end_mib - range.start_mib) * MIB_FRAMES;
    doc.edits().push(_edit(doc, doc.content()->splice(start, start + frames, {outputs.next(frames)}), label), doc);
    return doc.content();
}

// The audio around every edge of the edited ranges, where a re-pointed segment that is
// off by a frame shows.
std::vector<Block> audio_at_edges(const WaveDocument& doc, const std::vector<Range>& ranges) {
    std::vector<Block> windows;
    for (const Range& r : ranges)
        for (const int64_t mib : {r.start_mib, r.end_mib}) {
            const int64_t edge = mib * MIB_FRAMES;
            windows.push_back(doc.read(edge - 64, edge + 64));
        }
    return windows;
}

int64_t history_frames(const std::vector<Range>& steps) {
    int64_t frames = 0;
    for (const Range& r : steps) frames += (r.end_mib - r.start_mib) * MIB_FRAMES;
    return frames;
}

// The bytes of every scratch store still alive: the document's and the clipboard's.
int64_t scratch_alive(const WaveDocument& doc, const AudioClipboard& clipboard) {
    std::vector<SegmentListPtr> lists = doc.segment_lists();
    lists.push_back(segment_test::list_of(clipboard.segments(), 1));
    return scratch_usage(lists).total;
}

struct RangesCase {
    const char* name;
    std::vector<Range> steps;  // the ranges processed, oldest first
    int64_t cap_mib;
    int64_t dropped;
    Lines lines;
    int64_t reclaimed;
    int64_t scratch_after_mib;  // the scratch stores' bytes once the cap is enforced
    // With one frame of the first output copied to the clipboard right after its process
    // (the cap enforced among the clipboard, as the editor does), the same steps go and
    // the same scratch stays, and the frame too when nothing else keeps it:
    bool clipboard_frame_outlives_history;
    bool one_file = false;               // every output in one scratch file
};

// The history of `c` on a fresh document, the cap enforced once at its end.
void history_without_clipboard(const RangesCase& c) {
    const auto doc = long_file_document();
    ProcessOutputs outputs(c.one_file ? history_frames(c.steps) : 0);
    // The content before each step, then after the last; only watched, since a list
    // held here would keep its scratch from being reclaimed.
    std::vector<std::weak_ptr<const SegmentList>> contents{doc->content()};
    std::vector<std::string> labels;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        labels.push_back("Process " + std::to_string(i + 1));
        contents.push_back(process_range(*doc, outputs, c.steps[i], labels.back()));
    }
    const std::vector<Block> audio = audio_at_edges(*doc, c.steps);

    Lines lines;
    EXPECT_EQ(doc->enforce_scratch_cap(scratch_cap_into(lines), c.cap_mib * MIB), c.reclaimed);
    EXPECT_EQ(lines, c.lines);
    std::vector<std::string> kept;
    for (const EditCommandPtr& cmd : doc->edits().commands()) kept.push_back(cmd->label());
    EXPECT_EQ(kept, std::vector<std::string>(labels.begin() + c.dropped, labels.end()));
    EXPECT_EQ(doc->scratch_usage().total, c.scratch_after_mib * MIB);
    EXPECT_EQ(doc->content(), contents.back().lock());
    const std::vector<Block> now = audio_at_edges(*doc, c.steps);
    for (size_t i = 0; i < audio.size(); ++i) segment_test::expect_same_audio(now[i], audio[i]);
    // Every step kept still undoes, back to the content before the oldest of them.
    for (int64_t i = c.dropped; i < static_cast<int64_t>(labels.size()); ++i)
        EXPECT_NE(doc->edits().undo(*doc), nullptr);
    EXPECT_FALSE(doc->edits().can_undo());
    EXPECT_EQ(doc->content(), contents[static_cast<size_t>(c.dropped)].lock());
}

// The same history with one frame of the first output on the clipboard, which the cap
// is enforced among: that frame stays, and the rest of its store goes as it would
// without the clipboard. The clipboard still reads the frame it took.
void history_with_clipboard(const RangesCase& c) {
    const auto doc = long_file_document();
    ProcessOutputs outputs(c.one_file ? history_frames(c.steps) : 0);
    AudioClipboard clipboard;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        process_range(*doc, outputs, c.steps[i], "Process " + std::to_string(i + 1));
        if (i > 0) continue;
        const int64_t first = c.steps[0].start_mib * MIB_FRAMES;
        clipboard.put_segments(doc->content()->slice(first, first + 1), 48000, 1);
    }
    const Block copied = clipboard.list()->read(0, 1);
    Lines lines;
    doc->enforce_scratch_cap(scratch_cap_into(lines), c.cap_mib * MIB, {clipboard.list()});
    EXPECT_EQ(doc->edits().undo_count(), static_cast<int64_t>(c.steps.size()) - c.dropped);
    EXPECT_EQ(scratch_alive(*doc, clipboard), c.scratch_after_mib * MIB + (c.clipboard_frame_outlives_history ? 4 : 0));
    segment_test::expect_same_audio(clipboard.list()->read(0, 1), copied);
    const auto warnings = [](const Lines& all) {
        Lines out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out), [](const auto& l) { return l.second == "WARN"; });
        return out;
    };
    EXPECT_EQ(warnings(lines), warnings(c.lines));
}

// Edits on ranges whose scratch is over the cap: the fewest oldest steps that bring the
// live scratch within the cap are dropped. When no number of drops does (the current
// audio alone is over the cap), the steps older than the newest that keep more than it
// needs go, and none that frees nothing. Ranges an edit later covers again leave scratch
// that only the undo history holds; once those steps go it is dead and reclaimed when
// that brings the total within the cap or it is half the scratch.
TEST(ScratchCapRanges, TheFewestOldestStepsThatBringTheLiveScratchUnderTheCapAreDropped) {
    const std::vector<Range> one_range_thrice = {{0, 16}, {0, 16}, {0, 16}};
    const std::vector<Range> overlapping = {{0, 16}, {8, 24}, {16, 32}};
    const std::vector<Range> beside_twice = {{0, 16}, {20, 36}, {20, 36}};
    const std::vector<Range> ten_whole = std::vector<Range>(10, Range{0, 32});
    const std::vector<RangesCase> cases = {
        {"three separate ranges: the current audio uses every byte", {{0, 16}, {20, 36}, {40, 56}}, 40, 0, {}, 0, 48,
         false},
        {"three edits of one range: the two oldest free the first two outputs", one_range_thrice, 40, 2,
         {{"Undo: the 2 oldest steps were dropped to keep scratch under 40 MiB.", "WARN"}}, 0, 32, true},
        {"three edits of one range under a cap only the current output fits", one_range_thrice, 20, 3,
         {{"Undo: every step was dropped to keep scratch under 20 MiB; this one cannot be undone.", "WARN"}}, 0, 16,
         true},
        {"overlapping ranges: two dropped, the first output's covered half reclaimed", overlapping, 40, 2,
         {{"Undo: the 2 oldest steps were dropped to keep scratch under 40 MiB.", "WARN"},
          {"Reclaimed 8.4 MB of scratch.", "INFO"}},
         8 * MIB, 40, false},
        {"overlapping ranges under a cap only the current audio fits", overlapping, 36, 3,
         {{"Undo: every step was dropped to keep scratch under 36 MiB; this one cannot be undone.", "WARN"},
          {"Reclaimed 16.8 MB of scratch.", "INFO"}},
         16 * MIB, 32, false},
        {"overlapping ranges under a cap below the current audio: the newest step and what it needs stay",
         overlapping, 30, 2, {{"Undo: the 2 oldest steps were dropped to keep scratch under 30 MiB.", "WARN"}}, 0, 48,
         false},
        {"one range edited twice beside another: only dropping every step fits", beside_twice, 40, 3,
         {{"Undo: every step was dropped to keep scratch under 40 MiB; this one cannot be undone.", "WARN"}}, 0, 32,
         false},
        {"one range edited twice beside another, a cap below the current audio: the oldest steps free nothing",
         beside_twice, 30, 0, {}, 0, 48, false},
        {"one process whose output alone is over the cap", {{0, 32}}, 30, 0, {}, 0, 32, false},
        {"two processes of the whole range over the cap: the oldest step holds only the file", {{0, 32}, {0, 32}},
         30, 0, {}, 0, 64, false},
        {"ten processes of the whole range over the cap: the newest step and its input stay", ten_whole, 30, 9,
         {{"Undo: the 9 oldest steps were dropped to keep scratch under 30 MiB.", "WARN"}}, 0, 64, true},
        {"three edits of one range in one scratch file: the two oldest go and their outputs are reclaimed",
         one_range_thrice, 40, 2,
         {{"Undo: the 2 oldest steps were dropped to keep scratch under 40 MiB.", "WARN"},
          {"Reclaimed 16.8 MB of scratch.", "INFO"}},
         16 * MIB, 32, true, true},
    };
    for (const RangesCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("without a clipboard");
            history_without_clipboard(c);
        }
        {
            SCOPED_TRACE("one frame of the first output on the clipboard");
            history_with_clipboard(c);
        }
    }
}

// ---- the figures for every number of drops ----

bool history_owned(const Store& store) { return store.kind() == "scratch" || store.kind() == "memory"; }

// Each frame of each scratch or memory store that `lists` view, marked one by one.
std::map<const Store*, std::vector<char>> history_frames_viewed(const std::vector<SegmentListPtr>& lists) {
    std::map<const Store*, std::vector<char>> viewed;
    for (const SegmentListPtr& list : lists)
        for (const Segment& s : *list->segments()) {
            if (!history_owned(*s.store)) continue;
            std::vector<char>& marks = viewed[s.store.get()];
            marks.resize(static_cast<size_t>(s.store->frames()));
            std::fill_n(marks.begin() + s.offset, s.length, 1);
        }
    return viewed;
}

// What forgetting the k oldest steps leaves, the slow way: for every k the lists left
// are gathered and every frame they and the holders view is marked. A store of `held`
// is held by something besides the history and the holders: it is not weighed.
ScratchAfterDrops history_figures_by_brute_force(const WaveDocument& doc, const std::vector<SegmentListPtr>& holders,
                                                 const std::set<const Store*>& held) {
    const std::vector<EditCommandPtr> commands = doc.edits().commands();
    const auto undo_count = static_cast<size_t>(doc.edits().undo_count());
    std::map<const Store*, std::vector<char>> outside = history_frames_viewed(holders);
    ScratchAfterDrops out;
    std::set<const Store*> reached_by_history;
    for (size_t k = undo_count + 1; k-- > 0;) {
        std::vector<SegmentListPtr> lists{doc.content()};
        for (size_t i = k; i < commands.size(); ++i)
            for (const SegmentListPtr& list : commands[i]->content_lists()) lists.push_back(list);
        const auto viewed = history_frames_viewed(lists);
        int64_t freeable = 0;
        for (const auto& [store, marks] : viewed) {
            reached_by_history.insert(store);
            if (held.contains(store)) continue;
            const std::vector<char>& by_holders = outside[store];
            for (size_t f = 0; f < marks.size(); ++f)
                if (marks[f] && (f >= by_holders.size() || !by_holders[f])) freeable += store->channels() * 4;
        }
        out.kept_live.insert(out.kept_live.begin(), freeable);
    }
    for (const Store* store : reached_by_history) {
        const std::vector<char>& by_holders = outside[store];
        const auto frames = std::count(by_holders.begin(), by_holders.end(), char{1});
        if (held.contains(store) || frames == 0) continue;
        out.outside_live += frames * store->channels() * 4;
    }
    return out;
}

// The stores a figure names, compared as sets.
std::set<const Store*> history_stores(const std::vector<const Store*>& stores) { return {stores.begin(), stores.end()}; }

// A stereo document over a file, edited at random: outputs written to its own scratch
// file, to big computed scratch stores and to memory blocks; gains, reversals, cuts and
// pastes of older audio; loop-list steps that hold no audio; a step to a copy of the
// content that shares its segments; undos that leave a redo list, and pushes that
// discard one.
class HistoryEdits {
public:
    explicit HistoryEdits(uint32_t seed) : _random(seed) {
        const auto file = std::make_shared<segment_test::ComputedStore>("file", 2, 200000);
        doc = std::make_shared<WaveDocument>(segment_list_from_store(file), 48000);
    }

    void step() {
        const SegmentListPtr content = doc->content();
        const int64_t n = content->frames();
        const int64_t a = pick(0, n), b = std::min(n, a + pick(1, 20000));
        switch (pick(0, 9)) {
            case 0: push(content->splice(a, b, {written(pick(100, 4000))})); break;
            case 1: push(content->splice(a, b, {computed(pick(1000, 50000))})); break;
            case 2: push(content->splice(a, a, {in_memory(pick(10, 500))})); break;
            case 3: push(content->with_gain(a, b, 0.5)); break;
            case 4: push(content->with_reverse(a, b)); break;
            case 5: push(content->splice(a, b, {})); break;
            case 6: push(content->splice(a, a, audio_from_the_history())); break;
            case 7: doc->edits().push(std::make_shared<SetLoops>(doc->loops(), doc->loops_with(a, b), "Loop"), *doc); break;
            case 8: push(std::make_shared<const SegmentList>(*content)); break;
            default:
                for (int64_t undos = pick(1, 3); undos > 0; --undos) doc->edits().undo(*doc);
                if (pick(0, 1) == 1) doc->edits().redo(*doc);
        }
    }

    std::shared_ptr<WaveDocument> doc;

private:
    int64_t pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(_random); }
    void push(SegmentListPtr after) { doc->edits().push(_edit(*doc, std::move(after), "Edit"), *doc); }

    Segment written(int64_t frames) {
        const auto scratch = doc->_scratch_for(2);
        Block block(2, frames);
        block.fill(0.5f);
        return Segment{scratch, scratch->append(block.view()), frames};
    }
    Segment computed(int64_t frames) {
        const auto store = std::make_shared<segment_test::ComputedStore>("scratch", 2, frames + 1000);
        return Segment{store, pick(0, 1000), frames};  // some of its first frames and its tail are never viewed
    }
    static Segment in_memory(int64_t frames) { return Segment{segment_test::ramp_store(2, frames), 0, frames}; }
    // A stretch of any list of the history, current or not, as a paste of older audio.
    std::vector<Segment> audio_from_the_history() {
        const std::vector<SegmentListPtr> lists = doc->segment_lists();
        const SegmentListPtr& from = lists[static_cast<size_t>(pick(0, static_cast<int64_t>(lists.size()) - 1))];
        const int64_t start = pick(0, from->frames());
        return from->slice(start, start + pick(1, 30000));
    }

    std::mt19937 _random;
};

// The one walk over the history gives, for every number of dropped steps, what the
// lists left give when each is gathered and marked anew; also with the clipboard
// holding a frame of each store the content views, as a holder the cap is enforced
// among (odd seeds) or as a reference it is not told of, whose stores are then held.
TEST(ScratchCapRanges, TheFiguresForEveryNumberOfDropsAreThoseOfTheListsLeft) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const bool clipboard_is_a_holder = seed % 2 == 1;
        HistoryEdits history(seed);
        AudioClipboard clipboard;
        std::set<const Store*> on_the_clipboard;
        for (int i = 0; i < 90; ++i) {
            history.step();
            if (i % 15 != 14) continue;
            SCOPED_TRACE("after step " + std::to_string(i + 1));
            std::vector<SegmentListPtr> holders;
            if (clipboard_is_a_holder) holders.push_back(clipboard.list());
            const std::set<const Store*> held = clipboard_is_a_holder ? std::set<const Store*>{} : on_the_clipboard;
            const ScratchAfterDrops figures = history.doc->scratch_after_drops(holders);
            ASSERT_EQ(figures.kept_live.size(), static_cast<size_t>(history.doc->edits().undo_count()) + 1);
            const ScratchAfterDrops expected = history_figures_by_brute_force(*history.doc, holders, held);
            EXPECT_EQ(figures.kept_live, expected.kept_live);
            EXPECT_EQ(figures.outside_live, expected.outside_live);
            std::set<const Store*> held_reached;
            const auto viewed = history_frames_viewed(history.doc->segment_lists());
            for (const Store* store : held)
                if (viewed.contains(store)) held_reached.insert(store);
            EXPECT_EQ(history_stores(figures.held_stores), held_reached);
            // From here on a frame of each scratch or memory store the content views is
            // on the clipboard.
            if (on_the_clipboard.empty()) {
                std::vector<Segment> frames;
                for (const Segment& s : *history.doc->content()->segments())
                    if (history_owned(*s.store) && on_the_clipboard.insert(s.store.get()).second)
                        frames.push_back(s.sub(0, 1));
                ASSERT_FALSE(on_the_clipboard.empty());
                clipboard.put_segments(std::move(frames), 48000, 2);
            }
        }
    }
}

// A segment pasted beside an identical one and cut again: the lists before and after
// each edit share their ends in more than one way. The store, held from outside, is
// weighed for no number of drops; told of the clipboard, the walk counts its frame apart.
TEST(ScratchCapRanges, AStoreViewedByRepeatedSegmentsIsCountedOnceForEveryNumberOfDrops) {
    const auto file = std::make_shared<segment_test::ComputedStore>("file", 1, 1000);
    const auto doc = std::make_shared<WaveDocument>(segment_list_from_store(file), 48000);
    AudioClipboard clipboard;
    {
        const Segment once{std::make_shared<segment_test::ComputedStore>("scratch", 1, 2000), 0, 1000};
        clipboard.put_segments({once.sub(0, 1)}, 48000, 1);
        for (const std::vector<Segment>& content : {std::vector<Segment>{once}, std::vector<Segment>{once, once},
                                                    std::vector<Segment>{once}, std::vector<Segment>{once, once}})
            doc->edits().push(_edit(*doc, segment_test::list_of(content, 1), "Paste"), *doc);
    }
    const Store* store = clipboard.segments()[0].store.get();
    {
        SCOPED_TRACE("the clipboard unknown to the walk");
        const ScratchAfterDrops figures = doc->scratch_after_drops();
        EXPECT_EQ(figures.kept_live, std::vector<int64_t>(5, 0));
        EXPECT_EQ(figures.held_stores, std::vector<const Store*>{store});
        const ScratchAfterDrops expected = history_figures_by_brute_force(*doc, {}, {store});
        EXPECT_EQ(figures.kept_live, expected.kept_live);
    }
    {
        SCOPED_TRACE("the clipboard a holder");
        const ScratchAfterDrops figures = doc->scratch_after_drops({clipboard.list()});
        EXPECT_EQ(figures.kept_live, std::vector<int64_t>(5, 3996));  // the viewed frames but the clipboard's
        EXPECT_EQ(figures.outside_live, 4);
        EXPECT_TRUE(figures.held_stores.empty());
        const ScratchAfterDrops expected = history_figures_by_brute_force(*doc, {clipboard.list()}, {});
        EXPECT_EQ(figures.kept_live, expected.kept_live);
        EXPECT_EQ(figures.outside_live, expected.outside_live);
    }
}

// Appends `frames` stereo frames to the document's scratch file and returns a segment
// over them, as a materialising process writes its output.
Segment written(WaveDocument& doc, int64_t frames) {
    const auto scratch = doc._scratch_for(2);
    Block b(2, frames);
    b.fill(0.25f);
    const int64_t at = scratch->append(b.view());
    return Segment{scratch, at, frames};
}

// A scratch file over the cap whose dead part is a few bytes or a small share is not
// copied: reclaiming it would copy every live byte and leave the total over the cap.
// Dead bytes that bring the total within the cap, or half the file, are. In place, every
// dead block is freed at once, whatever its share, and the file stays the content's.
void mostly_live_file_over_the_cap(Reclaim how) {
    struct Case {
        const char* name;
        int64_t live_frames;  // stereo: 8 bytes a frame
        int64_t dead_frames;
        int64_t cap;
        int64_t copied;  // the bytes a copy reclaims
    };
    const std::vector<Case> cases = {
        {"8 dead bytes beside 1.6 MB live, cap 1 MB", 200000, 1, 1000000, 0},
        {"a tenth dead, the live part still over the cap", 200000, 20000, 1000000, 0},
        {"a fifth dead, and reclaiming it reaches the cap", 100000, 25000, 900000, 200000},
        {"half dead, over the cap and still over it after", 200000, 200000, 1000000, 1600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = ramp_document(0, 2);
        const Store* file = nullptr;
        {
            const Segment output = written(*doc, c.live_frames + c.dead_frames);
            file = output.store.get();
            doc->edits().push(_edit(*doc, segment_test::list_of({output.sub(0, c.live_frames)}, 2), "Process"), *doc);
        }
        const ScratchUsage before = doc->scratch_usage();
        ASSERT_EQ(before, (ScratchUsage{(c.live_frames + c.dead_frames) * 8, c.live_frames * 8}));

        Lines lines;
        const int64_t reclaimed = doc->enforce_scratch_cap(scratch_cap_into(lines), c.cap);
        if (how == Reclaim::by_copy) {
            EXPECT_EQ(reclaimed, c.copied);
        } else {
            scratch_reclaim::expect_reclaimed(how, reclaimed, c.dead_frames * 8, doc->scratch_usage());
        }
        const Lines said = reclaimed > 0 ? Lines{{scratch_reclaim::reclaimed_line(reclaimed), "INFO"}} : Lines{};
        EXPECT_EQ(lines, said);
        EXPECT_EQ((*doc->content()->segments())[0].store.get() == file, how == Reclaim::in_place || reclaimed == 0);
        EXPECT_EQ(doc->scratch_usage().total, before.total - reclaimed);
        EXPECT_EQ(doc->edits().undo_count(), 1);
        EXPECT_EQ(doc->read(0, doc->frames()).at(1, c.live_frames - 1), 0.25f);
    }
}

TEST(ScratchCapRanges, AMostlyLiveScratchFileOverTheCapIsRewrittenOnlyForAWorthwhileShare) {
    const ScratchWithoutHoles copies;
    mostly_live_file_over_the_cap(Reclaim::by_copy);
}

TEST(ScratchCapRanges, AMostlyLiveScratchFileWithHolesHasEveryDeadBlockFreedAtOnce) {
    if (!ScratchFolder::punches_holes()) GTEST_SKIP() << "the temporary folder's file system has no holes";
    mostly_live_file_over_the_cap(Reclaim::in_place);
}

// Dead audio of a store the clipboard holds cannot be reclaimed, so it makes no few dead
// bytes elsewhere worth a rewrite: the scratch file, all but a frame of it live, stays.
TEST(ScratchCapRanges, DeadAudioTheClipboardHoldsMakesNoRewriteWorthwhile) {
    const auto doc = ramp_document(0, 2);
    const auto held = std::make_shared<MemoryStore>(Block::zeros(2, 300000));
    const std::vector<Segment> clipboard{Segment{held, 0, 1}};
    const Store* file = nullptr;
    {
        const Segment output = written(*doc, 200001);
        file = output.store.get();
        doc->edits().push(
            _edit(*doc, segment_test::list_of({output.sub(0, 200000), Segment{held, 0, 10}}, 2), "Process"), *doc);
    }
    ASSERT_GT(doc->scratch_usage().total - doc->scratch_usage().live, doc->scratch_usage().total / 2)
        << "the held store's dead audio is more than half the scratch";

    Lines lines;
    EXPECT_EQ(doc->enforce_scratch_cap(scratch_cap_into(lines), int64_t{100} << 20), 0);
    EXPECT_EQ(lines, Lines{});
    EXPECT_EQ((*doc->content()->segments())[0].store.get(), file) << "the scratch file was rewritten for 8 bytes";
}

}  // namespace

#pragma once
// The four undoable commands (content swap, format conversion, loop list, marker
// list) and `_edit`, the builder through which planners make their content edit.
// Commands copy every list they receive and never change afterwards; apply and
// revert only swap references, whatever the audio's length. GUI thread for apply
// and revert; building may happen on the job thread (it only reads the document).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "nodes/edit_stack.h"
#include "nodes/frame_range.h"
#include "sample_store/segment_list.h"

namespace pellisar {

class WaveDocument;

// The loops, markers, selection and cursor of both sides of a ContentEdit.
struct ContentEditSides {
    std::vector<LoopRange> before_loops = {};
    std::vector<LoopRange> after_loops = {};
    std::vector<Marker> before_markers = {};
    std::vector<Marker> after_markers = {};
    std::optional<FrameRange> before_sel = std::nullopt;
    std::optional<FrameRange> after_sel = std::nullopt;
    std::optional<int64_t> before_cursor = std::nullopt;
    std::optional<int64_t> after_cursor = std::nullopt;
};

// The swap of two whole-content lists, used for every content edit.
class ContentEdit final : public EditCommand {
public:
    ContentEdit(SegmentListPtr before, SegmentListPtr after, std::string label, ContentEditSides sides = {});

    const std::string& label() const override { return _label; }
    // Content, loops, markers, then the selection (keeping the channel mask selected
    // at that moment) and the cursor of the after / before side.
    void apply(WaveDocument& doc) const override;
    void revert(WaveDocument& doc) const override;
    std::vector<SegmentListPtr> content_lists() const override { return {_before, _after}; }

    const SegmentListPtr& before() const { return _before; }
    const SegmentListPtr& after() const { return _after; }
    const std::vector<LoopRange>& before_loops() const { return _sides.before_loops; }
    const std::vector<LoopRange>& after_loops() const { return _sides.after_loops; }
    const std::vector<Marker>& before_markers() const { return _sides.before_markers; }
    const std::vector<Marker>& after_markers() const { return _sides.after_markers; }
    const std::optional<FrameRange>& before_sel() const { return _sides.before_sel; }
    const std::optional<FrameRange>& after_sel() const { return _sides.after_sel; }
    const std::optional<int64_t>& before_cursor() const { return _sides.before_cursor; }
    const std::optional<int64_t>& after_cursor() const { return _sides.after_cursor; }

private:
    struct Side {
        const SegmentListPtr& content;
        const std::vector<LoopRange>& loops;
        const std::vector<Marker>& markers;
        const std::optional<FrameRange>& sel;
        const std::optional<int64_t>& cursor;
    };
    static void restore(WaveDocument& doc, const Side& side);

    SegmentListPtr _before;
    SegmentListPtr _after;
    std::string _label;
    ContentEditSides _sides;
};

// The after side of a format conversion; every field is required.
struct ConvertSide {
    SegmentListPtr content = nullptr;  // the document's own list when only the declared format changes
    int64_t rate = 0;
    WavFormat fmt = {};
    std::vector<LoopRange> loops = {};
    std::vector<Marker> markers = {};
    FrameRange sel = {};
    int64_t cursor = 0;
    FrameRange view = {};
};

// A sample-rate and/or bit-depth change of the whole document as one step; the
// before side is captured from the document at construction.
class ConvertEdit final : public EditCommand {
public:
    // `dither_version_marker`: applying marks the resulting version as already
    // quantised (dither_applied_at_version), so its save does not dither again.
    ConvertEdit(const WaveDocument& doc, ConvertSide after, std::string label, bool dither_version_marker = false);

    const std::string& label() const override { return _label; }
    // Content (only when it is not the list the document holds), format and rate,
    // loops, markers, selection on every channel, cursor, view; then the dither marker.
    void apply(WaveDocument& doc) const override;
    void revert(WaveDocument& doc) const override;
    std::vector<SegmentListPtr> content_lists() const override { return {_before.content, _after.content}; }

    const ConvertSide& before() const { return _before; }
    const ConvertSide& after() const { return _after; }
    const std::optional<int64_t>& before_marker() const { return _before_marker; }
    bool dither_version_marker() const { return _dither_version_marker; }

private:
    static void restore(WaveDocument& doc, const ConvertSide& side);

    ConvertSide _before;
    ConvertSide _after;
    std::string _label;
    std::optional<int64_t> _before_marker;
    bool _dither_version_marker;
};

// Replaces the whole loop list; metadata only, an undo step like any other.
class SetLoops final : public EditCommand {
public:
    SetLoops(std::vector<LoopRange> old_loops, std::vector<LoopRange> new_loops, std::string label);
    const std::string& label() const override { return _label; }
    void apply(WaveDocument& doc) const override;
    void revert(WaveDocument& doc) const override;
    const std::vector<LoopRange>& old_loops() const { return _old; }
    const std::vector<LoopRange>& new_loops() const { return _new; }

private:
    std::vector<LoopRange> _old;
    std::vector<LoopRange> _new;
    std::string _label;
};

// Replaces the whole marker list (set_markers sorts and de-duplicates it).
class SetMarkers final : public EditCommand {
public:
    SetMarkers(std::vector<Marker> old_markers, std::vector<Marker> new_markers, std::string label);
    const std::string& label() const override { return _label; }
    void apply(WaveDocument& doc) const override;
    void revert(WaveDocument& doc) const override;
    const std::vector<Marker>& old_markers() const { return _old; }
    const std::vector<Marker>& new_markers() const { return _new; }

private:
    std::vector<Marker> _old;
    std::vector<Marker> _new;
    std::string _label;
};

// What `_edit` changes besides the content; an absent field keeps the current value.
struct EditAfter {
    std::optional<std::vector<LoopRange>> loops = std::nullopt;
    std::optional<FrameRange> sel = std::nullopt;
    std::optional<int64_t> cursor = std::nullopt;
    std::optional<std::vector<Marker>> markers = std::nullopt;
};

// A ContentEdit from the document's current content, loops, markers, selection and
// cursor to `after_content` and `after` (absent fields: the current values). With
// the current content and nothing else it is the no-op edit, which still counts as
// an undo step when pushed.
std::shared_ptr<ContentEdit> _edit(const WaveDocument& doc, SegmentListPtr after_content, std::string label,
                                   EditAfter after = {});

}  // namespace pellisar

/*
 * Implements undoable commands that hold complete before and after states instead of differences.
 * Applying and reverting both push one stored side through the document's setters, so each gives
 * the same stored values however often it is repeated. The two larger commands share a restore
 * routine for both directions, and the builder at the end fills both sides of a content edit from
 * the document's present state.
 */
#include "nodes/edit_commands.h"

#include "nodes/wave_document.h"

namespace pellisar {

// ---- ContentEdit ----

ContentEdit::ContentEdit(SegmentListPtr before, SegmentListPtr after, std::string label, ContentEditSides sides)
    : _before(std::move(before)), _after(std::move(after)), _label(std::move(label)), _sides(std::move(sides)) {}

// An absent selection or cursor leaves the document's current one alone, whereas loops and markers
// are always replaced, even by an empty list.
void ContentEdit::restore(WaveDocument& doc, const Side& side) {
    doc.set_content(side.content);
    doc.set_loops(side.loops);
    doc.set_markers(side.markers);
    // The channel mask in force survives undo and redo.
    if (side.sel) doc.set_selection(side.sel->start, side.sel->end, doc.channel_mask());
    if (side.cursor) doc.set_cursor(*side.cursor);
}

void ContentEdit::apply(WaveDocument& doc) const {
    // The side only holds references into this command, so no list is copied here; it must not
    // outlive the call.
    restore(doc, {_after, _sides.after_loops, _sides.after_markers, _sides.after_sel, _sides.after_cursor});
}

void ContentEdit::revert(WaveDocument& doc) const {
    restore(doc, {_before, _sides.before_loops, _sides.before_markers, _sides.before_sel, _sides.before_cursor});
}

// ---- ConvertEdit ----

ConvertEdit::ConvertEdit(const WaveDocument& doc, ConvertSide after, std::string label, bool dither_version_marker)
    : _before{doc.content(), doc.sample_rate(), doc.fmt(),    doc.loops(),
              doc.markers(), doc.selection(),   doc.cursor(), doc.view()},
      _after(std::move(after)),
      _label(std::move(label)),
      _before_marker(doc.dither_applied_at_version()),
      _dither_version_marker(dither_version_marker) {}

void ConvertEdit::restore(WaveDocument& doc, const ConvertSide& side) {
    // Compares list pointers, not audio: a conversion that changes only the declared format
    // carries the document's own list and skips the content swap, as does a null list.
    if (side.content && side.content != doc.content()) doc.set_content(side.content);
    doc.set_format(side.fmt, side.rate);
    doc.set_loops(side.loops);
    doc.set_markers(side.markers);
    // No channel mask is passed, unlike in a content edit, which hands the current one back.
    doc.set_selection(side.sel.start, side.sel.end);
    doc.set_cursor(side.cursor);
    doc.set_view(side.view.start, side.view.end);
}

void ConvertEdit::apply(WaveDocument& doc) const {
    restore(doc, _after);
    // The version is read after the restore, so that the marker names the version the conversion
    // leaves behind and not the one before it.
    doc.set_dither_applied_at_version(_dither_version_marker ? std::optional<int64_t>(doc.version())
                                                             : std::nullopt);
}

void ConvertEdit::revert(WaveDocument& doc) const {
    restore(doc, _before);
    // Puts back the marker captured at construction, with no regard to the document's version now.
    doc.set_dither_applied_at_version(_before_marker);
}

// ---- SetLoops, SetMarkers ----

SetLoops::SetLoops(std::vector<LoopRange> old_loops, std::vector<LoopRange> new_loops, std::string label)
    : _old(std::move(old_loops)), _new(std::move(new_loops)), _label(std::move(label)) {}

void SetLoops::apply(WaveDocument& doc) const { doc.set_loops(_new); }
void SetLoops::revert(WaveDocument& doc) const { doc.set_loops(_old); }

SetMarkers::SetMarkers(std::vector<Marker> old_markers, std::vector<Marker> new_markers, std::string label)
    : _old(std::move(old_markers)), _new(std::move(new_markers)), _label(std::move(label)) {}

void SetMarkers::apply(WaveDocument& doc) const { doc.set_markers(_new); }
void SetMarkers::revert(WaveDocument& doc) const { doc.set_markers(_old); }

// ---- _edit ----

std::shared_ptr<ContentEdit> _edit(const WaveDocument& doc, SegmentListPtr after_content, std::string label,
                                   EditAfter after) {
    // Both sides are read from the document now, so the command fits only that state: loops or
    // markers changed between building and applying would be overwritten by the lists stored here.
    ContentEditSides sides;
    sides.before_loops = doc.loops();
    sides.before_markers = doc.markers();
    sides.before_sel = doc.selection();
    sides.before_cursor = doc.cursor();
    sides.after_loops = after.loops ? std::move(*after.loops) : doc.loops();
    sides.after_markers = after.markers ? std::move(*after.markers) : doc.markers();
    // Selection and cursor are filled on both sides even when the caller gives none, so an edit
    // built here always restores them.
    sides.after_sel = after.sel ? *after.sel : doc.selection();
    sides.after_cursor = after.cursor ? *after.cursor : doc.cursor();
    return std::make_shared<ContentEdit>(doc.content(), std::move(after_content), std::move(label), std::move(sides));
}

}  // namespace pellisar

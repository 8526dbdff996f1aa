#pragma once
// Paths stored in project files so that they stay valid when the project folder moves
// to another folder or machine. None of these raises for a path that does not exist.
// Texts are UTF-8; an empty base means "no base" (a project never saved).

#include <string>
#include <vector>

namespace pellisar {

// The text to store for `path` in a file kept in `base`: the relative path with forward
// slashes (Drums/kick.wav) when `path` lies inside `base` by whole components (both
// made absolute with links resolved); otherwise `path` unchanged.
std::string relativize_path(const std::string& path, const std::string& base);

// Whether `stored` could name a file on this system at all: shorter than PATH_MAX bytes
// (which counts the closing zero), however many folders deep (2,000 one-letter folders
// fit). A text that could not is a missing file before any file test. Cost: O(1).
bool could_name_a_file(const std::string& stored);

// The absolute path on this machine for a stored text: an absolute stored path as is,
// a relative one joined to `base` (".." resolved); when that does not exist, the tail
// recovery's hit, else the non-existing candidate. A text that could not name a file
// (could_name_a_file) gets no recovery. Without a base a relative stored text comes back
// unchanged; an empty one gives "". Cost: a few file tests plus the tail recovery's.
std::string resolve_portable_path(const std::string& stored, const std::string& base);

// Tail recovery: backslashes become slashes, the text is cut into components (empty,
// "." and root dropped), and base/<components from i to end> is tried for i = 0, 1, ...;
// the first existing regular file wins. A tail whose path would not fit in PATH_MAX,
// that holds a zero byte, or whose first folder the base does not hold is passed over
// untested. "" when nothing exists, or the stored text or the base is empty.
// Cost: linear in the text, plus one file test per distinct first folder and one per
// tail below a folder the base holds, each of a path shorter than PATH_MAX.
std::string recover_portable_path(const std::string& stored, const std::string& base);

// Every existing regular file that a tail of `stored` names under `base` (cut and tested
// as the tail recovery does), longest tail first, each file once (compared by device and
// inode, so a file reached through a link counts once). A caller that must not guess
// takes a file only when there is exactly one. Empty when the stored text or the base is
// empty. Cost: as the tail recovery's.
std::vector<std::string> tail_recovery_candidates(const std::string& stored, const std::string& base);

}  // namespace pellisar

#pragma once
// Constants of the settings store, the version file, the app helpers and the log.
// Texts are plain character arrays so they convert to std::string and QString alike.

#include <array>
#include <cstdint>

namespace pellisar {

// Settings store.
inline constexpr int SETTINGS_FLUSH_MS = 750;  // coalescing delay of a setting change
inline constexpr char SETTINGS_BAD_SUFFIX[] = ".bad";   // unreadable file kept as "<name>.json.bad"
inline constexpr std::int64_t SETTINGS_FILE_MAX_BYTES = 16 * 1024 * 1024;
inline constexpr int SETTINGS_JSON_INDENT = 2;
inline constexpr char SETTINGS_THEME_DEFAULT[] = "Talvenmark Default";
inline constexpr int AUDIO_BUFFER_DEFAULT = 1024;
inline constexpr int AUDIO_BUFFER_MIN = 16;  // sane bounds of a stored device buffer, in frames
inline constexpr int AUDIO_BUFFER_MAX = 65536;
inline constexpr int VOL_DEFAULT = 80;
inline constexpr int VOL_MIN = 0;
inline constexpr int VOL_MAX = 100;

// Version file, at the root of the resource folder.
inline constexpr char VERSION_FILENAME[] = "version.json";
inline constexpr std::int64_t VERSION_FILE_MAX_BYTES = 64 * 1024;
inline constexpr int VERSION_JSON_INDENT = 4;
inline constexpr int VERSION_FALLBACK_MAJOR = 0;
inline constexpr int VERSION_FALLBACK_MINOR = 1;
inline constexpr int VERSION_FALLBACK_MICRO = 0;

// App helpers.
inline constexpr int JSON_FILE_INDENT = 4;  // project and preset files
inline constexpr char FACTORY_LABEL_DEFAULT[] = "factory content";
inline constexpr char FACTORY_PRESETS_SUBDIR[] = "presets";        // below ASSET_FACTORY_DIR
inline constexpr char USER_FACTORY_PRESETS_DIR[] = "Factory";      // below USER_DIR_PRESETS
inline constexpr char FACTORY_PRESETS_LABEL[] = "factory presets";
inline constexpr std::int64_t FACTORY_STAMP_MAX_BYTES = 4096;
inline constexpr char USER_DOCUMENTS_FALLBACK_DIR[] = "Documents";  // below the home folder
inline constexpr int RECENT_FILES_MAX = 10;
inline constexpr char TIME_MODE_HMS[] = "hms";
inline constexpr char TIME_MODE_SAMPLES[] = "samples";

// Ruler ladders, finest step first: seconds for time labels, frames for sample labels.
inline constexpr std::array<double, 31> RULER_TIME_STEPS = {
    0.000001, 0.000002, 0.000005, 0.00001, 0.00002, 0.00005, 0.0001, 0.0002,
    0.0005,   0.001,    0.002,    0.005,   0.01,    0.02,    0.05,   0.1,
    0.2,      0.5,      1,        2,       5,       10,      15,     30,
    60,       120,      300,      600,     900,     1800,    3600};
inline constexpr std::array<std::int64_t, 26> RULER_SAMPLE_STEPS = {
    1,        2,        5,        10,        20,        50,        100,
    200,      500,      1000,     2000,      5000,      10000,     20000,
    50000,    100000,   200000,   500000,    1000000,   2000000,   5000000,
    10000000, 20000000, 50000000, 100000000, 500000000};
inline constexpr int RULER_DECIMALS_MAX = 6;

// Log model and console views.
inline constexpr int LOG_MAX_LINES = 10000;
inline constexpr char LOG_LEVEL_INFO[] = "INFO";
inline constexpr char LOG_LEVEL_WARN[] = "WARN";
inline constexpr char LOG_LEVEL_ERROR[] = "ERROR";
inline constexpr char LOG_TIME_FORMAT[] = "yyyy-MM-dd HH:mm:ss";  // Qt's spelling of %Y-%m-%d %H:%M:%S
inline constexpr int LOG_WINDOW_W = 800;
inline constexpr int LOG_WINDOW_H = 400;
inline constexpr int LOG_VIEW_MARGIN = 8;
inline constexpr int LOG_VIEW_SPACING = 6;
inline constexpr int LOG_BUTTON_ROW_SPACING = 8;
inline constexpr char ICON_PIN[] = "thumbtack";
inline constexpr char ICON_DETACH[] = "external-link-alt";
inline constexpr char ICON_CLEAR[] = "times-circle";
inline constexpr char ICON_COPY[] = "copy";
inline constexpr char ICON_SAVE[] = "save";

// Audio engine: the playback ring and its prefetch.
inline constexpr std::int64_t PLAYBACK_RING_FRAMES = 65536;   // stereo frames of the ring
inline constexpr std::int64_t PLAYBACK_PREFILL_FRAMES = PLAYBACK_RING_FRAMES / 2;
inline constexpr std::int64_t PLAYBACK_PREFETCH_CHUNK = 8192;  // frames per source read
inline constexpr double PLAYBACK_PREFETCH_SLEEP_S = 0.005;
inline constexpr double PLAYBACK_PREFETCH_JOIN_S = 1.0;      // wait for a prefetch thread to end
inline constexpr char PLAYBACK_PREFETCH_THREAD_NAME[] = "kzwave-prefetch";

// Worker pools of the editor and the throttles of their progress reports.
inline constexpr int JOB_POOL_THREADS = 1;
inline constexpr int SCAN_POOL_THREADS = 1;
inline constexpr double SCAN_PROGRESS_MIN_INTERVAL_S = 0.1;
inline constexpr double JOB_PROGRESS_MIN_INTERVAL_S = 0.05;
inline constexpr int JOB_PROGRESS_STEPS = 1000;  // range of the modal job's progress bar
inline constexpr int LOAD_WAIT_ON_QUIT_MS = 5000;  // longest wait on each pool at unload
// The editor's node work per event-loop turn: at least this many new node windows (what a
// person drops by hand opens in one turn) and load or scan ends, then more of either while
// the turn has spent less than its budget; at most so many ends, for the painting each one
// brings after the turn (its window drawn anew, the windows it overlaps drawn again).
inline constexpr int NODE_WINDOWS_PER_TURN = 16;
inline constexpr int WORKER_RESULTS_PER_TURN = 2;
inline constexpr int WORKER_RESULTS_PER_TURN_MAX = 32;
inline constexpr int NODE_WORK_TURN_BUDGET_US = 8000;
// ... and no more of either whose window shows in the view than this, in any turn (a drop
// by hand too): the loop paints each after the turn, a millisecond or more.
inline constexpr int NODE_WORK_IN_VIEW_PER_TURN_MAX = 6;

// The editor's timers, the transport readout's rate before any document, and the name
// given to a selection dragged out into a node of its own.
inline constexpr int UI_TICK_INTERVAL_MS = 33;
inline constexpr int RECORD_POLL_INTERVAL_MS = 50;
inline constexpr int RECORD_FLUSH_MS = 1000;  // a take's pending audio is flushed once it holds this much
inline constexpr std::int64_t SAMPLE_RATE_FALLBACK = 44100;
inline constexpr char SELECTION_NODE_SUFFIX[] = " (selection)";

}  // namespace pellisar

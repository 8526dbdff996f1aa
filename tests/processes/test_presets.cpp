// Preset names, folders and files: the name rule, the factory rule, writing a preset
// and reading one back with every reason a file is refused, values nested up to the
// reader's bound and past it included.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "common/writer_temporary.h"
#include "bad_json_files.h"
#include "json_nesting.h"
#include "preset_test_support.h"
#include "process_ui/preset_constants.h"
#include "process_ui/process_presets.h"
#include "process_ui/declarations/level_catalogue.h"
#include "temp_dir.h"
#include "version/app_version.h"

namespace {

namespace fs = std::filesystem;
using namespace pellisar;
using preset_test::gain_spec;
using preset_test::read_text;
using preset_test::write_text;
using Json = nlohmann::ordered_json;

// Follows a preset from a typed name to a file and back: sanitize_name makes the name fit for a
// file, preset_dir_for and preset_file_in place it below the presets root, save_preset writes it,
// and load_preset returns either values or a reason. Tests that touch the disk work in a TempDir
// of their own, and the refusal tests compare the wording of the reason, so a changed message
// fails here. The failed-save test also switches a setting of the writer that outlives the call
// and has to be set back for the tests after it.
TEST(PresetNames, UnsafeCharactersBecomeUnderscoresAndTheEndsLoseBlanksAndDots) {
    struct Case {
        std::string typed;
        std::string safe;
    };
    // A name with nothing left after stripping becomes "Untitled". In "../../etc/passwd" the
    // slashes turn into underscores and the two leading dots go, while the inner ".." stays,
    // giving "_.._etc_passwd": one file name that cannot climb out of its folder. The case with a
    // NUL passes its length of 3, since a plain literal would end at the NUL and test just "a".
    const Case cases[] = {
        {"Drums/Kick", "Drums_Kick"},
        {"  .hidden.", "hidden"},
        {"...", "Untitled"},
        {"", "Untitled"},
        {" . . ", "Untitled"},
        {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
        {"Pitch & Mod", "Pitch & Mod"},
        {"Transient Shaper", "Transient Shaper"},
        {"Caf\u00e9 \u6728", "Caf\u00e9 \u6728"},
        // Control characters, the DEL and the C1 ones included, are unsafe like the rest,
        // also at the ends, where they are not white space to strip.
        {"Kick\x01" "Snare\x1f" "\x7f", "Kick_Snare__"},
        {"\tName\n", "_Name_"},
        {std::string("a\0b", 3), "a_b"},
        {"Bass\u0085", "Bass_"},
        // White space of any kind, and dots and blanks in any mix, leave both ends.
        {"\u00a0Warm .\u00a0. ", "Warm"},
        {"..Warm.. ..", "Warm"},
        // Inside the name everything but the unsafe characters stays.
        {"v1.2  final", "v1.2  final"},
        {"../../etc/passwd", "_.._etc_passwd"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_name(c.typed), c.safe) << "typed: " << c.typed;
}

TEST(PresetNames, ALongNameIsCutOnACharacterBoundaryAndStrippedAgain) {
    // The limit counts bytes, not characters, so the cases below are built one or two bytes short
    // of it to place the cut exactly where it matters.
    const auto max = static_cast<size_t>(PRESET_NAME_BYTES_MAX);
    EXPECT_EQ(sanitize_name(std::string(400, 'a')), std::string(max, 'a'));
    // The cut falls inside the two bytes of "é": the whole character goes.
    EXPECT_EQ(sanitize_name(std::string(max - 1, 'a') + "\u00e9"), std::string(max - 1, 'a'));
    // What the cut leaves at the end, a blank or a dot, is stripped as well.
    EXPECT_EQ(sanitize_name(std::string(max - 2, 'a') + " .tail"), std::string(max - 2, 'a'));
    // The cut at max keeps the dot as the last byte; stripping it leaves max - 1 letters.
    // Stripping just once, before the cut, would let a name end in a dot.
    EXPECT_EQ(sanitize_name(std::string(max - 1, 'a') + ".tail"), std::string(max - 1, 'a'));

    // The longest name makes a file name of 255 bytes, which is saved.
    TempDir dir;
    // 255 bytes is the usual limit of a single file name on Linux, so the name limit has to leave
    // room for the extension. A longer extension or a higher limit breaks this sum.
    const fs::path longest = dir.path() / (sanitize_name(std::string(400, 'a')) + PRESET_EXT);
    EXPECT_EQ(longest.filename().string().size(), 255u);
    // Saved for real, because the writer also needs a temporary file beside a preset whose own
    // name already fills the limit.
    save_preset(longest, gain_spec(), gain_spec().defaults());
    EXPECT_TRUE(fs::is_regular_file(longest));
}

TEST(PresetNames, ALongNameStillSavesAndLoads) {
    TempDir dir;
    // Here the path comes from preset_file_in, where the test above joins name and extension by
    // hand; both ways have to cope with the longest name.
    const fs::path preset = preset_file_in(dir.path(), sanitize_name(std::string(400, 'x')));
    const ProcessSpec spec = gain_spec();
    ASSERT_NO_THROW(save_preset(preset, spec, spec.defaults()));
    EXPECT_TRUE(load_preset(preset, spec).values.has_value());
}

TEST(PresetFolders, AProcessFolderIsNamedAfterItsSafeTitleBelowProcess) {
    ProcessSpec spec = gain_spec();
    EXPECT_EQ(preset_dir_for("/home/u/Presets", spec), fs::path("/home/u/Presets/Process/Gain"));
    spec.title = "Pitch & Mod";
    EXPECT_EQ(preset_dir_for("/home/u/Presets", spec), fs::path("/home/u/Presets/Process/Pitch & Mod"));
    spec.title = "Highpass/Lowpass";
    EXPECT_EQ(preset_dir_for("/home/u/Presets", spec), fs::path("/home/u/Presets/Process/Highpass_Lowpass"));
    // The title is still "Highpass/Lowpass" here. As its slash became an underscore, the folder is
    // one level deep and the root lies exactly two levels up; a slash kept in the title would put
    // the root one level off.
    EXPECT_EQ(presets_root_of(preset_dir_for("/home/u/Presets", spec)), fs::path("/home/u/Presets"));
    // A trailing slash gives the path an empty last component, which must not be counted as one of
    // the two levels.
    EXPECT_EQ(presets_root_of("/home/u/Presets/Process/Gain/"), fs::path("/home/u/Presets"));
    EXPECT_EQ(preset_name_of("/x/Process/Gain/Warm.json"), "Warm");
}

TEST(FactoryPresets, WhatLiesInsideAFactoryFolderBelowThePresetsRootIsFactory) {
    TempDir dir;
    // The user's own folders lie below a folder named Factory: that must not count.
    const fs::path root = dir.path() / "Factory" / "Documents" / "Presets";
    fs::create_directories(root / "Factory" / "Gain");
    fs::create_directories(root / "Process" / "Gain");
    struct Case {
        fs::path path;
        bool factory;
    };
    // The rule looks at folders between the root and the file, at any depth. So a file called
    // Factory.json and the Factory folder itself do not count, nor does a folder whose name merely
    // starts with Factory. The file need not exist, and ".." is resolved first: Process/../Factory
    // is factory, Factory/../Process is not.
    const Case cases[] = {
        {root / "Factory" / "Gain" / "Warm.json", true},
        {root / "Factory" / "Loud.json", true},
        {root / "Factory" / "Missing" / "Not there yet.json", true},
        {root / "Process" / ".." / "Factory" / "Gain" / "Warm.json", true},
        {root / "Process" / "Gain" / "Warm.json", false},
        {root / "Process" / "Gain" / "Factory" / "Warm.json", true},
        {root / "Process" / "Gain" / "Factory" / "Bright" / "Warm.json", true},
        {root / "Process" / "Gain" / "Factory.json", false},
        {root / "Process" / "Gain" / "Factory Warm" / "Warm.json", false},
        {root / "FactoryX" / "Warm.json", false},
        {root / "Factory", false},
        {root / "Factory" / ".." / "Process" / "Gain" / "Warm.json", false},
        {dir.path() / "Factory" / "Warm.json", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_factory_preset(c.path, root), c.factory) << c.path;
}

TEST(FactoryPresets, ALinkIntoTheFactoryFolderLeadsToFactoryPresets) {
    TempDir dir;
    const fs::path root = dir.path() / "Presets";
    fs::create_directories(root / "Factory" / "Gain");
    fs::create_directories(root / "Process");
    // The path checked below has no Factory folder in its text after the root; only following the
    // link shows that it ends in one. A comparison of the written path alone would take the preset
    // for the user's own.
    fs::create_directory_symlink(root / "Factory" / "Gain", root / "Process" / "Gain");
    write_text(root / "Factory" / "Gain" / "Warm.json", "{}");
    EXPECT_TRUE(is_factory_preset(root / "Process" / "Gain" / "Warm.json", root));
}

TEST(PresetFiles, ASavedPresetHoldsItsFieldsInOrderIndentedByFour) {
    TempDir dir;
    const ProcessSpec spec = gain_spec();
    const fs::path preset = dir.path() / "Process" / "Gain" / "Warm.json";  // folders made on the way
    const ProcessValues values = {{"gain_db", -3.0}, {"shape", "Sine"}, {"dither", false}};
    save_preset(preset, spec, values);

    const std::string text = read_text(preset);
    // Json is the ordered kind, which keeps the keys as they stand in the file. The plain
    // nlohmann::json sorts them, and the order check below would then say nothing about the file.
    const Json root = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : root.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "patch_type", "process", "preset_name", "params"}));
    EXPECT_EQ(root["app_version"], get_app_version());
    EXPECT_EQ(root["patch_type"], "process_preset");
    EXPECT_EQ(root["process"], "gain");
    EXPECT_EQ(root["preset_name"], "Warm");
    EXPECT_EQ(root["params"], values);
    // rfind with position 0 can match only at the start, so this is a prefix test: an opening
    // brace, a line break and four blanks before the first key.
    EXPECT_EQ(text.rfind("{\n    \"app_version\": ", 0), 0u) << text;
    // Eight blanks are two levels of four. The number keeps its ".0", so it reads back as a
    // floating-point value, and the comma shows that more parameters follow it.
    EXPECT_NE(text.find("\n        \"gain_db\": -3.0,"), std::string::npos) << text;
    // The preset is alone in its folder: the temporary file it was written through is gone or was
    // renamed into place.
    EXPECT_EQ(folder_entries(preset.parent_path()), (std::set<std::string>{"Warm.json"}));
}

// Each failure comes once the temporary file exists, and with the temporary file named
// from the start as well as unnamed until the rename.
TEST(PresetFiles, AFailedSaveRaisesAndLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const ProcessSpec spec = gain_spec();
    const fs::path preset = dir.path() / "Warm.json";
    // The old content stands in for a preset the user already has; each failure below must leave
    // it readable and unchanged.
    write_text(preset, "old");
    // A text that is not UTF-8 has no JSON form: the writer refuses it before writing.
    EXPECT_ANY_THROW(save_preset(preset, spec, ProcessValues{{"shape", "\xff"}}));
    EXPECT_EQ(read_text(preset), "old");
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"Warm.json"}));

    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        // Set before the fork, so the child inherits it, and still in force for the blocked rename
        // further down.
        use_named_writer_temporaries_only(named);
        // The file system refuses the bytes (a limit of 16 bytes per file): the write
        // itself fails, in a child, which reports whether it raised.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // By default a write past the limit raises SIGXFSZ, which kills the process. With the
            // signal ignored the write returns an error instead, and that is the path under test.
            ignore_file_size_signal();
            // Even the start of a preset is longer than this: the brace, the line break, four
            // blanks and the first key with its colon and blank come to 21 bytes.
            const rlimit limit{16, 16};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            try {
                // The child leaves through _exit on each path, so it runs no destructors: a normal
                // return would let its copy of TempDir delete the folder the parent still checks.
                save_preset(preset, spec, spec.defaults());
            } catch (const std::exception&) {
                ::_exit(0);
            }
            ::_exit(1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // WIFEXITED comes first, because the exit code means nothing for a child that was killed
        // by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "1: no error, 3: no limit";
        EXPECT_EQ(read_text(preset), "old");
        EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"Warm.json"}));

        // The rename fails: a folder stands where the preset goes.
        const fs::path blocked = dir.path() / "Blocked.json";
        // The entry inside makes damage visible: had the save removed or emptied the folder to
        // make room, the listing below would differ.
        fs::create_directories(blocked / "inside");
        EXPECT_ANY_THROW(save_preset(blocked, spec, spec.defaults()));
        EXPECT_EQ(folder_entries(blocked), (std::set<std::string>{"inside"}));
        EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"Warm.json", "Blocked.json"}));
        // The second pass expects Warm.json alone in the folder, so this one's leftovers have to
        // go.
        fs::remove_all(blocked);
    }
    // The loop ends with named temporaries switched on; later tests in this process count on the
    // usual way.
    use_named_writer_temporaries_only(false);

    // A folder that cannot be made: its would-be parent is a file.
    write_text(dir.path() / "blocker", "x");
    EXPECT_ANY_THROW(save_preset(dir.path() / "blocker" / "Warm.json", spec, spec.defaults()));
}

TEST(PresetFiles, SavedValuesLoadBackAsTheyWere) {
    TempDir dir;
    const ProcessSpec spec = gain_spec();
    const fs::path preset = dir.path() / "Warm.json";
    // Sine and false differ from the declaration's defaults, Linear and true, so a load that fell
    // back to the defaults could not pass.
    const ProcessValues values = {{"gain_db", -12.5}, {"shape", "Sine"}, {"dither", false}};
    save_preset(preset, spec, values);
    const PresetLoad loaded = load_preset(preset, spec);
    ASSERT_TRUE(loaded.values.has_value()) << loaded.reason;
    EXPECT_EQ(*loaded.values, values);
    EXPECT_EQ(loaded.reason, "");
}

TEST(PresetFiles, EachRefusalHasItsReasonAndTheFirstOneFoundWins) {
    struct Case {
        const char* text;
        const char* reason;  // empty: the file loads
    };
    // The order of the checks is params, then patch_type, then process. A file with patch_type
    // "kzwave" and process "eq" is refused for its missing params first, for its type once params
    // is there, and for its process only when the type fits. A patch_type or process that is null
    // counts as absent, as does an empty process, and the file then loads for whichever process
    // asks.
    const Case cases[] = {
        {R"([1, 2])", "has no 'params' field"},
        {R"("params")", "has no 'params' field"},
        {R"({"patch_type": "process_preset", "process": "gain"})", "has no 'params' field"},
        {R"({"params": [1, 2]})", "has no 'params' field"},
        {R"({"params": null})", "has no 'params' field"},
        {R"({"patch_type": "kzwave", "process": "eq"})", "has no 'params' field"},
        {R"({"patch_type": "kzwave", "params": {}})", "is not a process preset"},
        {R"({"patch_type": 7, "params": {}})", "is not a process preset"},
        {R"({"patch_type": "kzwave", "process": "eq", "params": {}})", "is not a process preset"},
        {R"({"process": "highpass", "params": {}})", "belongs to 'highpass'"},
        {R"({"patch_type": "process_preset", "process": "eq", "params": {}})", "belongs to 'eq'"},
        {R"({"patch_type": null, "params": {}})", ""},
        {R"({"process": "", "params": {}})", ""},
        {R"({"process": null, "params": {}})", ""},
        {R"({"params": {}})", ""},
        {R"({"patch_type": "process_preset", "process": "gain", "params": {"gain_db": 1.5}})", ""},
    };
    TempDir dir;
    const ProcessSpec spec = gain_spec();
    for (const Case& c : cases) {
        const fs::path preset = dir.path() / "Case.json";
        write_text(preset, c.text);
        const PresetLoad loaded = load_preset(preset, spec);
        EXPECT_EQ(loaded.reason, c.reason) << c.text;
        // Values and reason exclude each other: a load has either values and an empty reason, or a
        // reason and no values.
        EXPECT_EQ(loaded.values.has_value(), std::string(c.reason).empty()) << c.text;
    }
}

TEST(PresetFiles, AFileThatCannotBeReadIsRefusedWithTheErrorsMessage) {
    TempDir dir;
    const ProcessSpec spec = gain_spec();
    // Each file fails at a different stage: JSON that breaks off, a byte that is not valid UTF-8
    // before a quote, one byte more than the size limit, then no file at all and a folder in its
    // place.
    write_text(dir.path() / "Broken.json", "{\"params\": {");
    write_text(dir.path() / "Latin1.json", "{\"params\": {\"shape\": \"Caf\xe9\"}}");
    write_text(dir.path() / "Huge.json", std::string(static_cast<size_t>(PRESET_FILE_MAX_BYTES) + 1, ' '));
    fs::create_directories(dir.path() / "Folder.json");
    for (const char* name : {"Broken.json", "Latin1.json", "Huge.json", "Missing.json", "Folder.json"}) {
        const PresetLoad loaded = load_preset(dir.path() / name, spec);
        EXPECT_FALSE(loaded.values.has_value()) << name;
        EXPECT_EQ(loaded.reason.rfind("could not be read (", 0), 0u) << name << ": " << loaded.reason;
        EXPECT_EQ(loaded.reason.back(), ')') << name;
        // The bare frame is 20 characters long, so anything longer has a message between the
        // parentheses.
        EXPECT_GT(loaded.reason.size(), std::string("could not be read ()").size()) << name;
    }
}

TEST(PresetFiles, AFileThatIsNoJsonIsRefusedInPlainWordsNamingIt) {
    TempDir dir;
    const ProcessSpec spec = gain_spec();
    const fs::path preset = dir.path() / "Warm.json";
    for (const BadJsonFile& bad : bad_json_files()) {
        write_text(preset, bad.text);
        const PresetLoad loaded = load_preset(preset, spec);
        EXPECT_FALSE(loaded.values.has_value()) << bad.name;
        // The message names the file without its folder, and the problem follows the name
        // directly. The check after it looks for words of the JSON parser that slipped through to
        // the user.
        EXPECT_EQ(loaded.reason, "could not be read ('Warm.json' " + bad.problem + ")") << bad.name;
        EXPECT_EQ(parser_words_in(loaded.reason), "") << bad.name << ": " << loaded.reason;
    }
}

TEST(PresetFiles, ValuesThatNoLongerFitLoadAsTheNearestValidOnes) {
    TempDir dir;
    const ProcessSpec spec = gain_spec();
    const fs::path preset = dir.path() / "Old.json";
    // The declared maximum is 24, so 99 becomes 24.0. None of the misfits is a reason to refuse
    // the file, which lets presets outlive a change of the declaration.
    write_text(preset, R"({"params": {"gain_db": 99, "shape": "Wobble", "retired": 1}})");
    const PresetLoad loaded = load_preset(preset, spec);
    ASSERT_TRUE(loaded.values.has_value()) << loaded.reason;
    // Above the maximum: clamped; an unknown choice: its default; a missing key: its
    // default; an undeclared key: dropped.
    EXPECT_EQ(*loaded.values, (ProcessValues{{"gain_db", 24.0}, {"shape", "Linear"}, {"dither", true}}));
}

// The catalogue's own processes, each in the folder named after its title.
TEST(PresetFiles, CatalogueProcessesRoundTripThroughTheirOwnFolders) {
    TempDir dir;
    // Pointers and not copies, since the choice of the other process below compares addresses.
    for (const ProcessSpec* spec : {&GAIN_SPEC, &NORMALIZE_SPEC, &FADE_IN_SPEC, &FADE_OUT_SPEC, &TRIM_SILENCE_SPEC,
                                    &CONVERT_SPEC}) {
        const fs::path folder = preset_dir_for(dir.path(), *spec);
        // Holds as long as these titles contain nothing that sanitize_name would change; a title
        // with a slash in it would fail here.
        EXPECT_EQ(folder.filename().string(), spec->title);
        const fs::path preset = preset_file_in(folder, "Mine");
        save_preset(preset, *spec, spec->defaults());
        const PresetLoad loaded = load_preset(preset, *spec);
        ASSERT_TRUE(loaded.values.has_value()) << spec->key << ": " << loaded.reason;
        EXPECT_EQ(*loaded.values, spec->defaults()) << spec->key;
        // Another process's card refuses it by name.
        const ProcessSpec& other = spec == &GAIN_SPEC ? NORMALIZE_SPEC : GAIN_SPEC;
        // The refusal quotes the key stored in the file, not the title that names the folder.
        EXPECT_EQ(load_preset(preset, other).reason, "belongs to '" + spec->key + "'");
    }
}

TEST(PresetFiles, AFadePresetInPercentLoadsItsPercentageUnconverted) {
    TempDir dir;
    const fs::path preset = dir.path() / "Half.json";
    // Writes the file by hand rather than through save_preset, so that a length outside the range
    // reaches the loader as it stands.
    const auto stored = [&](double length) {
        write_text(preset, Json{{"process", FADE_IN_SPEC.key},
                                {"params", {{"shape", "Sine"}, {"unit", "Percent"}, {"length", length}}}}
                               .dump());
        return load_preset(preset, FADE_IN_SPEC);
    };
    PresetLoad loaded = stored(40);
    ASSERT_TRUE(loaded.values.has_value()) << loaded.reason;
    EXPECT_EQ((*loaded.values)["unit"], "Percent");
    EXPECT_EQ((*loaded.values)["shape"], "Sine");
    EXPECT_DOUBLE_EQ((*loaded.values)["length"].get<double>(), 40.0);
    // 500 would be a length to clamp only under the Percent range, whose top is 100. The result of
    // 100 shows that the range is picked by the unit stored beside the length.
    loaded = stored(500);
    ASSERT_TRUE(loaded.values.has_value()) << loaded.reason;
    EXPECT_DOUBLE_EQ((*loaded.values)["length"].get<double>(), 100.0);
}

TEST(PresetFiles, AnOldTrimSilencePresetLoadsThroughTheMigration) {
    TempDir dir;
    const fs::path preset = dir.path() / "Old.json";
    // The old form has one threshold for both ends. The migration copies -50 to the start and the
    // end, and the old key must not survive among the loaded values.
    write_text(preset, Json{{"process", TRIM_SILENCE_SPEC.key}, {"params", {{"threshold_db", -50}}}}.dump());
    const PresetLoad loaded = load_preset(preset, TRIM_SILENCE_SPEC);
    ASSERT_TRUE(loaded.values.has_value()) << loaded.reason;
    EXPECT_DOUBLE_EQ((*loaded.values)["start_threshold_db"].get<double>(), -50.0);
    EXPECT_DOUBLE_EQ((*loaded.values)["end_threshold_db"].get<double>(), -50.0);
    EXPECT_FALSE(loaded.values->contains("threshold_db"));
}

// Where a preset holds a value: "process" (quoted by its refusal) or a parameter of
// "params" (copied by the coercion).
TEST(PresetFiles, AValueNestedPastTheBoundOrANumberBeyondADoubleIsTheReadersRefusal) {
    // The last number is how many levels of the document already enclose the value: one for
    // "process", two for a parameter inside "params". The nesting is built with it, so the whole
    // document, not the value alone, meets the bound.
    const std::vector<DeepValuePlace> places = {
        {"process", R"({"process": )", R"(, "params": {}})", 1},
        {"params", R"({"params": {"gain_db": )", "}}", 2},
    };
    TempDir dir;
    const ProcessSpec spec = gain_spec();
    for (const DeepValuePlace& place : places) {
        for (const DeepValue kind : ALL_DEEP_VALUES) {
            const std::string label = std::string(place.name) + " " + deep_value_name(kind);
            const fs::path preset = dir.path() / "Deep.json";
            write_text(preset, with_deep_value(place, kind));
            const PresetLoad loaded = load_preset(preset, spec);
            // At the bound the reader still accepts the file, so what happens next depends on the
            // place: a parameter goes on to the coercion, a process name is compared and refused.
            if (kind == DeepValue::at_the_bound && place.outer == 2) {
                // A parameter of the wrong type: its default.
                ASSERT_TRUE(loaded.values.has_value()) << label << ": " << loaded.reason;
                EXPECT_EQ(*loaded.values, spec.defaults()) << label;
            } else if (kind == DeepValue::at_the_bound) {
                // A process that is not a string is quoted as its JSON text, cut to the shown
                // length and followed by dots.
                const std::string dump = deep_value(kind, place.outer);
                EXPECT_EQ(loaded.reason, "belongs to '" + dump.substr(0, JSON_SHOWN_VALUE_MAX_CHARS) + "...'") << label;
            } else {
                // 1e999 is well-formed JSON, but a double ends near 1.8e308, so the reader refuses
                // it with a reason of its own.
                const std::string reason = kind == DeepValue::number_1e999 ? NUMBER_1E999_REASON : too_deep_reason();
                EXPECT_EQ(loaded.reason, "could not be read ('Deep.json' " + reason + ")") << label;
                EXPECT_FALSE(loaded.values.has_value()) << label;
            }
        }
    }
}

TEST(PresetFiles, ARefusalQuotesOnlyTheStartOfALongProcessName) {
    TempDir dir;
    const fs::path preset = dir.path() / "Long.json";
    // "é" is two bytes: cut through, it is left out whole.
    const std::string name = std::string(59, 'x') + "\u00e9" + std::string(100000, 'y');
    // The two-byte character fills bytes 60 and 61, so a cut after 60 bytes falls inside it, and
    // 59 letters remain in the message.
    write_text(preset, Json{{"process", name}, {"params", Json::object()}}.dump());
    EXPECT_EQ(load_preset(preset, gain_spec()).reason, "belongs to '" + std::string(59, 'x') + "...'");
}

}  // namespace

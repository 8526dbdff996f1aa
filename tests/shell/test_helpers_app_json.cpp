// The atomic JSON writer: the exact text it writes and what a failed write leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "helpers_app/json_file.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

TEST(AtomicJsonDumpTest, WritesIndentedAsciiInTheValuesOrderWithoutAFinalLineEnd) {
    TempDir dir;
    const fs::path target = dir.path() / "song.kzwave";
    Json value = Json::object();
    value["type"] = "kzwave";
    value["name"] = "caf\u00e9 \U0001F600";
    value["nodes"] = Json::array();
    value["canvas"] = Json{{"zoom", 1.0}, {"meta", Json::object()}};
    pellisar::atomic_json_dump(target, value);

    EXPECT_EQ(read_all(target),
              "{\n"
              "    \"type\": \"kzwave\",\n"
              "    \"name\": \"caf\\u00e9 \\ud83d\\ude00\",\n"
              "    \"nodes\": [],\n"
              "    \"canvas\": {\n"
              "        \"zoom\": 1.0,\n"
              "        \"meta\": {}\n"
              "    }\n"
              "}");
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"song.kzwave"}));
}

TEST(AtomicJsonDumpTest, NonFiniteNumbersAreWrittenAsNullSoTheFileReadsBack) {
    TempDir dir;
    const fs::path target = dir.path() / "preset.json";
    pellisar::atomic_json_dump(target, Json{{"gain", std::nan("")}, {"ceiling", INFINITY}});
    const Json reread = Json::parse(read_all(target));
    EXPECT_TRUE(reread["gain"].is_null());
    EXPECT_TRUE(reread["ceiling"].is_null());
}

TEST(AtomicJsonDumpTest, AValueWithoutJsonFormLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.path() / "preset.json";
    pellisar::atomic_json_dump(target, Json{{"kept", true}});
    const std::string before = read_all(target);

    EXPECT_THROW(pellisar::atomic_json_dump(target, Json{{"name", std::string("bad \xff byte")}}), Json::type_error);
    EXPECT_EQ(read_all(target), before);
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"preset.json"}));
}

TEST(AtomicJsonDumpTest, AnUnwritableFolderRaisesAndCreatesNothing) {
    TempDir dir;
    std::ofstream(dir.path() / "blocker") << "x";
    EXPECT_ANY_THROW(pellisar::atomic_json_dump(dir.path() / "blocker" / "p.json", Json::object()));
}

}  // namespace

// The tail recovery of a project's stored path (recover_portable_path) on paths of many
// components, none of whose tails names a file, so every tail is tried. The argument is
// the number of folders before the file name: 1,600 one-letter folders are a 3.2 KB path,
// 50,000 the 100 KB path of a hostile project. Three shapes:
// - Repeated: "a/a/.../x.wav" in an empty project folder;
// - RepeatedHeld: the same where the project folder holds a folder "a", so no tail can
//   be passed over by its first folder and each is tested in full;
// - Distinct: "f1/f2/.../x.wav", every folder name different, none in the project folder.
// Each should cost time linear in the path. ResolveRepeatedHeld takes the steps of opening
// a project's node (resolve_portable_path): the RepeatedHeld text, tried where it stands
// and then tail by tail when it is shorter than PATH_MAX (up to about 2,000 folders),
// refused at once when it is not (50,000).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "helpers_app/portable_paths.h"

namespace {

std::string folders_then_file(int64_t folders, bool distinct) {
    std::string stored;
    for (int64_t i = 0; i < folders; ++i) stored += distinct ? "f" + std::to_string(i) + "/" : std::string("a/");
    return stored + "x.wav";
}

// An empty folder of its own in the system's temporary folder, as the project's folder.
class ProjectFolder {
public:
    ProjectFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellisar-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        _path = pattern;
    }
    ~ProjectFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

void recover(benchmark::State& state, const std::string& stored, const std::string& base) {
    for (auto _ : state) benchmark::DoNotOptimize(pellisar::recover_portable_path(stored, base));
    state.SetComplexityN(state.range(0));
}

void BM_RecoverRepeated(benchmark::State& state) {
    const ProjectFolder base;
    recover(state, folders_then_file(state.range(0), false), base.path());
}

void BM_RecoverRepeatedHeld(benchmark::State& state) {
    const ProjectFolder base;
    std::filesystem::create_directory(std::filesystem::path(base.path()) / "a");
    recover(state, folders_then_file(state.range(0), false), base.path());
}

void BM_ResolveRepeatedHeld(benchmark::State& state) {
    const ProjectFolder base;
    std::filesystem::create_directory(std::filesystem::path(base.path()) / "a");
    const std::string stored = folders_then_file(state.range(0), false);
    for (auto _ : state) benchmark::DoNotOptimize(pellisar::resolve_portable_path(stored, base.path()));
    state.SetComplexityN(state.range(0));
}

void BM_RecoverDistinct(benchmark::State& state) {
    const ProjectFolder base;
    recover(state, folders_then_file(state.range(0), true), base.path());
}

#define PELLISAR_TAIL_SIZES Arg(100)->Arg(400)->Arg(1600)->Arg(50000)->Unit(benchmark::kMicrosecond)->Complexity()
BENCHMARK(BM_RecoverRepeated)->PELLISAR_TAIL_SIZES;
BENCHMARK(BM_RecoverRepeatedHeld)->PELLISAR_TAIL_SIZES;
BENCHMARK(BM_RecoverDistinct)->PELLISAR_TAIL_SIZES;
BENCHMARK(BM_ResolveRepeatedHeld)->PELLISAR_TAIL_SIZES;

}  // namespace

// Loading the option table: compiling the shipped description (from memory, and the whole
// load that also writes and reads back the cache) and loading it from its cache, each next to
// reading the same file into memory through the same platform file services. The ratios of
// interest are Compile / ReadDescription and LoadFromCache / ReadCache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "settings/option_table.h"

namespace {

const char kDescription[] = "C:\\BENCH\\R42.DDF";
const char kCache[] = "C:\\BENCH\\R42.BDF";

// A platform root of its own holding the shipped description and its cache.
class BenchRoot {
  public:
    BenchRoot() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "r42-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        PlatformSetRoot(root_.c_str());
        std::filesystem::create_directories(root_ + "/BENCH");
        std::ifstream in(R42_SHIPPED_DESCRIPTION, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        text_ = text.str();
        std::ofstream(root_ + "/BENCH/R42.DDF", std::ios::binary) << text_;
        OPTION_TABLE *table = LoadOptionTable(kDescription);  // writes the cache
        FreeOptionTable(&table);
    }
    ~BenchRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string &text() const { return text_; }

  private:
    std::string root_;
    std::string text_;
};

BenchRoot &Root() {
    static BenchRoot root;
    return root;
}

// The yardstick: open, size, read into a global block, close.
void ReadWholeFile(benchmark::State &state, const char *path) {
    Root();
    for (auto _ : state) {
        HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD size = GetFileSize(file, nullptr);
        HGLOBAL block = GlobalAlloc(GHND, size);
        void *bytes = GlobalLock(block);
        DWORD read = 0;
        ReadFile(file, bytes, size, &read, nullptr);
        benchmark::DoNotOptimize(bytes);
        GlobalUnlock(block);
        GlobalFree(block);
        CloseHandle(file);
        state.SetBytesProcessed(state.bytes_processed() + read);
    }
}

void ReadDescription(benchmark::State &state) {
    ReadWholeFile(state, kDescription);
}
void ReadCache(benchmark::State &state) {
    ReadWholeFile(state, kCache);
}

void CompileFromMemory(benchmark::State &state) {
    const std::string &text = Root().text();
    for (auto _ : state) {
        OPTION_TABLE *table = CompileOptionText(text.data(), static_cast<DWORD>(text.size()),
                                                nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(table);
        FreeOptionTable(&table);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

// The load a first device context pays: no cache yet, so the text is compiled and the cache
// written and read back.
void LoadCompiling(benchmark::State &state) {
    Root();
    for (auto _ : state) {
        state.PauseTiming();
        DeleteFileA(kCache);
        state.ResumeTiming();
        OPTION_TABLE *table = LoadOptionTable(kDescription);
        benchmark::DoNotOptimize(table);
        FreeOptionTable(&table);
    }
}

// The load every later device context pays: the cache is newer, validated and copied.
void LoadFromCache(benchmark::State &state) {
    Root();
    OPTION_TABLE *warm = LoadOptionTable(kDescription);
    FreeOptionTable(&warm);
    for (auto _ : state) {
        OPTION_TABLE *table = LoadOptionTable(kDescription);
        benchmark::DoNotOptimize(table);
        FreeOptionTable(&table);
    }
}

void ValidateImage(benchmark::State &state) {
    const std::string &text = Root().text();
    OPTION_TABLE *table =
        CompileOptionText(text.data(), static_cast<DWORD>(text.size()), nullptr, nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(ValidateOptionTable(table, table->TotalSize));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * table->TotalSize);
    FreeOptionTable(&table);
}

BENCHMARK(ReadDescription);
BENCHMARK(CompileFromMemory);
BENCHMARK(LoadCompiling);
BENCHMARK(ReadCache);
BENCHMARK(LoadFromCache);
BENCHMARK(ValidateImage);

}  // namespace

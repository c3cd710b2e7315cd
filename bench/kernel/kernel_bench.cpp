// Speed of code-page conversion (table lookups) against glibc iconv doing the same conversion,
// with memcpy of the same bytes as the yardstick, and of a global memory round trip against
// malloc and free. Bytes per second are reported for the conversions.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"

namespace {

// Japanese text in code page 932: kanji, kana, half-width kana and ASCII mixed, as in
// paper and option names.
const std::string &Text932(size_t bytes) {
    // One string serves all callers, so a call that asks for another size rewrites the text behind
    // references handed out earlier. Each benchmark takes its reference once, ahead of its timed
    // loop.
    static std::string text;
    if (text.size() != bytes) {
        static const char kPiece[] = "\x93\xFA\x96\x7B\x8C\xEA A4 \x82\xA0\x82\xA2 \xB1\xB2 photo ";
        text.clear();
        // Only whole pieces are appended, which keeps a two-byte character from being cut at the
        // end. A piece has 24 bytes without its terminating zero, so a request for 64 gives 48
        // bytes and one for 65536 gives 65520.
        while (text.size() + sizeof kPiece - 1 <= bytes)
            text += kPiece;
    }
    return text;
}

void MultiByteToWide932(benchmark::State &state) {
    const std::string &text = Text932(static_cast<size_t>(state.range(0)));
    // One unit per input byte is enough: a character takes one or two bytes in code page 932 and
    // becomes one UTF-16 unit. The 48-byte text gives 38 units.
    std::vector<WCHAR> wide(text.size());
    for (auto _ : state) {
        INT length = MultiByteToWideChar(932, 0, text.data(), static_cast<INT>(text.size()),
                                         wide.data(), static_cast<INT>(wide.size()));
        benchmark::DoNotOptimize(length);
    }
    // Both directions count the code page 932 bytes, not the UTF-16 ones, so their rates compare
    // directly with each other and with memcpy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Iconv932ToUtf16(benchmark::State &state) {
    const std::string &text = Text932(static_cast<size_t>(state.range(0)));
    // iconv measures its buffers in bytes, hence two for each possible UTF-16 unit.
    std::vector<char> wide(text.size() * 2);
    iconv_t converter = iconv_open("UTF-16LE", "CP932");
    for (auto _ : state) {
        // iconv advances both pointers and lowers both counts, so they must be set anew for each
        // pass; otherwise the second pass would find no input left.
        char *in = const_cast<char *>(text.data());
        char *out = wide.data();
        size_t inLeft = text.size(), outLeft = wide.size();
        // The call without buffers puts the converter back into its initial state before the next
        // pass.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(iconv(converter, &in, &inLeft, &out, &outLeft));
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void WideToMultiByte932(benchmark::State &state) {
    const std::string &text = Text932(static_cast<size_t>(state.range(0)));
    std::vector<WCHAR> wide(text.size());
    // This untimed conversion makes the input. Its result, not the larger buffer size, tells the
    // loop how many units are valid.
    INT length = MultiByteToWideChar(932, 0, text.data(), static_cast<INT>(text.size()),
                                     wide.data(), static_cast<INT>(wide.size()));
    std::vector<char> bytes(text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(WideCharToMultiByte(932, 0, wide.data(), length, bytes.data(),
                                                     static_cast<INT>(bytes.size()), nullptr,
                                                     nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void IconvUtf16To932(benchmark::State &state) {
    const std::string &text = Text932(static_cast<size_t>(state.range(0)));
    std::vector<WCHAR> wide(text.size());
    INT length = MultiByteToWideChar(932, 0, text.data(), static_cast<INT>(text.size()),
                                     wide.data(), static_cast<INT>(wide.size()));
    std::vector<char> bytes(text.size());
    iconv_t converter = iconv_open("CP932", "UTF-16LE");
    for (auto _ : state) {
        char *in = reinterpret_cast<char *>(wide.data());
        char *out = bytes.data();
        // Units become bytes here: 38 units are 76 bytes of input.
        size_t inLeft = static_cast<size_t>(length) * 2, outLeft = bytes.size();
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(iconv(converter, &in, &inLeft, &out, &outLeft));
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void MemcpyYardstick(benchmark::State &state) {
    const std::string &text = Text932(static_cast<size_t>(state.range(0)));
    std::vector<char> copy(text.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        // Nothing reads the copy, so without this barrier the compiler could drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void GlobalRoundTrip(benchmark::State &state) {
    for (auto _ : state) {
        // GHND asks for movable, zeroed memory, so the address has to come from GlobalLock.
        HGLOBAL handle = GlobalAlloc(GHND, 256);
        void *bytes = GlobalLock(handle);
        benchmark::DoNotOptimize(bytes);
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
}

void MallocRoundTrip(benchmark::State &state) {
    for (auto _ : state) {
        // calloc rather than malloc, because the block of the global round trip is zeroed too.
        void *bytes = std::calloc(1, 256);
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
    }
}

// 64 bytes is a paper name; 64 KiB a description file's text.
BENCHMARK(MultiByteToWide932)->Arg(64)->Arg(64 << 10);
BENCHMARK(Iconv932ToUtf16)->Arg(64)->Arg(64 << 10);
BENCHMARK(WideToMultiByte932)->Arg(64)->Arg(64 << 10);
BENCHMARK(IconvUtf16To932)->Arg(64)->Arg(64 << 10);
BENCHMARK(MemcpyYardstick)->Arg(64)->Arg(64 << 10);
// The round trips take no Arg: their block is fixed at 256 bytes.
BENCHMARK(GlobalRoundTrip);
BENCHMARK(MallocRoundTrip);

}  // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();

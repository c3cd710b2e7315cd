// The page files' line codec against the plain form of its greedy rule, on seeded lines that
// mix runs and literals of every length around the 128-byte block limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "packbits.h"

namespace {

using Bytes = std::vector<BYTE>;

// The rule, one byte at a time: at each point look at the next up to 128 bytes; when the first
// two are equal emit the run of equal bytes starting there, else literals up to the first pair
// of equal neighbours, or all of them.
Bytes ReferenceEncode(const Bytes &line) {
    Bytes out;
    size_t at = 0;
    while (at < line.size()) {
        const size_t window = std::min<size_t>(128, line.size() - at);
        if (window >= 2 && line[at] == line[at + 1]) {
            size_t run = 2;
            while (run < window && line[at + run] == line[at])
                ++run;
            out.push_back(static_cast<BYTE>(1 - static_cast<int>(run)));
            out.push_back(line[at]);
            at += run;
        } else {
            size_t literals = 1;
            while (literals < window &&
                   !(literals + 1 < window && line[at + literals] == line[at + literals + 1]))
                ++literals;
            out.push_back(static_cast<BYTE>(literals - 1));
            out.insert(out.end(), line.begin() + static_cast<long>(at),
                       line.begin() + static_cast<long>(at + literals));
            at += literals;
        }
    }
    return out;
}

// Runs and literal stretches of random lengths; `seed` replays a failing line.
Bytes RandomLine(unsigned seed) {
    std::mt19937 random(seed);
    Bytes line;
    const size_t length = random() % 700;
    while (line.size() < length) {
        const size_t stretch = 1 + random() % (random() % 4 == 0 ? 300 : 12);
        if (random() % 2 == 0) {
            line.insert(line.end(), stretch, static_cast<BYTE>(random() % 3));
        } else {
            for (size_t index = 0; index < stretch; ++index)
                line.push_back(static_cast<BYTE>(random() % 4));
        }
    }
    line.resize(length);
    return line;
}

// The decoding rule, one byte at a time, stopping where the data or the room ends.
Bytes ReferenceDecode(const Bytes &compressed, size_t capacity) {
    Bytes out;
    for (size_t at = 0; at < compressed.size() && out.size() < capacity;) {
        const int control = static_cast<int8_t>(compressed[at++]);
        if (control >= 0) {
            for (int index = 0; index <= control && at < compressed.size(); ++index)
                out.push_back(compressed[at++]);
        } else if (control != -128 && at < compressed.size()) {
            out.insert(out.end(), static_cast<size_t>(1 - control), compressed[at++]);
        }
    }
    out.resize(std::min(out.size(), capacity));
    return out;
}

// The decoder's forms this processor runs; each is held to the same rule.
std::vector<pageart::PackBitsDecoder> DecoderForms() {
    std::vector<pageart::PackBitsDecoder> forms;
    for (auto form : {pageart::PackBitsDecoder::Portable, pageart::PackBitsDecoder::MaskedVectors})
        if (pageart::PackBitsDecoderRuns(form))
            forms.push_back(form);
    return forms;
}

const char *FormName(pageart::PackBitsDecoder form) {
    return form == pageart::PackBitsDecoder::Portable ? "portable" : "masked vectors";
}

Bytes Encode(const Bytes &line, size_t capacity) {
    Bytes out(capacity + 16, 0xCD);
    out.resize(pageart::PackBitsEncode(line.data(), line.size(), out.data(), capacity));
    return out;
}

TEST(PackBits, EncoderFollowsTheGreedyRuleAndRoundTrips) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        const Bytes line = RandomLine(seed);
        const Bytes encoded = Encode(line, pageart::PackBitsBound(line.size()));
        ASSERT_EQ(encoded, ReferenceEncode(line)) << "seed " << seed;
        for (const auto form : DecoderForms()) {
            Bytes decoded(line.size() + 8, 0xCD);
            ASSERT_EQ(pageart::PackBitsDecodeWith(form, encoded.data(), encoded.size(),
                                                  decoded.data(), line.size()),
                      line.size())
                << "seed " << seed << ", " << FormName(form);
            decoded.resize(line.size());
            ASSERT_EQ(decoded, line) << "seed " << seed << ", " << FormName(form);
        }
    }
}

TEST(PackBits, NoLineCompressesToMoreThanTheBound) {
    // Every line of up to 10 bytes over three values, and the pattern that reaches the bound.
    for (size_t length = 1; length <= 10; ++length) {
        size_t lines = 1;
        for (size_t i = 0; i < length; ++i)
            lines *= 3;
        Bytes line(length, 0);
        for (size_t number = 0; number < lines; ++number) {
            // The line's bytes are the base-3 digits of its number.
            size_t rest = number;
            for (BYTE &value : line) {
                value = static_cast<BYTE>(rest % 3);
                rest /= 3;
            }
            ASSERT_LE(Encode(line, 64).size(), pageart::PackBitsBound(length));
        }
    }
    Bytes pattern;
    for (int group = 0; group < 400; ++group)
        pattern.insert(pattern.end(), {5, 6, 6});
    EXPECT_EQ(Encode(pattern, pageart::PackBitsBound(pattern.size())).size(),
              pageart::PackBitsBound(pattern.size()));
}

TEST(PackBits, EncoderStopsBeforeABlockThatDoesNotFit) {
    const Bytes line = RandomLine(77);
    const Bytes whole = ReferenceEncode(line);
    for (size_t capacity = 0; capacity < whole.size(); capacity += 5) {
        const Bytes cut = Encode(line, capacity);
        ASSERT_LE(cut.size(), capacity);
        // A prefix of whole blocks: the next block would not have fitted.
        ASSERT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin())) << "capacity " << capacity;
        const int control = static_cast<int8_t>(whole[cut.size()]);
        ASSERT_GT(cut.size() + (control >= 0 ? control + 2 : 2), capacity);
    }
}

TEST(PackBits, DecoderStaysInsideBothBuffers) {
    struct Case {
        Bytes compressed;
        size_t capacity;
        Bytes expected;
    };
    const Case cases[] = {
        {{0x81, 7}, 5, {7, 7, 7, 7, 7}},     // a run longer than the line
        {{4, 1, 2, 3, 4, 5}, 3, {1, 2, 3}},  // literals longer than the line
        {{4, 1, 2}, 5, {1, 2}},              // literals cut by the end of the data
        {{0xFE}, 5, {}},                     // a run without its byte
        {{0x80, 1, 9, 8}, 5, {9, 8}},        // -128 is a no-op, as in TIFF
        {{}, 5, {}},
    };
    for (const auto form : DecoderForms())
        for (const Case &test : cases) {
            Bytes target(test.capacity + 4, 0xCD);
            const size_t produced = pageart::PackBitsDecodeWith(
                form, test.compressed.data(), test.compressed.size(), target.data(), test.capacity);
            EXPECT_EQ(Bytes(target.begin(), target.begin() + static_cast<long>(produced)),
                      test.expected)
                << FormName(form);
            EXPECT_TRUE(std::all_of(target.begin() + static_cast<long>(produced), target.end(),
                                    [](BYTE value) { return value == 0xCD; }))
                << FormName(form);
        }
}

TEST(PackBits, DamagedLongLinesDecodeAsFarAsTheyGo) {
    // Lines long enough for the decoder's wide stores, cut at every point of their data and
    // decoded into every room up to the whole line: each buffer is allocated to its exact size
    // (so that the sanitizer sees a read past the data), and every target byte after the ones
    // produced must keep its value, so that a cut line leaves the rest of its line as it was.
    // No-op controls sprinkled in keep blocks from lining up with the data's end.
    for (const auto form : DecoderForms())
        for (unsigned seed : {5u, 11u, 23u}) {
            Bytes line = RandomLine(seed);
            line.resize(std::max<size_t>(line.size(), 300), 9);
            Bytes encoded = ReferenceEncode(line);
            encoded.insert(encoded.begin() + static_cast<long>(encoded.size() / 2), 0x80);
            for (size_t cut = 0; cut <= encoded.size(); ++cut) {
                const Bytes data(encoded.begin(), encoded.begin() + static_cast<long>(cut));
                for (size_t capacity : {line.size(), line.size() - 1, cut, cut / 3}) {
                    Bytes target(capacity + 16, 0xCD);
                    const size_t produced = pageart::PackBitsDecodeWith(
                        form, data.data(), data.size(), target.data(), capacity);
                    ASSERT_EQ(Bytes(target.begin(), target.begin() + static_cast<long>(produced)),
                              ReferenceDecode(data, capacity))
                        << FormName(form) << " seed " << seed << " cut " << cut << " capacity "
                        << capacity;
                    ASSERT_TRUE(std::all_of(target.begin() + static_cast<long>(produced),
                                            target.end(), [](BYTE value) { return value == 0xCD; }))
                        << FormName(form) << " seed " << seed << " cut " << cut << " capacity "
                        << capacity;
                }
            }
        }
}

// Memory whose last byte sits just before a page the process may not touch: a read or a write
// even one byte past the end faults, in every build and not only under the sanitizer.
class GuardedBytes {
  public:
    explicit GuardedBytes(size_t bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        usable_ = (bytes + page - 1) / page * page;
        mapped_ = usable_ + page;
        void *base =
            mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = base == MAP_FAILED ? nullptr : static_cast<BYTE *>(base);
        if (base_ != nullptr && mprotect(base_ + usable_, page, PROT_NONE) != 0) {
            munmap(base_, mapped_);
            base_ = nullptr;
        }
    }
    ~GuardedBytes() {
        if (base_ != nullptr)
            munmap(base_, mapped_);
    }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;
    bool Ok() const { return base_ != nullptr; }
    // The last `count` bytes before the guard page.
    BYTE *Last(size_t count) { return base_ + usable_ - count; }

  private:
    BYTE *base_;
    size_t usable_, mapped_;
};

TEST(PackBits, DecoderTouchesNothingPastTheDataOrTheRoom) {
    // Literal stretches and runs, the data cut anywhere in its last blocks and the room ending
    // anywhere in the line's last blocks, each buffer ending right before a guard page.
    Bytes line;
    std::mt19937 random(3);
    while (line.size() < 700) {
        line.insert(line.end(), 1 + random() % 90, static_cast<BYTE>(random()));
        for (size_t count = 1 + random() % 140; count > 0; --count)
            line.push_back(static_cast<BYTE>(line.size() * 7 + count));
    }
    const Bytes encoded = ReferenceEncode(line);
    GuardedBytes data(encoded.size()), target(line.size());
    ASSERT_TRUE(data.Ok() && target.Ok());
    for (const auto form : DecoderForms())
        for (size_t cut = encoded.size() - 300; cut <= encoded.size(); ++cut)
            for (size_t capacity : {line.size(), line.size() - 1, line.size() - 77}) {
                const Bytes part(encoded.begin(), encoded.begin() + static_cast<long>(cut));
                std::copy(part.begin(), part.end(), data.Last(cut));
                std::fill_n(target.Last(capacity), capacity, BYTE{0xCD});
                const size_t produced = pageart::PackBitsDecodeWith(
                    form, data.Last(cut), cut, target.Last(capacity), capacity);
                const Bytes expected = ReferenceDecode(part, capacity);
                ASSERT_EQ(produced, expected.size())
                    << FormName(form) << " cut " << cut << " capacity " << capacity;
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), target.Last(capacity)));
                ASSERT_TRUE(std::all_of(target.Last(capacity) + produced,
                                        target.Last(capacity) + capacity,
                                        [](BYTE value) { return value == 0xCD; }));
            }
}

}  // namespace

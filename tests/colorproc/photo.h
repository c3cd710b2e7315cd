// Photo-like test content for the image processor's tests and benchmark: smooth gradients with
// grain, flat patches, saturated and near-white areas and white paper, made from a seed so a
// failing case can be replayed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>

namespace colorproctest {

// Fills `width` x `lines` pixels of 24-bit red, green, blue with photo-like content.
inline void FillPhotoLike(uint8_t *bits, size_t width, size_t lines, size_t pitch, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Wave {
        double amplitude, frequencyX, frequencyY, phase;
    };
    Wave waves[3][3];
    double base[3];
    for (int channel = 0; channel < 3; ++channel) {
        base[channel] = 60 + 130 * unit(random);
        for (Wave &wave : waves[channel])
            wave = {20 + 50 * unit(random), 0.002 + 0.03 * unit(random),
                    0.002 + 0.03 * unit(random), 6.3 * unit(random)};
    }
    std::uniform_int_distribution<int> grain(-6, 6);
    for (size_t y = 0; y < lines; ++y) {
        uint8_t *pixel = bits + y * pitch;
        for (size_t x = 0; x < width; ++x, pixel += 3)
            for (int channel = 0; channel < 3; ++channel) {
                double level = base[channel] + grain(random);
                for (const Wave &wave : waves[channel])
                    level += wave.amplitude *
                             std::sin(wave.frequencyX * x + wave.frequencyY * y + wave.phase);
                pixel[channel] = static_cast<uint8_t>(std::clamp(level, 0.0, 255.0));
            }
    }
    // Patches: white paper, flat colours, saturated primaries and near-white highlights.
    const int patches = 4 + static_cast<int>(random() % 8);
    for (int patch = 0; patch < patches; ++patch) {
        const size_t left = random() % std::max<size_t>(width, 1);
        const size_t top = random() % std::max<size_t>(lines, 1);
        const size_t right = std::min(width, left + 1 + random() % std::max<size_t>(width / 4, 1));
        const size_t bottom = std::min(lines, top + 1 + random() % std::max<size_t>(lines / 4, 1));
        const int kind = static_cast<int>(random() % 4);
        uint8_t colour[3];
        for (int channel = 0; channel < 3; ++channel) {
            if (kind == 0)
                colour[channel] = 255;
            if (kind == 1)
                colour[channel] = static_cast<uint8_t>(random());
            if (kind == 2)
                colour[channel] = (random() & 1) ? 255 : 0;
            if (kind == 3)
                colour[channel] = static_cast<uint8_t>(250 + random() % 6);
        }
        for (size_t y = top; y < bottom; ++y)
            for (size_t x = left; x < right; ++x)
                std::copy(colour, colour + 3, bits + y * pitch + 3 * x);
    }
}

}  // namespace colorproctest

// Writes the sample audio book that the sandbox lends and the audio tests play: a WAV file (16-bit
// PCM, 22.05 kHz, mono) of three minutes of soft tones, a new pitch every two seconds.
//   opac_sample_audio <output.wav>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 22050;
constexpr std::uint32_t kSeconds = 180;
constexpr double kToneSeconds = 2.0;
const double kPitches[] = {440.0, 493.88, 523.25, 587.33, 659.25, 587.33, 523.25, 493.88};

void put16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: opac_sample_audio <output.wav>\n");
        return 2;
    }
    const std::uint32_t samples = kRate * kSeconds;
    std::string wav;
    wav.reserve(44 + samples * 2);
    wav += "RIFF";
    put32(wav, 36 + samples * 2);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 1); // mono
    put32(wav, kRate);
    put32(wav, kRate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, samples * 2);
    const auto perTone = std::uint32_t(kRate * kToneSeconds);
    const std::uint32_t fade = kRate / 20;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const std::uint32_t inTone = i % perTone;
        const double pitch = kPitches[(i / perTone) % std::size(kPitches)];
        const double envelope = std::min({1.0, double(inTone) / fade, double(perTone - inTone) / fade});
        const double value = 0.3 * envelope * std::sin(2 * std::numbers::pi * pitch * i / kRate);
        put16(wav, std::uint16_t(std::int16_t(std::lround(value * 32767))));
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(wav.data(), std::streamsize(wav.size()));
    return file.good() ? 0 : 1;
}

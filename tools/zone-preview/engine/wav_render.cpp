#include "wav_render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "wav.h"

namespace zp {

bool renderWav(std::FILE* out, const RunResult& run, const PreviewHost& host, uint32_t sampleRate) {
    WavWriter writer(out, sampleRate, 1);
    if (run.steps == 0) return writer.finish();
    const double t0 = run.time.front();
    const double rate = sampleRate;
    const size_t total = static_cast<size_t>(std::llround((run.time.back() - t0) * rate));

    struct Voice {
        std::vector<float> mono;  // -1..1
        double increment;         // source frames per output sample
        double phase = 0;
        size_t loadStep;
        size_t startSample;
        const std::vector<float>* volume;  // from loadStep on
        size_t segment;                    // the step at or before the current sample
    };
    std::vector<Voice> voices;
    for (size_t i = 0; i < host.sounds().size(); ++i) {
        const MixerSound& sound = host.sounds()[i];
        const WavSound& wav = *sound.wav;
        Voice v;
        v.mono.resize(wav.frames());
        for (size_t f = 0; f < wav.frames(); ++f) {
            float sum = 0;
            for (size_t c = 0; c < wav.channels; ++c) sum += static_cast<float>(wav.samples[f * wav.channels + c]);
            v.mono[f] = sum / (32768.0f * static_cast<float>(wav.channels));
        }
        v.increment = wav.sampleRate / rate;
        v.loadStep = sound.loadStep;
        v.startSample = static_cast<size_t>(std::ceil((run.time[sound.loadStep] - t0) * rate));
        v.volume = &run.soundVolume[i];
        v.segment = sound.loadStep;
        voices.push_back(std::move(v));
    }

    constexpr size_t kChunk = 16384;
    std::vector<float> mix(kChunk);
    std::vector<int16_t> pcm(kChunk);
    for (size_t n0 = 0; n0 < total; n0 += kChunk) {
        const size_t n1 = std::min(total, n0 + kChunk);
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (Voice& v : voices) {
            const size_t len = v.mono.size();
            for (size_t n = std::max(n0, v.startSample); n < n1; ++n) {
                const double t = t0 + static_cast<double>(n) / rate;
                while (v.segment + 1 < run.steps && run.time[v.segment + 1] <= t) ++v.segment;
                const size_t a = v.segment - v.loadStep;
                double gain = (*v.volume)[a];
                if (v.segment + 1 < run.steps) {
                    const double ta = run.time[v.segment], tb = run.time[v.segment + 1];
                    const double ga = (*v.volume)[a], gb = (*v.volume)[a + 1];
                    gain = ga + (gb - ga) * (t - ta) / (tb - ta);
                }
                gain = std::clamp(gain, 0.0, 1.0);
                const size_t i = static_cast<size_t>(v.phase);
                const double frac = v.phase - static_cast<double>(i);
                const float s0 = v.mono[i], s1 = v.mono[i + 1 < len ? i + 1 : 0];
                mix[n - n0] += static_cast<float>(gain * (s0 + (s1 - s0) * frac));
                v.phase += v.increment;
                while (v.phase >= static_cast<double>(len)) v.phase -= static_cast<double>(len);
            }
        }
        for (size_t n = 0; n < n1 - n0; ++n) {
            const float x = std::clamp(mix[n], -1.0f, 1.0f);
            pcm[n] = static_cast<int16_t>(std::lrint(x * 32767.0f));
        }
        writer.write(pcm.data(), n1 - n0);
    }
    return writer.finish();
}

}  // namespace zp

// sfxsynth: makes the game's sound effects and music loops from code and
// writes them as WAV (16-bit PCM) and as Ogg Vorbis. The output is
// deterministic: the noise generator is seeded per sound and the Ogg stream
// serial number is derived from the sound's name.
//
//   sfxsynth [--wav] [--ogg] OUTDIR [NAME...]   presets (all when no NAME)
//   sfxsynth --list                             preset names
//   sfxsynth --tone HZ SECONDS AMPLITUDE RATE CHANNELS PAN OUTFILE
//       a plain sine tone (OUTFILE ending in .wav or .ogg), for tests
//
// Without --wav or --ogg both are written.

#include "common/directx/SoundDecoders.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

// Turns small sound descriptions into sample buffers and encodes those buffers to disk. Drawing
// functions add tones into a shared Signal that never grows, so a builder has to size its buffer
// for the last release before it draws. Builders are registered by name in a map and run when
// Render calls them; Render then levels and fades one-shot effects, while a music loop has already
// folded its tail and set its own peak. main picks the names, renders each once and passes the
// same Signal to the WAV and Ogg writers, counting failures for the exit code. The steady test
// tone bypasses the map, the envelope and the levelling.
constexpr double kPi = 3.14159265358979323846;

// ------------------------------------------------------------ generator library

// A stereo (or mono) float signal, samples interleaved, nominal range -1..1.
struct Signal
{
    // Frames per second; one frame holds one sample for each channel.
    int rate = 44100;
    int channels = 2;
    // Holds Frames() * channels values, so sample c of frame k sits at k * channels + c. Tones are
    // summed here without a limit, so values may pass 1 until Normalize or the clamp in ToPcm16.
    std::vector<float> samples;

    Signal(int rate, int channels, double seconds) : rate(rate), channels(channels)
    {
        // Adding 0.5 rounds to the nearest frame before the cast truncates: 0.06 s at 44100 gives
        // 2646 frames. Multiplying by channels after the cast keeps the buffer a whole number of
        // frames.
        samples.assign(static_cast<size_t>(seconds * rate + 0.5) * channels, 0.0f);
    }
    size_t Frames() const { return samples.size() / channels; }
    double Seconds() const { return static_cast<double>(Frames()) / rate; }
};

// A small deterministic noise source (xorshift), independent of the C library.
class Noise
{
  public:
    // Shifting and XORing zero gives zero for ever, so a seed of 0 is replaced by a nonzero
    // constant.
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    float Next() // -1..1
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state spans 32 bits, so dividing by 2^31 gives 0..2 and subtracting 1 centres it on
        // zero.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

  private:
    uint32_t state;
};

enum class Wave
{
    Sine,
    Square,
    Saw,
    Triangle,
    Noise,
};

// Gives one sample of the wave at a phase counted in cycles, not radians. Noise ignores the phase
// and advances the caller's generator by one step instead.
float Oscillate(Wave wave, double phase, Noise& noise)
{
    // Keeps the fractional cycle, so the phase may grow without limit: 2.25 becomes 0.25, where
    // the sine is at its top. Using floor also brings negative phases into 0..1.
    double p = phase - std::floor(phase);
    switch (wave)
    {
    case Wave::Sine:
        return static_cast<float>(std::sin(2.0 * kPi * p));
    case Wave::Square:
        // Square and saw swing between -0.7 and 0.7, while sine and triangle reach 1, so equal amp
        // values give different peaks.
        return p < 0.5 ? 0.7f : -0.7f;
    case Wave::Saw:
        return static_cast<float>(2.0 * p - 1.0) * 0.7f;
    case Wave::Triangle:
        // Rises from -1 at p = 0 to 1 at p = 0.5, then falls back to -1, so both halves meet
        // without a jump.
        return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case Wave::Noise:
        return noise.Next();
    }
    return 0.0f;
}

// Attack, decay, sustain level, release; the note holds for its length and
// then releases.
struct Envelope
{
    // Attack, decay and release are in seconds; sustain is a level from 0 to 1. A zero time is
    // allowed: a zero attack or decay is never divided by, and a zero release gives silence
    // straight after the held length.
    double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.1;

    // Gives the gain t seconds into a note held for length seconds. The attack, decay or sustain
    // level is worked out first, and the release replaces it once t passes length.
    double At(double t, double length) const
    {
        if (t < 0.0)
            return 0.0;
        double level;
        if (t < attack)
            level = t / attack;
        else if (t < attack + decay)
            level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
        else
            level = sustain;
        if (t > length)
        {
            double r = (t - length) / release;
            if (r >= 1.0)
                return 0.0;
            // The release starts from the level reached at the end of the hold, even in mid-decay,
            // which avoids a jump. Passing length + 1.0 keeps the inner call out of this branch,
            // so it recurses once. With attack 0.002, decay 0.12, sustain 0 and length 0.01, held
            // is 1 - 0.008 / 0.12 = 0.933.
            double held = At(length, length + 1.0);
            return held * (1.0 - r);
        }
        return level;
    }
    // Time until the note is silent; AddTone uses it both for the number of samples and for the
    // span of a frequency sweep.
    double Total(double length) const { return length + release; }
};

// Sustain is 0, so a note held longer than attack plus decay is already silent when its release
// begins.
Envelope Pluck(double decay)
{
    return Envelope{0.002, decay, 0.0, 0.05};
}

// Settles at 0.8 after a fixed 0.2 s decay and stays there until the held length ends.
Envelope Pad(double attack, double release)
{
    return Envelope{attack, 0.2, 0.8, release};
}

// Frequency of a note name such as "A4", "C#3" or "Eb5" (A4 = 440 Hz); 0 for "-" or an unknown name.
double NoteFrequency(const std::string& name)
{
    if (name.empty() || name == "-")
        return 0.0;
    // Semitones above C, indexed from A. Octave numbers change at C, so A and B have the largest
    // offsets, 9 and 11, within their octave.
    static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G')
        return 0.0;
    int semitone = base[letter - 'A'];
    size_t i = 1;
    if (i < name.size() && name[i] == '#')
        ++semitone, ++i;
    else if (i < name.size() && name[i] == 'b')
        --semitone, ++i;
    // A name without a number falls in octave 4, so "A" equals "A4". An accidental has already
    // been skipped here, so "C#3" parses "3".
    int octave = i < name.size() ? std::atoi(name.c_str() + i) : 4;
    // Counts semitones so that A4 is 69: (4 + 1) * 12 + 9. "Bb2" gives 3 * 12 + 10 = 46, which is
    // 23 semitones below A4, about 116.5 Hz. "Cb4" gives 59, the same as "B3".
    int midi = (octave + 1) * 12 + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Describes one note for AddTone. The presets fill in what differs from these defaults and often
// copy a finished tone to build a related layer.
struct Tone
{
    double start = 0.0;  // seconds
    double length = 0.1; // held seconds (the release follows)
    double freq = 440.0;
    // The sweep multiplies by a ratio of the two frequencies, so freq must be above 0 when this is
    // set.
    double freqEnd = 0.0; // exponential sweep target; 0 keeps the frequency
    Wave wave = Wave::Sine;
    double amp = 0.5;
    double pan = 0.0; // -1 left .. 1 right
    Envelope env;
    double vibratoHz = 0.0, vibratoDepth = 0.0; // depth in semitones
    double lowpass = 0.0;                       // one-pole cut-off in Hz; 0 none
    // Fixes the noise sequence: two noise tones with the same seed get identical raw noise.
    uint32_t seed = 1;
};

// Renders a tone sample by sample and adds it to what the signal already holds, so the order of
// layers matters only to rounding. A tone running past the end of the signal is cut there, and one
// starting past the end adds nothing.
void AddTone(Signal& s, const Tone& t)
{
    Noise noise(t.seed);
    double total = t.env.Total(t.length);
    size_t first = static_cast<size_t>(std::max(0.0, t.start) * s.rate);
    size_t count = static_cast<size_t>(total * s.rate);
    double phase = 0.0, filtered = 0.0;
    // Turns the cut-off into the step of a one-pole filter: 6000 Hz at a rate of 44100 gives about
    // 0.575. An alpha of 1 makes filtered equal to the input, which is how 0 switches the filter
    // off.
    double alpha = t.lowpass > 0.0 ? 1.0 - std::exp(-2.0 * kPi * t.lowpass / s.rate) : 1.0;
    // Panning lowers the far side and leaves the near side at full gain: pan -0.3 gives left 1.0
    // and right 0.7, and the centre gives 1.0 on both. In a mono signal pan has no effect.
    double gl = s.channels == 2 ? std::min(1.0, 1.0 - t.pan) : 1.0;
    double gr = s.channels == 2 ? std::min(1.0, 1.0 + t.pan) : 1.0;
    for (size_t k = 0; k < count && first + k < s.Frames(); ++k)
    {
        double time = static_cast<double>(k) / s.rate;
        double f = t.freq;
        // The sweep covers the held length and the release together, so freqEnd is approached at
        // the very end of the tone. Halfway through, the frequency is the geometric mean of the
        // two ends.
        if (t.freqEnd > 0.0)
            f = t.freq * std::pow(t.freqEnd / t.freq, std::min(1.0, time / total));
        // The depth is the swing to either side: 0.2 semitones moves the frequency by a factor of
        // up to 2^(0.2 / 12), about 1.0116.
        if (t.vibratoDepth > 0.0)
            f *= std::pow(2.0, t.vibratoDepth / 12.0 * std::sin(2.0 * kPi * t.vibratoHz * time));
        // Adds up the cycles per sample instead of computing f * time, because with a changing f
        // that product would jump in phase and bend the pitch wrongly.
        phase += f / s.rate;
        double v = Oscillate(t.wave, phase, noise);
        // The filter runs before the gain, so it smooths the raw wave and leaves the shape of the
        // envelope alone.
        filtered += alpha * (v - filtered);
        double out = filtered * t.amp * t.env.At(time, t.length);
        size_t at = (first + k) * s.channels;
        s.samples[at] += static_cast<float>(out * gl);
        if (s.channels == 2)
            s.samples[at + 1] += static_cast<float>(out * gr);
    }
}

// Drums for the music loops.
void Kick(Signal& s, double at, double amp)
{
    Tone t;
    t.start = at;
    t.length = 0.02;
    t.freq = 150.0;
    t.freqEnd = 40.0;
    t.amp = amp;
    t.env = Envelope{0.001, 0.15, 0.0, 0.1};
    AddTone(s, t);
}

// Layers filtered noise over a quieter pitched body that slides from 200 to 150 Hz. The seed
// affects the noise layer alone.
void Snare(Signal& s, double at, double amp, uint32_t seed)
{
    Tone n;
    n.start = at;
    n.length = 0.01;
    n.wave = Wave::Noise;
    n.amp = amp * 0.7;
    n.env = Envelope{0.001, 0.12, 0.0, 0.05};
    n.lowpass = 6000.0;
    n.seed = seed;
    AddTone(s, n);
    Tone b;
    b.start = at;
    b.length = 0.01;
    b.freq = 200.0;
    b.freqEnd = 150.0;
    b.amp = amp * 0.4;
    b.env = Envelope{0.001, 0.08, 0.0, 0.04};
    AddTone(s, b);
}

// Uses unfiltered noise, brighter than the snare's, and is silent again 0.025 s after it starts.
void HiHat(Signal& s, double at, double amp, uint32_t seed)
{
    Tone n;
    n.start = at;
    n.length = 0.005;
    n.wave = Wave::Noise;
    n.amp = amp;
    n.env = Envelope{0.001, 0.04, 0.0, 0.02};
    n.seed = seed;
    AddTone(s, n);
}

// Plays a line of space-separated note names ("-" rests), one per step.
void AddLine(Signal& s, const std::string& line, double stepSeconds, double start, Tone voice,
             double hold = 0.8)
{
    size_t pos = 0;
    int step = 0;
    while (pos < line.size())
    {
        size_t end = line.find(' ', pos);
        if (end == std::string::npos)
            end = line.size();
        std::string name = line.substr(pos, end - pos);
        // Repeated or trailing spaces give empty names, which take up no step.
        if (!name.empty())
        {
            double f = NoteFrequency(name);
            if (f > 0.0)
            {
                Tone t = voice;
                t.start = start + step * stepSeconds;
                t.length = stepSeconds * hold;
                t.freq = f;
                // Gives each step its own noise sequence when the voice is noise.
                t.seed = voice.seed + step;
                AddTone(s, t);
            }
            // Counted for rests and unknown names too, so the notes after them keep their place in
            // time.
            ++step;
        }
        pos = end + 1;
    }
}

// Scales the signal so that its peak is `peak`.
void Normalize(Signal& s, double peak)
{
    float m = 0.0f;
    for (float v : s.samples)
        m = std::max(m, std::fabs(v));
    // A silent or empty signal is left alone; dividing by its peak would be a division by zero.
    if (m <= 0.0f)
        return;
    float g = static_cast<float>(peak / m);
    for (float& v : s.samples)
        v *= g;
}

// Short fades at both ends (one-shot effects) so that the file starts and ends at rest.
void FadeEnds(Signal& s, double seconds)
{
    // Stops at half the signal so the two fades cannot overlap. When n is 0 the loop does not run,
    // so the division by n is never reached. 0.003 s at 44100 Hz gives 132 frames.
    size_t n = std::min(s.Frames() / 2, static_cast<size_t>(seconds * s.rate));
    for (size_t k = 0; k < n; ++k)
    {
        // Starts at 0 for k = 0, so the very first and very last frames become exactly silent.
        float g = static_cast<float>(k) / static_cast<float>(n);
        for (int c = 0; c < s.channels; ++c)
        {
            s.samples[k * s.channels + c] *= g;
            s.samples[(s.Frames() - 1 - k) * s.channels + c] *= g;
        }
    }
}

// Folds the part of a loop that rings past its end back onto its start, so the loop joins without a gap.
void WrapTail(Signal& s, double loopSeconds)
{
    size_t loop = static_cast<size_t>(loopSeconds * s.rate);
    if (loop >= s.Frames())
        return;
    // Reads from frame loop onwards and writes below it, so no folded sample is read again. The
    // modulo lets a tail longer than the loop wrap round several times: with a loop of 100 frames,
    // frame 250 lands on frame 50.
    for (size_t k = loop; k < s.Frames(); ++k)
        for (int c = 0; c < s.channels; ++c)
            s.samples[((k - loop) % loop) * s.channels + c] += s.samples[k * s.channels + c];
    s.samples.resize(loop * s.channels);
}

// ------------------------------------------------------------ writers

std::vector<int16_t> ToPcm16(const Signal& s)
{
    std::vector<int16_t> pcm(s.samples.size());
    // Clamping comes before the conversion because a mix above 1 would not fit in 16 bits. Scaling
    // by 32767 keeps the range symmetric, from -32767 to 32767.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lrint(std::clamp(s.samples[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

// Returns false when opening, writing or closing fails.
bool WriteWav(const Signal& s, const std::string& path)
{
    std::vector<int16_t> pcm = ToPcm16(s);
    platform::WaveFormat f = platform::MakePcmFormat(static_cast<uint16_t>(s.channels), s.rate, 16);
    WaveFile wav;
    if (!wav.Open(path.c_str(), &f, false))
        return false;
    uint32_t bytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t)), written = 0;
    bool ok = wav.Write(bytes, pcm.data(), &written);
    // Close stands first so that it runs even after a failed write; with ok first, the && would
    // skip it.
    return wav.Close() && ok;
}

// Mixes in each byte with an XOR and a multiplication that wraps at 32 bits, so the order of
// letters matters. Clearing the top bit keeps the result non-negative when it is cast to int for
// ogg_stream_init.
uint32_t NameSerial(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return h & 0x7FFFFFFF;
}

// Encodes the whole signal in variable bit rate mode. The setup order matters: the encoder
// settings must exist before the analysis state, and the three header packets must enter the
// stream before any audio.
bool WriteOgg(const Signal& s, const std::string& path, const std::string& name, float quality)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Fails when the encoder has no mode for this rate, channel count and quality. Nothing else
    // has been set up yet, so the info and the file are all there is to release.
    if (vorbis_encode_init_vbr(&vi, s.channels, s.rate, quality) != 0)
    {
        vorbis_info_clear(&vi);
        std::fclose(out);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", name.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, static_cast<int>(NameSerial(name)));
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    // Once a write fails, ok stays false and later writes are skipped, but pages are still drawn
    // from the stream so that the loops finish and the clean-up below is reached.
    bool ok = true;
    // Flushing forces the headers out on pages of their own, since Vorbis in Ogg requires audio to
    // begin on a fresh page.
    while (ogg_stream_flush(&os, &page) != 0)
        ok = ok &&
             std::fwrite(page.header, 1, page.header_len, out) == static_cast<size_t>(page.header_len) &&
             std::fwrite(page.body, 1, page.body_len, out) == static_cast<size_t>(page.body_len);

    const size_t frames = s.Frames();
    const size_t chunk = 1024;
    bool eos = false;
    // Each pass hands over up to 1024 frames and then drains the encoder. A signal of 2646 frames
    // goes in as 1024, 1024 and 598, and a fourth pass with n = 0 marks the end. An empty signal
    // goes straight to that last pass.
    for (size_t at = 0; !eos;)
    {
        size_t n = std::min(chunk, frames - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            // The encoder wants a separate array for each channel, so the interleaved samples are
            // split here.
            for (size_t k = 0; k < n; ++k)
                for (int c = 0; c < s.channels; ++c)
                    buffer[c][k] = s.samples[(at + k) * s.channels + c];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
        }
        else
            vorbis_analysis_wrote(&vd, 0); // end of stream
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            // In this bitrate-managed path, packets come from the bitrate engine after a block has
            // been added, not from vorbis_analysis directly.
            while (vorbis_bitrate_flushpacket(&vd, &packet))
            {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page) != 0)
                {
                    ok = ok &&
                         std::fwrite(page.header, 1, page.header_len, out) ==
                             static_cast<size_t>(page.header_len) &&
                         std::fwrite(page.body, 1, page.body_len, out) == static_cast<size_t>(page.body_len);
                    // The encoder marks the last packet as end of stream, and the page carrying
                    // that mark ends both the page loop and the outer loop.
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
        if (n == 0 && !eos)
        {
            // Everything was handed over; flush what the stream still holds.
            while (ogg_stream_flush(&os, &page) != 0)
                ok = ok &&
                     std::fwrite(page.header, 1, page.header_len, out) ==
                         static_cast<size_t>(page.header_len) &&
                     std::fwrite(page.body, 1, page.body_len, out) == static_cast<size_t>(page.body_len);
            // Ensures the outer loop ends after the final pass even if no page with the end mark
            // was seen.
            eos = true;
        }
    }
    // Releases in reverse order of setup; the info goes last because the analysis state refers to
    // it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // fclose comes first so that it runs whatever ok says; it also reports errors from data that
    // was still buffered.
    return (std::fclose(out) == 0) && ok;
}

// ------------------------------------------------------------ presets

Signal Click()
{
    Signal s(44100, 1, 0.06);
    Tone t;
    t.length = 0.005;
    t.freq = 2200.0;
    t.freqEnd = 1200.0;
    t.wave = Wave::Triangle;
    t.amp = 0.8;
    t.env = Pluck(0.03);
    AddTone(s, t);
    return s;
}

// A soft wooden tick as the pointer comes onto a button.
Signal ButtonOver()
{
    Signal s(44100, 1, 0.09);
    Tone t;
    t.length = 0.004;
    t.freq = 1320.0;
    t.freqEnd = 1100.0;
    t.wave = Wave::Sine;
    t.amp = 0.5;
    t.env = Pluck(0.04);
    AddTone(s, t);
    // Copying the tone keeps its timing, so the noise layer starts and ends together with the
    // pitched one.
    Tone air = t;
    air.wave = Wave::Noise;
    air.lowpass = 3000.0;
    air.amp = 0.08;
    air.env = Pluck(0.015);
    air.seed = 31;
    AddTone(s, air);
    return s;
}

// A button pressed: a knock with a short pitched body under it.
Signal ButtonClick()
{
    Signal s(44100, 1, 0.16);
    Tone knock;
    knock.length = 0.003;
    knock.wave = Wave::Noise;
    knock.lowpass = 2400.0;
    knock.amp = 0.6;
    knock.env = Pluck(0.02);
    knock.seed = 37;
    AddTone(s, knock);
    Tone body;
    body.length = 0.01;
    body.freq = 660.0;
    body.freqEnd = 520.0;
    body.wave = Wave::Triangle;
    body.amp = 0.7;
    body.env = Pluck(0.09);
    AddTone(s, body);
    // Both ends of the sweep are 1.5 times the body's, 990 / 660 and 780 / 520, so the interval
    // stays a fifth all the way down.
    Tone fifth = body;
    fifth.freq = 990.0;
    fifth.freqEnd = 780.0;
    fifth.amp = 0.25;
    fifth.env = Pluck(0.06);
    AddTone(s, fifth);
    return s;
}

// Board icon pops, higher with each cascade step.
Signal Pop(int level)
{
    Signal s(44100, 1, 0.25);
    Tone t;
    // Each level is a sixth of an octave, two semitones: level 0 gives 420 Hz and level 3 about
    // 594 Hz. freqEnd is derived from this value, so freq has to be set first.
    t.freq = 420.0 * std::pow(2.0, level / 6.0);
    t.freqEnd = t.freq * 2.2;
    t.length = 0.01;
    t.wave = Wave::Sine;
    t.amp = 0.8;
    t.env = Pluck(0.12);
    AddTone(s, t);
    // Doubling both ends keeps this quieter layer exactly one octave above the main tone
    // throughout the sweep.
    Tone h = t;
    h.freq *= 2.0;
    h.freqEnd *= 2.0;
    h.amp = 0.25;
    AddTone(s, h);
    return s;
}

Signal Swap()
{
    Signal s(44100, 1, 0.2);
    Tone t;
    t.freq = 300.0;
    t.freqEnd = 900.0;
    t.length = 0.08;
    t.wave = Wave::Noise;
    t.lowpass = 2500.0;
    t.amp = 0.6;
    // The 0.02 s attack is slower than Pluck's 0.002 s, so the noise swells in instead of
    // striking.
    t.env = Envelope{0.02, 0.05, 0.6, 0.06};
    t.seed = 11;
    AddTone(s, t);
    return s;
}

Signal SwordHit()
{
    Signal s(44100, 1, 0.45);
    Tone n;
    n.length = 0.01;
    n.wave = Wave::Noise;
    n.amp = 0.9;
    n.env = Envelope{0.001, 0.15, 0.0, 0.1};
    n.lowpass = 5000.0;
    n.seed = 21;
    AddTone(s, n);
    // The upper two are about 1.50 and 2.12 times the lowest, not whole multiples, so they ring
    // like metal rather than blend into one note.
    for (double f : {1250.0, 1873.0, 2650.0})
    {
        Tone r;
        r.freq = f;
        r.length = 0.01;
        r.amp = 0.18;
        r.env = Pluck(0.35);
        AddTone(s, r);
    }
    return s;
}

// A square wave falling from 180 to 120 Hz gives the weight, with its upper harmonics dulled by
// the 900 Hz cut-off; a noise layer adds the impact.
Signal ShieldBlock()
{
    Signal s(44100, 1, 0.4);
    Tone t;
    t.freq = 180.0;
    t.freqEnd = 120.0;
    t.length = 0.01;
    t.wave = Wave::Square;
    t.lowpass = 900.0;
    t.amp = 0.9;
    t.env = Pluck(0.25);
    AddTone(s, t);
    Tone n;
    n.length = 0.01;
    n.wave = Wave::Noise;
    n.lowpass = 1500.0;
    n.amp = 0.5;
    n.env = Pluck(0.08);
    n.seed = 31;
    AddTone(s, n);
    return s;
}

// Joins the notes into a line for AddLine, each held for half a step. The tail is room for the
// last release: five notes at 0.045 s with a tail of 0.35 give 0.575 s.
Signal Arpeggio(const std::vector<std::string>& notes, double step, Wave wave, double decay, double tail)
{
    Signal s(44100, 1, step * notes.size() + tail);
    Tone v;
    v.wave = wave;
    v.amp = 0.5;
    v.env = Pluck(decay);
    std::string line;
    for (const auto& n : notes)
        line += n + " ";
    AddLine(s, line, step, 0.0, v, 0.5);
    return s;
}

Signal MagicDust()
{
    Signal s(44100, 2, 1.2);
    // Picks the pitch and then the pan for each grain from one sequence. The fixed seed and the
    // order of the two Next() calls determine the result, so swapping them changes the sound.
    Noise pick(77);
    for (int i = 0; i < 18; ++i)
    {
        Tone t;
        t.start = i * 0.05;
        // Next() + 1 lies in 0..2, so the pitches fall between 1800 and 4600 Hz.
        t.freq = 1800.0 + 1400.0 * (pick.Next() + 1.0);
        t.length = 0.01;
        t.amp = 0.22;
        t.pan = pick.Next() * 0.8;
        t.env = Pluck(0.25);
        AddTone(s, t);
    }
    return s;
}

Signal Fireball()
{
    Signal s(44100, 1, 1.0);
    Tone n;
    n.length = 0.5;
    n.wave = Wave::Noise;
    n.lowpass = 900.0;
    n.amp = 1.0;
    n.env = Envelope{0.05, 0.2, 0.7, 0.4};
    n.seed = 41;
    AddTone(s, n);
    Tone r;
    r.freq = 90.0;
    r.freqEnd = 45.0;
    r.length = 0.5;
    r.wave = Wave::Saw;
    r.lowpass = 400.0;
    r.amp = 0.5;
    // Shares the noise layer's envelope and held length so that both swell and fade together.
    r.env = n.env;
    AddTone(s, r);
    return s;
}

// A soft sine line in stereo with a slow vibrato; each note holds for
// `hold` steps.
Signal SineLine(const char* line, double step, double hold, double seconds, double amp, Envelope env,
                double vibratoHz, double vibratoDepth, double pan)
{
    Signal s(44100, 2, seconds);
    Tone v;
    v.wave = Wave::Sine;
    v.amp = amp;
    v.env = env;
    v.vibratoHz = vibratoHz;
    v.vibratoDepth = vibratoDepth;
    v.pan = pan;
    AddLine(s, line, step, 0.0, v, hold);
    return s;
}

Signal Heal()
{
    // A hold of 3 steps makes the notes overlap into a chord. The last one starts at 0.36 s, holds
    // for 0.36 s and releases for 0.5 s, ending at 1.22 s within the 1.3 s buffer.
    return SineLine("C5 E5 G5 C6", 0.12, 3.0, 1.3, 0.35, Pad(0.08, 0.5), 5.0, 0.15, -0.3);
}

Signal Jingle(bool victory)
{
    Signal s(44100, 2, victory ? 2.4 : 2.6);
    Tone lead;
    lead.wave = Wave::Square;
    lead.lowpass = 3500.0;
    lead.amp = 0.3;
    lead.env = Envelope{0.01, 0.1, 0.6, 0.2};
    // Copied after the lead is set up, so the bass also takes over its filter and envelope.
    Tone bass = lead;
    bass.wave = Wave::Triangle;
    bass.amp = 0.45;
    if (victory)
    {
        // Lead and bass stay together because both lines have the same number of entries, rests
        // included; both lines must change together when a step is added.
        AddLine(s, "C5 E5 G5 C6 - G5 C6 C6", 0.16, 0.0, lead);
        AddLine(s, "C3 - G3 - C3 - C3 C3", 0.16, 0.0, bass);
    }
    else
    {
        AddLine(s, "G4 F#4 F4 E4 - - C4", 0.22, 0.0, lead, 0.9);
        AddLine(s, "C3 B2 Bb2 A2 - - C2", 0.22, 0.0, bass, 0.9);
    }
    return s;
}

Signal LevelUp()
{
    Signal s(44100, 2, 1.6);
    Tone lead;
    lead.wave = Wave::Saw;
    lead.lowpass = 4000.0;
    lead.amp = 0.3;
    lead.env = Envelope{0.005, 0.1, 0.5, 0.3};
    AddLine(s, "C5 D5 E5 G5 C6", 0.09, 0.0, lead, 0.9);
    return s;
}

// A music loop: a chord progression with bass, lead and drums, `bars` bars of 4/4.
struct Song
{
    double bpm;
    std::vector<std::string> chords; // one root note per bar
    // Needs eight entries per chord, rests included, to fill the loop; a shorter line leaves the
    // rest of the loop without a lead.
    std::string lead;                // eighth notes
    bool minor;
    bool drums;
    uint32_t seed;
};

// Draws pads, bass and optional drums bar by bar, lays the lead over the whole length, then folds
// the tail and sets the level.
Signal Music(const Song& song)
{
    double beat = 60.0 / song.bpm;
    double eighth = beat / 2.0;
    // Four beats for each chord: at 120 bpm a beat is 0.5 s, so four chords loop after 8 s.
    double loop = beat * 4.0 * song.chords.size();
    // The extra second catches releases that ring past the loop point, so that WrapTail can move
    // them to the start.
    Signal s(44100, 2, loop + 1.0);
    Tone pad;
    pad.wave = Wave::Saw;
    pad.lowpass = 1200.0;
    pad.amp = 0.07;
    pad.env = Pad(0.3, 0.6);
    Tone bass;
    bass.wave = Wave::Triangle;
    bass.amp = 0.35;
    bass.env = Envelope{0.005, 0.15, 0.6, 0.08};
    for (size_t bar = 0; bar < song.chords.size(); ++bar)
    {
        double root = NoteFrequency(song.chords[bar]);
        double start = bar * beat * 4.0;
        // These are the equal-tempered steps of three and four semitones, 2^(3/12) and 2^(4/12);
        // 1.498307 below is 2^(7/12), the fifth.
        double third = song.minor ? 1.189207 : 1.259921;
        for (double ratio : {1.0, third, 1.498307})
        {
            Tone t = pad;
            t.start = start;
            // Held until 0.3 s before the bar ends, so the 0.6 s release overlaps the next bar's
            // 0.3 s attack.
            t.length = beat * 4.0 - 0.3;
            t.freq = root * 2.0 * ratio;
            // Spreads the chord by pitch: the root lands at -0.3, the third near the centre and
            // the fifth at about 0.3.
            t.pan = (ratio - 1.25) * 1.2;
            AddTone(s, t);
        }
        for (int b = 0; b < 4; ++b)
        {
            Tone t = bass;
            t.start = start + b * beat;
            t.length = beat * 0.7;
            // The bass sits an octave below the named root and the pads an octave above it; the
            // third beat moves up to the fifth. For A2, 110 Hz, the bass plays 55 Hz and about
            // 82.4 Hz.
            t.freq = root / 2.0 * (b == 2 ? 1.498307 : 1.0);
            AddTone(s, t);
        }
        if (song.drums)
        {
            for (int b = 0; b < 4; ++b)
            {
                double at = start + b * beat;
                // Kick on beats 1 and 3, snare on 2 and 4, with a hi-hat half a beat after each.
                if (b % 2 == 0)
                    Kick(s, at, 0.6);
                else
                    Snare(s, at, 0.35, song.seed + static_cast<uint32_t>(bar * 8 + b));
                // Hi-hat and snare seeds cannot meet: b stays below 4, and 100 leaves a remainder
                // of 4 when divided by 8, so the two sets have different remainders.
                HiHat(s, at + eighth, 0.12, song.seed + 100 + static_cast<uint32_t>(bar * 8 + b));
            }
        }
    }
    Tone lead;
    lead.wave = Wave::Square;
    lead.lowpass = 2800.0;
    lead.amp = 0.14;
    lead.pan = 0.15;
    lead.env = Envelope{0.01, 0.12, 0.5, 0.12};
    lead.vibratoHz = 5.5;
    lead.vibratoDepth = 0.08;
    AddLine(s, song.lead, eighth, 0.0, lead, 0.85);
    // Folding comes before levelling because adding the tail to the start can raise the peak.
    WrapTail(s, loop);
    Normalize(s, 0.85);
    return s;
}

struct Preset
{
    // Called when the preset is rendered, so building or listing the map synthesizes nothing.
    std::function<Signal()> make;
    bool oneShot; // fade the ends; loops keep them
};

// ---- the battle board's own cues: a new deal, icons coming to rest, four in
// a row, a lost turn and a combo.

// A soft landing thud, two variants.
Signal StopIcon(int variant)
{
    Signal s(44100, 1, 0.18);
    Tone t;
    t.freq = variant == 1 ? 190.0 : 230.0;
    t.freqEnd = t.freq * 0.5;
    t.length = 0.02;
    t.amp = 0.7;
    t.env = Pluck(0.07);
    AddTone(s, t);
    Tone tap;
    tap.wave = Wave::Noise;
    tap.lowpass = variant == 1 ? 1800.0 : 2400.0;
    tap.length = 0.005;
    tap.amp = 0.25;
    tap.env = Pluck(0.02);
    tap.seed = 20u + uint32_t(variant);
    AddTone(s, tap);
    return s;
}

// Adds to the caller's map. Assigning to a name that is already there replaces that preset without
// notice, so names must be unique across the functions that fill the map.
void AddBoardPresets(std::map<std::string, Preset>& p)
{
    p["NewBoard"] = {[] { return Arpeggio({"C5", "E5", "G5", "C6", "E6"}, 0.045, Wave::Triangle, 0.22, 0.35); },
                     true};
    p["StopIcon1"] = {[] { return StopIcon(1); }, true};
    p["StopIcon2"] = {[] { return StopIcon(2); }, true};
    p["FourMatch"] = {[] { return Arpeggio({"E5", "G#5", "B5", "E6"}, 0.05, Wave::Square, 0.2, 0.35); }, true};
    p["FourMatchMonster"] = {[] { return Arpeggio({"E4", "G4", "Bb4", "E5"}, 0.06, Wave::Saw, 0.2, 0.35); },
                             true};
    p["LostTurn"] = {[] { return Arpeggio({"E4", "C4"}, 0.12, Wave::Saw, 0.25, 0.3); }, true};
    p["Combo"] = {[] { return Arpeggio({"G5", "C6", "E6", "G6"}, 0.035, Wave::Sine, 0.25, 0.4); }, true};
}

// ---- the cues of the last screens' effects: whose turn it is, the super
// bars, the magic slots, the inventory, the run, a monster's fall, the
// boss's storm, the map and the credits.

// Noise through a low-pass, `length` seconds with the envelope given.
Tone Rustle(double lowpass, double amp, Envelope env, uint32_t seed, double start = 0.0)
{
    Tone n;
    n.start = start;
    n.length = 0.01;
    n.wave = Wave::Noise;
    n.lowpass = lowpass;
    n.amp = amp;
    n.env = env;
    n.seed = seed;
    return n;
}

// Leaves 0.2 s beyond the held time, enough for the 0.15 s release. The end frequency is reached
// with the release, at seconds + 0.15.
Signal Sweep(double from, double to, double seconds, Wave wave, double lowpass, double amp)
{
    Signal s(44100, 1, seconds + 0.2);
    Tone t;
    t.freq = from;
    t.freqEnd = to;
    t.length = seconds;
    t.wave = wave;
    t.lowpass = lowpass;
    t.amp = amp;
    t.env = Envelope{0.02, 0.1, 0.8, 0.15};
    AddTone(s, t);
    return s;
}

Signal SuperAttack()
{
    Signal s = Sweep(140.0, 620.0, 0.45, Wave::Saw, 2200.0, 0.6);
    AddTone(s, Rustle(3000.0, 0.5, Envelope{0.3, 0.1, 0.5, 0.15}, 51));
    return s;
}

Signal SuperShield()
{
    Signal s(44100, 2, 1.1);
    Tone v;
    v.wave = Wave::Triangle;
    v.amp = 0.3;
    v.env = Pad(0.05, 0.5);
    v.vibratoHz = 7.0;
    v.vibratoDepth = 0.2;
    // Root, fifth and octave sound together; one voice is reused, with only its frequency changing
    // between calls.
    for (const char* note : {"D4", "A4", "D5"})
    {
        v.freq = NoteFrequency(note);
        v.length = 0.4;
        AddTone(s, v);
    }
    AddTone(s, Rustle(1200.0, 0.3, Envelope{0.15, 0.2, 0.3, 0.3}, 53));
    return s;
}

// Footsteps: soft thuds with a scuff, two a step.
Signal HeroRun()
{
    Signal s(44100, 1, 0.9);
    for (int i = 0; i < 4; ++i)
    {
        Tone t;
        t.start = 0.2 * i;
        // Alternates between 130 and 110 Hz so that successive steps differ like left and right
        // feet.
        t.freq = i % 2 ? 110.0 : 130.0;
        t.freqEnd = t.freq * 0.6;
        t.length = 0.01;
        t.amp = 0.6;
        t.env = Pluck(0.06);
        AddTone(s, t);
        AddTone(s, Rustle(2600.0, 0.2, Pluck(0.04), 60u + uint32_t(i), t.start + 0.01));
    }
    return s;
}

Signal MonsterDeath()
{
    Signal s = Sweep(220.0, 60.0, 0.7, Wave::Saw, 900.0, 0.55);
    Tone thud;
    thud.start = 0.75;
    thud.freq = 90.0;
    thud.freqEnd = 40.0;
    thud.length = 0.01;
    thud.amp = 0.9;
    thud.env = Pluck(0.25);
    // AddTone cannot lengthen a signal, so the 0.9 s sweep is copied into a 1.3 s one. The plain
    // sample copy works because both are mono at 44100 Hz.
    Signal out(44100, 1, 1.3);
    for (size_t i = 0; i < s.samples.size() && i < out.samples.size(); ++i)
        out.samples[i] = s.samples[i];
    AddTone(out, thud);
    AddTone(out, Rustle(700.0, 0.4, Pluck(0.2), 63, 0.75));
    return out;
}

Signal BossThunder()
{
    Signal s(44100, 2, 2.2);
    AddTone(s, Rustle(6000.0, 0.9, Envelope{0.002, 0.08, 0.0, 0.05}, 71));
    AddTone(s, Rustle(300.0, 1.0, Envelope{0.05, 0.6, 0.4, 1.2}, 73, 0.05));
    Tone rumble;
    rumble.freq = 45.0;
    // The slide from 45 to 32 Hz takes 1.6 s, the 0.6 s hold plus the 1.0 s release.
    rumble.freqEnd = 32.0;
    rumble.length = 0.6;
    rumble.wave = Wave::Saw;
    rumble.lowpass = 160.0;
    rumble.amp = 0.6;
    rumble.env = Envelope{0.1, 0.3, 0.6, 1.0};
    AddTone(s, rumble);
    return s;
}

// A low, slowly beating drone under the boss's entrance.
Signal BossDarkness()
{
    Signal s(44100, 2, 3.5);
    // The first two are 0.8 Hz apart, so their fundamentals swell together about once every 1.25
    // s. Both get the same pan, which keeps that beat equally deep on each side.
    for (double f : {55.0, 55.8, 82.4})
    {
        Tone t;
        t.freq = f;
        t.length = 2.4;
        t.wave = Wave::Saw;
        t.lowpass = 260.0;
        t.amp = 0.35;
        t.pan = f > 60 ? 0.4 : -0.3;
        t.env = Pad(0.8, 1.0);
        AddTone(s, t);
    }
    return s;
}

Signal CreditsChime()
{
    return SineLine("C5 G5 E5 A5 G5 C6", 0.22, 2.0, 3.0, 0.3, Pad(0.1, 1.2), 4.5, 0.1, 0.0);
}

void AddWorldPresets(std::map<std::string, Preset>& p)
{
    p["Turn"] = {[] { return Arpeggio({"G5", "D6"}, 0.08, Wave::Triangle, 0.3, 0.4); }, true};
    p["SuperAttack"] = {SuperAttack, true};
    p["SuperShield"] = {SuperShield, true};
    p["MagicIcon"] = {[] { return Arpeggio({"E6", "B6", "E7"}, 0.04, Wave::Sine, 0.2, 0.4); }, true};
    p["InvDrag"] = {[] { return Sweep(500.0, 900.0, 0.08, Wave::Noise, 1800.0, 0.5); }, true};
    // Uses the same samples as StopIcon1; in the Ogg file the title and serial number still differ
    // because they come from the name.
    p["InvDrop"] = {[] { return StopIcon(1); }, true};
    p["InvMoney"] = {[] { return Arpeggio({"E6", "B5", "E6", "G#6"}, 0.05, Wave::Square, 0.18, 0.3); }, true};
    p["HeroRun"] = {HeroRun, true};
    p["MonsterDeath"] = {MonsterDeath, true};
    p["BossThunder"] = {BossThunder, true};
    p["BossDarkness"] = {BossDarkness, true};
    p["MapNewCity"] = {[] {
                           return Arpeggio({"C5", "G5", "C6", "E6", "G6"}, 0.09, Wave::Triangle, 0.35, 0.6);
                       },
                       true};
    p["Credits"] = {CreditsChime, true};
}

// Builds the full table. Being a std::map it iterates in name order, which sets the order of
// --list and of a run without names.
std::map<std::string, Preset> Presets()
{
    std::map<std::string, Preset> p;
    p["Click"] = {Click, true};
    p["ButtonOver"] = {ButtonOver, true};
    p["ButtonClick"] = {ButtonClick, true};
    // The file names count from 1 and Pop's levels from 0. The lambda copies i because it runs
    // long after the loop has ended.
    for (int i = 1; i <= 6; ++i)
        p["IconPop" + std::to_string(i)] = {[i] { return Pop(i - 1); }, true};
    p["Swap"] = {Swap, true};
    p["SwordHit"] = {SwordHit, true};
    p["ShieldBlock"] = {ShieldBlock, true};
    p["Coin"] = {[] { return Arpeggio({"B5", "E6"}, 0.07, Wave::Square, 0.2, 0.3); }, true};
    p["Experience"] = {[] { return Arpeggio({"G5", "B5", "D6"}, 0.06, Wave::Triangle, 0.25, 0.4); }, true};
    p["Mana"] = {[] { return Arpeggio({"E5", "A5", "C#6", "E6"}, 0.05, Wave::Sine, 0.3, 0.5); }, true};
    p["Energy"] = {[] { return Arpeggio({"D5", "F#5", "A5"}, 0.05, Wave::Saw, 0.15, 0.3); }, true};
    p["MagicDust"] = {MagicDust, true};
    p["Fireball"] = {Fireball, true};
    p["Heal"] = {Heal, true};
    p["LevelUp"] = {LevelUp, true};
    p["Victory"] = {[] { return Jingle(true); }, true};
    p["Defeat"] = {[] { return Jingle(false); }, true};
    AddBoardPresets(p);
    AddWorldPresets(p);
    // Loops keep their ends so that they repeat seamlessly.
    static const std::pair<const char*, Song> kSongs[] = {
        {"MenuMusic",
         {84.0,
          {"A2", "F2", "C3", "G2"},
          "E5 - C5 - A4 - C5 E5 F5 - E5 - C5 - A4 - G4 - C5 - E5 - G5 - E5 - D5 - B4 - G4 -",
          true,
          false,
          5}},
        {"TownMusic",
         {100.0,
          {"C3", "G2", "A2", "F2"},
          "G4 C5 E5 G5 E5 C5 - - D5 B4 G4 B4 D5 - - - C5 E5 A5 - G5 E5 C5 - A4 C5 F5 - E5 - - -",
          false,
          false,
          7}},
        {"GameMusic1",
         {126.0,
          {"A2", "A2", "F2", "G2"},
          "A4 - C5 A4 E5 - C5 - A4 - C5 D5 E5 - - - F5 - E5 D5 C5 - A4 - G4 - B4 D5 G5 - - -",
          true,
          true,
          11}},
        {"GameMusic2",
         {132.0,
          {"D3", "Bb2", "C3", "A2"},
          "D5 - F5 - A5 - F5 D5 Bb4 - D5 - F5 - D5 - C5 - E5 - G5 - E5 C5 A4 - C#5 - E5 - - -",
          true,
          true,
          13}},
        {"GameMusic3",
         {120.0,
          {"E2", "C3", "D3", "B2"},
          "E5 G5 B5 G5 E5 - D5 - C5 E5 G5 E5 C5 - B4 - D5 F#5 A5 F#5 D5 - C5 - B4 D#5 F#5 B5 - - - -",
          true,
          true,
          17}},
    };
    // The lambdas keep a reference to their song and run after this function has returned, so
    // kSongs has to be static; a local array would leave them dangling.
    for (const auto& [name, song] : kSongs)
        p[name] = {[&song = song] { return Music(song); }, false};
    return p;
}

// One-shot builders return whatever level their layers add up to, so they are brought to a common
// peak here. Loops skip this because Music has set their level, and a fade would leave a dip at
// the join.
Signal Render(const std::string& name, const Preset& preset)
{
    Signal s = preset.make();
    if (preset.oneShot)
    {
        Normalize(s, 0.89);
        FadeEnds(s, 0.003);
    }
    (void)name;
    return s;
}

// Returns 2 so that callers can return its result directly as the exit code, distinct from 1 for a
// failed write.
int Usage()
{
    std::fprintf(stderr, "usage: sfxsynth [--wav] [--ogg] OUTDIR [NAME...]\n"
                         "       sfxsynth --list\n"
                         "       sfxsynth --tone HZ SECONDS AMPLITUDE RATE CHANNELS PAN OUTFILE\n");
    return 2;
}

bool EndsWith(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    // The length check must come first: with a string shorter than the suffix, the subtraction
    // would wrap round.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

int ToneCommand(int argc, char** argv)
{
    // The program name, --tone and the seven values make nine.
    if (argc != 9)
        return Usage();
    double hz = std::atof(argv[2]), seconds = std::atof(argv[3]), amp = std::atof(argv[4]);
    int rate = std::atoi(argv[5]), channels = std::atoi(argv[6]);
    double pan = std::atof(argv[7]);
    std::string out = argv[8];
    // atof and atoi give 0 for text that is not a number, so such input is rejected here for hz,
    // seconds, rate and channels.
    if (hz <= 0.0 || seconds <= 0.0 || rate < 1000 || (channels != 1 && channels != 2))
        return Usage();
    Signal s(rate, channels, seconds);
    // A steady tone with no envelope: the level is exact from the first sample.
    for (size_t k = 0; k < s.Frames(); ++k)
    {
        // The frequency is constant, so the phase can be computed directly from k and no rounding
        // error builds up along the tone.
        float v = static_cast<float>(amp * std::sin(2.0 * kPi * hz * k / rate));
        s.samples[k * channels] = channels == 2 ? static_cast<float>(v * std::min(1.0, 1.0 - pan)) : v;
        if (channels == 2)
            s.samples[k * channels + 1] = static_cast<float>(v * std::min(1.0, 1.0 + pan));
    }
    // The match is case-sensitive, and any name not ending in .ogg is written as WAV.
    bool ok = EndsWith(out, ".ogg") ? WriteOgg(s, out, "tone", 0.5f) : WriteWav(s, out);
    if (!ok)
        std::fprintf(stderr, "sfxsynth: cannot write %s\n", out.c_str());
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Recognized as the first argument alone and handled before the preset table is built.
    if (argc >= 2 && std::strcmp(argv[1], "--tone") == 0)
        return ToneCommand(argc, argv);
    auto presets = Presets();
    bool wav = false, ogg = false;
    int i = 1;
    // Options end at the first argument without a dash, which becomes OUTDIR; anything after that
    // is taken as a preset name, even if it starts with a dash.
    for (; i < argc && argv[i][0] == '-'; ++i)
    {
        if (std::strcmp(argv[i], "--wav") == 0)
            wav = true;
        else if (std::strcmp(argv[i], "--ogg") == 0)
            ogg = true;
        else if (std::strcmp(argv[i], "--list") == 0)
        {
            for (const auto& [name, preset] : presets)
                std::printf("%s%s\n", name.c_str(), preset.oneShot ? "" : " (loop)");
            return 0;
        }
        else
            return Usage();
    }
    if (!wav && !ogg)
        wav = ogg = true;
    if (i >= argc)
        return Usage();
    std::string dir = argv[i++];
    // An empty OUTDIR is left empty, so the files go to the current directory rather than to the
    // root.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    std::vector<std::string> names;
    for (; i < argc; ++i)
        names.push_back(argv[i]);
    if (names.empty())
        for (const auto& entry : presets)
            names.push_back(entry.first);
    // An unknown name or a failed write is counted and the run goes on, so one bad name does not
    // hold back the others.
    int failures = 0;
    for (const auto& name : names)
    {
        auto it = presets.find(name);
        if (it == presets.end())
        {
            std::fprintf(stderr, "sfxsynth: no preset named %s\n", name.c_str());
            ++failures;
            continue;
        }
        // Rendered once and shared, so the WAV and the Ogg file come from the same samples.
        Signal s = Render(name, it->second);
        if (wav && !WriteWav(s, dir + name + ".wav"))
        {
            std::fprintf(stderr, "sfxsynth: cannot write %s%s.wav\n", dir.c_str(), name.c_str());
            ++failures;
        }
        if (ogg && !WriteOgg(s, dir + name + ".ogg", name, 0.4f))
        {
            std::fprintf(stderr, "sfxsynth: cannot write %s%s.ogg\n", dir.c_str(), name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

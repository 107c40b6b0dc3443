// Every parameter of a patch: its block, its offset, its maximum (values run 0 to it), how
// the instrument shows it, and the dotted name by which users and scripts call it
// ("upper.p1.tvf.cutoff", "patch.keymode"). A new parameter is one line of a field list
// below; everything that names, shows, reads or checks a parameter goes through here.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "d50/instrument.h"

namespace d50 {

enum class Shown : uint8_t {
  Number,     // value + shift, with a sign where the field is signed ("-12", "0", "+7")
  Note,       // a key: value + note_base as a MIDI note ("C4")
  BiasPoint,  // 0-63 "<A1".."<C7", 64-127 ">A1"..">C7"
  Label,      // labels[value]
};

struct Field {
  std::string_view name;   // within its block: "tvf.cutoff"
  std::string_view title;  // as the parameter list says it
  uint8_t offset = 0;
  uint8_t max = 0;
  int8_t shift = 0;
  bool sign = false;
  Shown shown = Shown::Number;
  std::span<const std::string_view> labels{};
  uint8_t note_base = 0;
};

inline constexpr std::string_view kWaveforms[] = {"SQU", "SAW"};
inline constexpr std::string_view kKeyModes[] = {"WHOLE",  "DUAL",     "SPLIT",    "SEPARATE",  "WHOLE-S",
                                                 "DUAL-S", "SPLIT-US", "SPLIT-LS", "SEPARATE-S"};
inline constexpr std::string_view kLfoWaves[] = {"TRI", "SAW", "SQU", "RND"};

// A tone's structures, shown 1-7: which of its partials sound a PCM wave (the others are
// synthesized), and whether the two are ring modulated.
struct Structure {
  bool pcm1, pcm2, ring;
};
inline constexpr Structure kStructures[] = {
    {false, false, false}, {false, false, true}, {true, false, false}, {true, false, true},
    {false, true, true},   {true, true, false},  {true, true, true},
};

namespace fields {
constexpr Field num(std::string_view name, std::string_view title, int offset, int max, int shift = 0) {
  return {name, title, uint8_t(offset), uint8_t(max), int8_t(shift), false, Shown::Number, {}, 0};
}
// Centred on the middle of its range: 0-14 shown -7 to +7.
constexpr Field centred(std::string_view name, std::string_view title, int offset, int max) {
  return {name, title, uint8_t(offset), uint8_t(max), int8_t(-(max / 2)), true, Shown::Number, {}, 0};
}
constexpr Field note(std::string_view name, std::string_view title, int offset, int max, int base) {
  return {name, title, uint8_t(offset), uint8_t(max), 0, false, Shown::Note, {}, uint8_t(base)};
}
constexpr Field bias(std::string_view name, std::string_view title, int offset) {
  return {name, title, uint8_t(offset), 127, 0, false, Shown::BiasPoint, {}, 33};  // A1
}
constexpr Field label(std::string_view name, std::string_view title, int offset, std::span<const std::string_view> l) {
  return {name, title, uint8_t(offset), uint8_t(l.size() - 1), 0, false, Shown::Label, l, 0};
}
}  // namespace fields

// Partial blocks: bytes 0-53.
inline constexpr Field kPartialFields[] = {
    fields::note("wg.pitch.coarse", "WG pitch coarse", 0, 72, 24),  // C1-C7
    fields::centred("wg.pitch.fine", "WG pitch fine", 1, 100),
    fields::num("wg.pitch.keyfollow", "WG pitch keyfollow", 2, 16),
    fields::num("wg.lfo.mode", "WG LFO mode", 3, 3),
    fields::num("wg.penv.mode", "WG P-ENV mode", 4, 2),
    fields::num("wg.bender.mode", "WG bender mode", 5, 2),
    fields::label("wg.waveform", "WG waveform", 6, kWaveforms),
    fields::num("wg.pcm.wave", "WG PCM wave number", 7, 99, 1),
    fields::num("wg.pw.width", "WG pulse width", 8, 100),
    fields::centred("wg.pw.velocity", "WG PW velocity range", 9, 14),
    fields::num("wg.pw.lfo.select", "WG PW LFO select", 10, 5),
    fields::num("wg.pw.lfo.depth", "WG PW LFO depth", 11, 100),
    fields::centred("wg.pw.aftertouch", "WG PW aftertouch range", 12, 14),
    fields::num("tvf.cutoff", "TVF cutoff frequency", 13, 100),
    fields::num("tvf.resonance", "TVF resonance", 14, 30),
    fields::num("tvf.keyfollow", "TVF keyfollow", 15, 14),
    fields::bias("tvf.bias.point", "TVF bias point/direction", 16),
    fields::centred("tvf.bias.level", "TVF bias level", 17, 14),
    fields::num("tvf.env.depth", "TVF ENV depth", 18, 100),
    fields::num("tvf.env.velocity", "TVF ENV velocity range", 19, 100),
    fields::num("tvf.env.depth.keyfollow", "TVF ENV depth keyfollow", 20, 4),
    fields::num("tvf.env.time.keyfollow", "TVF ENV time keyfollow", 21, 4),
    fields::num("tvf.env.t1", "TVF ENV T1", 22, 100),
    fields::num("tvf.env.t2", "TVF ENV T2", 23, 100),
    fields::num("tvf.env.t3", "TVF ENV T3", 24, 100),
    fields::num("tvf.env.t4", "TVF ENV T4", 25, 100),
    fields::num("tvf.env.t5", "TVF ENV T5", 26, 100),
    fields::num("tvf.env.l1", "TVF ENV L1", 27, 100),
    fields::num("tvf.env.l2", "TVF ENV L2", 28, 100),
    fields::num("tvf.env.l3", "TVF ENV L3", 29, 100),
    fields::num("tvf.env.sustain", "TVF ENV sustain level", 30, 100),
    fields::num("tvf.env.end", "TVF ENV end level", 31, 1),
    fields::num("tvf.lfo.select", "TVF LFO select", 32, 5),
    fields::num("tvf.lfo.depth", "TVF LFO depth", 33, 100),
    fields::centred("tvf.aftertouch", "TVF aftertouch range", 34, 14),
    fields::num("tva.level", "TVA level", 35, 100),
    fields::num("tva.velocity", "TVA velocity range", 36, 100),
    fields::bias("tva.bias.point", "TVA bias point/direction", 37),
    fields::num("tva.bias.level", "TVA bias level", 38, 12, -12),  // -12 to 0
    fields::num("tva.env.t1", "TVA ENV T1", 39, 100),
    fields::num("tva.env.t2", "TVA ENV T2", 40, 100),
    fields::num("tva.env.t3", "TVA ENV T3", 41, 100),
    fields::num("tva.env.t4", "TVA ENV T4", 42, 100),
    fields::num("tva.env.t5", "TVA ENV T5", 43, 100),
    fields::num("tva.env.l1", "TVA ENV L1", 44, 100),
    fields::num("tva.env.l2", "TVA ENV L2", 45, 100),
    fields::num("tva.env.l3", "TVA ENV L3", 46, 100),
    fields::num("tva.env.sustain", "TVA ENV sustain level", 47, 100),
    fields::num("tva.env.end", "TVA ENV end level", 48, 1),
    fields::num("tva.env.velocity", "TVA ENV velocity follow", 49, 4),
    fields::num("tva.env.time.keyfollow", "TVA ENV time keyfollow", 50, 4),
    fields::num("tva.lfo.select", "TVA LFO select", 51, 5),
    fields::num("tva.lfo.depth", "TVA LFO depth", 52, 100),
    fields::centred("tva.aftertouch", "TVA aftertouch range", 53, 14),
};

// Common blocks, one a tone: bytes 10-47 (0-9 are the tone's name).
inline constexpr Field kCommonFields[] = {
    fields::num("structure", "structure", 10, 6, 1),
    fields::num("penv.velocity", "P-ENV velocity range", 11, 2),
    fields::num("penv.time.keyfollow", "P-ENV time keyfollow", 12, 4),
    fields::num("penv.t1", "P-ENV T1", 13, 50),
    fields::num("penv.t2", "P-ENV T2", 14, 50),
    fields::num("penv.t3", "P-ENV T3", 15, 50),
    fields::num("penv.t4", "P-ENV T4", 16, 50),
    fields::centred("penv.l0", "P-ENV L0", 17, 100),
    fields::centred("penv.l1", "P-ENV L1", 18, 100),
    fields::centred("penv.l2", "P-ENV L2", 19, 100),
    fields::centred("penv.sustain", "P-ENV sustain level", 20, 100),
    fields::centred("penv.end", "P-ENV end level", 21, 100),
    fields::num("pitch.lfo.depth", "pitch mod LFO depth", 22, 100),
    fields::num("pitch.lever", "pitch mod lever", 23, 100),
    fields::num("pitch.aftertouch", "pitch mod aftertouch", 24, 100),
    fields::label("lfo1.waveform", "LFO-1 waveform", 25, kLfoWaves),
    fields::num("lfo1.rate", "LFO-1 rate", 26, 100),
    fields::num("lfo1.delay", "LFO-1 delay", 27, 100),
    fields::num("lfo1.sync", "LFO-1 sync", 28, 2),
    fields::label("lfo2.waveform", "LFO-2 waveform", 29, kLfoWaves),
    fields::num("lfo2.rate", "LFO-2 rate", 30, 100),
    fields::num("lfo2.delay", "LFO-2 delay", 31, 100),
    fields::num("lfo2.sync", "LFO-2 sync", 32, 1),
    fields::label("lfo3.waveform", "LFO-3 waveform", 33, kLfoWaves),
    fields::num("lfo3.rate", "LFO-3 rate", 34, 100),
    fields::num("lfo3.delay", "LFO-3 delay", 35, 100),
    fields::num("lfo3.sync", "LFO-3 sync", 36, 1),
    fields::num("eq.low.freq", "low EQ frequency", 37, 15),
    fields::centred("eq.low.gain", "low EQ gain", 38, 24),
    fields::num("eq.high.freq", "high EQ frequency", 39, 21),
    fields::num("eq.high.q", "high EQ Q", 40, 8),
    fields::centred("eq.high.gain", "high EQ gain", 41, 24),
    fields::num("chorus.type", "chorus type", 42, 7, 1),
    fields::num("chorus.rate", "chorus rate", 43, 100),
    fields::num("chorus.depth", "chorus depth", 44, 100),
    fields::num("chorus.balance", "chorus balance", 45, 100),
    fields::num("partial.mute", "partial mute", 46, 3),
    fields::num("partial.balance", "partial balance", 47, 100),
};

// The patch block: bytes 18-39 (0-17 are the patch's name).
inline constexpr Field kPatchFields[] = {
    fields::label("keymode", "key mode", 18, kKeyModes),
    fields::note("split.point", "split point", 19, 60, 36),  // C2-C7
    fields::num("portamento.mode", "portamento mode", 20, 2),
    fields::num("hold.mode", "hold mode", 21, 2),
    fields::centred("upper.keyshift", "upper tone key shift", 22, 48),
    fields::centred("lower.keyshift", "lower tone key shift", 23, 48),
    fields::centred("upper.fine", "upper tone fine tune", 24, 100),
    fields::centred("lower.fine", "lower tone fine tune", 25, 100),
    fields::num("bender.range", "bender range", 26, 12),
    fields::centred("aftertouch.bend", "aftertouch bend range", 27, 24),
    fields::num("portamento.time", "portamento time", 28, 100),
    fields::num("output.mode", "output mode", 29, 3, 1),
    fields::num("reverb.type", "reverb type", 30, 31, 1),
    fields::num("reverb.balance", "reverb balance", 31, 100),
    fields::num("volume", "total volume", 32, 100),
    fields::num("tone.balance", "tone balance", 33, 100),
    fields::num("chase.mode", "chase mode", 34, 2),
    fields::num("chase.level", "chase level", 35, 100),
    fields::num("chase.time", "chase time", 36, 100),
    fields::num("midi.tx.channel", "MIDI transmit channel", 37, 16),
    fields::num("midi.rx.separate", "MIDI separate receive channel", 38, 16),
    fields::num("midi.tx.program", "MIDI transmit program change", 39, 100),
};

constexpr std::span<const Field> fields_of(Block block) {
  switch (block) {
    case Block::UpperCommon:
    case Block::LowerCommon: return kCommonFields;
    case Block::Patch: return kPatchFields;
    default: return kPartialFields;
  }
}
// "upper.p1", "upper.common", "patch"; and the instrument's words, "upper partial 1".
std::string_view block_prefix(Block block);
std::string_view block_title(Block block);
// The order the instrument groups them in: the patch, then each tone's common block and
// its partials.
inline constexpr Block kShownOrder[] = {Block::Patch,         Block::UpperCommon, Block::UpperPartial1,
                                        Block::UpperPartial2, Block::LowerCommon, Block::LowerPartial1,
                                        Block::LowerPartial2};

struct Param {
  Block block{};
  const Field* field = nullptr;
  constexpr int byte() const { return block_start(block) + field->offset; }  // in the patch
  constexpr int max() const { return field->max; }
};

namespace detail {
constexpr size_t kParamCount = 4 * std::size(kPartialFields) + 2 * std::size(kCommonFields) + std::size(kPatchFields);
constexpr std::array<Param, kParamCount> make_params() {
  std::array<Param, kParamCount> out{};
  size_t n = 0;
  for (int b = 0; b < kBlockCount; ++b)
    for (const Field& f : fields_of(static_cast<Block>(b))) out[n++] = {static_cast<Block>(b), &f};
  return out;
}
}  // namespace detail
// Every parameter, in the order of the bytes.
inline constexpr std::array<Param, detail::kParamCount> kParams = detail::make_params();

// "upper.p1.tvf.cutoff".
std::string param_name(const Param& p);
// By dotted name, or by byte of the patch (0-447); null when none is there.
const Param* find_param(std::string_view name);
const Param* param_at(int patch_byte);
const Param* param_at(Block block, int offset);

// As the instrument shows it: "SPLIT", "C4", "-12", "3". A stored value past the maximum
// is shown as a number still (a label's as its stored value).
std::string shown_text(const Param& p, int value);
// A shown value or label (case ignored) back to the stored value; false when it is neither
// or falls outside 0 to the maximum.
bool parse_shown(const Param& p, std::string_view text, int& value);
// "0 to 100", "-7 to +7", "C1 to C7", "SQU, SAW".
std::string range_text(const Param& p);

// The names: the patch's and each tone's, from byte 0 of their block.
struct NameField {
  std::string_view name;  // "patch.name"
  Block block;
  int chars;
};
inline constexpr NameField kNameFields[] = {
    {"patch.name", Block::Patch, kPatchNameChars},
    {"upper.common.name", Block::UpperCommon, kToneNameChars},
    {"lower.common.name", Block::LowerCommon, kToneNameChars},
};
const NameField* find_name_field(std::string_view name);

using PatchView = std::span<const uint8_t, kPatchBytes>;
inline int value_of(PatchView patch, const Param& p) { return patch[p.byte()]; }
// The decoded characters, trailing blanks kept.
std::string name_of(PatchView patch, const NameField& field);
// The text in the character set, padded with blanks; false (nothing written) when it is
// too long or holds a character the set has not got.
bool put_name(std::span<uint8_t, kPatchBytes> patch, const NameField& field, std::string_view text);
// "'Fat_Saw' is not a name: up to 18 of A-Z a-z 0-9 - and space".
std::string name_refusal(const NameField& field, std::string_view text);

// A stored value above its parameter's maximum: damage the checksums cannot see.
struct PastRange {
  const Param* param;
  int value;
};
std::vector<PastRange> values_past_range(PatchView patch);
// "lower.p2.tva.level 101 > 100".
std::string past_range_text(const PastRange& past);

}  // namespace d50

#include "d50/parameters.h"

#include <cctype>

namespace d50 {

namespace {

constexpr std::string_view kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string note_text(int midi_note) {
  return std::string(kNoteNames[midi_note % 12]) + std::to_string(midi_note / 12 - 1);
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// "C4", "c#4": a MIDI note; false for anything else.
bool parse_note(std::string_view text, int& midi_note) {
  for (int n = 11; n >= 0; --n) {  // "C#" before "C"
    const std::string_view name = kNoteNames[n];
    if (text.size() <= name.size() || !same_text(text.substr(0, name.size()), name)) continue;
    const std::string_view octave = text.substr(name.size());
    if (octave.size() > 2 || octave.find_first_not_of("0123456789") != std::string_view::npos) return false;
    midi_note = (std::stoi(std::string(octave)) + 1) * 12 + n;
    return true;
  }
  return false;
}

// "-12", "+7", "3".
bool parse_number(std::string_view text, int& n) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (!parse_number(text.substr(1), n) || text[1] == '+' || text[1] == '-') return false;
    if (text[0] == '-') n = -n;
    return true;
  }
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  n = std::stoi(std::string(text));
  return true;
}

std::string signed_text(int n, bool sign) { return (sign && n > 0 ? "+" : "") + std::to_string(n); }

}  // namespace

std::string_view block_prefix(Block block) {
  switch (block) {
    case Block::UpperPartial1: return "upper.p1";
    case Block::UpperPartial2: return "upper.p2";
    case Block::UpperCommon: return "upper.common";
    case Block::LowerPartial1: return "lower.p1";
    case Block::LowerPartial2: return "lower.p2";
    case Block::LowerCommon: return "lower.common";
    case Block::Patch: break;
  }
  return "patch";
}

std::string_view block_title(Block block) {
  switch (block) {
    case Block::UpperPartial1: return "upper partial 1";
    case Block::UpperPartial2: return "upper partial 2";
    case Block::UpperCommon: return "upper common";
    case Block::LowerPartial1: return "lower partial 1";
    case Block::LowerPartial2: return "lower partial 2";
    case Block::LowerCommon: return "lower common";
    case Block::Patch: break;
  }
  return "patch";
}

std::string param_name(const Param& p) { return std::string(block_prefix(p.block)) + "." + std::string(p.field->name); }

const Param* find_param(std::string_view name) {
  for (const Param& p : kParams) {
    const std::string_view prefix = block_prefix(p.block);
    if (name.size() == prefix.size() + 1 + p.field->name.size() && name.substr(0, prefix.size()) == prefix &&
        name[prefix.size()] == '.' && name.substr(prefix.size() + 1) == p.field->name)
      return &p;
  }
  return nullptr;
}

const Param* param_at(Block block, int offset) {
  for (const Param& p : kParams)
    if (p.block == block && p.field->offset == offset) return &p;
  return nullptr;
}

const Param* param_at(int patch_byte) {
  if (patch_byte < 0 || patch_byte >= kPatchBytes) return nullptr;
  return param_at(static_cast<Block>(patch_byte / kBlockBytes), patch_byte % kBlockBytes);
}

std::string shown_text(const Param& p, int value) {
  const Field& f = *p.field;
  switch (f.shown) {
    case Shown::Number: return signed_text(value + f.shift, f.sign);
    case Shown::Note: return note_text(value + f.note_base);
    case Shown::BiasPoint: return (value < 64 ? "<" : ">") + note_text(f.note_base + value % 64);
    case Shown::Label:
      if (value >= 0 && static_cast<size_t>(value) < f.labels.size()) return std::string(f.labels[value]);
      break;
  }
  return std::to_string(value);
}

bool parse_shown(const Param& p, std::string_view text, int& value) {
  const Field& f = *p.field;
  int v = -1;
  switch (f.shown) {
    case Shown::Number:
      if (!parse_number(text, v)) return false;
      v -= f.shift;
      break;
    case Shown::Note:
      if (!parse_note(text, v)) return false;
      v -= f.note_base;
      break;
    case Shown::BiasPoint:
      if (text.empty() || (text[0] != '<' && text[0] != '>') || !parse_note(text.substr(1), v)) return false;
      v -= f.note_base;
      if (v < 0 || v > 63) return false;
      if (text[0] == '>') v += 64;
      break;
    case Shown::Label:
      for (size_t i = 0; i < f.labels.size(); ++i)
        if (same_text(text, f.labels[i])) v = static_cast<int>(i);
      break;
  }
  if (v < 0 || v > f.max) return false;
  value = v;
  return true;
}

std::string range_text(const Param& p) {
  const Field& f = *p.field;
  if (f.shown == Shown::Label) {
    std::string out;
    for (size_t i = 0; i < f.labels.size(); ++i) out += (i ? ", " : "") + std::string(f.labels[i]);
    return out;
  }
  return shown_text(p, 0) + " to " + shown_text(p, f.max);
}

const NameField* find_name_field(std::string_view name) {
  for (const NameField& n : kNameFields)
    if (n.name == name) return &n;
  return nullptr;
}

std::string name_of(PatchView patch, const NameField& field) {
  std::string out;
  for (int c = 0; c < field.chars; ++c) out += decode_name_char(patch[block_start(field.block) + c]);
  return out;
}

bool put_name(std::span<uint8_t, kPatchBytes> patch, const NameField& field, std::string_view text) {
  if (static_cast<int>(text.size()) > field.chars) return false;
  for (char c : text)
    if (encode_name_char(c) < 0) return false;
  for (int c = 0; c < field.chars; ++c)
    patch[block_start(field.block) + c] =
        static_cast<uint8_t>(c < static_cast<int>(text.size()) ? encode_name_char(text[c]) : 0);
  return true;
}

std::string name_refusal(const NameField& field, std::string_view text) {
  return "'" + std::string(text) + "' is not a name: up to " + std::to_string(field.chars) +
         " of A-Z a-z 0-9 - and space";
}

std::vector<PastRange> values_past_range(PatchView patch) {
  std::vector<PastRange> out;
  for (const Param& p : kParams)
    if (value_of(patch, p) > p.max()) out.push_back({&p, value_of(patch, p)});
  return out;
}

std::string past_range_text(const PastRange& past) {
  return param_name(*past.param) + " " + std::to_string(past.value) + " > " + std::to_string(past.param->max());
}

}  // namespace d50

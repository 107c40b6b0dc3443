// A patch as the library keeps it: the sound (every byte but the name) and the name's 18
// codes apart, so that one sound under several names is stored once and found as one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "d50/instrument.h"

namespace syxbox::library {

constexpr int kSoundBytes = d50::kPatchBytes - d50::kPatchNameChars;  // 430
// The bank area past its 64 patches: 34,688 - 64 x 448.
constexpr int kBankAreaBytes = d50::kBankAreaBytes;
constexpr int kBankTailBytes = kBankAreaBytes - d50::kPatchAreaBytes;  // 6016

using Patch = std::array<uint8_t, d50::kPatchBytes>;
using Sound = std::array<uint8_t, kSoundBytes>;
using NameCodes = std::array<uint8_t, d50::kPatchNameChars>;

Sound sound_of(const Patch& patch);
NameCodes name_codes_of(const Patch& patch);
Patch patch_from(const Sound& sound, const NameCodes& name);

// FNV-1a, 64 bits, as SQLite's signed integer. A match is confirmed by the bytes.
int64_t content_hash(const uint8_t* bytes, size_t count);

// The 18 decoded characters, trailing blanks dropped; kept as they are (a code of 7Fh
// stays 7Fh), for storing and searching.
std::string decoded_name(const NameCodes& name);
// A name for a terminal: each control or non-ASCII character as '?'.
std::string printable(std::string_view text);
// "1 patch", "2 patches".
std::string counted(long long n, const char* one, const char* many);

// Seven-bit bytes packed eight to seven, as stored: a sound's 430 bytes in 377.
constexpr size_t packed_size(size_t count) { return (count * 7 + 7) / 8; }
constexpr int kPackedSoundBytes = static_cast<int>(packed_size(kSoundBytes));
std::vector<uint8_t> pack7(const uint8_t* bytes, size_t count);
// False when `packed` is not the packing of `count` bytes.
bool unpack7(const uint8_t* packed, size_t packed_count, uint8_t* out, size_t count);

// A patch's two tones.
enum class Tone { Upper, Lower };
constexpr Tone kTones[] = {Tone::Upper, Tone::Lower};
const char* tone_word(Tone tone);  // "upper", "lower"

// What a sound is: every parameter of the instrument's table, its names and the bytes no
// parameter uses aside. Patches alike in every parameter are one sound; a key is the hash
// of the values, and a match is confirmed by them.
int64_t sound_key(const Patch& patch);
bool same_sound(const Patch& a, const Patch& b);
// A tone: its common block and its two partials, its name aside; an upper and a lower
// tone alike in them are one tone.
int64_t tone_key(const Patch& patch, Tone tone);
bool same_tone(const Patch& a, Tone in_a, const Patch& b, Tone in_b);
// A tone's name, trailing blanks dropped.
std::string tone_name(const Patch& patch, Tone tone);

// True when every byte is below 80h, as the synthesizer stores them.
bool seven_bit(const uint8_t* bytes, size_t count);

}  // namespace syxbox::library

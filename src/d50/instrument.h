// The D-50 as it is, on the standard library alone: its memory areas and addresses, how a
// bank travels in packets, the name character set, the Roland checksum and the messages.
// Everything else of ours that speaks of the instrument reads it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace d50 {

// A patch: seven blocks of 64 bytes, in the synthesizer's own order.
enum class Block : uint8_t {
  UpperPartial1,
  UpperPartial2,
  UpperCommon,
  LowerPartial1,
  LowerPartial2,
  LowerCommon,
  Patch
};
constexpr int kBlockCount = 7;
constexpr int kBlockBytes = 64;
constexpr int kPatchBytes = kBlockCount * kBlockBytes;  // 448
constexpr int block_start(Block block) { return static_cast<int>(block) * kBlockBytes; }

// Addresses and sizes travel as three 7-bit bytes, most significant first.
constexpr uint32_t address(uint8_t high, uint8_t mid, uint8_t low) {
  return (uint32_t(high & 0x7F) << 14) | (uint32_t(mid & 0x7F) << 7) | (low & 0x7F);
}
constexpr void address_bytes(uint32_t value, uint8_t out[3]) {
  out[0] = static_cast<uint8_t>((value >> 14) & 0x7F);
  out[1] = static_cast<uint8_t>((value >> 7) & 0x7F);
  out[2] = static_cast<uint8_t>(value & 0x7F);
}
// "02-0F-00".
std::string address_text(uint32_t value);

// The temporary area: the patch the synthesizer plays now. A get or send moves it in two
// parts, 256 bytes and then 192 (256 = 2 x 128, so the second starts at 00-02-00).
constexpr uint32_t kTempArea = address(0x00, 0x00, 0x00);
constexpr int kPart1Bytes = 256;
constexpr int kPart2Bytes = kPatchBytes - kPart1Bytes;  // 192
constexpr uint32_t kPart2Address = kTempArea + kPart1Bytes;
static_assert(kPart2Address == address(0x00, 0x02, 0x00));

// The bank area: 64 patches, then reverb types 17-32 (188 data bytes each, sent as two
// 4-bit halves a byte).
constexpr uint32_t kBankArea = address(0x02, 0x00, 0x00);
constexpr int kPatchCount = 64;
constexpr int kPatchAreaBytes = kPatchCount * kPatchBytes;  // 28,672
constexpr uint32_t kReverbArea = kBankArea + kPatchAreaBytes;
static_assert(kReverbArea == address(0x03, 0x60, 0x00));
constexpr int kReverbBlockCount = 16;
constexpr int kFirstBankReverb = 17;
constexpr int kReverbDataBytes = 188;
constexpr int kReverbBlockBytes = 2 * kReverbDataBytes;                                  // 376
constexpr int kBankAreaBytes = kPatchAreaBytes + kReverbBlockCount * kReverbBlockBytes;  // 34,688
static_assert(kBankAreaBytes == 34688);
// n is 0-63.
constexpr uint32_t patch_address(int n) { return kBankArea + static_cast<uint32_t>(n) * kPatchBytes; }

// A bulk dump moves the bank area in packets of 256 data bytes, the last of 128.
constexpr int kPacketBytes = 256;
constexpr int kPacketCount = 136;
constexpr int kLastPacketBytes = kBankAreaBytes - (kPacketCount - 1) * kPacketBytes;  // 128
static_assert(kLastPacketBytes == 128);
constexpr int kPatchPackets = kPatchAreaBytes / kPacketBytes;  // 112: the 64 patches exactly
constexpr uint32_t packet_address(int packet) { return kBankArea + static_cast<uint32_t>(packet) * kPacketBytes; }
constexpr int packet_bytes(int packet) { return packet == kPacketCount - 1 ? kLastPacketBytes : kPacketBytes; }
// Where byte k (0-447) of patch n (0-63) travels: the packets' data run on as one stream.
struct PacketPlace {
  int packet;
  int offset;  // among the packet's data bytes
};
constexpr PacketPlace patch_byte_place(int n, int k) {
  const int s = n * kPatchBytes + k;
  return {s / kPacketBytes, s % kPacketBytes};
}

// A bank kept as a dump brings it: each packet in a slot of its own, its three address
// bytes and its data, FFh where its checksum came, then F7h where the slot still has room
// (only the last, of 128 data bytes, has); the rest of a slot is zero.
constexpr int kAddressBytes = 3;
constexpr uint8_t kSlotEnd = 0xFF;
constexpr int kSlotCount = kPacketCount;
constexpr int kSlotBytes = kAddressBytes + kPacketBytes + 1;  // 260
constexpr int kBankImageBytes = kSlotCount * kSlotBytes;      // 35,360
static_assert(kBankImageBytes == 35360);
constexpr void slot_address(int slot, uint8_t out[3]) { address_bytes(packet_address(slot), out); }
// Where byte i (0-34,687) of the bank area lies in a bank image: byte k of patch n is
// byte n x 448 + k of the area. The address bytes of each slot are stepped over.
constexpr int image_offset(int i) { return i / kPacketBytes * kSlotBytes + kAddressBytes + i % kPacketBytes; }
// The bank area's 34,688 bytes into a bank image of as many bytes, every slot as a dump
// keeps it; and the area back out of an image (its address and end bytes not looked at).
void image_of_area(const uint8_t* area, uint8_t* image);
void area_of_image(const uint8_t* image, uint8_t* area);

// The temporary area kept as a get brings it: its two parts in records of their own, each
// its address, its data, its checksum and F7h, in room for this many bytes.
constexpr int kPartRecordBytes = 280;
static_assert(kAddressBytes + kPart1Bytes + 2 <= kPartRecordBytes);

// Names: a tone's in bytes 0-9 of its common block, the patch's in bytes 0-17 of the
// patch block.
constexpr int kToneNameChars = 10;
constexpr int kPatchNameChars = 18;
constexpr int kPatchNameOffset = block_start(Block::Patch);  // 384
constexpr int kNameCodeMax = 63;
// 0 space, 1-26 A-Z, 27-52 a-z, 53-61 1-9, 62 0, 63 '-'; a code past 63 stands for itself.
constexpr char decode_name_char(int code) {
  code &= 0xFF;
  if (code == 0) return ' ';
  if (code <= 26) return static_cast<char>(code + 64);
  if (code <= 52) return static_cast<char>(code + 70);
  if (code <= 61) return static_cast<char>(code - 4);
  if (code == 62) return '0';
  if (code == 63) return '-';
  return static_cast<char>(code);
}
// The code of a character of the set, or -1 for one it has not got.
constexpr int encode_name_char(char c) {
  if (c == ' ') return 0;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= 'a' && c <= 'z') return c - 'a' + 27;
  if (c >= '1' && c <= '9') return c - '1' + 53;
  if (c == '0') return 62;
  if (c == '-') return 63;
  return -1;
}

// (0 - sum) AND 7Fh over a message's address and data bytes.
constexpr uint8_t checksum(const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>((0u - sum) & 0x7F);
}

// The messages: F0 41 00 14, a command, a body, F7.
constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kRoland = 0x41;
constexpr uint8_t kDevice = 0x00;
constexpr uint8_t kModel = 0x14;
constexpr int kHeaderBytes = 5;  // up to and with the command
enum Command : uint8_t {
  kRQ1 = 0x11,  // request, one-way: address and size
  kDT1 = 0x12,  // data, one-way
  kWSD = 0x40,  // want to send: address and size
  kRQD = 0x41,  // request, handshake: address and size
  kDAT = 0x42,  // data, handshake
  kACK = 0x43,
  kEOD = 0x45,
  kERR = 0x4E,  // the receiver's "send that packet again"
  kRJC = 0x4F,  // rejection: ends a handshake transfer
};
// "RQ1" and so on, or nullptr for a byte that is none of them.
const char* command_name(uint8_t command);
// Whether the command carries an address and a size, or an address and data.
constexpr bool carries_size(uint8_t c) { return c == kRQ1 || c == kWSD || c == kRQD; }
constexpr bool carries_data(uint8_t c) { return c == kDT1 || c == kDAT; }

using Bytes = std::vector<uint8_t>;
// Whole messages, F0 to F7.
Bytes short_message(Command command);                                                  // ACK, EOD, ERR, RJC
Bytes request_message(Command command, uint32_t address, uint32_t size);               // RQ1, WSD, RQD
Bytes data_message(Command command, uint32_t address, std::span<const uint8_t> data);  // DT1, DAT
// The requests a transfer starts with.
Bytes temp_area_request();  // RQ1 of the whole temporary area
Bytes bank_dump_request();  // RQD of the whole bank area
Bytes bank_load_request();  // WSD of the whole bank area

// A message recognised: ours (Roland, device 0, the D-50), a command of the set, a body
// of the command's shape. Data and checksum are as received.
struct Message {
  Command command{};
  uint32_t address = 0;
  uint32_t size = 0;              // for RQ1, WSD, RQD
  std::span<const uint8_t> data;  // for DT1, DAT
  bool checksum_good = true;      // for the messages that carry one
};
// One whole message F0 ... F7; nothing when it is not one of ours in a shape we know.
std::optional<Message> recognise(std::span<const uint8_t> message);

}  // namespace d50

// Whether a bank image or a pair of patch records holds what the synthesizer sends and
// stores: the area's addresses, 7-bit data and the end bytes where the layout puts them.
// Every path that takes a bank or a patch in (a dump, a file, an import) judges it here,
// and every path that sends one out checks it here first.
#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace syxbox {

constexpr int kLastSlot = kSlotCount - 1;
constexpr int kFullPacketBytes = d50::kPacketBytes;  // data bytes of every packet but the last
constexpr int kLastPacketBytes = d50::kLastPacketBytes;
constexpr int kPart1DataBytes = d50::kPart1Bytes;  // patch bytes 0-255, at 00-00-00
constexpr int kPart2DataBytes = d50::kPart2Bytes;  // patch bytes 256-447, at 00-02-00

enum class RecordFault : uint8_t {
  None,
  Address,      // not the address this slot or part belongs at
  Length,       // the end marker is not right after the expected number of data bytes
  NotSevenBit,  // an address, data or checksum byte of 80h or above
  Checksum,     // a patch record whose checksum does not match its bytes
};

// The three 7-bit address bytes of bank packet `slot` (02-00-00 + 256 x slot), and of part
// 0 or 1 of the temporary area (00-00-00, 00-02-00).
void slot_address(int slot, uint8_t out[3]);
void part_address(int part, uint8_t out[3]);
// 256, or 128 for the last slot.
int slot_data_bytes(int slot);

// One slot of bank_image as a dump stores it: address, data, FFh; F7h after the FFh when
// it still falls inside the slot.
RecordFault check_slot(const uint8_t* slot_bytes, int slot);
// The first bad slot (its fault in *fault when not null), or -1 when all 136 are good.
int check_bank_image(const uint8_t* image, RecordFault* fault = nullptr);

// One record of rx_patch as a get stores it: address, data, checksum, F7h.
RecordFault check_patch_record(const uint8_t* record, int part);
// The first bad record (0 or 1, its fault in *fault when not null), or -1 when both are good.
int check_patch_records(const uint8_t records[2][kRxRecordBytes], RecordFault* fault = nullptr);

// A short English phrase for a fault ("wrong address"), for messages.
const char* record_fault_text(RecordFault fault);

}  // namespace syxbox

// The program state and the buffers the main menu owns for the whole run, and the
// program-wide buffers the operations share.
#pragma once

#include <cstdint>

#include "d50/instrument.h"

namespace syxbox {

constexpr int kSlotBytes = d50::kSlotBytes;  // address, data, the end marker: 260
constexpr int kSlotCount = d50::kSlotCount;
constexpr int kBankImageBytes = d50::kBankImageBytes;  // 35360
constexpr int kPatchBytes = d50::kPatchBytes;
constexpr int kRxRecordBytes = d50::kPartRecordBytes;
// Ends byte lists to send and cut-short records; a slot of the bank image is sent as one.
constexpr uint8_t kListEnd = d50::kSlotEnd;
constexpr int kTxPartBytes = 280;
constexpr int kNameEntryBytes = 19;
constexpr int kNameCount = d50::kPatchCount;
constexpr int kScreenSaveBytes = 4000;
constexpr int kPopupSaveAreaBytes = 1316;
constexpr int kBankFileNameBytes = 14;

// Flags, each 0 or 1.
extern uint8_t patch_ready;
extern uint8_t bank_ready;
extern uint8_t bank_in_synth;
extern uint8_t keep_position;
// The bank, the patch held was got from the synthesizer (or changed by the editor) and not
// saved to a file since: the program asks before it quits. One just loaded from a file is
// never unsaved.
extern uint8_t bank_unsaved;
extern uint8_t patch_unsaved;

// Owned by the main menu.
extern uint8_t bank_image[kBankImageBytes];
extern uint8_t screen_save[kScreenSaveBytes];
extern uint8_t popup_save[kPopupSaveAreaBytes];
extern char bank_file_name[kBankFileNameBytes];

// Program-wide.
extern uint8_t patch_rows[7][64];
extern uint8_t tx_part1[kTxPartBytes];
extern uint8_t tx_part2[kTxPartBytes];
extern uint8_t rx_patch[2][kRxRecordBytes];
extern char name_table[kNameCount][kNameEntryBytes];

// Display type, bits 4-5 of the equipment word: 3 monochrome, 2 colour.
extern uint16_t video_mode;
// The interrupt level of the interface.
extern uint8_t irq_level;
// The synthesizer's device byte, 00h-0Fh (its MIDI channel less one): every message sent
// carries it, and only answers that carry it are taken.
extern uint8_t device_byte;
// A channel message's status byte (B0h, 90h, C0h) on the unit's MIDI channel: the D-50 takes
// them on the channel its device byte is the number of, less one.
inline uint8_t on_unit_channel(uint8_t status) { return static_cast<uint8_t>(status | device_byte); }

}  // namespace syxbox

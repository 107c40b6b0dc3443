#include "state/program_state.h"

#include <cstring>

#include "state/state_reset.h"

namespace syxbox {

uint8_t patch_ready = 0;
uint8_t bank_ready = 0;
uint8_t bank_in_synth = 0;
uint8_t keep_position = 0;
uint8_t bank_unsaved = 0;
uint8_t patch_unsaved = 0;
uint8_t patch_edited = 0;

uint8_t bank_image[kBankImageBytes];
uint8_t screen_save[kScreenSaveBytes];
uint8_t popup_save[kPopupSaveAreaBytes];
char bank_file_name[kBankFileNameBytes];

uint8_t patch_rows[7][64];
uint8_t tx_part1[kTxPartBytes];
uint8_t tx_part2[kTxPartBytes];
uint8_t rx_patch[2][kRxRecordBytes];
char name_table[kNameCount][kNameEntryBytes];

uint16_t video_mode = 2;
uint8_t irq_level = 2;
uint8_t device_byte = 0;

namespace {
const StateReset reset_hook([] {
  patch_ready = bank_ready = bank_in_synth = keep_position = 0;
  bank_unsaved = patch_unsaved = patch_edited = 0;
  std::memset(bank_image, 0, sizeof bank_image);
  std::memset(screen_save, 0, sizeof screen_save);
  std::memset(popup_save, 0, sizeof popup_save);
  std::memset(bank_file_name, 0, sizeof bank_file_name);
  std::memset(patch_rows, 0, sizeof patch_rows);
  std::memset(tx_part1, 0, sizeof tx_part1);
  std::memset(tx_part2, 0, sizeof tx_part2);
  std::memset(rx_patch, 0, sizeof rx_patch);
  std::memset(name_table, 0, sizeof name_table);
  video_mode = 2;
  irq_level = 2;
  device_byte = 0;
});
}  // namespace

}  // namespace syxbox

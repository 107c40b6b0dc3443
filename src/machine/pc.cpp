// The program's view of the machine: each call goes to the current machine.
#include "machine/pc.h"

#include "machine/machine.h"

namespace pc {

uint8_t inp(uint16_t port) { return machine::current().inp(port); }
void outp(uint16_t port, uint8_t value) { machine::current().outp(port, value); }
void disable() { machine::current().disable(); }
void enable() { machine::current().enable(); }
bool interrupts_enabled() { return machine::current().interrupt_flag(); }
Handler get_vector(uint8_t vector) { return machine::current().get_vector(vector); }
void set_vector(uint8_t vector, Handler handler) { machine::current().set_vector(vector, handler); }
void int86(uint8_t number, Regs& regs) { machine::current().int86(number, regs); }
uint8_t* video_memory(uint16_t) { return machine::current().video(); }
void set_cursor_position(int col, int row) { machine::current().set_cursor_position(col, row); }
void pause_ms(unsigned ms) { machine::current().pause_ms(ms); }
void yield() { machine::current().yield(); }
void write_stdout(const char* text, size_t n) { machine::current().write_stdout(text, n); }
void write_stderr(const char* text, size_t n) { machine::current().write_stderr(text, n); }
int read_stdin_char() { return machine::current().read_stdin_char(); }
void exit_program(int status) { machine::current().exit_program(status); }
void terminate_program(int status) { machine::current().terminate_program(status); }

}  // namespace pc

// Port output: an OUT instruction reaches the machine at once.
#include "dos/dos_services.h"
#include "machine/machine.h"

void outp(std::uint16_t port, std::uint8_t value) { pc98::machine().out(port, value); }

// The service directory: service names to URLs, as published by the online service, kept in two
// tables so that readers holding a URL of the current table are never disturbed by a new fetch;
// the "services" request module that fills it and the head instance's machine that fetches it.
#pragma once
#include <cstdint>

#include "lud3lib/lud3lib_api.h"
#include "lud3lib/state_machine.h"

struct ludnet3_instance;

// Instance event bits of the directory machine (events 0..3 = bits 13..16).
enum { SERVDIR_BIT_START = 13, SERVDIR_BIT_UNUSED = 14, SERVDIR_BIT_REFRESH = 15,
       SERVDIR_BIT_DONE = 16 };

extern "C" {

// Makes the two tables of `table_size` bytes each (once; later calls keep them). 0 or -1.
int servdir_create(int table_size);
// The URL of `name` in the current table, taking a read hold on it (*slot = 0 or 1); NULL and
// *slot = -1 when absent (no hold). Any thread; the URL stays valid until the hold is given back.
const char *servdir_lookup(const char *name, int *slot);
// Gives a hold back; slots other than 0 and 1 are ignored.
void servdir_release(int slot);
// Writing the other table (one writer at a time): begin empties it, add appends a pair, publish
// makes it current. Each is refused (-1) while the write table has holds; add also when full.
int servdir_begin();
int servdir_add(const char *name, const char *url);
int servdir_publish();

// Registers the module "services" (cipher 1). 0 or -1.
int servdir_module_register();
// Sets where the directory is fetched: the domain given to ludnet3_init (at most 31
// characters) completes the host label of the setting HB_LUDNET_DIRECTORY_HOST.
void servdir_set_domain(const char *domain);
// The directory URL into `dst`: its length, or -1 when it would exceed 63 characters.
int servdir_url(char *dst, int size);

// The directory machine of a head instance (its worker runs it). NULL without memory.
sm_machine *servdir_machine_new(ludnet3_instance *head);
// Runs the machine for an instance event bit 13..16.
void servdir_machine_event(sm_machine *m, int bit);

}  // extern "C"

// The game's online client: finds the cabinet's adapter, starts one client instance of the
// online-service library on "HBNET LUDNET3 TMP", registers the game's request modules and answers
// for the whole game whether a request may be sent now (net_get_status). Only in regions J and A
// with the online switch on; otherwise no thread starts and the status reads 101.
#pragma once
#include <cstddef>
#include <cstdint>

struct ludnet3_instance;
struct os_adapter;
class worker_thread;

// Service indexes of the game's callers (0 posevent, 2 numbering, 3 userdata, 4 userid,
// 5 keepalive, 6 ntp); the name, or null outside the table.
const char *net_service_name(int k);

// Boot ("MAIN LOOP").
int net_read_develop_client();  // the INI value of "DEVELOP_CLIENT"; sets the developer flag
void net_create_thread();
void net_start_thread();        // takes the network options for the scan
int net_get_boot_status();      // 0 starting, 2000 no network, 1 up
void net_resume_thread();       // the game flow's retry; also rescans a client parked without adapter

// Status, in this order: 1 starting, 502 (k > 0 only) no URL for service k else 0, -101 fatal,
// 101 not started or no adapter, 102 bad software id, 103 scan not good, 104 no instance,
// 12 not connected, 11 server maintenance, 0 ready. Any thread.
int net_get_status(int k);
int net_check_service_url(int k);  // 502 when the directory has no URL for service k, else 0
// 0 pending, 1 connected, 2002 service failure, 911 anything else (no instance included).
int net_services_check();
bool net_is_connected();
int net_get_service_error();
void net_set_init_state(int32_t v);
int32_t net_get_init_state();
void net_set_busy(int b);

// Accessors (no locking).
ludnet3_instance *net_get_instance();
const char *net_get_sicstr();
const char *net_get_machine_id_string();
const os_adapter *net_get_adapter_addresses(int *count);
int net_is_develop_client();
int net_get_url(char *dest, int size, const char *name);  // null name: "local"; 0 or -1
int net_get_service_url(char *dest, int size, int k);

// The system's text of the last OS error; with show non-zero it is also logged as the message
// box of the cabinet would show it. The error code.
int net_show_last_error(int show);

// The adapter scan and the machine-id string (also for tests).
void net_scan_adapters();
// "%02X" of the 10-byte machine id, or, when it is missing, "0100" and the 6 MAC bytes; false
// without either. out holds 21 bytes.
bool net_build_machine_id_string(const uint8_t *machine_id, bool id_missing, const uint8_t *mac,
                                 char out[21]);

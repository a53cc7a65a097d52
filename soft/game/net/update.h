// The online data update: at boot the "ONLINE UPDATE" thread lists the service's packages and
// looks on the update CD; after the boot's decision it fetches the package, verifies it, unpacks
// it into its own folder under "E:/J42/hb_update/" and writes the new cabinet file list. Nothing
// is installed before the package is verified and nothing lands outside its folder.
#pragma once
#include <cstdint>
#include <cstdio>

struct xrpc_context;

// Statuses: 0 none, 1 initialised, 2 waiting for a decision, 3 transferring, 4 downloaded,
// 5 writing the list, 6 source missing, 7 installed, 8 cancelled, -101 failed, -201
// initialisation failed (-101 and below are never overwritten). Any thread.
int upd_init();              // 1, or -201
int upd_start_thread();      // 0 started, 1 not created (status -201)
int upd_get_status();
int upd_status_is(int value);
int upd_get_source_flags();  // bit 0 a package on the server, bit 1 one on the CD
void upd_set_decision(int decision);  // 1 server, 2 CD, 3 cancel
int upd_is_busy();
void upd_cleanup();          // nothing while busy

// File lists and folder helpers. Paths are game paths ("E:/J42/...") or host paths.
// Writes the new list from the package's rows 1..count-1 (row 0 is the contents list) and the
// cabinet list: 0 written; 1 a row cannot be split or the list cannot be created; 2 no cabinet
// list (the new one holds its two header lines); -101 a file's CRC cannot be computed.
int flst_merge_write(const char *new_list_path, const char *rows, int count, int row_size,
                     const char *cabinet_list_path);
// Copies the tree `src` into `dest`, keeping files already there: 1 when `dest` begins with `src`
// or `src` is no folder, else 0.
int upd_copy_tree(const char *dest, const char *src);
// Creates a folder (one trailing "/" ignored), its parents too when `recursive`: 0 made or there.
int upd_make_dirs(const char *path, int recursive);
// 0 with the name after the last "/" and the folder up to and including it (no "/": all name,
// folder unchanged); 1 when the path ends with "/" or the name with its "/" passes max_name.
int upd_split_path(const char *path, char *name_out, char *folder_out, int max_name);
// Copies a file into `folder` under its own name: 1 done, 0 when either cannot be opened.
int upd_copy_file(const char *path, const char *folder);
// Copies up to n bytes; stops early at the end of src. The bytes copied.
int64_t upd_copy_bytes(std::FILE *dest, std::FILE *src, int64_t n);

// What the update takes from the game's online client: its RPC context and software id, given by
// the client when its instance is made. The package list is asked only with a context and the
// client's status 0; otherwise only the CD is looked at.
void upd_set_client(xrpc_context *ctx, const char *software_id);

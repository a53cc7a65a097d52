// The open-file table (minimal until the file layer lands).
#include "core/file_table.h"

#include "platform/os/drives.h"

FILE *file_open(const char *path, const char *mode) { return std::fopen(os_host_path(path).c_str(), mode); }
int file_close(FILE *stream) { return stream && std::fclose(stream) == 0 ? 0 : -1; }
void file_close_all() {}

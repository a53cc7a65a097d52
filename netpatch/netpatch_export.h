// Export marker of the online-update utility library's C interface.
#pragma once

#ifdef __cplusplus
#define NETPATCH_API extern "C" __attribute__((visibility("default")))
#else
#define NETPATCH_API __attribute__((visibility("default")))
#endif

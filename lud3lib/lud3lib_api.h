// Export marker of the online-service client library's interface.
#pragma once

#if defined(LUD3LIB_BUILD)
#define LUD3_API __attribute__((visibility("default")))
#else
#define LUD3_API
#endif

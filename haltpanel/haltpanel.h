// The fatal-error dialog library's one export.
#pragma once

#if defined(HALTPANEL_BUILD)
#define HALTPANEL_API __attribute__((visibility("default")))
#else
#define HALTPANEL_API
#endif

extern "C" {
// Shows "HARDWARE ERROR" and the message in a modal black dialog covering both screens, one copy
// in the middle of each screen; returns when Enter or Esc closed it (at once when no dialog could
// be made). The text is not copied: the caller keeps it alive during the call. One call at a time.
HALTPANEL_API void HaltPanel(const char *message);
}

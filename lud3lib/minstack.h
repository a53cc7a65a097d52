// A stack of up to six 5-bit values (1-31) packed into one 32-bit word, the value pushed last in
// the low five bits. Response handlers keep one in their packet to know which element they are in.
#pragma once
#include <cstdint>

#include "lud3lib/lud3lib_api.h"

typedef uint32_t minstack;

extern "C" {

// `value`, or 0 when refused (value outside 1..31, or six values held).
LUD3_API int minstack_push(minstack *stack, int value);
// The low five bits (0 when empty); the word shifts right by 5.
LUD3_API int minstack_pop(minstack *stack);
LUD3_API int minstack_peek(const minstack *stack);
// Empties the stack; returns `stack`.
LUD3_API minstack *minstack_clr(minstack *stack);

}  // extern "C"

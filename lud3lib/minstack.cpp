// The packed small stack.
#include "lud3lib/minstack.h"

extern "C" {

int minstack_push(minstack *stack, int value) {
  if (!stack || value < 1 || value > 31) return 0;
  if (*stack >> 25) return 0;  // the sixth slot (bits 25-29) is in use
  *stack = (*stack << 5) | uint32_t(value);
  return value;
}

int minstack_pop(minstack *stack) {
  if (!stack) return 0;
  const int v = int(*stack & 31);
  *stack >>= 5;
  return v;
}

int minstack_peek(const minstack *stack) { return stack ? int(*stack & 31) : 0; }

minstack *minstack_clr(minstack *stack) {
  if (stack) *stack = 0;
  return stack;
}

}  // extern "C"

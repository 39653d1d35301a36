#pragma once
// The game draws random numbers with arc4random, which this C library lacks; the web build
// includes this header in every game source.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
// Uniformly random 32 bits from the browser's cryptographic generator.
uint32_t arc4random(void);
#ifdef __cplusplus
}
#endif

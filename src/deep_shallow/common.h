// Fixed-width types and constants shared by every file of the suffix sorter.
#ifndef STRMINE_DEEP_SHALLOW_COMMON_H
#define STRMINE_DEEP_SHALLOW_COMMON_H

#include <cstdint>

typedef int32_t Int32;
typedef uint32_t UInt32;
typedef uint16_t UInt16;
typedef uint8_t UChar;
typedef uint8_t Bool;

// Bit 30 of an ftab entry: the small bucket that starts there is in final order.
#define BUCKET_SORTED_FLAG 0x40000000
#define CLEAR_SORTED_FLAG 0xBFFFFFFF

// Largest legal Mk_qs_thresh: the insertion sort's tables hold this many entries.
#define MK_QS_THRESH_MAX 30

// Texts must fit 30-bit positions (bit 30 of ftab is the sorted flag).
#define DS_MAX_TEXT_SIZE 1073741823

#endif

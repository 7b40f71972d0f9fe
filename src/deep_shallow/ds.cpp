// Bucket driver of the deep-shallow suffix sorter, and the run state shared by its stages.
#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/internal.h"

// Run state: assigned at the start of every ds_ssort call.
UChar* Text;
Int32 Text_size;
UChar* Upper_text_limit;
Int32* Sa;
Int32 ftab[65537];
Int32 runningOrder[256];
Int32 Anchor_num;
Int32* Anchor_rank;
UInt16* Anchor_offset;

// Statistics counters: they only grow over the life of the process.
Int32 Calls_helped_sort;
Int32 Calls_anchor_sort_forw;
Int32 Calls_anchor_sort_backw;
Int32 Calls_pseudo_anchor_sort_forw;
Int32 Calls_deep_sort;

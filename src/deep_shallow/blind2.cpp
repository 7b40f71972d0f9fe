// Blind sort: sorts a small group of suffixes with a known common prefix by inserting them,
// longest last, into a blind trie (a compacted trie that keeps only branching depths and
// branching characters) and reading its leaves back in order.
#include <cstdio>
#include <cstdlib>

#include "deep_shallow/internal.h"

namespace deep_shallow {

typedef struct nodex {
  Int32 skip;  // internal: depth at which the children branch; leaf: -1
  UChar key;   // the character at the parent's skip depth of every suffix below
  union {
    struct nodex* down;  // internal: first child
    Int32 suf;           // leaf: text position of its suffix
  };
  struct nodex* right;  // next sibling, keys in non-decreasing order
} node;

// Node pool: chunks of NODES_PER_CHUNK nodes, free again at the end of each call; the first
// kKeptChunks stay allocated for the thread's next calls (blind sorts are many and small, and
// on threads their allocations contended for the allocator's lock), the others are released.
// Every thread has a pool (bufn, bufn_num, chunks_used, free_num and the chunk list
// freearr_init, or freearr_big once it outgrew it), a descent path (Stack, kept likewise up to
// kKeptStack entries) and an output cursor (Aux) of its own.
#define NODES_PER_CHUNK 1000
#define FREEARR_INIT SortThread::kFreearrInit
constexpr int kKeptChunks = SortThread::kKeptChunks;
constexpr Int32 kKeptStack = SortThread::kKeptStack;

// Every chunk of the pool, in order: the current call has taken the first chunks_used.
static inline void** chunk_list(SortThread& c) {
  return c.freearr_big ? c.freearr_big : c.freearr_init;
}

static int neg_integer_cmp(const void* a, const void* b) {
  return *static_cast<const Int32*>(b) - *static_cast<const Int32*>(a);
}

// Keeps room for one more chunk in freearr. The chunk list grows as needed: a group of
// a few million suffixes needs more than the initial FREEARR_INIT chunks.
static void grow_freearr(SortThread& c) {
  int size = 2 * (c.freearr_big ? c.freearr_size : FREEARR_INIT);
  void** arr = static_cast<void**>(malloc(size * sizeof(void*)));
  if (arr == NULL) ds_out_of_memory("Out of mem (new_node2)\n");
  void** old = chunk_list(c);
  for (int i = 0; i < c.free_num; i++) arr[i] = old[i];
  free(c.freearr_big);
  c.freearr_big = arr;
  c.freearr_size = size;
}

static node* new_node__blind_ssort(SortThread& c) {
  if (c.bufn_num == 0) {
    if (c.chunks_used < c.free_num) {
      c.bufn = static_cast<node*>(chunk_list(c)[c.chunks_used++]);
    } else {
      if (c.free_num == (c.freearr_big ? c.freearr_size : FREEARR_INIT)) grow_freearr(c);
      c.bufn = static_cast<node*>(malloc(NODES_PER_CHUNK * sizeof(node)));
      if (c.bufn == NULL) ds_out_of_memory("Out of mem (new_node1)\n");
      chunk_list(c)[c.free_num++] = c.bufn;
      c.chunks_used = c.free_num;
    }
    c.bufn_num = NODES_PER_CHUNK - 1;
  } else {
    c.bufn_num--;
  }
  return c.bufn++;
}

static void free_node_mem(SortThread& c) {
  void** chunks = chunk_list(c);
  for (int i = c.free_num - 1; i >= 0; i--) free(chunks[i]);
  free(c.freearr_big);
  c.freearr_big = nullptr;
  c.freearr_size = 0;
  c.free_num = 0;
  c.chunks_used = 0;
  c.bufn_num = 0;
}

// Ends a call: every node is free again, and the chunks past the first kKeptChunks and a
// descent path longer than kKeptStack are released.
static void reset_node_mem(SortThread& c) {
  void** chunks = chunk_list(c);
  for (int i = c.free_num - 1; i >= kKeptChunks; i--) free(chunks[i]);
  if (c.free_num > kKeptChunks) c.free_num = kKeptChunks;
  c.chunks_used = 0;
  c.bufn_num = 0;
  if (c.Stack_cap > kKeptStack) {
    free(c.Stack);
    c.Stack = nullptr;
    c.Stack_cap = 0;
  }
}

void blind_release(SortThread& c) {
  free_node_mem(c);
  free(c.Stack);
  c.Stack = nullptr;
  c.Stack_cap = 0;
}

// The leftmost leaf below head.
static inline node* get_leaf(node* head) {
  while (head->skip >= 0) head = head->down;
  return head;
}

// Descends from head along the suffix starting at s, reading one character per branching
// node, and records the path in Stack. Returns a leaf whose suffix has the longest common
// prefix with s among the suffixes in the trie.
static node* find_companion(SortThread& c, node* head, UChar* s) {
  c.Stack_size = 0;
  while (head->skip >= 0) {
    c.Stack[c.Stack_size++] = head;
    Int32 t = head->skip;
    if (s + t >= c.Upper_text_limit) return get_leaf(head);
    const UChar ch = s[t];
    node* p = head->down;
    while (p->key != ch) {
      if (p->key > ch || p->right == NULL) return get_leaf(head);
      p = p->right;
    }
    head = p;
  }
  c.Stack[c.Stack_size++] = head;
  return head;
}

// Number of equal leading bytes of b1 and b2, 16 per step, at most cmp_limit - 1. The end
// test is made once per block, so up to 15 bytes past cmp_limit may be read.
static inline Int32 get_lcp_unrolled(UChar* b1, UChar* b2, Int32 cmp_limit) {
  Int32 cmp2do = cmp_limit;
  do {
#define BLIND_CMP_BYTE(k) \
  if (b1[k] != b2[k]) {   \
    cmp2do -= k;          \
    goto done;            \
  }
    BLIND_CMP_BYTE(0)
    BLIND_CMP_BYTE(1)
    BLIND_CMP_BYTE(2)
    BLIND_CMP_BYTE(3)
    BLIND_CMP_BYTE(4)
    BLIND_CMP_BYTE(5)
    BLIND_CMP_BYTE(6)
    BLIND_CMP_BYTE(7)
    BLIND_CMP_BYTE(8)
    BLIND_CMP_BYTE(9)
    BLIND_CMP_BYTE(10)
    BLIND_CMP_BYTE(11)
    BLIND_CMP_BYTE(12)
    BLIND_CMP_BYTE(13)
    BLIND_CMP_BYTE(14)
    BLIND_CMP_BYTE(15)
#undef BLIND_CMP_BYTE
    b1 += 16;
    b2 += 16;
    cmp2do -= 16;
  } while (cmp2do > 0);
done:
  Int32 r = cmp_limit - cmp2do;
  return r < cmp_limit ? r : cmp_limit - 1;
}

// Comparisons shorter than this are not worth remembering a periodic run for.
#define BLIND_RUN_MIN_MATCH 64

// Common prefix length of two suffixes that share depth characters, capped at the depth of
// the last character of suf1 (suf1 is the shorter one, already in the trie).
// When the remembered periodic run holds both suffixes, the answer is read from it without
// scanning; a long periodic match found by scanning becomes the remembered run.
static inline Int32 compare_suffixes(SortThread& c, Int32 suf1, Int32 suf2, Int32 depth) {
  Int32 limit = c.Text_size - suf1 - depth;
  Int32 l = run_lcp(c, suf2 + depth, suf1 + depth);
  if (l >= 0) return depth + (l < limit - 1 ? l : limit - 1);
  l = get_lcp_unrolled(c.Text + depth + suf1, c.Text + depth + suf2, limit);
  add_work(c, l);
  if (l >= BLIND_RUN_MIN_MATCH && l >= suf1 - suf2) note_run(c, suf2 + depth, suf1 + depth, l);
  return depth + l;
}

// Inserts suffix suf, which branches from the trie at depth n; the other side of the branch
// has character mmchar there. The insertion point is the first node on the path left in
// Stack that is a leaf or branches at depth n or deeper (the last node if there is none).
// Depths grow along the path, so it is found from the bottom up, which is quick when the
// branch is deep. Afterwards Stack holds the path to the new leaf.
static void insert_suffix(SortThread& c, node* h, Int32 suf, int n, UChar mmchar) {
  int k = c.Stack_size - 1;
  while (k > 0 && c.Stack[k - 1]->skip >= n) k--;
  h = c.Stack[k];
  if (h->skip != n) {
    // Split: everything at h moves down to p, and h branches at depth n.
    node* p = new_node__blind_ssort(c);
    *p = *h;
    p->key = mmchar;
    p->right = NULL;
    h->skip = n;
    h->down = p;
  }
  // The new leaf goes before the first child whose key is >= ch. A child with the same key
  // exists only when the companion ended at depth n; the new, longer suffix then goes
  // before it and the traversal swaps the pair back.
  const UChar ch = c.Text[suf + n];
  node** pp = &h->down;
  while (*pp != NULL && (*pp)->key < ch) pp = &(*pp)->right;
  node* leaf = new_node__blind_ssort(c);
  leaf->skip = -1;
  leaf->key = ch;
  leaf->suf = suf;
  leaf->right = *pp;
  *pp = leaf;
  c.Stack_size = k + 1;
  c.Stack[c.Stack_size++] = leaf;
}

// Writes the suffixes of the leaves below root in order through the output cursor. Of two
// neighbouring siblings with equal keys the later one (the shorter suffix) is written first.
// Iterative, with Stack as work list: the trie of a group with nested repeats can be as high
// as the group is large. Every pending entry holds at least one unwritten leaf, so Stack's
// room for n entries suffices.
static void traverse_trie(SortThread& c, node* root) {
  int sp = 0;
  c.Stack[sp++] = root;
  while (sp > 0) {
    node* h = c.Stack[--sp];
    if (h->skip < 0) {
      c.Aux[c.Aux_written++] = h->suf;
      continue;
    }
    // Push the children in output order, then reverse them so the first is on top.
    int first = sp;
    for (node* p = h->down; p != NULL;) {
      node* nextp = p->right;
      if (nextp != NULL && nextp->key == p->key) {
        c.Stack[sp++] = nextp;
        c.Stack[sp++] = p;
        p = nextp->right;
      } else {
        c.Stack[sp++] = p;
        p = nextp;
      }
    }
    for (int lo = first, hi = sp - 1; lo < hi; lo++, hi--) {
      node* t = c.Stack[lo];
      c.Stack[lo] = c.Stack[hi];
      c.Stack[hi] = t;
    }
  }
}

void blind_ssort(SortThread& c, Int32* a, Int32 n, Int32 depth) {
  forget_runs(c);
  blind_sort_group(c, a, n, depth);
}

void blind_sort_group(SortThread& c, Int32* a, Int32 n, Int32 depth) {
  // Descending positions: from here on each suffix inserted is longer than every suffix
  // already in the trie. (Groups of 0 or 1 are in order already; a may be null for 0.)
  if (n > 1) qsort(a, n, sizeof(Int32), neg_integer_cmp);

  // Suffixes that end within the common prefix are already in place, shortest first.
  Int32 j = 0;
  while (j < n && a[j] + depth >= c.Text_size) j++;
  if (j >= n - 1) return;

  // (A call that stopped with an exception left its nodes taken.)
  c.chunks_used = 0;
  c.bufn_num = 0;
  if (n > c.Stack_cap) {
    free(c.Stack);
    c.Stack_cap = 0;
    c.Stack = static_cast<node**>(malloc(n * sizeof(node*)));
    if (c.Stack == NULL) ds_out_of_memory("Out of memory! (blind_ssort)\n");
    c.Stack_cap = n;
  }
  c.Stack_size = 0;

  node nh;
  nh.skip = -1;
  nh.key = 0;
  nh.suf = a[j];
  nh.right = NULL;

  for (Int32 i = j + 1; i < n; i++) {
    // In a periodic run each suffix usually extends the one inserted before it, at the
    // bottom of an ever longer path. Stack holds the path to that leaf. If the remembered run
    // tells that the new suffix agrees with it beyond the depth of the leaf's parent, the
    // descent from the root would follow this very path (on every node above, the new
    // suffix has the path's key) and end at that leaf: it is the companion, and the descent
    // is skipped.
    Int32 aj = -1, lcp = 0;
    if (c.Stack_size >= 2) {
      node* last = c.Stack[c.Stack_size - 1];
      Int32 l = run_lcp(c, a[i] + depth, last->suf + depth);
      if (l >= 0) {
        Int32 limit = c.Text_size - last->suf - depth;
        lcp = depth + (l < limit - 1 ? l : limit - 1);
        if (lcp > c.Stack[c.Stack_size - 2]->skip) aj = last->suf;
      }
    }
    if (aj < 0) {
      aj = find_companion(c, &nh, c.Text + a[i])->suf;
      lcp = compare_suffixes(c, aj, a[i], depth);
    }
    UChar mmchar = c.Text[aj + lcp];
    insert_suffix(c, &nh, a[i], lcp, mmchar);
  }

  c.Aux = a;
  c.Aux_written = j;
  traverse_trie(c, &nh);

  reset_node_mem(c);
}

}  // namespace deep_shallow

#include "SAfor2DBnaive.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const int kLineBuf = 256;

// One opened database file. A regular file is read directly (one block read for raw text,
// two passes for FASTA); anything else (a pipe, /dev/stdin) cannot be sized or rewound, so its
// bytes are first read into memory and then handled exactly like a regular file's.
struct DbInput {
  const char* name = nullptr;
  FILE* f = nullptr;
  char* mem = nullptr;  // bytes of a non-regular input
  long long size = 0;   // bytes in the file (or in mem)
  bool regular = false;

  ~DbInput() { release(); }
  void release() {
    if (f) fclose(f);
    f = nullptr;
    free(mem);
    mem = nullptr;
  }
};

void report_unreadable(const char* name) {
  printf("<--> Error: Could not read %s !\n", name);
}

void report_too_large(long long bytes) {
  printf("<--> Error: The database text would hold %lld bytes; at most %d are supported !\n", bytes,
         kMaxTextLength);
}

void report_no_memory() {
  printf("<--> Error: Not enough memory for the database text !\n");
}

void report_bad_byte(const char* name, long long line) {
  printf("<--> Error: %s, line %lld: a string holds a byte of value 0 or 1 !\n", name, line);
}

// Reads a non-seekable input into memory, refusing more than the sorter can index.
bool slurp(DbInput& in) {
  size_t cap = 1 << 20, got = 0;
  char* buf = static_cast<char*>(malloc(cap));
  if (!buf) {
    report_no_memory();
    return false;
  }
  for (;;) {
    if (got == cap) {
      if (got > static_cast<size_t>(kMaxTextLength)) {
        free(buf);
        report_too_large(static_cast<long long>(got));
        return false;
      }
      size_t ncap = cap * 2;
      char* nbuf = static_cast<char*>(realloc(buf, ncap));
      if (!nbuf) {
        free(buf);
        report_no_memory();
        return false;
      }
      buf = nbuf;
      cap = ncap;
    }
    size_t r = fread(buf + got, 1, cap - got, in.f);
    got += r;
    if (r == 0) break;
  }
  if (ferror(in.f)) {
    free(buf);
    report_unreadable(in.name);
    return false;
  }
  fclose(in.f);
  in.f = nullptr;
  in.mem = buf;
  in.size = static_cast<long long>(got);
  return true;
}

// Makes a readable stream of an input examined by fstat: directories are refused, and
// non-regular inputs are read into memory and reopened as a memory stream.
bool prepare(DbInput& in, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    report_unreadable(in.name);
    return false;
  }
  in.regular = S_ISREG(st.st_mode);
  if (in.regular) {
    in.size = static_cast<long long>(st.st_size);
    return true;
  }
  if (!slurp(in)) return false;
  if (in.size > 0) {
    in.f = fmemopen(in.mem, static_cast<size_t>(in.size), "r");
    if (!in.f) {
      report_no_memory();
      return false;
    }
  }
  return true;
}

// Appends the bytes of one raw file at t + pos; closes the file's last line with a newline
// when it has none. Returns the new end, or -1 after a read error.
long long read_raw(DbInput& in, unsigned char* t, long long pos) {
  long long got;
  if (in.regular) {
    got = static_cast<long long>(fread(t + pos, 1, static_cast<size_t>(in.size), in.f));
    if (ferror(in.f)) {
      report_unreadable(in.name);
      return -1;
    }
  } else {
    got = in.size;
    if (got > 0) memcpy(t + pos, in.mem, static_cast<size_t>(got));
  }
  in.release();
  pos += got;
  if (got > 0 && t[pos - 1] != '\n') t[pos++] = '\n';
  return pos;
}

// Turns the newlines of t[from .. to-1] into separators and counts them; refuses bytes 0 and
// 1 inside a line. Returns the number of strings, or -1.
long long mark_raw_lines(unsigned char* t, long long from, long long to, const char* name) {
  long long lines = 0;
  for (long long p = from; p < to; ++p) {
    unsigned char c = t[p];
    if (c == '\n') {
      t[p] = 1;
      ++lines;
    } else if (c <= 1) {
      report_bad_byte(name, lines + 1);
      return -1;
    }
  }
  return lines;
}

}  // namespace

SAfor2DBnaive::SAfor2DBnaive(char* filename1, char* filename2, int format, ConstructSA* constr)
    : SA(nullptr), t(nullptr), anz1(0), anz2(0), anz(0), length(0), middle(0), bound(nullptr) {
  SA = construct(constr, filename1, filename2, format, 0);
}

SAfor2DBnaive::~SAfor2DBnaive() {
  free(t);
  free(SA);
  delete[] bound;
}

int SAfor2DBnaive::index(int i) {
  // Positions outside the strings have no string (the terminator, or a caller error).
  if (anz <= 0 || i <= bound[0] || i > bound[anz]) return -1;
  int re = anz, li = 0, mitte = re / 2;
  for (;;) {
    if (bound[mitte] < i) {
      if (i <= bound[mitte + 1]) return mitte;
      li = mitte;
    } else {
      re = mitte;
    }
    mitte = (li + re) / 2;
  }
}

int SAfor2DBnaive::readln(char* s, int n, FILE* iop) {
  int c = EOF;
  char* cs = s;
  int z = 0;
  while (--n > 0 && (c = getc(iop)) != EOF) {
    *cs++ = static_cast<char>(c);
    if (c == '\n') break;
    ++z;
  }
  *cs = 0;
  return (c == EOF && z == 0) ? -1 : z;
}

namespace {

// The FASTA reader: pieces of lines come from readln; only a line that begins with '>' is a
// header, and it is dropped whole; every other line after the first header is sequence.
struct FastaScan {
  long long bytes = 0;    // sequence bytes
  long long records = 0;  // header lines
};

}  // namespace

int* SAfor2DBnaive::construct(ConstructSA* constr, char* filename1, char* filename2, int format,
                              int overshoot) {
  DbInput in1, in2;
  in1.name = filename1;
  in2.name = filename2;
  struct stat fdstat, fdstat2;
  in1.f = fopen(filename1, "r");
  int stat_res = in1.f ? fstat(fileno(in1.f), &fdstat) : -1;
  in2.f = fopen(filename2, "r");
  int stat_res2 = in2.f ? fstat(fileno(in2.f), &fdstat2) : -1;

  if (!in1.f || !in2.f || stat_res != 0 || stat_res2 != 0) {
    printf("<--> Error: Could not open %s or %s !\n", filename1, filename2);
    return nullptr;
  }
  if (format != 1 && format != 2) {
    printf("Unknown format!\n");
    return nullptr;
  }
  if (!prepare(in1, fdstat) || !prepare(in2, fdstat2)) return nullptr;

  // Drops the partial text on every failure below.
  auto fail = [this]() -> int* {
    free(t);
    t = nullptr;
    return nullptr;
  };

  long long len = 0;
  long long n1 = 0, n2 = 0;
  if (format == 1) {
    long long upper = in1.size + in2.size;
    if (upper > kMaxTextLength) {
      report_too_large(upper);
      return nullptr;
    }
    // Room for a newline after each file's last line, and for the sorter's overshoot.
    t = static_cast<unsigned char*>(malloc(static_cast<size_t>(upper + 2 + overshoot + 1)));
    if (!t) {
      report_no_memory();
      return nullptr;
    }
    long long mid = read_raw(in1, t, 0);
    if (mid < 0) return fail();
    len = read_raw(in2, t, mid);
    if (len < 0) return fail();
    if (len > kMaxTextLength) {
      report_too_large(len);
      return fail();
    }
    n1 = mark_raw_lines(t, 0, mid, filename1);
    if (n1 < 0) return fail();
    n2 = mark_raw_lines(t, mid, len, filename2);
    if (n2 < 0) return fail();
    middle = static_cast<int>(mid);
  } else {
    char line[kLineBuf];
    // Sizing pass: the exact text size, and the refusal of bytes 0 and 1 before allocating.
    auto size_pass = [&](DbInput& in, FastaScan& sc) -> bool {
      if (!in.f) return true;  // empty input
      bool at_start = true, header = false;
      long long lineno = 1;
      int z;
      while ((z = readln(line, kLineBuf, in.f)) >= 0) {
        if (at_start) {
          header = line[0] == '>';
          if (header) ++sc.records;
        }
        if (!header && sc.records > 0) {
          for (int k = 0; k < z; ++k) {
            if (static_cast<unsigned char>(line[k]) <= 1) {
              report_bad_byte(in.name, lineno);
              return false;
            }
          }
          sc.bytes += z;
        }
        at_start = z < kLineBuf - 1;
        if (at_start) ++lineno;
      }
      if (ferror(in.f)) {
        report_unreadable(in.name);
        return false;
      }
      return true;
    };
    FastaScan sc1, sc2;
    if (!size_pass(in1, sc1) || !size_pass(in2, sc2)) return nullptr;
    long long total = sc1.bytes + sc1.records + sc2.bytes + sc2.records;
    if (total > kMaxTextLength) {
      report_too_large(total);
      return nullptr;
    }
    t = static_cast<unsigned char*>(malloc(static_cast<size_t>(total + overshoot + 1)));
    if (!t) {
      report_no_memory();
      return nullptr;
    }
    // Copy pass: every header after the first closes the record before it, and the end of
    // the file closes its last record.
    auto copy_pass = [&](DbInput& in, long long& pos) -> bool {
      if (!in.f) return true;
      rewind(in.f);
      bool at_start = true, header = false, seen = false;
      int z;
      while ((z = readln(line, kLineBuf, in.f)) >= 0) {
        if (at_start) {
          header = line[0] == '>';
          if (header) {
            if (seen) {
              if (pos >= total) return false;
              t[pos++] = 1;
            }
            seen = true;
          }
        }
        if (!header && seen) {
          if (pos + z > total || memchr(line, 0, z) || memchr(line, 1, z)) return false;
          memcpy(t + pos, line, static_cast<size_t>(z));
          pos += z;
        }
        at_start = z < kLineBuf - 1;
      }
      if (ferror(in.f)) return false;
      if (seen) {
        if (pos >= total) return false;
        t[pos++] = 1;
      }
      in.release();
      return true;
    };
    long long pos = 0;
    if (!copy_pass(in1, pos)) {
      printf("<--> Error: %s changed while it was read !\n", filename1);
      return fail();
    }
    middle = static_cast<int>(pos);
    if (!copy_pass(in2, pos) || pos != total) {
      printf("<--> Error: %s changed while it was read !\n", filename2);
      return fail();
    }
    len = pos;
    n1 = sc1.records;
    n2 = sc2.records;
  }

  length = static_cast<int>(len);
  t[length] = 0;
  anz1 = static_cast<int>(n1);
  anz2 = static_cast<int>(n2);
  anz = anz1 + anz2;

  bound = new (std::nothrow) int[static_cast<size_t>(anz) + 1];
  if (!bound) {
    report_no_memory();
    return fail();
  }
  bound[0] = -1;
  int j = 1;
  for (int p = 0; p < length; ++p) {
    if (t[p] == 1) bound[j++] = p;
  }
  return constr->construct(t, length + 1, nullptr);
}

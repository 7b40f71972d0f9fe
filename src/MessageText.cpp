#include "MessageText.h"

namespace {

const size_t kMaxQuoted = 256;  // bytes of a quoted path, the "..." included
const size_t kKeepEach = 126;   // bytes kept at each end of a longer one

bool continuation(unsigned char c) {
  return (c & 0xc0) == 0x80;
}

}  // namespace

std::string one_line(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string path_for_message(const std::string& path) {
  std::string s = one_line(path);
  if (s.size() <= kMaxQuoted) return s;
  // Cut at character boundaries, so that a UTF-8 name is not split inside a character.
  size_t head = kKeepEach;
  while (head > 0 && continuation(static_cast<unsigned char>(s[head]))) --head;
  size_t tail = s.size() - kKeepEach;
  while (tail < s.size() && continuation(static_cast<unsigned char>(s[tail]))) ++tail;
  return s.substr(0, head) + "..." + s.substr(tail);
}

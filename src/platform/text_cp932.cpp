// CP932 and UTF-8 through iconv, one conversion descriptor per call.
#include "platform/text_cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace kite {
namespace {

// The bytes of the UTF-8 character at `at`: its first byte and the continuation bytes that
// follow, at most as many as the first byte announces.
size_t utf8_character(const unsigned char* at, size_t left) {
  const unsigned char b = *at;
  const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < length && n < left && (at[n] & 0xC0) == 0x80) ++n;
  return n;
}

// Converts `in`; at a sequence iconv refuses, `bad` is told the bytes left and returns how many
// to step over. Returns false when the descriptor cannot be had.
template <typename Bad>
bool convert(const char* to, const char* from, std::string_view in, std::string& out, Bad bad) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buffer[1024];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a sequence cut off at the end.
    const size_t skip = std::min(left, bad(reinterpret_cast<const unsigned char*>(src), left));
    src += skip;
    left -= skip;
  }
  char* dst = buffer;
  size_t room = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<size_t>(dst - buffer));
  iconv_close(cd);
  return true;
}

} // namespace

size_t cp932_from_utf8(std::string_view utf8, std::string& out) {
  out.clear();
  size_t dropped = 0;
  const bool ok = convert("CP932", "UTF-8", utf8, out, [&](const unsigned char* at, size_t left) {
    ++dropped;
    return utf8_character(at, left);
  });
  if (!ok) {
    out.clear();
    return utf8.size();
  }
  return dropped;
}

std::string cp932_to_utf8(std::string_view cp932) {
  std::string out;
  const bool ok = convert("UTF-8", "CP932", cp932, out, [&](const unsigned char*, size_t) {
    out += "\xEF\xBF\xBD";
    return size_t{1};
  });
  if (!ok) {
    // Without a converter only ASCII is certain.
    out.clear();
    for (char c : cp932)
      out += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : "\xEF\xBF\xBD";
  }
  return out;
}

} // namespace kite

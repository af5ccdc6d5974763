// Host text in CP932, the code the character code table is written in, to and from UTF-8
// (iconv's "CP932": backslash and tilde stay ASCII, the NEC and IBM extensions are known).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kite {

// UTF-8 to CP932. Characters that CP932 lacks, and bytes that are not UTF-8, are left out;
// returns how many were left out (0 for a whole conversion).
size_t cp932_from_utf8(std::string_view utf8, std::string& out);

// CP932 to UTF-8; a byte that starts no CP932 character becomes U+FFFD.
std::string cp932_to_utf8(std::string_view cp932);

} // namespace kite

#pragma once

// UTF-8 and UTF-16LE, the two Unicode forms the program reads and writes. The single-byte code
// pages are in codepage.h.

#include <cstddef>
#include <string>
#include <string_view>

namespace rivarad {

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t c);
// The length of the UTF-8 sequence a lead byte starts (2 to 4); 1 for an ASCII byte and for a
// byte that starts no sequence.
std::size_t Utf8SequenceLength(unsigned char lead);
// The code point of the UTF-8 sequence at s[pos], pos moved past it; -1 for a malformed
// sequence, in which case pos moves past its first byte only.
long NextUtf8(std::string_view s, std::size_t& pos);
bool IsValidUtf8(std::string_view s);

// UTF-16LE bytes to UTF-8; an odd last byte is dropped, a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);
// UTF-8 to UTF-16LE bytes; every byte of malformed UTF-8 becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);

}  // namespace rivarad

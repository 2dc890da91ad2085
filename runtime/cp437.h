// Code page 437: the glyphs the PC text screen shows for its 256 character codes, as
// UTF-8 for the terminal, and the way back from a typed Unicode character to its code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace easter::cp437 {

// The Unicode character shown for `code`. 0 shows as a blank; 1-31 and 127 are the PC's
// pictures (smileys, arrows, the house), not control characters.
char32_t glyph(std::uint8_t code) noexcept;

// The CP 437 code of a typed character, alternates accepted (the Greek beta for the
// German sharp s, the micro sign for mu, both forms of the small triangles ...). Nothing
// for a character that CP 437 lacks. Code points below 128 map to themselves, 0 excepted.
std::optional<std::uint8_t> from_unicode(char32_t character) noexcept;

// The glyph of a code outside printable ASCII, as append_glyph appends it.
void append_other_glyph(std::string& out, std::uint8_t code, bool utf8);

// Appends the glyph of `code` to `out`: UTF-8 when `utf8`; otherwise printable ASCII as
// itself and every other code (0 excepted, a blank) as "?", since the terminal's own
// character set is unknown then. Printable ASCII, nearly every glyph the screen sends, is
// the same byte either way: it is taken here, inline.
inline void append_glyph(std::string& out, std::uint8_t code, bool utf8) {
  if (code >= 0x20 && code < 0x7F) {
    out.push_back(static_cast<char>(code));
  } else {
    append_other_glyph(out, code, utf8);
  }
}

// Appends `character` as UTF-8.
void append_utf8(std::string& out, char32_t character);

// Whether the user's locale uses UTF-8 (LC_ALL, LC_CTYPE, LANG, first one set wins).
// Read from the environment, so it is the same whether or not setlocale was called.
bool locale_is_utf8() noexcept;

}  // namespace easter::cp437

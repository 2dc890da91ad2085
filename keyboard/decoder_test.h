// What the decoder's tests share: key presses by kind, and a feed of many bytes.
#pragma once

#include <string_view>
#include <vector>

#include "keyboard/decoder.h"

namespace easter {

inline constexpr KeyPress ext(std::uint8_t code) { return {KeyKind::extended, code}; }
inline constexpr KeyPress chr(std::uint8_t code) { return {KeyKind::character, code}; }

// Feeds `bytes`, `gap_ms` of quiet after each, and collects the key presses (and a marker
// for everything else that is not "need more").
struct Fed {
  std::vector<DecodeResult> results;
  bool pending = false;
};
inline Fed feed(KeyDecoder& d, std::string_view bytes, int gap_ms = 0) {
  Fed fed;
  for (const char c : bytes) {
    DecodeResult r;
    do {
      r = decoder_feed(d, static_cast<std::uint8_t>(c));
      if (r.what != Decoded::need_more) fed.results.push_back(r);
    } while (r.again);
    if (gap_ms > 0) {
      const DecodeResult t = decoder_elapsed(d, gap_ms);
      if (t.what != Decoded::need_more) fed.results.push_back(t);
    }
  }
  fed.pending = decoder_pending(d);
  return fed;
}

// The key presses among what was fed.
inline std::vector<KeyPress> keys_of(const Fed& fed) {
  std::vector<KeyPress> keys;
  for (const DecodeResult& r : fed.results) {
    if (r.what == Decoded::key) keys.push_back(r.key);
  }
  return keys;
}

}  // namespace easter

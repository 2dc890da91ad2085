// The key decoder on arbitrary byte streams with arbitrary timing: every answer is a valid
// key press or one of the decoder's other answers, and nothing is held without bound. A
// byte 0xFE followed by a byte b stands for b milliseconds of quiet instead of input.
#include <cstdint>
#include <cstdlib>

#include "keyboard/decoder.h"

namespace {

void check(const easter::DecodeResult& result, const easter::KeyDecoder& decoder) {
  using easter::Decoded;
  using easter::KeyKind;
  if (result.what == Decoded::key) {
    const easter::KeyPress key = result.key;
    if (key.kind == KeyKind::character && key.code == 0) std::abort();
    if (key.kind != KeyKind::character && key.kind != KeyKind::extended &&
        key.kind != KeyKind::break_key) {
      std::abort();
    }
  }
  if (result.what == Decoded::version_report &&
      result.version.length > easter::max_version_length) {
    std::abort();
  }
  if (decoder.length > decoder.bytes.size()) std::abort();
  if (decoder_time_left(decoder) > easter::esc_timeout_ms) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  easter::KeyDecoder decoder = easter::make_key_decoder(data[0] == 8 ? 8 : 127, data[0] & 1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFE && i + 1 < size) {
      check(decoder_elapsed(decoder, data[++i]), decoder);
    } else {
      easter::DecodeResult result = decoder_feed(decoder, data[i]);
      check(result, decoder);
      if (result.again) {  // the byte fed again is taken then: never asked for a third time
        result = decoder_feed(decoder, data[i]);
        check(result, decoder);
        if (result.again) std::abort();
      }
    }
  }
  // Enough quiet settles whatever is pending.
  check(decoder_elapsed(decoder, easter::esc_timeout_ms), decoder);
  if (decoder_pending(decoder)) std::abort();
  return 0;
}

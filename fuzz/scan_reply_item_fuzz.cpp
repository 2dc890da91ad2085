// scan_reply_item on arbitrary lines: the item lies within the line; a line with no
// double quote and no comma is one item followed by nothing; an unquoted item has no blank
// at either end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const easter::ReplyItem item = easter::scan_reply_item(line);
  if (!item.text.empty()) {
    const char* begin = line.data();
    if (item.text.data() < begin || item.text.data() + item.text.size() > begin + size) {
      std::abort();
    }
  }
  if (line.find_first_of("\",") == std::string_view::npos && item.more_follows) std::abort();
  const bool quoted = line.find('"') != std::string_view::npos;
  if (!quoted && !item.text.empty() && (item.text.front() == ' ' || item.text.back() == ' ')) {
    std::abort();
  }
  return 0;
}

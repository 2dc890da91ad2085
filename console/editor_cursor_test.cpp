// The cursor while the reply editor waits for a key.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "console/editor.h"
#include "console/memory_console.h"

namespace easter {
namespace {

// The shape of the cursor while the editor waits, recorded by a screen that forwards to the
// in-memory one.
struct ShapeWatch {
  MemoryConsole memory;
  // A copy of the in-memory console's device table with its own `self`; the forwarding functions
  // hand each call on through it.
  ConsoleDevices inner;
  std::vector<CursorShape> shapes;
};

TEST(ReplyEditor, TheCursorIsAnUnderlineWhileOverwritingAndABlockWhileInserting) {
  ShapeWatch watch;
  ConsoleState console = memory_console(watch.memory, true, true);
  // Copied before `self` is replaced: otherwise `inner.self` would point at the watch, and the
  // in-memory functions would be handed the wrong object.
  watch.inner = console.devices;
  console.devices.self = &watch;
  console.devices.put_char = [](void* s, std::uint8_t r, std::uint8_t c, std::uint8_t code) {
    auto& w = *static_cast<ShapeWatch*>(s);
    w.inner.put_char(w.inner.self, r, c, code);
  };
  console.devices.show_cursor = [](void* s, std::uint8_t r, std::uint8_t c, CursorShape shape) {
    auto& w = *static_cast<ShapeWatch*>(s);
    // Hiding is forwarded but not recorded, so the list holds one shape for each wait.
    if (shape != CursorShape::hidden) w.shapes.push_back(shape);
    w.inner.show_cursor(w.inner.self, r, c, shape);
  };
  console.devices.write_out = [](void* s, std::string_view b) {
    auto& w = *static_cast<ShapeWatch*>(s);
    w.inner.write_out(w.inner.self, b);
  };
  console.devices.flush = [](void* s) {
    auto& w = *static_cast<ShapeWatch*>(s);
    w.inner.flush(w.inner.self);
  };
  // With no key ever reported as waiting, the editor does not hold typed characters back for a
  // burst.
  console.devices.key_waiting = [](void*) { return false; };
  console.devices.next_key = [](void* s) {
    auto& w = *static_cast<ShapeWatch*>(s);
    return w.inner.next_key(w.inner.self);
  };
  push_text(watch.memory, "1");
  push_extended(watch.memory, 82);  // Ins
  push_text(watch.memory, "2");
  push_extended(watch.memory, 75);  // Left: insert mode off
  push_text(watch.memory, "\r");
  EXPECT_EQ(edit_reply_line(console), "12");
  // One entry per key, taken before that key acts: Ins is still read under an underline, "2" and
  // Left under a block, and Enter under an underline again because Left has switched insert mode
  // off.
  const std::vector<CursorShape> expected = {CursorShape::underline, CursorShape::underline,
                                             CursorShape::block, CursorShape::block,
                                             CursorShape::underline};
  EXPECT_EQ(watch.shapes, expected);
  EXPECT_EQ(watch.memory.cursor_shape, CursorShape::hidden) << "hidden again after the wait";
}

}  // namespace
}  // namespace easter

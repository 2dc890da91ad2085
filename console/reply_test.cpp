// The bounded texts of the reply line (reply.h).
#include "console/reply.h"

#include <gtest/gtest.h>

#include <string>

namespace easter {
namespace {

// The reply and the group edit in place as a std::string would, up to their bound.
TEST(BoundedText, EditsAsAStringWould) {
  enum class Edit { insert, replace, erase, resize, fill };
  // For resize and fill `at` is the new length, and `count` and `with` are unused.
  struct EditCase {
    std::string before;
    Edit edit;
    std::size_t at, count;
    std::string with;
  };
  // The places cover the start, the middle and the very end of the text. The last two cases meet
  // the bound exactly: 250 + 5 = 255 characters after the insertion, and the last of 255 replaced
  // by one other.
  const EditCase edits[] = {
      {"1995", Edit::insert, 0, 0, "x"},
      {"1995", Edit::insert, 2, 0, "ab"},
      {"1995", Edit::insert, 4, 0, "ab"},
      {"", Edit::insert, 0, 0, "1995"},
      {"1995", Edit::replace, 1, 2, "ab"},
      {"1995", Edit::replace, 1, 1, "abc"},
      {"1995", Edit::replace, 0, 4, "7"},
      {"1995", Edit::replace, 3, 1, ""},
      {"1995", Edit::erase, 0, 1, ""},
      {"1995", Edit::erase, 3, 1, ""},
      {"1995", Edit::resize, 2, 0, ""},
      {"1995", Edit::resize, 4, 0, ""},
      {"1995", Edit::fill, 7, 0, ""},
      {std::string(250, '7'), Edit::insert, 100, 0, "abcde"},
      {std::string(255, '7'), Edit::replace, 254, 1, "x"},
  };
  for (const EditCase& c : edits) {
    SCOPED_TRACE(testing::Message() << c.before << " " << int(c.edit) << " " << c.at << " "
                                    << c.count << " " << c.with);
    ReplyText bounded;
    // A new ReplyText has length 0 and unset bytes; assign goes through replace, so the starting
    // text already exercises it.
    bounded.assign(c.before);
    // The same edit is made on a std::string, whose result serves as the expected value.
    std::string string = c.before;
    switch (c.edit) {
      case Edit::insert:
        bounded.insert(c.at, c.with);
        string.insert(c.at, c.with);
        break;
      case Edit::replace:
        bounded.replace(c.at, c.count, c.with);
        string.replace(c.at, c.count, c.with);
        break;
      case Edit::erase:
        bounded.erase(c.at, c.count);
        string.erase(c.at, c.count);
        break;
      case Edit::resize:
        // Shortening only: the cases stay at or below the length of 4, because BoundedText, unlike
        // std::string, never grows here.
        bounded.resize(c.at);
        string.resize(c.at);
        break;
      case Edit::fill:
        bounded.assign(c.at, ' ');
        string.assign(c.at, ' ');
        break;
    }
    EXPECT_EQ(bounded.view(), string);
    EXPECT_EQ(bounded.size(), string.size());
  }
}

}  // namespace
}  // namespace easter

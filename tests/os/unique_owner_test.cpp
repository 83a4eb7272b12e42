/*
 * Checks that UniqueOwner closes a value once, through moves, assignment, refilling and release.
 * Closes are recorded in a list, so their order is checked too.
 */
#include "corvanta/os/unique_owner.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvanta::os {
namespace {

// Global because Close is static and has no object to record into.
std::vector<int> closed;

struct CountingTraits {
  using Value = int;
  static Value Empty() { return 0; }
  static void Close(Value v) { closed.push_back(v); }
};
using Owner = UniqueOwner<CountingTraits>;

TEST(UniqueOwner, ClosesEachValueExactlyOnce) {
  closed.clear();
  {
    Owner a(1);
    Owner b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), 1);
    Owner c(2);
    c = std::move(b);  // 2 closes, 1 moves on
    EXPECT_EQ(closed, std::vector<int>{2});
    *c.put() = 3;  // 1 closes before the out-parameter is filled
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
    Owner d(4);
    EXPECT_EQ(d.release(), 4);  // released: never closed
    Owner empty;
  }
  // At the end of the scope only c still holds a value, 3.
  EXPECT_EQ(closed, (std::vector<int>{2, 1, 3}));
}

}  // namespace
}  // namespace corvanta::os

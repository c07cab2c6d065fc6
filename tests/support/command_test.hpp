#pragma once
// A test fixture with a CommandHarness whose dispatcher knows one feature's commands.
#include <gtest/gtest.h>

#include "support/command_harness.hpp"

namespace cvl::test {

template <void (*Register)(Dispatcher&)>
struct CommandTest : ::testing::Test {
  CommandTest() { Register(h.dispatcher); }
  CommandHarness h;
};

}  // namespace cvl::test

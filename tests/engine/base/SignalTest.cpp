#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Signal.h"

using engine::Connection;
using engine::Signal;

namespace {

// Three listeners "a", "b", "c" connected in that order; what one of them does when it hears
// the first raise, and what the two raises are heard as.
struct Case {
  const char* name;
  char actor;     // the listener that acts, on the first raise only
  char action;    // 'x' disconnects the actor itself, 'c' disconnects "c", '+' connects "d"
  const char* heard;
};

const Case kCases[] = {
    {"nothing", ' ', ' ', "a1 b1 c1 a2 b2 c2"},
    {"a listener leaving during a raise is not called again", 'b', 'x', "a1 b1 c1 a2 c2"},
    {"a listener dropped by an earlier one is skipped at once", 'a', 'c', "a1 b1 a2 b2"},
    {"a listener joining during a raise hears from the next", 'b', '+', "a1 b1 c1 a2 b2 c2 d2"},
};

}  // namespace

TEST(SignalTest, ListenersHearRaisesInConnectionOrderWhileTheListChanges) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Signal<int> signal;
    std::string heard;
    Signal<int>::Id ids[3] = {};
    bool acted = false;
    auto listener = [&](char who) {
      return [&, who](int raise) {
        heard += std::string(heard.empty() ? "" : " ") + who + std::to_string(raise);
        if (who != c.actor || acted) return;
        acted = true;
        if (c.action == 'x') signal.Disconnect(ids[who - 'a']);
        if (c.action == 'c') signal.Disconnect(ids[2]);
        if (c.action == '+')
          signal.Connect([&](int r) { heard += " d" + std::to_string(r); });
      };
    };
    for (char who : {'a', 'b', 'c'}) ids[who - 'a'] = signal.Connect(listener(who));
    signal.Raise(1);
    signal.Raise(2);
    EXPECT_EQ(heard, c.heard);
  }
}

TEST(SignalTest, AConnectionEndsWithItsOwnerAndMovesWithoutEnding) {
  Signal<const std::string&> signal;
  std::vector<std::string> heard;
  {
    Connection<const std::string&> first(signal, [&](const std::string& s) { heard.push_back("first " + s); });
    Connection<const std::string&> moved = std::move(first);
    EXPECT_FALSE(first.connected());
    EXPECT_EQ(signal.listenerCount(), 1u);
    signal.Raise("one");
  }
  EXPECT_EQ(signal.listenerCount(), 0u);
  signal.Raise("two");
  EXPECT_EQ(heard, std::vector<std::string>{"first one"});
}

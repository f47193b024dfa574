#pragma once
// Receives a world's messages as an in-process object would: state goes into a copy of the
// view (which must take every state message), events into a log of lines
// "GENERATION NAME ARGS...".

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SessionView.h"
#include "World.h"
#include "text/Utf8.h"

namespace telvinor::msgrd::testing {

class WorldRecorder final : public MessageSink {
 public:
  void Send(const Fields& message) override {
    if (message.at(0) == u"event") {
      std::string line;
      for (std::size_t i = 1; i < message.size(); ++i)
        line += (i > 1 ? " " : "") + text::ToUtf8(message[i]);
      events.push_back(line);
      return;
    }
    if (message.at(0) == u"ready") return;
    SessionView::Applied applied = mirror.Apply(message);
    EXPECT_EQ(applied, SessionView::Applied::State) << text::ToUtf8(message[0]);
  }
  std::vector<std::string> Take() { return std::exchange(events, {}); }

  SessionView mirror;
  std::vector<std::string> events;
};

}  // namespace telvinor::msgrd::testing

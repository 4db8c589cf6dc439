// Messages, broadcasters and listeners.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"

namespace pdx::guikit {
namespace {

struct Heard {
  std::string who;
  std::int32_t code;
  std::intptr_t source;
};

class Recorder : public GListener {
 public:
  Recorder(std::string name, std::vector<Heard>* log) : name_(std::move(name)), log_(log) {}
  void ListenToMessage(GMessage& m) override {
    log_->push_back({name_, m.code, m.source});
    if (on_message) on_message();
  }
  using GListener::ListenToMessage;
  std::function<void()> on_message;

 private:
  std::string name_;
  std::vector<Heard>* log_;
};

std::vector<std::string> Names(const std::vector<Heard>& log) {
  std::vector<std::string> out;
  for (const auto& h : log) out.push_back(h.who);
  return out;
}

bool Lists(const GListener& l, const GBroadcaster* b) {
  const auto& bs = l.Broadcasters();
  return std::find(bs.begin(), bs.end(), b) != bs.end();
}

TEST(MessagesTest, DetachListenersWithNotifySendsMinusOneInOrder) {
  std::vector<Heard> log;
  Recorder a("A", &log), b("B", &log);
  GBroadcaster caster;
  caster.AddListener(&a);
  caster.AddListener(&b);
  caster.DetachListeners(true);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(Names(log), (std::vector<std::string>{"A", "B"}));
  for (const auto& h : log) {
    EXPECT_EQ(h.code, -1);
    EXPECT_EQ(h.source, reinterpret_cast<std::intptr_t>(&caster));
  }
  EXPECT_FALSE(Lists(a, &caster));
  EXPECT_FALSE(Lists(b, &caster));
  // Nothing is delivered after the teardown.
  GMessage late(5);
  caster.BroadcastMessage(late);
  EXPECT_EQ(log.size(), 2u);
}

TEST(MessagesTest, AttachedTwiceHearsOnceAndDisabledAreSkipped) {
  std::vector<Heard> log;
  Recorder a("A", &log), b("B", &log);
  GBroadcaster caster;
  caster.AddListener(&a);
  caster.AddListener(&a);
  caster.AddListener(&b);
  EXPECT_EQ(a.Broadcasters().size(), 1u);
  GMessage m(7, 1, 2, 0.5f, false);
  caster.BroadcastMessage(m);
  EXPECT_EQ(Names(log), (std::vector<std::string>{"A", "B"}));
  log.clear();
  a.enabled = 0;
  caster.BroadcastMessage(m);
  EXPECT_EQ(Names(log), (std::vector<std::string>{"B"}));
  log.clear();
  caster.enabled = 0;
  caster.BroadcastMessage(m);
  EXPECT_TRUE(log.empty());
  caster.DetachListeners(false);
}

TEST(MessagesTest, RemovalDuringDeliveryMakesTheNextListenerMissThatMessage) {
  std::vector<Heard> log;
  Recorder a("A", &log), b("B", &log), c("C", &log), d("D", &log);
  GBroadcaster caster;
  for (Recorder* r : {&a, &b, &c, &d}) caster.AddListener(r);
  // B removes itself: C moves into its place and misses this message.
  b.on_message = [&] { caster.RemoveListener(&b); };
  GMessage m(3);
  caster.BroadcastMessage(m);
  EXPECT_EQ(Names(log), (std::vector<std::string>{"A", "B", "D"}));
  log.clear();
  caster.BroadcastMessage(m);
  EXPECT_EQ(Names(log), (std::vector<std::string>{"A", "C", "D"}));
  log.clear();
  // A handler that removes a later listener keeps it from hearing.
  a.on_message = [&] { caster.RemoveListener(&d); };
  caster.BroadcastMessage(m);
  EXPECT_EQ(Names(log), (std::vector<std::string>{"A", "C"}));
  caster.DetachListeners(false);
}

TEST(MessagesTest, ListenerDeathAndReplacement) {
  std::vector<Heard> log;
  GBroadcaster one, two;
  auto dying = std::make_unique<Recorder>("X", &log);
  one.AddListener(dying.get());
  two.AddListener(dying.get());
  // A listener that dies during a delivery leaves safely.
  dying->on_message = [&] { dying.reset(); };
  Recorder after("Y", &log);
  one.AddListener(&after);
  GMessage m(1);
  one.BroadcastMessage(m);
  EXPECT_FALSE(dying);
  EXPECT_EQ(one.Listeners().size(), 1u);
  EXPECT_TRUE(two.Listeners().empty());
  // RemoveListener of a stranger changes nothing.
  Recorder stranger("S", &log);
  one.RemoveListener(&stranger);
  EXPECT_EQ(one.Listeners().size(), 1u);
  // ReplaceListeners keeps the listener attached exactly once.
  Recorder other("Z", &log);
  one.AddListener(&other);
  one.ReplaceListeners(&after);
  EXPECT_EQ(one.Listeners(), (std::vector<GListener*>{&after}));
  EXPECT_EQ(after.Broadcasters().size(), 1u);
  EXPECT_FALSE(Lists(other, &one));
  one.DetachListeners(false);
}

TEST(MessagesTest, ConstructorsFlagsAndOwnedData) {
  EXPECT_FALSE(GMessage(4).Flag());
  EXPECT_TRUE(GMessage(4, 1, 2, 0.0f, true).Flag());
  const char bytes[] = "abc";
  GMessage borrowed(9, bytes, 3);
  EXPECT_TRUE(borrowed.Flag());
  EXPECT_EQ(borrowed.GetData(), bytes);
  EXPECT_EQ(borrowed.flags & GMessage::kOwnsData, 0u);
  GMessage owner(9);
  owner.SetData(bytes, 3);
  const void* first = owner.GetData();
  owner.SetData("wxyz", 4);  // the first block is freed (ASan checks)
  EXPECT_NE(owner.GetData(), first);
  EXPECT_EQ(owner.dataSize, 4u);
  owner.SetData(owner.GetData(), 2);  // from its own block
  EXPECT_EQ(std::string(static_cast<const char*>(owner.GetData()), 2), "wx");
  GMessage copy(owner);
  EXPECT_NE(copy.GetData(), owner.GetData());
  EXPECT_EQ(copy.callback.count, owner.callback.count + 1);
  // The convenience form builds the message.
  std::vector<Heard> log;
  Recorder r("R", &log);
  r.ListenToMessage(-12, 42, 3, true);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].source, 42);
}

}  // namespace
}  // namespace pdx::guikit

#include "foundation/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pdx::foundation {
namespace {

using Log = std::vector<std::string>;

TEST(NotificationCenter, DeliversByNameAndSenderInOrderOfAddition) {
  NotificationCenter center;
  const int s1 = 0, s2 = 0;
  Log log;
  auto add = [&](std::string tag, std::string_view name, const void* object) {
    center.AddObserver(name, object, [&log, tag](const Notification&) { log.push_back(tag); });
  };
  // Named and any-name registrations interleaved, to check the order.
  add("any/s1", "", &s1);
  add("N/any", "N", nullptr);
  add("any/any", "", nullptr);
  add("N/s1", "N", &s1);
  add("M/any", "M", nullptr);
  struct Case {
    const char* name;
    const void* object;
    Log expected;
  };
  const Case cases[] = {
      {"N", &s1, {"any/s1", "N/any", "any/any", "N/s1"}},
      {"N", &s2, {"N/any", "any/any"}},
      {"N", nullptr, {"N/any", "any/any"}},
      {"M", nullptr, {"any/any", "M/any"}},
      {"X", &s1, {"any/s1", "any/any"}},
  };
  for (const Case& c : cases) {
    log.clear();
    center.Post(c.name, c.object);
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

TEST(NotificationCenter, RemovalAndAdditionDuringDeliveryAreSafe) {
  NotificationCenter center;
  Log log;
  ObserverToken self = 0, later = 0, added = 0;
  center.AddObserver("N", nullptr, [&](const Notification&) { log.push_back("first"); });
  self = center.AddObserver("N", nullptr, [&](const Notification&) {
    log.push_back("self");
    EXPECT_TRUE(center.RemoveObserver(self));   // removes itself
    EXPECT_TRUE(center.RemoveObserver(later));  // and one further down the list
    added = center.AddObserver("N", nullptr, [&](const Notification&) { log.push_back("added"); });
  });
  later = center.AddObserver("N", nullptr, [&](const Notification&) { log.push_back("later"); });
  center.AddObserver("", nullptr, [&](const Notification&) { log.push_back("last"); });

  center.Post("N");
  // "later" is removed before its turn and is not called; "added" waits for
  // the next notification.
  EXPECT_EQ(log, (Log{"first", "self", "last"}));
  log.clear();
  center.Post("N");
  EXPECT_EQ(log, (Log{"first", "last", "added"}));
  EXPECT_FALSE(center.RemoveObserver(self));
  EXPECT_FALSE(center.RemoveObserver(0));
  EXPECT_EQ(center.ObserverCount(), 3u);
}

TEST(NotificationCenter, ObserverRemovesAnEarlierOneAndTheCentreOutlivesTheCallback) {
  // A callback that removes an observer earlier in the list, and one whose
  // removal destroys the state its own callback captured.
  NotificationCenter center;
  int first_calls = 0;
  ObserverToken first =
      center.AddObserver("N", nullptr, [&](const Notification&) { ++first_calls; });
  auto owned = std::make_shared<int>(0);
  ObserverToken tok = 0;
  tok = center.AddObserver("N", nullptr, [&, owned](const Notification&) {
    center.RemoveObserver(first);
    center.RemoveObserver(tok);  // the callback object stays alive until it returns
    ++*owned;
  });
  std::weak_ptr<int> watch = owned;
  owned.reset();
  center.Post("N");
  center.Post("N");
  EXPECT_EQ(first_calls, 1);
  EXPECT_TRUE(watch.expired());  // released with the registration
  EXPECT_EQ(center.ObserverCount(), 0u);
}

TEST(NotificationCenter, RemovingByOwner) {
  NotificationCenter center;
  const int owner = 0, other = 0, sender = 0;
  int calls = 0;
  auto count = [&](const Notification&) { ++calls; };
  center.AddObserver("A", nullptr, count, &owner);
  center.AddObserver("B", nullptr, count, &owner);
  center.AddObserver("B", &sender, count, &owner);
  center.AddObserver("A", nullptr, count, &other);
  center.RemoveObservers(&owner, "B", &sender);
  EXPECT_EQ(center.ObserverCount(), 3u);
  center.RemoveObservers(&owner, "", &sender);  // nothing left that matches
  EXPECT_EQ(center.ObserverCount(), 3u);
  center.RemoveObservers(&owner, "B", nullptr);
  center.Post("B", &sender);
  EXPECT_EQ(calls, 0);
  center.RemoveObservers(&owner);
  center.Post("A");
  EXPECT_EQ(calls, 1);  // only the other owner's
  {
    ScopedObserver scoped(center, center.AddObserver("A", nullptr, count));
    ScopedObserver moved = std::move(scoped);
    EXPECT_EQ(scoped.token(), 0u);
    center.Post("A");
    EXPECT_EQ(calls, 3);
  }
  center.Post("A");
  EXPECT_EQ(calls, 4);
}

TEST(NotificationCenter, CarriesUserInfoAndKeepsARetainedSenderAlive) {
  NotificationCenter center;
  Dictionary got;
  const void* got_object = nullptr;
  center.AddObserver("N", nullptr, [&](const Notification& n) {
    got = n.user_info;
    got_object = n.object;
  });
  auto data = std::make_shared<const Data>(Data{1, 2, 3});
  std::weak_ptr<const Data> watch = data;
  Notification n = Notification::Retaining("N", data, Dictionary{{"k", Value(7)}});
  data.reset();
  EXPECT_FALSE(watch.expired());
  center.Post(n);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(got.count("k"));
  EXPECT_EQ(got_object, watch.lock().get());
  n = {};
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(&NotificationCenter::Default(), &NotificationCenter::Default());
}

TEST(NotificationCenterThreads, PostsFromManyThreadsWhileObserversComeAndGo) {
  NotificationCenter center;
  std::atomic<int> steady{0};
  center.AddObserver("N", nullptr, [&](const Notification&) { steady.fetch_add(1); });
  std::atomic<bool> done{false};
  std::atomic<int> churned{0};
  std::thread churn([&] {
    while (!done.load()) {
      ObserverToken t =
          center.AddObserver("", nullptr, [&](const Notification&) { churned.fetch_add(1); });
      center.RemoveObserver(t);
    }
  });
  constexpr int kThreads = 4, kPosts = 2000;
  std::vector<std::thread> posters;
  for (int i = 0; i < kThreads; ++i) {
    posters.emplace_back([&] {
      for (int k = 0; k < kPosts; ++k) center.Post("N");
    });
  }
  for (auto& t : posters) t.join();
  done = true;
  churn.join();
  EXPECT_EQ(steady.load(), kThreads * kPosts);
  EXPECT_EQ(center.ObserverCount(), 1u);
}

}  // namespace
}  // namespace pdx::foundation

// A small archivable class for the object-model and archive tests: a name,
// a count, an optional peer (read as a back reference, so it may close a
// cycle) and an owned list.
#pragma once

#include <string>

#include "foundation/key_value_observing.h"
#include "foundation/keyed_archiver.h"
#include "foundation/object.h"

namespace pdx::foundation::testing {

class TestThing : public Object {
 public:
  static constexpr std::string_view kClassName = "TestThing";
  std::string_view ClassName() const override { return kClassName; }
  static void Register() { RegisterClass<TestThing>("NSObject", 3); }

  void EncodeWithCoder(KeyedArchiver& coder) const override {
    coder.EncodeObject(name ? MakeString(*name) : nullptr, "name");
    coder.EncodeInt(count, "count");
    coder.EncodeObject(peer, "peer");
    coder.EncodeObject(list, "list");
  }
  bool InitWithCoder(KeyedUnarchiver& coder) override {
    if (coder.ContainsValueForKey("giveUp")) return false;
    ObjectRef n = coder.DecodeObject("name");
    if (IsString(n)) name = StringValue(n);
    count = coder.DecodeInt("count");
    peer = coder.DecodeBackReference("peer");  // may lead back up the graph
    list = AsArray(coder.DecodeObject("list"));
    return true;
  }
  ObjectRef ValueForKey(std::string_view key) const override {
    if (key == "name") return name ? MakeString(*name) : nullptr;
    if (key == "count") return MakeNumber(count);
    if (key == "peer") return peer;
    return nullptr;
  }
  void SetName(std::string value) {
    ChangeValueForKey(*this, "name", [&] { name = std::move(value); });
  }
  void SetCount(int value) {
    ChangeValueForKey(*this, "count", [&] { count = value; });
  }
  void SetPeer(ObjectRef value) {
    ChangeValueForKey(*this, "peer", [&] { peer = std::move(value); });
  }

  std::optional<std::string> name;
  int count = 0;
  ObjectRef peer;
  std::shared_ptr<ArrayObject> list;
};

}  // namespace pdx::foundation::testing

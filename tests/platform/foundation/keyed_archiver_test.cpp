#include "foundation/keyed_archiver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/system_log.h"
#include "foundation/property_list.h"
#include "platform/foundation/keyed_archive_test_objects.h"

namespace pdx::foundation {
namespace {

using testing::TestThing;

std::shared_ptr<TestThing> Thing(std::string name, int count = 0) {
  TestThing::Register();
  auto t = std::make_shared<TestThing>();
  t->name = std::move(name);
  t->count = count;
  return t;
}

std::filesystem::path WriteTemp(const Data& bytes, const char* name) {
  auto path = std::filesystem::temp_directory_path() /
              (std::string("pdx_keyed_") + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(KeyedArchiver, KeepsIdentitySharingAndCycles) {
  auto a = Thing("a", 1);
  auto b = Thing("b", 2);
  auto shared = Thing("shared", 3);
  a->peer = b;
  b->peer = a;  // a cycle
  a->list = std::make_shared<ArrayObject>(std::vector<ObjectRef>{shared, shared, nullptr, b});

  std::string error;
  const Data bytes = KeyedArchiver::ArchivedData(a, &error);
  ASSERT_TRUE(error.empty()) << error;
  ObjectRef root = KeyedUnarchiver::UnarchiveObject(bytes, &error);
  ASSERT_TRUE(root) << error;
  auto ra = std::dynamic_pointer_cast<TestThing>(root);
  ASSERT_TRUE(ra);
  EXPECT_EQ(ra->name, "a");
  EXPECT_EQ(ra->count, 1);
  auto rb = std::dynamic_pointer_cast<TestThing>(ra->peer);
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->name, "b");
  EXPECT_EQ(rb->peer.get(), ra.get());
  ASSERT_TRUE(ra->list);
  ASSERT_EQ(ra->list->items().size(), 4u);
  EXPECT_EQ(ra->list->items()[0].get(), ra->list->items()[1].get());
  EXPECT_EQ(ra->list->items()[2], nullptr);
  EXPECT_EQ(ra->list->items()[3].get(), rb.get());
  rb->peer.reset();  // break the cycles so everything is freed
  b->peer.reset();
}

TEST(KeyedArchiver, OwningReferencesBackUpTheGraphReadAsNull) {
  // A list that holds its own owner: read back, that entry would close an
  // ownership loop that is never freed.
  auto a = Thing("a");
  a->list = std::make_shared<ArrayObject>(std::vector<ObjectRef>{a, Thing("b")});
  base::SystemLogCapture log;
  KeyedUnarchiver reader{std::span<const std::uint8_t>(KeyedArchiver::ArchivedData(a))};
  auto ra = std::dynamic_pointer_cast<TestThing>(reader.DecodeRootObject());
  a->list.reset();
  ASSERT_TRUE(ra) << reader.error();
  ASSERT_EQ(ra->list->items().size(), 2u);
  EXPECT_EQ(ra->list->items()[0], nullptr);
  EXPECT_TRUE(ra->list->items()[1]);
  EXPECT_EQ(reader.refused_back_references(), 1);
  EXPECT_TRUE(log.Contains("ownership loop"));
}

TEST(KeyedArchiver, WritesThePublicLayoutThatPropertyListToolsRead) {
  auto a = Thing("Grand Piano", 5);
  auto dict = std::make_shared<DictionaryObject>();
  dict->Set("tempo", MakeReal(120.5));
  a->peer = dict;
  const Data bytes = KeyedArchiver::ArchivedData(a);
  ASSERT_FALSE(bytes.empty());
  const auto path = WriteTemp(bytes, "layout.plist");
  const std::string script =
      "import plistlib,sys\n"
      "d=plistlib.load(open(sys.argv[1],'rb'))\n"
      "assert d['$archiver']=='NSKeyedArchiver', d\n"
      "assert d['$version']==100000\n"
      "o=d['$objects']\n"
      "assert o[0]=='$null'\n"
      "r=o[d['$top']['root'].data]\n"
      "assert o[r['name'].data]=='Grand Piano'\n"
      "assert r['count']==5\n"
      "c=o[r['$class'].data]\n"
      "assert c['$classname']=='TestThing' and c['$classes']==['TestThing','NSObject'], c\n"
      "p=o[r['peer'].data]\n"
      "assert o[p['$class'].data]['$classname']=='NSMutableDictionary'\n"
      "assert [o[k.data] for k in p['NS.keys']]==['tempo']\n"
      "assert [o[k.data] for k in p['NS.objects']]==[120.5]\n";
  const auto script_path = WriteTemp(Data(script.begin(), script.end()), "check.py");
  EXPECT_EQ(std::system(("python3 " + script_path.string() + " " + path.string()).c_str()), 0);
  // plistutil converts it to XML without complaint.
  EXPECT_EQ(std::system(("plistutil -i " + path.string() + " -o /dev/null").c_str()), 0);
  std::filesystem::remove(path);
  std::filesystem::remove(script_path);
}

TEST(KeyedArchiver, InlineScalarsAndNumberObjectsStayDistinct) {
  KeyedArchiver archiver;
  archiver.EncodeInt(7, "inline");
  archiver.EncodeObject(MakeNumber(7), "object");
  archiver.EncodeBytes(std::vector<std::uint8_t>{1, 2, 3}, "bytes");
  archiver.EncodeFloat(1.5f, "float");
  KeyedUnarchiver reader(std::span<const std::uint8_t>(archiver.FinishEncoding()));
  ASSERT_TRUE(reader.ok()) << reader.error();
  ObjectRef out;
  EXPECT_EQ(reader.TryDecodeObject("inline", &out), DecodeStatus::kWrongType);
  EXPECT_EQ(reader.TryDecodeObject("object", &out), DecodeStatus::kOk);
  EXPECT_TRUE(ObjectsEqual(out, MakeNumber(7)));
  std::int64_t v = 0;
  EXPECT_EQ(reader.TryDecodeInt64("object", &v), DecodeStatus::kWrongType);
  EXPECT_EQ(reader.TryDecodeInt64("inline", &v), DecodeStatus::kOk);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(reader.TryDecodeInt64("missing", &v), DecodeStatus::kMissing);
  EXPECT_EQ(reader.DecodeBytes("bytes"), (Data{1, 2, 3}));
  EXPECT_FLOAT_EQ(reader.DecodeFloat("float"), 1.5f);
  EXPECT_TRUE(reader.ok());
  // Reading an object reference as an integer damages the archive.
  reader.DecodeInt("object");
  EXPECT_FALSE(reader.ok());
}

TEST(KeyedArchiver, DelegateSeesEveryObjectOnceAndFinishesInOrder) {
  struct Recorder : KeyedArchiverDelegate {
    std::vector<std::string> log;
    ObjectRef WillEncodeObject(KeyedArchiver&, const ObjectRef& o) override {
      log.push_back(std::string(o->ClassName()));
      return o;
    }
    void WillFinish(KeyedArchiver& a) override {
      log.push_back("willFinish");
      a.EncodeObject(MakeString("extra"), "_extra");
    }
    void DidFinish(KeyedArchiver& a) override {
      log.push_back(a.encoded().empty() ? "didFinish-empty" : "didFinish");
    }
  } recorder;
  auto a = Thing("a");
  a->peer = a;
  KeyedArchiver archiver;
  archiver.SetDelegate(&recorder);
  archiver.EncodeRootObject(a);
  const Data bytes = archiver.FinishEncoding();
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"TestThing", "NSString", "willFinish",
                                                    "NSString", "didFinish"}));
  KeyedUnarchiver reader{std::span<const std::uint8_t>(bytes)};
  EXPECT_EQ(StringValue(reader.DecodeObject("_extra")), "extra");
  a->peer.reset();
}

TEST(KeyedUnarchiver, UnknownClassesAndRefusingObjectsBecomeTheNullPlaceholder) {
  auto a = Thing("a");
  a->peer = Thing("refuser");
  const Data bytes = KeyedArchiver::ArchivedData(a);
  auto read = ReadBinaryPropertyList(bytes);
  ASSERT_TRUE(read.ok());
  // Rename the class of the peer and mark a second object as giving up.
  Dictionary archive = read->as_dictionary();
  Array objects = archive["$objects"].as_array();
  for (Value& o : objects) {
    if (o.find("$classname")) {
      Dictionary c = o.as_dictionary();
      c["$classname"] = Value("NoSuchClass");
      o = Value(c);
    }
  }
  archive["$objects"] = Value(objects);
  base::SystemLogCapture log;
  KeyedUnarchiver unknown(archive);
  ObjectRef root = unknown.DecodeRootObject();
  EXPECT_TRUE(IsNullPlaceholder(root));
  EXPECT_EQ(unknown.unknown_classes(), 1);
  EXPECT_TRUE(log.Contains("NoSuchClass"));

  objects = read->find("$objects")->as_array();
  for (Value& o : objects) {
    if (o.find("$class") && o.find("count")) {
      Dictionary d = o.as_dictionary();
      if (d.count("peer") && d["peer"].as_uid().value == 0) d["giveUp"] = Value(true);
      o = Value(d);
    }
  }
  archive = read->as_dictionary();
  archive["$objects"] = Value(objects);
  KeyedUnarchiver refusing(archive);
  auto r = std::dynamic_pointer_cast<TestThing>(refusing.DecodeRootObject());
  ASSERT_TRUE(r) << refusing.error();
  EXPECT_TRUE(IsNullPlaceholder(r->peer));
  EXPECT_EQ(refusing.failed_objects(), 1);
}

TEST(KeyedUnarchiver, DamagedArchivesGiveNoRootAndAnError) {
  auto a = Thing("a", 1);
  a->peer = Thing("b", 2);
  const Data good = KeyedArchiver::ArchivedData(a);
  std::string error;
  // Truncations at every length.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Data cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(KeyedUnarchiver::UnarchiveObject(cut, &error), nullptr) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  // Structural damage of a readable property list.
  const Value archive = *ReadBinaryPropertyList(good);
  struct Case {
    const char* what;
    std::function<void(Dictionary&)> damage;
  };
  const std::vector<Case> cases = {
      {"no $archiver", [](Dictionary& d) { d.erase("$archiver"); }},
      {"other archiver", [](Dictionary& d) { d["$archiver"] = Value("Other"); }},
      {"no $top", [](Dictionary& d) { d.erase("$top"); }},
      {"root outside",
       [](Dictionary& d) {
         d["$top"] = Value(Dictionary{{"root", Value(Uid{999})}});
       }},
      {"root not a ref",
       [](Dictionary& d) {
         d["$top"] = Value(Dictionary{{"root", Value(1)}});
       }},
      {"objects empty", [](Dictionary& d) { d["$objects"] = Value(Array{}); }},
      {"class not a class",
       [](Dictionary& d) {
         Array o = d["$objects"].as_array();
         Dictionary first = o[1].as_dictionary();
         first["$class"] = Value(Uid{0});
         o[1] = Value(first);
         d["$objects"] = Value(o);
       }},
      {"root is a list",
       [](Dictionary& d) {
         Array o = d["$objects"].as_array();
         o[1] = Value(Array{Value(1)});
         d["$objects"] = Value(o);
       }},
  };
  for (const Case& c : cases) {
    Dictionary d = archive.as_dictionary();
    c.damage(d);
    KeyedUnarchiver reader(d);
    EXPECT_EQ(reader.DecodeRootObject(), nullptr) << c.what;
    EXPECT_FALSE(reader.error().empty()) << c.what;
  }
}

TEST(KeyedUnarchiver, DeepChainsAreRefusedNotFollowedToTheStackEnd) {
  // Object i's peer is object i + 1, 10000 deep.
  Array objects{Value("$null"), Value(Dictionary{{"$classname", Value("TestThing")},
                                                 {"$classes", Value(Array{Value("TestThing")})}})};
  constexpr int kDepth = 10000;
  for (int i = 0; i < kDepth; ++i) {
    Dictionary d{{"$class", Value(Uid{1})}};
    if (i + 1 < kDepth) d["peer"] = Value(Uid{static_cast<std::uint64_t>(i + 3)});
    objects.push_back(Value(d));
  }
  Dictionary archive{{"$archiver", Value("NSKeyedArchiver")},
                     {"$version", Value(100000)},
                     {"$top", Value(Dictionary{{"root", Value(Uid{2})}})},
                     {"$objects", Value(objects)}};
  TestThing::Register();
  KeyedUnarchiver reader(archive);
  EXPECT_EQ(reader.DecodeRootObject(), nullptr);
  EXPECT_NE(reader.error().find("deeply"), std::string::npos);
}

}  // namespace
}  // namespace pdx::foundation

// The keyed-archive corpus (tests/fixtures/keyed_archive): concert archives
// written by this program, valid and damaged, replayed through the whole
// read path - and deterministic mutations of them (truncations, bit flips,
// bytes overwritten with telling values), so that a crash or an endless
// walk is caught under the sanitizers. The fuzz target uses the same files
// as its seed corpus.
//
// The fixtures are written by the disabled-by-default writer below:
//   PDX_WRITE_KEYED_ARCHIVE_CORPUS=1 pdx_models_tests --gtest_filter='KeyedArchiveCorpusWriter.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "Models/Keyboard/keyboard_setup.h"
#include "Models/archive_context.h"
#include "Models/archive_fuzzing.h"
#include "Models/concert_nodes.h"
#include "Models/parameter_mapping.h"
#include "Plugins/plugin_identity.h"
#include "Source/Models/model_fixture.h"
#include "foundation/property_list.h"

namespace pdx::models {
namespace {

namespace fs = std::filesystem;
using foundation::Data;

fs::path CorpusFolder() {
  return fs::path(PDX_SOURCE_DIR) / "tests" / "fixtures" / "keyed_archive";
}

Data ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Data(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(CorpusFolder(), ec))
    if (entry.is_regular_file()) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(KeyedArchiveCorpus, EveryFileRunsThroughTheReadPath) {
  const auto files = CorpusFiles();
  int valid = 0;
  int damaged = 0;
  for (const fs::path& path : files) {
    const bool read = ExerciseConcertArchive(ReadBytes(path));
    const std::string name = path.filename().string();
    if (name.rfind("valid_", 0) == 0) {
      EXPECT_TRUE(read) << name;
      ++valid;
    } else if (name.rfind("damaged_", 0) == 0) {
      ++damaged;
    }
  }
  EXPECT_GE(valid, 3);
  EXPECT_GE(damaged, 3);
}

Data Mutate(const Data& data, std::mt19937& rng) {
  Data out = data;
  if (out.empty()) return out;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  switch (rng() % 5) {
    case 0:
      out.resize(pick(out.size()));
      break;
    case 1:
      for (int i = 0; i < 4; ++i)
        out[pick(out.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      break;
    case 2: {
      static constexpr std::uint8_t kTelling[] = {0x00, 0xFF, 0x7F, 0x80, 0x0F, 0xDF, 0xAF, 0x5F};
      out[pick(out.size())] = kTelling[rng() % std::size(kTelling)];
      break;
    }
    case 3:
      // Object references in the offset table and UIDs point elsewhere.
      out[out.size() - 1 - pick(std::min<std::size_t>(out.size(), 64))] =
          static_cast<std::uint8_t>(rng());
      break;
    default: {
      const std::size_t at = pick(out.size());
      const std::size_t len = std::min<std::size_t>(out.size() - at, 1 + pick(16));
      Data copy(out.begin() + static_cast<std::ptrdiff_t>(at),
                out.begin() + static_cast<std::ptrdiff_t>(at + len));
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(pick(out.size())), copy.begin(),
                 copy.end());
    }
  }
  return out;
}

TEST(KeyedArchiveCorpus, MutationsRunThroughTheReadPath) {
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  std::mt19937 rng(0x5EED4B41);
  for (const fs::path& path : files) {
    const Data seed = ReadBytes(path);
    for (int i = 0; i < 250; ++i) {
      Data variant = Mutate(seed, rng);
      if (rng() % 3 == 0) variant = Mutate(variant, rng);
      ExerciseConcertArchive(variant);
    }
  }
}

class KeyedArchiveCorpusWriter : public testing::ModelTest {
 protected:
  void Write(const std::string& name, const Data& bytes) {
    std::ofstream(CorpusFolder() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Data Archive(const foundation::ObjectRef& root) {
    foundation::KeyedArchiver archiver;
    HvArchiverDelegate context(nullptr, HvArchiveDelegateTypeConcert);
    archiver.SetDelegate(&context);
    archiver.EncodeRootObject(root);
    return archiver.FinishEncoding();
  }
};

TEST_F(KeyedArchiveCorpusWriter, WriteFixtures) {
  if (std::getenv("PDX_WRITE_KEYED_ARCHIVE_CORPUS") == nullptr)
    GTEST_SKIP() << "set PDX_WRITE_KEYED_ARCHIVE_CORPUS=1 to write the fixtures";
  plugins::HvPluginIdentity::Register();
  fs::create_directories(CorpusFolder());

  // Two sets of three patches.
  NodeList sets;
  for (int s = 0; s < 2; ++s) {
    NodeList patches;
    for (int p = 0; p < 3; ++p) patches.push_back(Patch("Patch " + std::to_string(p)));
    sets.push_back(Set("Set " + std::to_string(s), patches));
  }
  auto two_sets = Concert(sets);
  sets[1]->setDisabled(true);
  sets[0]->setHasTempo(true);
  sets[0]->setTempo(96.0f);
  two_sets->reorderPatchChangeNumbers();
  Write("valid_two_sets.plist", Archive(two_sets));

  // Mappings and per-control settings shared across the tree.
  auto patch = Patch("Mapped");
  auto set = Set("Mapped Set", {patch});
  auto mapped = Concert({set});
  auto knob = plugins::HvPluginIdentity::initWithPort(1, 7);
  auto fader = plugins::HvPluginIdentity::initAsMidiNoteType(0);
  auto mapping = std::make_shared<HvParameterMapping>();
  mapping->setRangeLow(10);
  mapped->parameterMappingMap()->setObject(mapping, knob);
  mapped->parameterMappingMap()->setContains(true, knob);
  patch->parameterMappingMap()->setObject(mapping, fader);
  patch->parameterMappingMap()->setOverride(true, fader);
  auto settings = std::dynamic_pointer_cast<HvMaskedDictionary>(patch->dictForIdentity(knob));
  settings->setObject(foundation::MakeString("Cutoff"), foundation::MakeString("label"));
  settings->setContains(true, foundation::MakeString("label"));
  Write("valid_mappings.plist", Archive(mapped));

  // A keyboard setup with layers, and a patch list of 130 patches.
  auto setup = HvKeyboardSetup::make();
  setup->addLayer(HvKeyboardLayer::layerWithName(
      std::string("Piano"), std::make_shared<HvColor>(0.2f, 0.4f, 0.6f), 3, 36, 96));
  setup->addLayer(HvKeyboardLayer::layerWithName(
      std::string("Bass"), std::make_shared<HvColor>(0.9f, 0.1f, 0.1f), 4, 0, 35));
  Write("valid_keyboard_setup.plist", Archive(setup));
  NodeList many;
  for (int i = 0; i < 130; ++i) many.push_back(Patch("P" + std::to_string(i)));
  Write("valid_130_patches.plist", Archive(Concert(many)));

  // Damaged: truncated, a child list that loops back to the root, a
  // channel list that is no list, an unknown class.
  const Data good = Archive(two_sets);
  Write("damaged_truncated.plist",
        Data(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
  auto plist = foundation::ReadBinaryPropertyList(good);
  foundation::Dictionary archive = plist->as_dictionary();
  foundation::Array objects = archive["$objects"].as_array();
  const std::uint64_t root = archive["$top"].find("root")->as_uid().value;
  auto edit = [&](const std::function<void(foundation::Array&)>& change) {
    foundation::Array copy = objects;
    change(copy);
    foundation::Dictionary a = archive;
    a["$objects"] = foundation::Value(copy);
    return *foundation::WritePropertyListBinary(foundation::Value(a));
  };
  Write("damaged_child_loop.plist", edit([&](foundation::Array& o) {
          for (auto& v : o) {
            if (!v.find("NS.objects")) continue;
            foundation::Dictionary d = v.as_dictionary();
            foundation::Array items = d["NS.objects"].as_array();
            items.push_back(foundation::Value(foundation::Uid{root}));
            items.push_back(items.front());
            d["NS.objects"] = foundation::Value(items);
            v = foundation::Value(d);
          }
        }));
  Write("damaged_channels.plist", edit([&](foundation::Array& o) {
          for (auto& v : o) {
            if (!v.find("channels")) continue;
            foundation::Dictionary d = v.as_dictionary();
            d["channels"] = foundation::Value(foundation::Uid{1});
            v = foundation::Value(d);
          }
        }));
  Write("damaged_unknown_class.plist", edit([&](foundation::Array& o) {
          for (auto& v : o) {
            if (!v.find("$classname")) continue;
            foundation::Dictionary d = v.as_dictionary();
            if (d["$classname"].as_string() == "HvSet")
              d["$classname"] = foundation::Value("HvGone");
            v = foundation::Value(d);
          }
        }));
}

}  // namespace
}  // namespace pdx::models

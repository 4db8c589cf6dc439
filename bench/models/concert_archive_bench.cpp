// Keyed archives of a generated concert: 100 patches in 10 sets, each patch
// with two channel layers and 20 parameter mappings under screen-control
// identities. Encoding and decoding the concert are set against writing and
// parsing the same bytes as a plain binary property list, the floor that
// the keyed layer adds its object graph to.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Models/Keyboard/keyboard_layer.h"
#include "Models/concert_nodes.h"
#include "Models/parameter_mapping.h"
#include "Plugins/plugin_identity.h"
#include "foundation/keyed_archiver.h"
#include "foundation/property_list.h"

namespace pdx::models {
namespace {

// A mapping with a target address, as the channel mappings have.
class BenchMapping : public HvParameterMapping {
 public:
  static constexpr std::string_view kClassName = "BenchMapping";
  BenchMapping() = default;
  BenchMapping(std::int32_t destination, std::int32_t index)
      : destination_(destination), index_(index) {}
  std::string_view ClassName() const override { return kClassName; }
  std::int32_t destination() const override { return destination_; }
  std::int32_t index() const override { return index_; }
  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override {
    HvParameterMapping::EncodeWithCoder(coder);
    coder.EncodeInt(destination_, "destination");
    coder.EncodeInt(index_, "parameterIndex");
  }
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override {
    destination_ = coder.DecodeInt("destination");
    index_ = coder.DecodeInt("parameterIndex");
    return HvParameterMapping::InitWithCoder(coder);
  }

 private:
  std::int32_t destination_ = -1;
  std::int32_t index_ = -1;
};

std::shared_ptr<HvConcert> MakeConcert() {
  HvAbstractNode::RegisterModelClasses();
  plugins::HvPluginIdentity::Register();
  foundation::RegisterClass<BenchMapping>(HvParameterMapping::kClassName);
  std::vector<std::shared_ptr<plugins::HvPluginIdentity>> controls;
  for (int c = 0; c < 20; ++c) controls.push_back(plugins::HvPluginIdentity::initWithPort(1, c));
  NodeList sets;
  for (int s = 0; s < 10; ++s) {
    NodeList patches;
    for (int p = 0; p < 10; ++p) {
      auto patch = HvAbstractNode::make<HvPatch>(
          std::optional<std::string>("Song " + std::to_string(s * 10 + p)));
      for (int l = 0; l < 2; ++l) {
        patch->channelList()->addChannel(
            HvKeyboardLayer::layerWithName(std::string("Layer ") + std::to_string(l),
                                           std::make_shared<HvColor>(0.1f * l, 0.5f, 0.9f),
                                           s * 100 + p * 2 + l, l * 60, l * 60 + 59));
      }
      auto map = patch->parameterMappingMap();
      for (int c = 0; c < 20; ++c) {
        map->setObject(std::make_shared<BenchMapping>(s * 100 + p * 2, c),
                       controls[static_cast<std::size_t>(c)]);
        map->setContains(true, controls[static_cast<std::size_t>(c)]);
      }
      patches.push_back(patch);
    }
    auto set = HvAbstractNode::make<HvSet>();
    set->setName(std::string("Set ") + std::to_string(s));
    set->setChildren(patches);
    sets.push_back(set);
  }
  auto concert = HvAbstractNode::make<HvConcert>();
  concert->setChildren(sets);
  return concert;
}

const std::shared_ptr<HvConcert>& Concert() {
  static const auto concert = MakeConcert();
  return concert;
}

const foundation::Data& Bytes() {
  static const foundation::Data bytes = foundation::KeyedArchiver::ArchivedData(Concert());
  return bytes;
}

void BM_EncodeConcert(benchmark::State& state) {
  const auto& concert = Concert();
  for (auto _ : state) {
    foundation::Data bytes = foundation::KeyedArchiver::ArchivedData(concert);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Bytes().size()));
  state.counters["bytes"] = static_cast<double>(Bytes().size());
}
BENCHMARK(BM_EncodeConcert)->Unit(benchmark::kMillisecond);

void BM_DecodeConcert(benchmark::State& state) {
  const auto& bytes = Bytes();
  for (auto _ : state) {
    auto root = foundation::KeyedUnarchiver::UnarchiveObject(bytes);
    if (!root) state.SkipWithError("the concert did not decode");
    benchmark::DoNotOptimize(root.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeConcert)->Unit(benchmark::kMillisecond);

void BM_WritePlainPropertyList(benchmark::State& state) {
  const foundation::Value plist = *foundation::ReadBinaryPropertyList(Bytes());
  for (auto _ : state) {
    auto bytes = foundation::WritePropertyListBinary(plist);
    benchmark::DoNotOptimize(bytes.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Bytes().size()));
}
BENCHMARK(BM_WritePlainPropertyList)->Unit(benchmark::kMillisecond);

void BM_ParsePlainPropertyList(benchmark::State& state) {
  const auto& bytes = Bytes();
  for (auto _ : state) {
    auto plist = foundation::ReadBinaryPropertyList(bytes);
    benchmark::DoNotOptimize(plist.ok());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParsePlainPropertyList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pdx::models

BENCHMARK_MAIN();

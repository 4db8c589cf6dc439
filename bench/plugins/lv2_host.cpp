#include "lv2_host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace pdx::bench {

struct Lv2Plugin::Impl {
  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  LilvInstance* instance = nullptr;
  std::vector<std::uint32_t> audioIn, audioOut, atomIn, atomOut;
  std::vector<float> controls;
  std::vector<std::vector<std::uint64_t>> atomBuffers;
  std::map<std::string, LV2_URID> urids;
  LV2_URID_Map map{};
  LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature* features[2] = {&mapFeature, nullptr};
  LV2_URID sequence = 0;
  LV2_URID chunk = 0;

  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
    auto* self = static_cast<Impl*>(handle);
    auto [it, added] = self->urids.emplace(uri, static_cast<LV2_URID>(self->urids.size() + 1));
    return it->second;
  }
};

Lv2Plugin::Lv2Plugin(const std::string& uri, double sampleRate, std::uint32_t maxFrames)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.map.handle = &m;
  m.map.map = &Impl::Map;
  m.sequence = Impl::Map(&m, LV2_ATOM__Sequence);
  m.chunk = Impl::Map(&m, LV2_ATOM__Chunk);
  m.world = lilv_world_new();
  lilv_world_load_all(m.world);
  LilvNode* node = lilv_new_uri(m.world, uri.c_str());
  m.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m.world), node);
  lilv_node_free(node);
  if (!m.plugin) return;
  m.instance = lilv_plugin_instantiate(m.plugin, sampleRate, m.features);
  if (!m.instance) return;
  const std::uint32_t ports = lilv_plugin_get_num_ports(m.plugin);
  std::vector<float> mins(ports), maxs(ports), defaults(ports);
  lilv_plugin_get_port_ranges_float(m.plugin, mins.data(), maxs.data(), defaults.data());
  m.controls.assign(ports, 0.0f);
  LilvNode* audio = lilv_new_uri(m.world, LV2_CORE__AudioPort);
  LilvNode* control = lilv_new_uri(m.world, LV2_CORE__ControlPort);
  LilvNode* input = lilv_new_uri(m.world, LV2_CORE__InputPort);
  m.atomBuffers.assign(ports, {});
  for (std::uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(m.plugin, i);
    const bool in = lilv_port_is_a(m.plugin, port, input);
    if (lilv_port_is_a(m.plugin, port, audio)) {
      (in ? m.audioIn : m.audioOut).push_back(i);
    } else if (lilv_port_is_a(m.plugin, port, control)) {
      m.controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
      lilv_instance_connect_port(m.instance, i, &m.controls[i]);
    } else {
      // Atom or other ports: an empty sequence in, room for one out.
      m.atomBuffers[i].assign(1024, 0);
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(m.atomBuffers[i].data());
      seq->atom.type = in ? m.sequence : m.chunk;
      seq->atom.size = in ? sizeof(LV2_Atom_Sequence_Body) : 1024 * 8 - sizeof(LV2_Atom);
      (in ? m.atomIn : m.atomOut).push_back(i);
      lilv_instance_connect_port(m.instance, i, seq);
    }
  }
  lilv_node_free(audio);
  lilv_node_free(control);
  lilv_node_free(input);
  (void)maxFrames;
  lilv_instance_activate(m.instance);
}

Lv2Plugin::~Lv2Plugin() {
  if (impl_->instance) {
    lilv_instance_deactivate(impl_->instance);
    lilv_instance_free(impl_->instance);
  }
  if (impl_->world) lilv_world_free(impl_->world);
}

bool Lv2Plugin::Loaded() const {
  return impl_->instance != nullptr;
}
std::size_t Lv2Plugin::AudioInputs() const {
  return impl_->audioIn.size();
}
std::size_t Lv2Plugin::AudioOutputs() const {
  return impl_->audioOut.size();
}

void Lv2Plugin::Connect(const std::vector<float*>& inputs, const std::vector<float*>& outputs) {
  for (std::size_t k = 0; k < impl_->audioIn.size() && k < inputs.size(); ++k)
    lilv_instance_connect_port(impl_->instance, impl_->audioIn[k], inputs[k]);
  for (std::size_t k = 0; k < impl_->audioOut.size() && k < outputs.size(); ++k)
    lilv_instance_connect_port(impl_->instance, impl_->audioOut[k], outputs[k]);
}

void Lv2Plugin::Run(std::uint32_t frames) {
  for (std::uint32_t i : impl_->atomOut) {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(impl_->atomBuffers[i].data());
    seq->atom.type = impl_->chunk;
    seq->atom.size = 1024 * 8 - sizeof(LV2_Atom);
  }
  lilv_instance_run(impl_->instance, frames);
}

}  // namespace pdx::bench

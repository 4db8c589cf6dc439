#include "audio/jack_device.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/system.h"
#include "base/realtime.h"
#include "base/system_log.h"

namespace pdx::audio {

struct JackDevice::State {
  jack_client_t* client = nullptr;
  std::vector<jack_port_t*> inputs;
  std::vector<jack_port_t*> outputs;
  // Port buffers of the cycle in progress (the process thread's alone).
  std::vector<float*> input_buffers;
  std::vector<float*> output_buffers;
  std::vector<std::string> physical_capture;
  std::vector<std::string> physical_playback;
};

namespace {

// libjack reports every failed connection attempt on stderr; the layer
// logs its own single line instead.
void Quiet(const char*) {}

std::vector<std::string> PhysicalPorts(jack_client_t* client, unsigned long flags) {
  std::vector<std::string> names;
  if (const char** ports =
          jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags)) {
    for (const char** p = ports; *p; ++p) names.emplace_back(*p);
    jack_free(ports);
  }
  return names;
}

// The largest buffer a JACK server runs with.
constexpr std::uint32_t kJackMaxFrames = 8192;

}  // namespace

JackDevice::JackDevice(DeviceInfo info, std::unique_ptr<State> state, std::string server_name)
    : Device(std::move(info)), state_(std::move(state)), server_name_(std::move(server_name)) {}

std::shared_ptr<JackDevice> JackDevice::Connect(const JackDeviceConfig& config) {
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  std::string server = config.server_name;
  if (server.empty()) {
    if (const char* env = std::getenv("JACK_DEFAULT_SERVER")) server = env;
  }
  jack_status_t status{};
  const int options = JackNoStartServer | (server.empty() ? 0 : JackServerName);
  jack_client_t* client =
      server.empty()
          ? jack_client_open(config.client_name.c_str(), static_cast<jack_options_t>(options),
                             &status)
          : jack_client_open(config.client_name.c_str(), static_cast<jack_options_t>(options),
                             &status, server.c_str());
  if (!client) {
    base::SystemLogF("JACK: no server \"{}\" answers (status 0x{:x}); no JACK device",
                     server.empty() ? "default" : server, static_cast<unsigned>(status));
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->client = client;
  state->physical_capture = PhysicalPorts(client, JackPortIsOutput);
  state->physical_playback = PhysicalPorts(client, JackPortIsInput);

  auto count = [](std::uint32_t wanted, std::size_t physical) -> std::uint32_t {
    if (wanted > 0) return wanted;
    return physical > 0 ? static_cast<std::uint32_t>(physical) : 2;
  };
  const std::uint32_t ins = count(config.input_channels, state->physical_capture.size());
  const std::uint32_t outs = count(config.output_channels, state->physical_playback.size());

  DeviceInfo info;
  info.name = server.empty() ? "JACK" : "JACK (" + server + ")";
  info.uid = "pdx.jack." + (server.empty() ? std::string("default") : server);
  info.manufacturer = "JACK";
  info.transport_type = transport::kVirtual;
  info.default_priority = 20;
  const double rate = jack_get_sample_rate(client);
  const std::uint32_t frames = jack_get_buffer_size(client);
  info.sample_rates = {{rate, rate}};
  info.nominal_rate = rate;
  info.frame_size = frames;
  info.frame_size_range = {static_cast<double>(frames), static_cast<double>(frames)};
  info.input.streams.push_back({ins, {}, false, "JACK Input"});
  info.output.streams.push_back({outs, {}, false, "JACK Output"});

  for (std::uint32_t i = 0; i < ins; ++i) {
    const std::string name = "in_" + std::to_string(i + 1);
    state->inputs.push_back(
        jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
  }
  info.input.AddChannelNames("Input", ins);
  for (std::uint32_t i = 0; i < outs; ++i) {
    const std::string name = "out_" + std::to_string(i + 1);
    state->outputs.push_back(
        jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
  }
  info.output.AddChannelNames("Output", outs);
  if (std::count(state->inputs.begin(), state->inputs.end(), nullptr) ||
      std::count(state->outputs.begin(), state->outputs.end(), nullptr)) {
    base::SystemLog("JACK: cannot register the client's ports; no JACK device");
    jack_client_close(client);
    return nullptr;
  }
  state->input_buffers.assign(ins, nullptr);
  state->output_buffers.assign(outs, nullptr);

  // The physical ports' latencies are what the connected channels get.
  auto latency = [&](const std::vector<std::string>& ports, jack_latency_callback_mode_t mode) {
    std::uint32_t most = 0;
    for (const std::string& name : ports) {
      if (jack_port_t* p = jack_port_by_name(client, name.c_str())) {
        jack_latency_range_t range{};
        jack_port_get_latency_range(p, mode, &range);
        most = std::max<std::uint32_t>(most, range.max);
      }
    }
    return most;
  };
  if (config.connect_physical_ports) {
    info.input.latency = latency(state->physical_capture, JackCaptureLatency);
    info.output.latency = latency(state->physical_playback, JackPlaybackLatency);
  } else {
    state->physical_capture.clear();
    state->physical_playback.clear();
  }

  std::shared_ptr<JackDevice> device(new JackDevice(std::move(info), std::move(state), server));
  jack_set_process_callback(client, &JackDevice::Process, device.get());
  jack_set_buffer_size_callback(client, &JackDevice::BufferSizeChanged, device.get());
  jack_set_sample_rate_callback(client, &JackDevice::SampleRateChanged, device.get());
  jack_set_xrun_callback(client, &JackDevice::Xrun, device.get());
  jack_on_shutdown(client, &JackDevice::ServerShutdown, device.get());
  return device;
}

JackDevice::~JackDevice() {
  Shutdown();
  CloseClient();
}

void JackDevice::CloseClient() {
  if (state_ && state_->client) {
    jack_client_close(state_->client);
    state_->client = nullptr;
  }
}

Status JackDevice::StartEngine() {
  if (server_gone_.load() || !state_->client) return kBadDeviceError;
  if (jack_activate(state_->client) != 0) return kUnspecifiedError;
  // Our ports to the physical ones, in order; a refused connection only
  // leaves that channel unconnected.
  for (std::size_t i = 0; i < state_->inputs.size() && i < state_->physical_capture.size(); ++i)
    jack_connect(state_->client, state_->physical_capture[i].c_str(),
                 jack_port_name(state_->inputs[i]));
  for (std::size_t i = 0; i < state_->outputs.size() && i < state_->physical_playback.size(); ++i)
    jack_connect(state_->client, jack_port_name(state_->outputs[i]),
                 state_->physical_playback[i].c_str());
  return kNoError;
}

void JackDevice::StopEngine() {
  // Returns once the process callback has left and will not run again.
  if (state_->client && !server_gone_.load()) jack_deactivate(state_->client);
  WaitForCycleBoundary();
}

Status JackDevice::CanApplyRate(double rate) {
  // The server's rate is the server's; other clients depend on it.
  return rate == NominalRate() ? kNoError : kUnsupportedFormatError;
}

Status JackDevice::CanApplyFrameSize(std::uint32_t frames) {
  return frames == FrameSize() ? kNoError : kIllegalOperationError;
}

std::uint32_t JackDevice::BufferCapacity(const DeviceInfo& info) const {
  // Cycles after a server buffer-size change run before the device learns
  // of it; room for the largest size keeps them running.
  return std::max(info.frame_size, kJackMaxFrames);
}

int JackDevice::Process(std::uint32_t frames, void* arg) {
  base::SetDenormalsFlushToZero();
  auto* self = static_cast<JackDevice*>(arg);
  State& st = *self->state_;
  for (std::size_t i = 0; i < st.inputs.size(); ++i)
    st.input_buffers[i] = static_cast<float*>(jack_port_get_buffer(st.inputs[i], frames));
  for (std::size_t i = 0; i < st.outputs.size(); ++i)
    st.output_buffers[i] = static_cast<float*>(jack_port_get_buffer(st.outputs[i], frames));
  self->RunCycle(
      frames, base::ProcessClock().Now(),
      [&](float* const* in, std::uint32_t count, std::uint32_t n) {
        for (std::uint32_t c = 0; c < count; ++c) {
          if (c < st.input_buffers.size() && st.input_buffers[c])
            std::memcpy(in[c], st.input_buffers[c], n * sizeof(float));
          else
            std::memset(in[c], 0, n * sizeof(float));
        }
      },
      [&](const float* const* out, std::uint32_t count, std::uint32_t n) {
        for (std::uint32_t c = 0; c < st.output_buffers.size(); ++c) {
          float* dst = st.output_buffers[c];
          if (!dst) continue;
          if (out && c < count)
            std::memcpy(dst, out[c], n * sizeof(float));
          else
            std::memset(dst, 0, n * sizeof(float));
        }
      });
  return 0;
}

int JackDevice::BufferSizeChanged(std::uint32_t, void* arg) {
  static_cast<JackDevice*>(arg)->PostBackendEvent(prop::kBufferFrameSize);
  return 0;
}

int JackDevice::SampleRateChanged(std::uint32_t, void* arg) {
  static_cast<JackDevice*>(arg)->PostBackendEvent(prop::kNominalSampleRate);
  return 0;
}

int JackDevice::Xrun(void* arg) {
  auto* self = static_cast<JackDevice*>(arg);
  self->xruns_.fetch_add(1);
  self->ReportOverload();
  return 0;
}

void JackDevice::ServerShutdown(void* arg) {
  // Runs like a signal handler: flag and hand over, nothing more.
  auto* self = static_cast<JackDevice*>(arg);
  self->server_gone_.store(true);
  self->PostBackendEvent(prop::kIsAlive);
}

void JackDevice::OnBackendEvent(PropertyID what) {
  if (what == prop::kIsAlive) {
    base::SystemLogF("JACK: server \"{}\" shut down; device removed",
                     server_name_.empty() ? "default" : server_name_);
    if (System* sys = system()) sys->RemoveDevice(id());
    return;
  }
  if (server_gone_.load() || !state_->client) return;
  if (what == prop::kBufferFrameSize) {
    const std::uint32_t frames = jack_get_buffer_size(state_->client);
    ChangeInfo([&](DeviceInfo& s) {
      s.frame_size = frames;
      s.frame_size_range = {static_cast<double>(frames), static_cast<double>(frames)};
      return kNoError;
    });
  } else if (what == prop::kNominalSampleRate) {
    const double rate = jack_get_sample_rate(state_->client);
    ChangeInfo([&](DeviceInfo& s) {
      s.nominal_rate = rate;
      s.sample_rates = {{rate, rate}};
      return kNoError;
    });
  }
}

void JackDevice::OnRemoved() {
  CloseClient();
}

}  // namespace pdx::audio

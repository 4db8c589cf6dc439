// The JACK backend: one device at the server's rate and buffer size, its
// own input and output ports as channels (connected to the server's
// physical ports when it starts). The JACK process callback is the I/O
// thread. Xruns are reported as overloads; a server that shuts down
// unplugs the device. The client never starts a server by itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/device.h"

namespace pdx::audio {

struct JackDeviceConfig {
  // Empty: $JACK_DEFAULT_SERVER, else the default server.
  std::string server_name;
  std::string client_name = "Pendralux";
  // 0: as many as the server has physical ports (2 when it has none).
  std::uint32_t input_channels = 0;
  std::uint32_t output_channels = 0;
  bool connect_physical_ports = true;
};

class JackDevice : public Device {
 public:
  // Opens a client on the server; nullptr (with one log line) when no
  // server answers.
  static std::shared_ptr<JackDevice> Connect(const JackDeviceConfig& config);
  ~JackDevice() override;

  std::uint64_t XrunCount() const { return xruns_.load(); }
  std::string ServerName() const { return server_name_; }

  struct State;  // the client and its ports

 protected:
  Status StartEngine() override;
  void StopEngine() override;
  Status CanApplyRate(double rate) override;
  Status CanApplyFrameSize(std::uint32_t frames) override;
  std::uint32_t BufferCapacity(const DeviceInfo& info) const override;
  void OnBackendEvent(PropertyID what) override;
  void OnRemoved() override;

 private:
  JackDevice(DeviceInfo info, std::unique_ptr<State> state, std::string server_name);
  static int Process(std::uint32_t frames, void* arg);
  static int BufferSizeChanged(std::uint32_t frames, void* arg);
  static int SampleRateChanged(std::uint32_t rate, void* arg);
  static int Xrun(void* arg);
  static void ServerShutdown(void* arg);
  void CloseClient();

  std::unique_ptr<State> state_;
  std::string server_name_;
  std::atomic<bool> server_gone_{false};
  std::atomic<std::uint64_t> xruns_{0};
};

}  // namespace pdx::audio

// Fake devices for tests of device lists and device changes: a manual null
// device whose whole description is scripted (names, UIDs, channel counts
// per stream, rates, transport type, hidden and default flags), whose
// property answers can be scripted or made to fail, and whose hardware
// changes fire the listeners as a real device's would. Plug and unplug
// them with System::AddDevice and System::RemoveDevice; choose defaults
// with System::SetDefaultDevice. Cycles run with RunCycles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/null_device.h"

namespace pdx::audio {

// A description with one stream per listed channel count.
DeviceInfo MakeFakeInfo(std::string name, std::string uid, std::vector<std::uint32_t> input_streams,
                        std::vector<std::uint32_t> output_streams);

class FakeDevice : public NullDevice {
 public:
  // Sees a property call first; nullopt lets the description answer.
  using Handler = std::function<std::optional<Status>(PropertyRequest&)>;

  explicit FakeDevice(DeviceInfo info);
  ~FakeDevice() override;

  // The hardware changed its description: listeners of every property
  // whose value changed fire.
  Status Change(const std::function<void(DeviceInfo&)>& edit);
  // The hardware reports an overload ('over') or a configuration change
  // ('diff'), or any property (as a notification only).
  void SignalOverload() { ReportOverload(); }
  void SignalConfigurationChange() { NotifyPropertyChanged(prop::kDeviceHasChanged); }
  void Signal(PropertyID property, Section section = Section::kGlobal, std::uint32_t channel = 0) {
    NotifyPropertyChanged(property, section, channel);
  }

  // Scripted answers: a handler for a property (both directions), raw bytes
  // for a property (reads give the bytes, infos their size; it cannot be
  // set), and failures of the next `count` reads of a property.
  void SetPropertyHandler(PropertyID property, Handler handler);
  void SetRawProperty(PropertyID property, std::vector<std::uint8_t> bytes);
  void FailReads(PropertyID property, int count, Status status = kUnspecifiedError);
  // How many reads (not infos) of a property were made.
  int ReadCount(PropertyID property) const;

 protected:
  std::optional<Status> InterceptProperty(PropertyRequest& r) override;

 private:
  mutable std::mutex script_mutex_;
  std::map<PropertyID, Handler> handlers_;
  std::map<PropertyID, std::pair<int, Status>> failures_;
  std::map<PropertyID, int> reads_;
};

}  // namespace pdx::audio

#include "audio/fake_device.h"

#include <cstring>

namespace pdx::audio {

DeviceInfo MakeFakeInfo(std::string name, std::string uid, std::vector<std::uint32_t> input_streams,
                        std::vector<std::uint32_t> output_streams) {
  DeviceInfo s;
  s.name = std::move(name);
  s.uid = std::move(uid);
  s.manufacturer = "Fake";
  s.transport_type = transport::kUSB;
  int n = 0;
  for (std::uint32_t ch : input_streams)
    s.input.streams.push_back({ch, {}, false, s.name + " In " + std::to_string(++n)});
  n = 0;
  for (std::uint32_t ch : output_streams)
    s.output.streams.push_back({ch, {}, false, s.name + " Out " + std::to_string(++n)});
  return s;
}

FakeDevice::FakeDevice(DeviceInfo info) : NullDevice(std::move(info), NullClocking::kManual) {}

FakeDevice::~FakeDevice() {
  Shutdown();
}

Status FakeDevice::Change(const std::function<void(DeviceInfo&)>& edit) {
  return ChangeInfo([&](DeviceInfo& s) {
    edit(s);
    return kNoError;
  });
}

void FakeDevice::SetPropertyHandler(PropertyID property, Handler handler) {
  std::lock_guard lock(script_mutex_);
  if (handler) {
    handlers_[property] = std::move(handler);
  } else {
    handlers_.erase(property);
  }
}

void FakeDevice::SetRawProperty(PropertyID property, std::vector<std::uint8_t> bytes) {
  SetPropertyHandler(property,
                     [bytes = std::move(bytes)](PropertyRequest& r) -> std::optional<Status> {
                       const auto size = static_cast<std::uint32_t>(bytes.size());
                       switch (r.op) {
                         case PropertyRequest::Op::kInfo:
                           *r.size = size;
                           if (r.writable) *r.writable = false;
                           return kNoError;
                         case PropertyRequest::Op::kGet:
                           if (*r.size < size) return kBadPropertySizeError;
                           if (size) std::memcpy(r.data, bytes.data(), size);
                           *r.size = size;
                           return kNoError;
                         case PropertyRequest::Op::kSet:
                           return kIllegalOperationError;
                       }
                       return kUnknownPropertyError;
                     });
}

void FakeDevice::FailReads(PropertyID property, int count, Status status) {
  std::lock_guard lock(script_mutex_);
  failures_[property] = {count, status};
}

int FakeDevice::ReadCount(PropertyID property) const {
  std::lock_guard lock(script_mutex_);
  auto it = reads_.find(property);
  return it == reads_.end() ? 0 : it->second;
}

std::optional<Status> FakeDevice::InterceptProperty(PropertyRequest& r) {
  Handler handler;
  {
    std::lock_guard lock(script_mutex_);
    if (r.op == PropertyRequest::Op::kGet) {
      ++reads_[r.property];
      auto f = failures_.find(r.property);
      if (f != failures_.end() && f->second.first > 0) {
        --f->second.first;
        return f->second.second;
      }
    }
    auto h = handlers_.find(r.property);
    if (h != handlers_.end()) handler = h->second;
  }
  // Called without the lock: a handler may script further answers.
  if (handler) return handler(r);
  return std::nullopt;
}

}  // namespace pdx::audio

#include "midi/alsa_sequencer.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/realtime.h"
#include "base/system_log.h"
#include "midi/unique_id.h"

namespace pdx::midi {

namespace {

constexpr int kMaxClients = 256;
constexpr int kMaxPorts = 256;
constexpr std::size_t kDecodeBytes = 65535;  // one packet's most
constexpr std::size_t kEncodeBytes = 4096;   // system exclusive goes out in parts of this

std::uintptr_t Key(int client, int port) {
  return static_cast<std::uintptr_t>(client) * kMaxPorts + static_cast<std::uintptr_t>(port);
}

class AlsaDriver final : public Driver {
 public:
  explicit AlsaDriver(Server& server) : server_(server) {}
  ~AlsaDriver() override { Close(); }

  Status Open();
  std::string_view OwnerName() const override { return kAlsaOwnerName; }
  void Send(ObjectRef destination, std::uintptr_t driver_data, const PacketList& list) override;
  void SourceConnectionsChanged(ObjectRef source, std::uintptr_t driver_data,
                                int connections) override;
  void Stop() override;

 private:
  struct PortEntry {
    std::string client_name;
    std::string port_name;
    AlsaPortRole role;
    ObjectRef entity = 0;
  };
  struct Found {
    std::string client_name;
    std::string port_name;
    AlsaPortRole role;
  };

  void Close();
  void Rescan();
  void InputLoop();
  void ControlLoop();

  Server& server_;
  snd_seq_t* in_ = nullptr;   // receives from the sources we subscribe to
  snd_seq_t* ctl_ = nullptr;  // announcements, queries and output
  int in_port_ = -1;
  int announce_port_ = -1;
  int out_port_ = -1;
  int stop_fd_ = -1;
  snd_midi_event_t* decoder_ = nullptr;
  snd_midi_event_t* encoder_ = nullptr;
  // Source endpoint of each client and port, read by the input thread.
  std::unique_ptr<std::atomic<ObjectRef>[]> source_of_;
  std::vector<std::uint8_t> decode_buffer_;
  std::vector<std::uint8_t> list_buffer_;
  std::mutex mutex_;  // the maps below (control thread and Open)
  std::map<int, ObjectRef> devices_;
  std::map<std::uintptr_t, PortEntry> ports_;
  base::RealtimeThread input_thread_;
  base::RealtimeThread control_thread_;
  bool stopped_ = false;
};

Status AlsaDriver::Open() {
  if (snd_seq_open(&in_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0 ||
      snd_seq_open(&ctl_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
    base::SystemLog("MIDI: the ALSA sequencer cannot be opened");
    return kServerStartError;
  }
  snd_seq_set_client_name(in_, "Pendralux");
  snd_seq_set_client_name(ctl_, "Pendralux control");
  in_port_ = snd_seq_create_simple_port(
      in_, "Pendralux in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  announce_port_ = snd_seq_create_simple_port(ctl_, "Pendralux announce",
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                              SND_SEQ_PORT_TYPE_APPLICATION);
  out_port_ = snd_seq_create_simple_port(
      ctl_, "Pendralux out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (in_port_ < 0 || announce_port_ < 0 || out_port_ < 0 ||
      snd_seq_connect_from(ctl_, announce_port_, SND_SEQ_CLIENT_SYSTEM,
                           SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0 ||
      snd_midi_event_new(kDecodeBytes, &decoder_) < 0 ||
      snd_midi_event_new(kEncodeBytes, &encoder_) < 0) {
    base::SystemLog("MIDI: the ALSA sequencer ports cannot be set up");
    return kServerStartError;
  }
  snd_midi_event_no_status(decoder_, 1);  // every message with its status byte
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) return kServerStartError;
  source_of_ = std::make_unique<std::atomic<ObjectRef>[]>(kMaxClients * kMaxPorts);
  decode_buffer_.resize(kDecodeBytes);
  list_buffer_.resize(kPacketListHeaderSize + kPacketHeaderSize + kDecodeBytes);
  Rescan();
  input_thread_.Start(base::ThreadRole::kMidiInput, "pdx-midi-alsa-in", [this] { InputLoop(); });
  control_thread_.Start(base::ThreadRole::kNormal, "pdx-midi-alsa", [this] { ControlLoop(); });
  return kNoError;
}

void AlsaDriver::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (stop_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_fd_, &one, sizeof one);
  }
  input_thread_.Join();
  control_thread_.Join();
}

void AlsaDriver::Close() {
  Stop();
  if (decoder_) snd_midi_event_free(decoder_);
  if (encoder_) snd_midi_event_free(encoder_);
  if (in_) snd_seq_close(in_);
  if (ctl_) snd_seq_close(ctl_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
  decoder_ = encoder_ = nullptr;
  in_ = ctl_ = nullptr;
  stop_fd_ = -1;
}

void AlsaDriver::Rescan() {
  const int own_in = snd_seq_client_id(in_);
  const int own_ctl = snd_seq_client_id(ctl_);
  std::map<std::uintptr_t, Found> found;
  snd_seq_client_info_t* cinfo;
  snd_seq_port_info_t* pinfo;
  snd_seq_client_info_alloca(&cinfo);
  snd_seq_port_info_alloca(&pinfo);
  snd_seq_client_info_set_client(cinfo, -1);
  while (snd_seq_query_next_client(ctl_, cinfo) >= 0) {
    const int client = snd_seq_client_info_get_client(cinfo);
    if (client == SND_SEQ_CLIENT_SYSTEM || client == own_in || client == own_ctl) continue;
    if (client < 0 || client >= kMaxClients) continue;
    const std::string client_name = snd_seq_client_info_get_name(cinfo);
    snd_seq_port_info_set_client(pinfo, client);
    snd_seq_port_info_set_port(pinfo, -1);
    while (snd_seq_query_next_port(ctl_, pinfo) >= 0) {
      const int port = snd_seq_port_info_get_port(pinfo);
      if (port < 0 || port >= kMaxPorts) continue;
      const AlsaPortRole role = AlsaPortRoleFromCapability(snd_seq_port_info_get_capability(pinfo));
      if (!role.source && !role.destination) continue;
      found[Key(client, port)] = {client_name, snd_seq_port_info_get_name(pinfo), role};
    }
  }

  std::lock_guard lock(mutex_);
  // Ports that went away or changed name or role.
  for (auto it = ports_.begin(); it != ports_.end();) {
    auto f = found.find(it->first);
    const bool same = f != found.end() && f->second.client_name == it->second.client_name &&
                      f->second.port_name == it->second.port_name &&
                      f->second.role.source == it->second.role.source &&
                      f->second.role.destination == it->second.role.destination;
    if (same) {
      ++it;
      continue;
    }
    source_of_[it->first].store(0, std::memory_order_release);
    (void)server_.RemoveEntity(it->second.entity);
    it = ports_.erase(it);
  }
  // Devices whose client went away or was renamed.
  for (auto it = devices_.begin(); it != devices_.end();) {
    bool used = false;
    for (const auto& [key, entry] : ports_) used |= static_cast<int>(key / kMaxPorts) == it->first;
    if (used) {
      ++it;
      continue;
    }
    (void)server_.RemoveDevice(it->second);
    it = devices_.erase(it);
  }
  // New ports.
  for (const auto& [key, f] : found) {
    if (ports_.count(key)) continue;
    const int client = static_cast<int>(key / kMaxPorts);
    ObjectRef& device = devices_[client];
    if (!device) {
      device = server_.AddDevice(this, f.client_name, "", "",
                                 AlsaUniqueId(ObjectType::kDevice, f.client_name, ""));
    }
    EntitySpec spec;
    spec.name = f.port_name;
    spec.source = f.role.source;
    spec.destination = f.role.destination;
    spec.unique_id = AlsaUniqueId(ObjectType::kEntity, f.client_name, f.port_name);
    spec.source_unique_id = AlsaUniqueId(ObjectType::kSource, f.client_name, f.port_name);
    spec.destination_unique_id = AlsaUniqueId(ObjectType::kDestination, f.client_name, f.port_name);
    spec.source_data = key;
    spec.destination_data = key;
    const ObjectRef entity = server_.AddEntity(device, spec);
    if (!entity) continue;
    ports_[key] = {f.client_name, f.port_name, f.role, entity};
    if (f.role.source) {
      source_of_[key].store(server_.EntitySource(entity, 0), std::memory_order_release);
    }
  }
}

void AlsaDriver::SourceConnectionsChanged(ObjectRef, std::uintptr_t key, int connections) {
  const int client = static_cast<int>(key / kMaxPorts);
  const int port = static_cast<int>(key % kMaxPorts);
  // Subscribing twice or dropping a missing subscription fails harmlessly.
  if (connections > 0) {
    snd_seq_connect_from(in_, in_port_, client, port);
  } else {
    snd_seq_disconnect_from(in_, in_port_, client, port);
  }
}

void AlsaDriver::InputLoop() {
  const int n = snd_seq_poll_descriptors_count(in_, POLLIN);
  std::vector<pollfd> fds(static_cast<std::size_t>(n) + 1);
  snd_seq_poll_descriptors(in_, fds.data(), static_cast<unsigned>(n), POLLIN);
  fds[static_cast<std::size_t>(n)] = {stop_fd_, POLLIN, 0};
  auto* list = reinterpret_cast<PacketList*>(list_buffer_.data());
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds.back().revents) return;
    for (;;) {
      snd_seq_event_t* ev = nullptr;
      const int r = snd_seq_event_input(in_, &ev);
      if (r == -ENOSPC) continue;  // the kernel dropped events; go on with the rest
      if (r < 0) break;            // drained
      // A client number is one byte, so every one has its row in the table.
      static_assert(kMaxClients > std::numeric_limits<decltype(ev->source.client)>::max());
      if (!ev) continue;
      const std::uintptr_t key = Key(ev->source.client, ev->source.port);
      const ObjectRef source = source_of_[key].load(std::memory_order_acquire);
      if (!source) continue;
      const long bytes = snd_midi_event_decode(decoder_, decode_buffer_.data(),
                                               static_cast<long>(decode_buffer_.size()), ev);
      if (bytes <= 0) continue;  // not a MIDI message
      list->numPackets = 1;
      list->packet[0].timeStamp = 0;  // now
      list->packet[0].length = static_cast<std::uint16_t>(bytes);
      std::memcpy(list->packet[0].data, decode_buffer_.data(), static_cast<std::size_t>(bytes));
      (void)server_.DriverReceived(source, list);
    }
  }
}

void AlsaDriver::ControlLoop() {
  const int n = snd_seq_poll_descriptors_count(ctl_, POLLIN);
  std::vector<pollfd> fds(static_cast<std::size_t>(n) + 1);
  snd_seq_poll_descriptors(ctl_, fds.data(), static_cast<unsigned>(n), POLLIN);
  fds[static_cast<std::size_t>(n)] = {stop_fd_, POLLIN, 0};
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds.back().revents) return;
    bool changed = false;
    for (;;) {
      snd_seq_event_t* ev = nullptr;
      const int r = snd_seq_event_input(ctl_, &ev);
      if (r == -ENOSPC) {
        changed = true;  // announcements may have been lost
        continue;
      }
      if (r < 0) break;
      if (!ev) continue;
      switch (ev->type) {
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_CLIENT_CHANGE:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_PORT_CHANGE:
          changed = true;
          break;
        default:
          break;
      }
    }
    if (changed) Rescan();
  }
}

void AlsaDriver::Send(ObjectRef, std::uintptr_t key, const PacketList& list) {
  const int client = static_cast<int>(key / kMaxPorts);
  const int port = static_cast<int>(key % kMaxPorts);
  snd_midi_event_reset_encode(encoder_);
  const Packet* p = &list.packet[0];
  for (std::uint32_t i = 0; i < list.numPackets; ++i, p = PacketNext(p)) {
    const std::uint8_t* bytes = p->data;
    long left = p->length;
    while (left > 0) {
      snd_seq_event_t ev;
      snd_seq_ev_clear(&ev);
      const long used = snd_midi_event_encode(encoder_, bytes, left, &ev);
      if (used <= 0) break;
      bytes += used;
      left -= used;
      if (ev.type == SND_SEQ_EVENT_NONE) continue;
      snd_seq_ev_set_source(&ev, out_port_);
      snd_seq_ev_set_dest(&ev, client, port);
      snd_seq_ev_set_direct(&ev);
      snd_seq_event_output_direct(ctl_, &ev);
    }
  }
}

}  // namespace

bool AlsaSequencerAvailable() {
  return ::access(kAlsaSequencerPath, R_OK | W_OK) == 0;
}

Status AttachAlsaSequencer(Server& server) {
  if (!AlsaSequencerAvailable()) return kServerStartError;
  auto driver = std::make_unique<AlsaDriver>(server);
  AlsaDriver* d = driver.get();
  // Attached first, so that devices it adds name their driver while it scans.
  server.AttachDriver(std::move(driver));
  const Status status = d->Open();
  if (status != kNoError) d->Stop();
  return status;
}

AlsaPortRole AlsaPortRoleFromCapability(unsigned capability) {
  AlsaPortRole role;
  if (capability & SND_SEQ_PORT_CAP_NO_EXPORT) return role;
  role.source = (capability & SND_SEQ_PORT_CAP_READ) && (capability & SND_SEQ_PORT_CAP_SUBS_READ);
  role.destination =
      (capability & SND_SEQ_PORT_CAP_WRITE) && (capability & SND_SEQ_PORT_CAP_SUBS_WRITE);
  return role;
}

std::int32_t AlsaUniqueId(ObjectType kind, std::string_view client_name,
                          std::string_view port_name) {
  return StableUniqueId({"alsa", ObjectKindTag(kind), client_name, port_name});
}

}  // namespace pdx::midi

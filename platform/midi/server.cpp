#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "midi/server_impl.h"

namespace pdx::midi {

namespace {

// Room for one delivered packet list: the chunks of one send are delivered
// together up to this size, the rest in following lists.
constexpr std::size_t kListPackets = 64;
constexpr std::size_t kListBytes =
    kPacketListHeaderSize + kListPackets * (kPacketHeaderSize + kPacketDataSize);

// Which server's routing the calling thread is reading, and how deeply
// (a read procedure may send, which reads again).
struct ReaderState {
  const Server::Impl* server = nullptr;
  int depth = 0;
};
thread_local ReaderState t_reader;

template <typename T, typename Key>
const T* FindSorted(const std::vector<T>& v, Key key, Key T::*member) {
  auto it = std::lower_bound(v.begin(), v.end(), key,
                             [member](const T& e, Key k) { return e.*member < k; });
  return it != v.end() && (*it).*member == key ? &*it : nullptr;
}

}  // namespace

const SourceRoutes* Routing::FindSource(ObjectRef source) const {
  return FindSorted(sources, source, &SourceRoutes::source);
}
const DestinationRoute* Routing::FindDestination(ObjectRef destination) const {
  return FindSorted(destinations, destination, &DestinationRoute::destination);
}
bool Routing::HasOutputPort(ObjectRef port) const {
  return std::binary_search(output_ports.begin(), output_ports.end(), port);
}

// While a guard lives, no routing the thread loads is freed. Writers wait
// for the reader count to reach zero before freeing a replaced routing; a
// reader counts itself before it loads, so it either holds off the writer
// or sees the new routing.
class Server::Impl::ReadGuard {
 public:
  explicit ReadGuard(const Impl& impl) : impl_(const_cast<Impl&>(impl)), saved_(t_reader) {
    impl_.readers.fetch_add(1, std::memory_order_seq_cst);
    if (t_reader.server == &impl_) {
      ++t_reader.depth;
    } else {
      t_reader = {&impl_, 1};
    }
  }
  ~ReadGuard() {
    impl_.readers.fetch_sub(1, std::memory_order_seq_cst);
    t_reader = saved_;
  }
  const Routing* Current() const { return impl_.routing.load(std::memory_order_seq_cst); }

 private:
  Impl& impl_;
  ReaderState saved_;
};

Server::Impl::Impl(ServerOptions options) : queue(options.queue_chunks) {
  list_buffer = std::make_unique<std::uint8_t[]>(kListBytes);
  routing.store(new Routing(), std::memory_order_seq_cst);
}

// ---------------------------------------------------------------- routing

Routing* Server::Impl::PublishLocked() {
  auto next = std::make_unique<Routing>();
  for (const auto& [ref, o] : objects) {
    if (o.removed) continue;
    if (o.type == ObjectType::kSource) {
      next->sources.push_back({ref, o.client != 0, {}});
    } else if (o.type == ObjectType::kDestination) {
      next->destinations.push_back({ref, o.read, o.read_ref, o.driver, o.driver_data});
    }
  }
  for (const auto& [ref, port] : ports) {
    if (!port.input) {
      next->output_ports.push_back(ref);
      continue;
    }
    for (const Connection& c : port.connections) {
      auto it = std::lower_bound(next->sources.begin(), next->sources.end(), c.source,
                                 [](const SourceRoutes& s, ObjectRef r) { return s.source < r; });
      if (it == next->sources.end() || it->source != c.source) continue;
      it->routes.push_back({c.id, ref, port.read, port.ref_con, c.ref_con});
    }
  }
  for (SourceRoutes& s : next->sources) {
    std::sort(s.routes.begin(), s.routes.end(),
              [](const Route& a, const Route& b) { return a.id < b.id; });
  }
  return routing.exchange(next.release(), std::memory_order_seq_cst);
}

void Server::Impl::Retire(Routing* old) {
  if (!old) return;
  if (t_reader.server == this && t_reader.depth > 0) {
    // Called from a read procedure: this thread still walks the old routing.
    // It is freed by a later set-up call made outside any delivery.
    std::lock_guard lock(graveyard_mutex);
    graveyard.push_back(old);
    return;
  }
  std::vector<Routing*> dead;
  {
    std::lock_guard lock(graveyard_mutex);
    dead.swap(graveyard);
  }
  dead.push_back(old);
  while (readers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  for (Routing* r : dead) delete r;
}

// --------------------------------------------------------------- delivery

Status Server::Impl::Enqueue(ObjectRef target, Chunk::Kind kind, const PacketList* list) {
  std::size_t chunks = 0;
  const Packet* p = &list->packet[0];
  for (std::uint32_t i = 0; i < list->numPackets; ++i) {
    chunks += (p->length + kPacketDataSize - 1) / kPacketDataSize;
    p = PacketNext(p);
  }
  if (chunks == 0) return kNoError;
  DeliveryQueue::Reservation r;
  if (!queue.Reserve(chunks, &r)) {
    dropped.fetch_add(list->numPackets, std::memory_order_relaxed);
    return kMessageSendError;
  }
  const TimeStamp now = base::HostTimeNow();
  std::size_t n = 0;
  p = &list->packet[0];
  for (std::uint32_t i = 0; i < list->numPackets; ++i) {
    for (std::size_t off = 0; off < p->length; off += kPacketDataSize) {
      Chunk& c = r[n++];
      c.target = target;
      c.kind = kind;
      c.length =
          static_cast<std::uint16_t>(std::min<std::size_t>(kPacketDataSize, p->length - off));
      c.time = p->timeStamp != 0 ? p->timeStamp : now;
      std::memcpy(c.data, p->data + off, c.length);
      c.last = n == chunks;
    }
    p = PacketNext(p);
  }
  queue.Publish(r);
  signal.fetch_add(1, std::memory_order_release);
  signal.notify_one();
  return kNoError;
}

void Server::Impl::DeliveryLoop() {
  auto* list = reinterpret_cast<PacketList*>(list_buffer.get());
  while (!stopping.load(std::memory_order_acquire)) {
    const std::uint32_t seen = signal.load(std::memory_order_acquire);
    while (const Chunk* c = queue.Front()) {
      const ObjectRef target = c->target;
      const Chunk::Kind kind = c->kind;
      list->numPackets = 0;
      auto* out = reinterpret_cast<std::uint8_t*>(&list->packet[0]);
      for (;;) {
        auto* packet = reinterpret_cast<Packet*>(out);
        packet->timeStamp = c->time;
        packet->length = c->length;
        std::memcpy(packet->data, c->data, c->length);
        out += kPacketHeaderSize + c->length;
        ++list->numPackets;
        const bool last = c->last;
        queue.Pop();
        if (last || list->numPackets == kListPackets) break;
        c = queue.Front();
        if (!c || c->target != target || c->kind != kind) break;
      }
      Deliver(list, target, kind);
    }
    if (stopping.load(std::memory_order_acquire)) break;
    signal.wait(seen, std::memory_order_acquire);
  }
}

void Server::Impl::Deliver(const PacketList* list, ObjectRef target, Chunk::Kind kind) {
  ReadGuard guard(*this);
  const Routing* r = guard.Current();
  if (kind == Chunk::kToDestination) {
    const DestinationRoute* d = r->FindDestination(target);
    if (!d) return;
    if (d->read) {
      d->read(list, d->ref, nullptr);
    } else if (d->driver) {
      d->driver->Send(target, d->driver_data, *list);
    }
    return;
  }
  const SourceRoutes* s = r->FindSource(target);
  std::uint64_t done = 0;  // routes up to this id have had the list
  while (s) {
    auto it = std::upper_bound(s->routes.begin(), s->routes.end(), done,
                               [](std::uint64_t id, const Route& route) { return id < route.id; });
    if (it == s->routes.end()) return;
    done = it->id;
    it->read(list, it->port_ref, it->conn_ref);
    // A read procedure may have changed the set-up; go on with what it left.
    const Routing* now = guard.Current();
    if (now != r) {
      r = now;
      s = r->FindSource(target);
    }
  }
}

// ---------------------------------------------------------- notifications

void Server::Impl::NotifyLocked(MessageId id, ObjectRef parent, ObjectRef child,
                                std::string_view property, bool removal) {
  auto type_of = [this](ObjectRef ref) {
    const Object* o = FindLocked(ref, true);
    return o ? o->type : ObjectType::kOther;
  };
  std::lock_guard lock(note_mutex);
  for (const auto& [ref, client] : clients) {
    if (!client.notify) continue;
    Note n{ref, client.notify, client.ref_con, id};
    n.parent = parent;
    n.parent_type = type_of(parent);
    n.child = child;
    n.child_type = type_of(child);
    n.property = property;
    if (removal && child) {
      if (Object* o = FindLocked(child, true)) {
        ++o->pending_notes;
        n.zombie = child;
      }
    }
    notes.push_back(std::move(n));
  }
  note_cv.notify_one();
}

void Server::Impl::NotifierLoop() {
  notifier_id.store(std::this_thread::get_id(), std::memory_order_release);
  std::unique_lock lock(note_mutex);
  for (;;) {
    note_cv.wait(lock, [this] { return notes_stop || !notes.empty(); });
    if (notes_stop) break;
    Note n = std::move(notes.front());
    notes.pop_front();
    notifying_client = n.client;
    lock.unlock();
    switch (n.id) {
      case MessageId::kSetupChanged: {
        const Notification m{n.id, sizeof(Notification)};
        n.notify(&m, n.ref_con);
        break;
      }
      case MessageId::kObjectAdded:
      case MessageId::kObjectRemoved: {
        ObjectAddRemoveNotification m{};
        m.messageID = n.id;
        m.messageSize = sizeof(m);
        m.parent = n.parent;
        m.parentType = n.parent_type;
        m.child = n.child;
        m.childType = n.child_type;
        n.notify(&m, n.ref_con);
        break;
      }
      case MessageId::kPropertyChanged: {
        PropertyChangeNotification m{};
        m.messageID = n.id;
        m.messageSize = sizeof(m);
        m.object = n.child;
        m.objectType = n.child_type;
        m.propertyName = n.property.c_str();
        n.notify(&m, n.ref_con);
        break;
      }
    }
    if (n.zombie) ReleaseZombie(n.zombie);
    lock.lock();
    notifying_client = 0;
    note_done_cv.notify_all();
  }
}

void Server::Impl::ReleaseZombie(ObjectRef ref) {
  std::lock_guard lock(mutex);
  if (Object* o = FindLocked(ref, true)) {
    --o->pending_notes;
    EraseIfDoneLocked(ref);
  }
}

void Server::Impl::PurgeNotesLocked(ObjectRef client) {
  std::lock_guard lock(note_mutex);
  for (auto it = notes.begin(); it != notes.end();) {
    if (it->client != client) {
      ++it;
      continue;
    }
    if (it->zombie) {
      if (Object* o = FindLocked(it->zombie, true)) {
        --o->pending_notes;
        EraseIfDoneLocked(it->zombie);
      }
    }
    it = notes.erase(it);
  }
}

void Server::Impl::WaitNotifierIdle(ObjectRef client) {
  if (notifier_id.load(std::memory_order_acquire) == std::this_thread::get_id()) return;
  std::unique_lock lock(note_mutex);
  note_done_cv.wait(lock, [&] { return notifying_client != client; });
}

void Server::Impl::ErasePortLocked(ObjectRef port, std::vector<ConnectionChange>* changes) {
  auto it = ports.find(port);
  if (it == ports.end()) return;
  std::vector<ObjectRef> sources;
  for (const Connection& c : it->second.connections) sources.push_back(c.source);
  if (auto cit = clients.find(it->second.client); cit != clients.end()) {
    std::erase(cit->second.ports, port);
  }
  ports.erase(it);
  for (ObjectRef src : sources) ConnectionChangeLocked(src, changes);
}

void ReportConnectionChanges(const std::vector<ConnectionChange>& changes) {
  for (const ConnectionChange& c : changes) {
    c.driver->SourceConnectionsChanged(c.source, c.data, c.connections);
  }
}

// ------------------------------------------------------------------ server

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(options)) {
  Impl* impl = impl_.get();
  impl->delivery_thread.Start(base::ThreadRole::kMidiInput, "pdx-midi-deliver",
                              [impl] { impl->DeliveryLoop(); });
  impl->notifier_thread.Start(base::ThreadRole::kNormal, "pdx-midi-notify",
                              [impl] { impl->NotifierLoop(); });
  impl->notifier_thread.WaitStarted();
}

Server::~Server() {
  Impl& s = *impl_;
  std::vector<Driver*> drivers;
  {
    std::lock_guard lock(s.mutex);
    for (auto& d : s.drivers) drivers.push_back(d.get());
  }
  for (Driver* d : drivers) d->Stop();
  s.stopping.store(true, std::memory_order_release);
  s.signal.fetch_add(1, std::memory_order_release);
  s.signal.notify_all();
  s.delivery_thread.Join();
  {
    std::lock_guard lock(s.note_mutex);
    s.notes_stop = true;
  }
  s.note_cv.notify_all();
  s.notifier_thread.Join();
  s.drivers.clear();
  delete s.routing.exchange(nullptr);
  for (Routing* r : s.graveyard) delete r;
  s.graveyard.clear();
}

void Server::SetRefuseClientsForTesting(bool refuse) {
  impl_->refuse_clients.store(refuse);
}

std::uint64_t Server::DroppedPackets() const {
  return impl_->dropped.load(std::memory_order_relaxed);
}

Status Server::CreateClient(std::string_view name, NotifyProc notify, void* ref_con,
                            ObjectRef* client) {
  if (!client) return kParamError;
  *client = 0;
  if (impl_->refuse_clients.load()) return kServerStartError;
  std::lock_guard lock(impl_->mutex);
  Client c;
  c.ref = impl_->NewRefLocked();
  c.name = std::string(name);
  c.notify = notify;
  c.ref_con = ref_con;
  *client = c.ref;
  impl_->clients.emplace(c.ref, std::move(c));
  return kNoError;
}

Status Server::DisposeClient(ObjectRef client) {
  Impl& s = *impl_;
  Routing* old = nullptr;
  std::vector<ConnectionChange> changes;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.clients.find(client);
    if (it == s.clients.end()) return kInvalidClient;
    // Its own notifications go first, so it hears nothing of its own end.
    s.PurgeNotesLocked(client);
    const std::vector<ObjectRef> ports = it->second.ports;
    const std::vector<ObjectRef> endpoints = it->second.endpoints;
    for (ObjectRef p : ports) s.ErasePortLocked(p, &changes);
    s.clients.erase(it);
    for (ObjectRef e : endpoints) s.RemoveObjectLocked(e, &changes);
    if (!endpoints.empty()) s.NotifyLocked(MessageId::kSetupChanged, 0, 0);
    old = s.PublishLocked();
  }
  s.Retire(old);
  s.WaitNotifierIdle(client);
  ReportConnectionChanges(changes);
  return kNoError;
}

Status Server::CreateInputPort(ObjectRef client, std::string_view name, ReadProc read,
                               void* ref_con, ObjectRef* port) {
  if (!port) return kParamError;
  *port = 0;
  if (!read) return kParamError;
  Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  auto it = s.clients.find(client);
  if (it == s.clients.end()) return kInvalidClient;
  Port p;
  p.ref = s.NewRefLocked();
  p.client = client;
  p.input = true;
  p.name = std::string(name);
  p.read = read;
  p.ref_con = ref_con;
  *port = p.ref;
  it->second.ports.push_back(p.ref);
  s.ports.emplace(p.ref, std::move(p));
  // An input port without connections changes no route: nothing to publish.
  return kNoError;
}

Status Server::CreateOutputPort(ObjectRef client, std::string_view name, ObjectRef* port) {
  if (!port) return kParamError;
  *port = 0;
  Impl& s = *impl_;
  return s.ChangeSetup([&](std::vector<ConnectionChange>&) {
    auto it = s.clients.find(client);
    if (it == s.clients.end()) return kInvalidClient;
    Port p;
    p.ref = s.NewRefLocked();
    p.client = client;
    p.name = std::string(name);
    *port = p.ref;
    it->second.ports.push_back(p.ref);
    s.ports.emplace(p.ref, std::move(p));
    return kNoError;
  });
}

Status Server::DisposePort(ObjectRef port) {
  Impl& s = *impl_;
  return s.ChangeSetup([&](std::vector<ConnectionChange>& changes) {
    if (!s.ports.count(port)) return kInvalidPort;
    s.ErasePortLocked(port, &changes);
    return kNoError;
  });
}

Status Server::ConnectSource(ObjectRef port, ObjectRef source, void* conn_ref_con) {
  Impl& s = *impl_;
  return s.ChangeSetup([&](std::vector<ConnectionChange>& changes) {
    auto it = s.ports.find(port);
    if (it == s.ports.end()) return kInvalidPort;
    if (!it->second.input) return kInvalidPort;
    const Object* src = s.FindLocked(source);
    if (!src) return kObjectNotFound;
    if (src->type != ObjectType::kSource) return kWrongEndpointType;
    auto& conns = it->second.connections;
    auto c = std::find_if(conns.begin(), conns.end(),
                          [&](const Connection& x) { return x.source == source; });
    if (c != conns.end()) {
      c->ref_con = conn_ref_con;
    } else {
      conns.push_back({source, conn_ref_con, s.next_connection_id++});
      s.ConnectionChangeLocked(source, &changes);
    }
    return kNoError;
  });
}

Status Server::DisconnectSource(ObjectRef port, ObjectRef source) {
  Impl& s = *impl_;
  return s.ChangeSetup([&](std::vector<ConnectionChange>& changes) {
    auto it = s.ports.find(port);
    if (it == s.ports.end() || !it->second.input) return kInvalidPort;
    if (std::erase_if(it->second.connections,
                      [&](const Connection& x) { return x.source == source; }) == 0) {
      return kNoConnection;
    }
    s.ConnectionChangeLocked(source, &changes);
    return kNoError;
  });
}

Status Server::Received(ObjectRef source, const PacketList* list) {
  if (!list) return kParamError;
  // Queued under the guard: once the source's disposal returns, no send
  // from it is accepted.
  Impl::ReadGuard guard(*impl_);
  const SourceRoutes* s = guard.Current()->FindSource(source);
  if (!s) return kObjectNotFound;
  if (!s->is_virtual) return kWrongEndpointType;
  return impl_->Enqueue(source, Chunk::kFromSource, list);
}

Status Server::DriverReceived(ObjectRef source, const PacketList* list) {
  if (!list) return kParamError;
  Impl::ReadGuard guard(*impl_);
  const SourceRoutes* s = guard.Current()->FindSource(source);
  if (!s) return kObjectNotFound;
  if (s->is_virtual) return kWrongEndpointType;
  return impl_->Enqueue(source, Chunk::kFromSource, list);
}

Status Server::Send(ObjectRef port, ObjectRef destination, const PacketList* list) {
  if (!list) return kParamError;
  Impl::ReadGuard guard(*impl_);
  const Routing* r = guard.Current();
  if (!r->HasOutputPort(port)) return kInvalidPort;
  if (!r->FindDestination(destination)) return kObjectNotFound;
  return impl_->Enqueue(destination, Chunk::kToDestination, list);
}

// ----------------------------------------------------------- process server

namespace {
std::atomic<Server*> g_override{nullptr};
}  // namespace

Server& ProcessServer() {
  if (Server* s = g_override.load(std::memory_order_acquire)) return *s;
  static Server server;
  return server;
}

ScopedServer::ScopedServer(ServerOptions options)
    : server_(std::make_unique<Server>(options)),
      previous_(g_override.exchange(server_.get(), std::memory_order_acq_rel)) {}

ScopedServer::~ScopedServer() {
  g_override.store(previous_, std::memory_order_release);
  server_.reset();
}

}  // namespace pdx::midi

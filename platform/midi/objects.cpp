// Devices, entities and endpoints: creation, removal, enumeration and
// properties.
#include <algorithm>

#include "midi/server_impl.h"
#include "midi/unique_id.h"

namespace pdx::midi {

namespace {

bool IsEndpoint(ObjectType t) {
  return t == ObjectType::kSource || t == ObjectType::kDestination;
}

}  // namespace

// ------------------------------------------------------------------ lookup

Object* Server::Impl::FindLocked(ObjectRef ref, bool include_removed) {
  auto it = objects.find(ref);
  if (it == objects.end() || (it->second.removed && !include_removed)) return nullptr;
  return &it->second;
}

const Object* Server::Impl::FindLocked(ObjectRef ref, bool include_removed) const {
  return const_cast<Impl*>(this)->FindLocked(ref, include_removed);
}

std::int32_t Server::Impl::AssignUniqueIdLocked(std::int32_t wanted, ObjectRef owner) {
  // Collisions move on to the next free value, so IDs stay stable as long as
  // objects are created in the same order.
  auto id = static_cast<std::uint32_t>(wanted);
  while (id == 0 || unique_ids.count(static_cast<std::int32_t>(id))) ++id;
  unique_ids[static_cast<std::int32_t>(id)] = owner;
  return static_cast<std::int32_t>(id);
}

Object& Server::Impl::AddObjectLocked(ObjectType type, ObjectRef parent, std::int32_t unique_id) {
  const ObjectRef ref = NewRefLocked();
  Object& o = objects[ref];
  o.ref = ref;
  o.type = type;
  o.parent = parent;
  o.unique_id = AssignUniqueIdLocked(unique_id, ref);
  return o;
}

const PropertyValue* Server::Impl::LookupLocked(const Object& o, std::string_view name,
                                                PropertyValue* scratch) const {
  if (name == kPropertyUniqueId) {
    *scratch = o.unique_id;
    return scratch;
  }
  for (const Object* p = &o; p; p = p->parent ? FindLocked(p->parent, true) : nullptr) {
    auto it = p->properties.find(name);
    if (it != p->properties.end()) return &it->second;
    if (name == kPropertyDisplayName) break;  // derived below, not inherited
  }
  if (name == kPropertyDisplayName) {
    // The device's name in front of the object's own, unless one contains
    // the other.
    std::string own = NameLocked(o);
    const Object* device = &o;
    while (device->parent) {
      const Object* up = FindLocked(device->parent, true);
      if (!up) break;
      device = up;
    }
    if (device != &o && device->type == ObjectType::kDevice) {
      const std::string dev = NameLocked(*device);
      if (own.empty() || own == dev) {
        own = dev;
      } else if (!dev.empty() && own.rfind(dev, 0) != 0) {
        own = dev + " " + own;
      }
    }
    *scratch = std::move(own);
    return scratch;
  }
  return nullptr;
}

std::string Server::Impl::NameLocked(const Object& o) const {
  PropertyValue scratch;
  const PropertyValue* v = LookupLocked(o, kPropertyName, &scratch);
  if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
  return {};
}

std::int32_t Server::Impl::IntegerOrZeroLocked(const Object& o, std::string_view name) const {
  PropertyValue scratch;
  const PropertyValue* v = LookupLocked(o, name, &scratch);
  return v && std::holds_alternative<std::int32_t>(*v) ? std::get<std::int32_t>(*v) : 0;
}

std::vector<ObjectRef> Server::Impl::ListedLocked(ObjectType type) const {
  std::vector<ObjectRef> out;
  auto listed = [&](ObjectRef ref) {
    const Object* o = FindLocked(ref);
    return o && !IntegerOrZeroLocked(*o, kPropertyOffline) &&
           !IntegerOrZeroLocked(*o, kPropertyPrivate);
  };
  for (ObjectRef d : devices) {
    const Object* dev = FindLocked(d);
    if (!dev) continue;
    for (ObjectRef e : dev->entities) {
      const Object* ent = FindLocked(e);
      if (!ent) continue;
      for (ObjectRef ep : type == ObjectType::kSource ? ent->sources : ent->destinations) {
        if (listed(ep)) out.push_back(ep);
      }
    }
  }
  for (ObjectRef ep : type == ObjectType::kSource ? virtual_sources : virtual_destinations) {
    if (listed(ep)) out.push_back(ep);
  }
  return out;
}

int Server::Impl::ConnectionCountLocked(ObjectRef source) const {
  int n = 0;
  for (const auto& [ref, port] : ports) {
    for (const Connection& c : port.connections) n += c.source == source;
  }
  return n;
}

void Server::Impl::ConnectionChangeLocked(ObjectRef source,
                                          std::vector<ConnectionChange>* changes) const {
  const Object* o = FindLocked(source, true);
  if (!o || !o->driver || !changes) return;
  changes->push_back({o->driver, source, o->driver_data, ConnectionCountLocked(source)});
}

// ----------------------------------------------------------------- removal

void Server::Impl::DropConnectionsToLocked(ObjectRef endpoint) {
  for (auto& [ref, port] : ports) {
    std::erase_if(port.connections, [&](const Connection& c) { return c.source == endpoint; });
  }
}

void Server::Impl::EraseIfDoneLocked(ObjectRef ref) {
  auto it = objects.find(ref);
  if (it != objects.end() && it->second.removed && it->second.pending_notes <= 0) {
    objects.erase(it);
  }
}

void Server::Impl::RemoveObjectLocked(ObjectRef ref, std::vector<ConnectionChange>* changes) {
  Object* o = FindLocked(ref);
  if (!o) return;
  // Children first, so that every removal names a parent still readable.
  if (o->type == ObjectType::kDevice) {
    for (ObjectRef e : std::vector<ObjectRef>(o->entities)) RemoveObjectLocked(e, changes);
    o = FindLocked(ref);
  } else if (o->type == ObjectType::kEntity) {
    for (ObjectRef ep : std::vector<ObjectRef>(o->sources)) RemoveObjectLocked(ep, changes);
    for (ObjectRef ep : std::vector<ObjectRef>(o->destinations)) RemoveObjectLocked(ep, changes);
    o = FindLocked(ref);
  }
  if (!o) return;
  if (o->type == ObjectType::kSource && ConnectionCountLocked(ref) > 0) {
    DropConnectionsToLocked(ref);
    ConnectionChangeLocked(ref, changes);
  }
  if (Object* parent = FindLocked(o->parent)) {
    std::erase(parent->entities, ref);
    std::erase(parent->sources, ref);
    std::erase(parent->destinations, ref);
  }
  std::erase(devices, ref);
  std::erase(virtual_sources, ref);
  std::erase(virtual_destinations, ref);
  if (auto c = clients.find(o->client); c != clients.end()) std::erase(c->second.endpoints, ref);
  if (auto id = unique_ids.find(o->unique_id); id != unique_ids.end() && id->second == ref) {
    unique_ids.erase(id);
  }
  o->removed = true;
  const ObjectRef parent = o->parent;
  NotifyLocked(MessageId::kObjectRemoved, parent, ref, {}, true);
  EraseIfDoneLocked(ref);
}

// ------------------------------------------------------- virtual endpoints

Status Server::CreateSource(ObjectRef client, std::string_view name, ObjectRef* source) {
  if (!source) return kParamError;
  *source = 0;
  Impl& s = *impl_;
  return s.ChangeSetup([&](std::vector<ConnectionChange>&) {
    auto c = s.clients.find(client);
    if (c == s.clients.end()) return kInvalidClient;
    Object& o =
        s.AddObjectLocked(ObjectType::kSource, 0, StableUniqueId({"source", c->second.name, name}));
    o.client = client;
    o.properties[kPropertyName] = std::string(name);
    *source = o.ref;
    c->second.endpoints.push_back(o.ref);
    s.virtual_sources.push_back(o.ref);
    s.NotifyLocked(MessageId::kObjectAdded, 0, o.ref);
    s.NotifyLocked(MessageId::kSetupChanged, 0, 0);
    return kNoError;
  });
}

Status Server::CreateDestination(ObjectRef client, std::string_view name, ReadProc read,
                                 void* ref_con, ObjectRef* destination) {
  if (!destination) return kParamError;
  *destination = 0;
  if (!read) return kParamError;
  Impl& s = *impl_;
  return s.ChangeSetup([&](std::vector<ConnectionChange>&) {
    auto c = s.clients.find(client);
    if (c == s.clients.end()) return kInvalidClient;
    Object& o = s.AddObjectLocked(ObjectType::kDestination, 0,
                                  StableUniqueId({"destination", c->second.name, name}));
    o.client = client;
    o.read = read;
    o.read_ref = ref_con;
    o.properties[kPropertyName] = std::string(name);
    *destination = o.ref;
    c->second.endpoints.push_back(o.ref);
    s.virtual_destinations.push_back(o.ref);
    s.NotifyLocked(MessageId::kObjectAdded, 0, o.ref);
    s.NotifyLocked(MessageId::kSetupChanged, 0, 0);
    return kNoError;
  });
}

Status Server::DisposeEndpoint(ObjectRef endpoint) {
  Impl& s = *impl_;
  return s.ChangeSetup([&](std::vector<ConnectionChange>& changes) {
    const Object* o = s.FindLocked(endpoint);
    if (!o || !IsEndpoint(o->type)) return kObjectNotFound;
    if (!o->client) return kWrongEndpointType;  // a device's endpoint belongs to its driver
    s.RemoveObjectLocked(endpoint, &changes);
    s.NotifyLocked(MessageId::kSetupChanged, 0, 0);
    return kNoError;
  });
}

// ------------------------------------------------------------------ drivers

Driver* Server::AttachDriver(std::unique_ptr<Driver> driver) {
  std::lock_guard lock(impl_->mutex);
  impl_->drivers.push_back(std::move(driver));
  return impl_->drivers.back().get();
}

ObjectRef Server::AddDevice(Driver* owner, std::string_view name, std::string_view manufacturer,
                            std::string_view model, std::int32_t unique_id) {
  Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  const std::string_view owner_name = owner ? owner->OwnerName() : std::string_view();
  Object& o = s.AddObjectLocked(
      ObjectType::kDevice, 0, unique_id ? unique_id : StableUniqueId({"device", owner_name, name}));
  o.driver = owner;
  o.properties[kPropertyName] = std::string(name);
  o.properties[kPropertyManufacturer] = std::string(manufacturer);
  o.properties[kPropertyModel] = std::string(model);
  o.properties[kPropertyDriverOwner] = std::string(owner_name);
  o.properties[kPropertyOffline] = 0;
  s.devices.push_back(o.ref);
  s.NotifyLocked(MessageId::kObjectAdded, 0, o.ref);
  s.NotifyLocked(MessageId::kSetupChanged, 0, 0);
  return o.ref;
}

ObjectRef Server::AddEntity(ObjectRef device, const EntitySpec& spec) {
  Impl& s = *impl_;
  ObjectRef entity = 0;
  (void)s.ChangeSetup([&](std::vector<ConnectionChange>&) {
    Object* dev = s.FindLocked(device);
    if (!dev || dev->type != ObjectType::kDevice) return kParamError;
    const std::string dev_name = s.NameLocked(*dev);
    Driver* driver = dev->driver;
    Object& ent = s.AddObjectLocked(
        ObjectType::kEntity, device,
        spec.unique_id ? spec.unique_id : StableUniqueId({"entity", dev_name, spec.name}));
    entity = ent.ref;
    ent.driver = driver;
    ent.properties[kPropertyName] = spec.name;
    ent.properties[kPropertyIsEmbeddedEntity] = spec.embedded ? 1 : 0;
    s.FindLocked(device)->entities.push_back(entity);
    s.NotifyLocked(MessageId::kObjectAdded, device, entity);
    auto add_endpoint = [&](ObjectType type, std::int32_t id, std::uintptr_t data) {
      Object& ep = s.AddObjectLocked(
          type, entity, id ? id : StableUniqueId({ObjectKindTag(type), dev_name, spec.name}));
      ep.driver = driver;
      ep.driver_data = data;
      const ObjectRef ref = ep.ref;
      Object* e = s.FindLocked(entity);
      (type == ObjectType::kSource ? e->sources : e->destinations).push_back(ref);
      s.NotifyLocked(MessageId::kObjectAdded, entity, ref);
    };
    if (spec.source) add_endpoint(ObjectType::kSource, spec.source_unique_id, spec.source_data);
    if (spec.destination) {
      add_endpoint(ObjectType::kDestination, spec.destination_unique_id, spec.destination_data);
    }
    s.NotifyLocked(MessageId::kSetupChanged, 0, 0);
    return kNoError;
  });
  return entity;
}

namespace {

// A driver removes one of its devices or entities, with what hangs below it.
Status RemoveDriverObject(Server::Impl& s, ObjectRef ref, ObjectType type) {
  return s.ChangeSetup([&](std::vector<ConnectionChange>& changes) {
    const Object* o = s.FindLocked(ref);
    if (!o) return kObjectNotFound;
    if (o->type != type) return kParamError;
    s.RemoveObjectLocked(ref, &changes);
    s.NotifyLocked(MessageId::kSetupChanged, 0, 0);
    return kNoError;
  });
}

}  // namespace

Status Server::RemoveEntity(ObjectRef entity) {
  return RemoveDriverObject(*impl_, entity, ObjectType::kEntity);
}

Status Server::RemoveDevice(ObjectRef device) {
  return RemoveDriverObject(*impl_, device, ObjectType::kDevice);
}

Status Server::SetOffline(ObjectRef device_or_entity, bool offline) {
  Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  Object* o = s.FindLocked(device_or_entity);
  if (!o) return kObjectNotFound;
  if (o->type != ObjectType::kDevice && o->type != ObjectType::kEntity) return kParamError;
  o->properties[kPropertyOffline] = offline ? 1 : 0;
  s.NotifyLocked(MessageId::kPropertyChanged, 0, device_or_entity, kPropertyOffline);
  s.NotifyLocked(MessageId::kSetupChanged, 0, 0);
  return kNoError;
}

Status Server::SetDriverData(ObjectRef endpoint, std::uintptr_t data) {
  Impl& s = *impl_;
  return s.ChangeSetup([&](std::vector<ConnectionChange>&) {
    Object* o = s.FindLocked(endpoint);
    if (!o) return kObjectNotFound;
    if (!IsEndpoint(o->type) || o->client) return kWrongEndpointType;
    o->driver_data = data;
    return kNoError;
  });
}

// -------------------------------------------------------------- enumeration

std::size_t Server::NumberOfSources() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ListedLocked(ObjectType::kSource).size();
}

ObjectRef Server::GetSource(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  const auto list = impl_->ListedLocked(ObjectType::kSource);
  return index < list.size() ? list[index] : 0;
}

std::size_t Server::NumberOfDestinations() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ListedLocked(ObjectType::kDestination).size();
}

ObjectRef Server::GetDestination(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  const auto list = impl_->ListedLocked(ObjectType::kDestination);
  return index < list.size() ? list[index] : 0;
}

std::size_t Server::NumberOfDevices() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->devices.size();
}

ObjectRef Server::GetDevice(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return index < impl_->devices.size() ? impl_->devices[index] : 0;
}

namespace {
template <typename Pick>
std::size_t CountOf(const Server::Impl& s, ObjectRef ref, ObjectType type, Pick pick) {
  std::lock_guard lock(s.mutex);
  const Object* o = s.FindLocked(ref);
  return o && o->type == type ? pick(*o).size() : 0;
}
template <typename Pick>
ObjectRef ItemOf(const Server::Impl& s, ObjectRef ref, ObjectType type, std::size_t index,
                 Pick pick) {
  std::lock_guard lock(s.mutex);
  const Object* o = s.FindLocked(ref);
  if (!o || o->type != type) return 0;
  const std::vector<ObjectRef>& v = pick(*o);
  return index < v.size() ? v[index] : 0;
}
const std::vector<ObjectRef>& Entities(const Object& o) {
  return o.entities;
}
const std::vector<ObjectRef>& Sources(const Object& o) {
  return o.sources;
}
const std::vector<ObjectRef>& Destinations(const Object& o) {
  return o.destinations;
}
}  // namespace

std::size_t Server::NumberOfEntities(ObjectRef device) const {
  return CountOf(*impl_, device, ObjectType::kDevice, Entities);
}
ObjectRef Server::GetEntity(ObjectRef device, std::size_t index) const {
  return ItemOf(*impl_, device, ObjectType::kDevice, index, Entities);
}
std::size_t Server::EntityNumberOfSources(ObjectRef entity) const {
  return CountOf(*impl_, entity, ObjectType::kEntity, Sources);
}
ObjectRef Server::EntitySource(ObjectRef entity, std::size_t index) const {
  return ItemOf(*impl_, entity, ObjectType::kEntity, index, Sources);
}
std::size_t Server::EntityNumberOfDestinations(ObjectRef entity) const {
  return CountOf(*impl_, entity, ObjectType::kEntity, Destinations);
}
ObjectRef Server::EntityDestination(ObjectRef entity, std::size_t index) const {
  return ItemOf(*impl_, entity, ObjectType::kEntity, index, Destinations);
}

ObjectRef Server::Parent(ObjectRef object) const {
  std::lock_guard lock(impl_->mutex);
  const Object* o = impl_->FindLocked(object, true);
  return o ? o->parent : 0;
}

Status Server::GetObjectType(ObjectRef object, ObjectType* type) const {
  if (!type) return kParamError;
  std::lock_guard lock(impl_->mutex);
  if (const Object* o = impl_->FindLocked(object, true)) {
    *type = o->type;
    return kNoError;
  }
  if (impl_->clients.count(object) || impl_->ports.count(object)) {
    *type = ObjectType::kOther;
    return kNoError;
  }
  return kObjectNotFound;
}

Status Server::FindByUniqueId(std::int32_t unique_id, ObjectRef* object, ObjectType* type) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->unique_ids.find(unique_id);
  const Object* o = it != impl_->unique_ids.end() ? impl_->FindLocked(it->second) : nullptr;
  if (object) *object = o ? o->ref : 0;
  if (type) *type = o ? o->type : ObjectType::kOther;
  return o ? kNoError : kObjectNotFound;
}

// --------------------------------------------------------------- properties

namespace {

template <typename T>
Status GetProperty(const Server::Impl& s, ObjectRef object, std::string_view name, T* value) {
  if (!value) return kParamError;
  std::lock_guard lock(s.mutex);
  const Object* o = s.FindLocked(object, true);
  if (!o) return kObjectNotFound;
  PropertyValue scratch;
  const PropertyValue* v = s.LookupLocked(*o, name, &scratch);
  if (!v) return kUnknownProperty;
  if (!std::holds_alternative<T>(*v)) return kWrongPropertyType;
  *value = std::get<T>(*v);
  return kNoError;
}

}  // namespace

Status Server::GetInteger(ObjectRef object, std::string_view name, std::int32_t* value) const {
  return GetProperty(*impl_, object, name, value);
}

Status Server::GetString(ObjectRef object, std::string_view name, std::string* value) const {
  return GetProperty(*impl_, object, name, value);
}

Status Server::GetProperties(ObjectRef object, PropertyMap* properties) const {
  if (!properties) return kParamError;
  std::lock_guard lock(impl_->mutex);
  const Object* o = impl_->FindLocked(object, true);
  if (!o) return kObjectNotFound;
  std::vector<const Object*> chain;
  for (const Object* p = o; p; p = p->parent ? impl_->FindLocked(p->parent, true) : nullptr) {
    chain.push_back(p);
  }
  properties->clear();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const auto& [key, value] : (*it)->properties) {
      if (key == kPropertyDisplayName && *it != o) continue;
      (*properties)[key] = value;
    }
  }
  PropertyValue scratch;
  (*properties)[kPropertyUniqueId] = o->unique_id;
  (*properties)[kPropertyDisplayName] = *impl_->LookupLocked(*o, kPropertyDisplayName, &scratch);
  return kNoError;
}

namespace {

Status SetProperty(Server::Impl& s, ObjectRef object, std::string_view name, PropertyValue value) {
  std::lock_guard lock(s.mutex);
  Object* o = s.FindLocked(object);
  if (!o) return kObjectNotFound;
  if (name == kPropertyUniqueId) {
    if (!std::holds_alternative<std::int32_t>(value)) return kWrongPropertyType;
    const std::int32_t id = std::get<std::int32_t>(value);
    if (id == o->unique_id) return kNoError;
    if (id == 0 || s.unique_ids.count(id)) return kIdNotUnique;
    s.unique_ids.erase(o->unique_id);
    s.unique_ids[id] = object;
    o->unique_id = id;
  } else {
    o->properties[std::string(name)] = std::move(value);
  }
  s.NotifyLocked(MessageId::kPropertyChanged, 0, object, name);
  return kNoError;
}

}  // namespace

Status Server::SetInteger(ObjectRef object, std::string_view name, std::int32_t value) {
  return SetProperty(*impl_, object, name, value);
}

Status Server::SetString(ObjectRef object, std::string_view name, std::string_view value) {
  return SetProperty(*impl_, object, name, std::string(value));
}

Status Server::RemoveProperty(ObjectRef object, std::string_view name) {
  Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  Object* o = s.FindLocked(object);
  if (!o) return kObjectNotFound;
  if (name == kPropertyUniqueId) return kParamError;
  auto it = o->properties.find(name);
  if (it == o->properties.end()) return kUnknownProperty;
  o->properties.erase(it);
  s.NotifyLocked(MessageId::kPropertyChanged, 0, object, name);
  return kNoError;
}

}  // namespace pdx::midi

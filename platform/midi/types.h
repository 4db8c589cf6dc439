// The MIDI services' basic types: object references, object types, status
// codes, property names and the notification records handed to a client's
// notification procedure.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace pdx::midi {

// Every client, port, device, entity and endpoint is named by a 32-bit
// reference, never 0 for a live object.
using ObjectRef = std::uint32_t;
// Host time (nanoseconds of the process clock); 0 in a sent packet means now.
using TimeStamp = std::uint64_t;
using Status = std::int32_t;

enum class ObjectType : std::int32_t {
  kOther = -1,
  kDevice = 0,
  kEntity = 1,
  kSource = 2,
  kDestination = 3,
  kExternalDevice = 0x10,
  kExternalEntity = 0x11,
  kExternalSource = 0x12,
  kExternalDestination = 0x13,
};

// Status codes.
inline constexpr Status kNoError = 0;
inline constexpr Status kParamError = -50;
inline constexpr Status kInvalidClient = -10830;
inline constexpr Status kInvalidPort = -10831;
inline constexpr Status kWrongEndpointType = -10832;
inline constexpr Status kNoConnection = -10833;
inline constexpr Status kUnknownEndpoint = -10834;
inline constexpr Status kUnknownProperty = -10835;
inline constexpr Status kWrongPropertyType = -10836;
inline constexpr Status kNoCurrentSetup = -10837;
inline constexpr Status kMessageSendError = -10838;
inline constexpr Status kServerStartError = -10839;
inline constexpr Status kSetupFormatError = -10840;
inline constexpr Status kWrongThread = -10841;
inline constexpr Status kObjectNotFound = -10842;
inline constexpr Status kIdNotUnique = -10843;

// Property names. Properties an endpoint or entity does not have are looked
// up on its entity and device in turn (the unique ID excepted).
inline constexpr char kPropertyName[] = "name";
inline constexpr char kPropertyManufacturer[] = "manufacturer";
inline constexpr char kPropertyModel[] = "model";
inline constexpr char kPropertyUniqueId[] = "uniqueID";
inline constexpr char kPropertyDeviceId[] = "deviceID";
inline constexpr char kPropertyOffline[] = "offline";
inline constexpr char kPropertyPrivate[] = "private";
inline constexpr char kPropertyDriverOwner[] = "driver";
inline constexpr char kPropertyDisplayName[] = "displayName";
inline constexpr char kPropertyImage[] = "image";
inline constexpr char kPropertyIsEmbeddedEntity[] = "embedded";
inline constexpr char kPropertyIsBroadcast[] = "isBroadcast";
inline constexpr char kPropertyReceiveChannels[] = "receiveChannels";
inline constexpr char kPropertyTransmitChannels[] = "transmitChannels";

using PropertyValue = std::variant<std::int32_t, std::string>;
using PropertyMap = std::map<std::string, PropertyValue, std::less<>>;

enum class MessageId : std::int32_t {
  kSetupChanged = 1,
  kObjectAdded = 2,
  kObjectRemoved = 3,
  kPropertyChanged = 4,
};

// Notification records. A procedure looks at messageID and casts the record
// to the kind it names (static_cast from Notification).
struct Notification {
  MessageId messageID;
  std::uint32_t messageSize;
};

// Object added or removed. parent is 0 (type kOther) for an object without
// one: a device, or a virtual endpoint.
struct ObjectAddRemoveNotification : Notification {
  ObjectRef parent;
  ObjectType parentType;
  ObjectRef child;
  ObjectType childType;
};

struct PropertyChangeNotification : Notification {
  ObjectRef object;
  ObjectType objectType;
  const char* propertyName;  // valid during the call
};

struct PacketList;

// A port's or virtual destination's read procedure: called on the MIDI
// delivery thread, never on the sender's. srcConnRefCon is the reference
// given when the source was connected (null for a virtual destination).
using ReadProc = void (*)(const PacketList* list, void* readProcRefCon, void* srcConnRefCon);
// A client's notification procedure: called on the notification thread.
using NotifyProc = void (*)(const Notification* message, void* refCon);

}  // namespace pdx::midi

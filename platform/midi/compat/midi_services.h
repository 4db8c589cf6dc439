// The MIDI services under the call names the engine and the performance
// layer use, over the process's MIDI server (midi/server.h). Strings are
// passed as string views and read into std::string; property names are the
// constants below. Read and notification procedures run on the server's
// delivery and notification threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/compat/types.h"
#include "midi/packet_list.h"
#include "midi/server.h"
#include "midi/types.h"

namespace pdx {

using MIDIObjectRef = midi::ObjectRef;
using MIDIClientRef = midi::ObjectRef;
using MIDIPortRef = midi::ObjectRef;
using MIDIDeviceRef = midi::ObjectRef;
using MIDIEntityRef = midi::ObjectRef;
using MIDIEndpointRef = midi::ObjectRef;
using MIDIUniqueID = std::int32_t;
using MIDITimeStamp = midi::TimeStamp;
using MIDIPacket = midi::Packet;
using MIDIPacketList = midi::PacketList;
using MIDIReadProc = midi::ReadProc;
using MIDINotifyProc = midi::NotifyProc;
using MIDINotification = midi::Notification;
using MIDIObjectAddRemoveNotification = midi::ObjectAddRemoveNotification;
using MIDIObjectPropertyChangeNotification = midi::PropertyChangeNotification;
using MIDINotificationMessageID = midi::MessageId;
using MIDIObjectType = midi::ObjectType;
using MIDIPropertyName = const char*;

constexpr MIDINotificationMessageID kMIDIMsgSetupChanged = midi::MessageId::kSetupChanged;
constexpr MIDINotificationMessageID kMIDIMsgObjectAdded = midi::MessageId::kObjectAdded;
constexpr MIDINotificationMessageID kMIDIMsgObjectRemoved = midi::MessageId::kObjectRemoved;
constexpr MIDINotificationMessageID kMIDIMsgPropertyChanged = midi::MessageId::kPropertyChanged;

constexpr MIDIObjectType kMIDIObjectType_Other = midi::ObjectType::kOther;
constexpr MIDIObjectType kMIDIObjectType_Device = midi::ObjectType::kDevice;
constexpr MIDIObjectType kMIDIObjectType_Entity = midi::ObjectType::kEntity;
constexpr MIDIObjectType kMIDIObjectType_Source = midi::ObjectType::kSource;
constexpr MIDIObjectType kMIDIObjectType_Destination = midi::ObjectType::kDestination;
constexpr MIDIObjectType kMIDIObjectType_ExternalDevice = midi::ObjectType::kExternalDevice;
constexpr MIDIObjectType kMIDIObjectType_ExternalEntity = midi::ObjectType::kExternalEntity;
constexpr MIDIObjectType kMIDIObjectType_ExternalSource = midi::ObjectType::kExternalSource;
constexpr MIDIObjectType kMIDIObjectType_ExternalDestination =
    midi::ObjectType::kExternalDestination;

constexpr MIDIPropertyName kMIDIPropertyName = midi::kPropertyName;
constexpr MIDIPropertyName kMIDIPropertyManufacturer = midi::kPropertyManufacturer;
constexpr MIDIPropertyName kMIDIPropertyModel = midi::kPropertyModel;
constexpr MIDIPropertyName kMIDIPropertyUniqueID = midi::kPropertyUniqueId;
constexpr MIDIPropertyName kMIDIPropertyDeviceID = midi::kPropertyDeviceId;
constexpr MIDIPropertyName kMIDIPropertyOffline = midi::kPropertyOffline;
constexpr MIDIPropertyName kMIDIPropertyPrivate = midi::kPropertyPrivate;
constexpr MIDIPropertyName kMIDIPropertyDriverOwner = midi::kPropertyDriverOwner;
constexpr MIDIPropertyName kMIDIPropertyDisplayName = midi::kPropertyDisplayName;
constexpr MIDIPropertyName kMIDIPropertyImage = midi::kPropertyImage;
constexpr MIDIPropertyName kMIDIPropertyIsEmbeddedEntity = midi::kPropertyIsEmbeddedEntity;
constexpr MIDIPropertyName kMIDIPropertyIsBroadcast = midi::kPropertyIsBroadcast;
constexpr MIDIPropertyName kMIDIPropertyReceiveChannels = midi::kPropertyReceiveChannels;
constexpr MIDIPropertyName kMIDIPropertyTransmitChannels = midi::kPropertyTransmitChannels;

constexpr OSStatus kMIDIInvalidClient = midi::kInvalidClient;
constexpr OSStatus kMIDIInvalidPort = midi::kInvalidPort;
constexpr OSStatus kMIDIWrongEndpointType = midi::kWrongEndpointType;
constexpr OSStatus kMIDINoConnection = midi::kNoConnection;
constexpr OSStatus kMIDIUnknownEndpoint = midi::kUnknownEndpoint;
constexpr OSStatus kMIDIUnknownProperty = midi::kUnknownProperty;
constexpr OSStatus kMIDIWrongPropertyType = midi::kWrongPropertyType;
constexpr OSStatus kMIDINoCurrentSetup = midi::kNoCurrentSetup;
constexpr OSStatus kMIDIMessageSendErr = midi::kMessageSendError;
constexpr OSStatus kMIDIServerStartErr = midi::kServerStartError;
constexpr OSStatus kMIDISetupFormatErr = midi::kSetupFormatError;
constexpr OSStatus kMIDIWrongThread = midi::kWrongThread;
constexpr OSStatus kMIDIObjectNotFound = midi::kObjectNotFound;
constexpr OSStatus kMIDIIDNotUnique = midi::kIdNotUnique;

// Clients and ports.
inline OSStatus MIDIClientCreate(std::string_view name, MIDINotifyProc notifyProc,
                                 void* notifyRefCon, MIDIClientRef* outClient) {
  return midi::ProcessServer().CreateClient(name, notifyProc, notifyRefCon, outClient);
}
inline OSStatus MIDIClientDispose(MIDIClientRef client) {
  return midi::ProcessServer().DisposeClient(client);
}
inline OSStatus MIDIInputPortCreate(MIDIClientRef client, std::string_view portName,
                                    MIDIReadProc readProc, void* refCon, MIDIPortRef* outPort) {
  return midi::ProcessServer().CreateInputPort(client, portName, readProc, refCon, outPort);
}
inline OSStatus MIDIOutputPortCreate(MIDIClientRef client, std::string_view portName,
                                     MIDIPortRef* outPort) {
  return midi::ProcessServer().CreateOutputPort(client, portName, outPort);
}
inline OSStatus MIDIPortDispose(MIDIPortRef port) {
  return midi::ProcessServer().DisposePort(port);
}
inline OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon) {
  return midi::ProcessServer().ConnectSource(port, source, connRefCon);
}
inline OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source) {
  return midi::ProcessServer().DisconnectSource(port, source);
}

// Virtual endpoints.
inline OSStatus MIDISourceCreate(MIDIClientRef client, std::string_view name,
                                 MIDIEndpointRef* outSrc) {
  return midi::ProcessServer().CreateSource(client, name, outSrc);
}
inline OSStatus MIDIDestinationCreate(MIDIClientRef client, std::string_view name,
                                      MIDIReadProc readProc, void* refCon,
                                      MIDIEndpointRef* outDest) {
  return midi::ProcessServer().CreateDestination(client, name, readProc, refCon, outDest);
}
inline OSStatus MIDIEndpointDispose(MIDIEndpointRef endpoint) {
  return midi::ProcessServer().DisposeEndpoint(endpoint);
}

// Data.
inline OSStatus MIDIReceived(MIDIEndpointRef src, const MIDIPacketList* pktlist) {
  return midi::ProcessServer().Received(src, pktlist);
}
inline OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist) {
  return midi::ProcessServer().Send(port, dest, pktlist);
}

// Packet lists.
inline MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist) {
  return midi::PacketListInit(pktlist);
}
inline MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, std::size_t listSize,
                                     MIDIPacket* curPacket, MIDITimeStamp time, std::size_t nData,
                                     const std::uint8_t* data) {
  return midi::PacketListAdd(pktlist, listSize, curPacket, time, nData, data);
}
inline MIDIPacket* MIDIPacketNext(MIDIPacket* pkt) {
  return midi::PacketNext(pkt);
}
inline const MIDIPacket* MIDIPacketNext(const MIDIPacket* pkt) {
  return midi::PacketNext(pkt);
}

// The set-up.
inline ItemCount MIDIGetNumberOfSources() {
  return static_cast<ItemCount>(midi::ProcessServer().NumberOfSources());
}
inline MIDIEndpointRef MIDIGetSource(ItemCount index) {
  return midi::ProcessServer().GetSource(index);
}
inline ItemCount MIDIGetNumberOfDestinations() {
  return static_cast<ItemCount>(midi::ProcessServer().NumberOfDestinations());
}
inline MIDIEndpointRef MIDIGetDestination(ItemCount index) {
  return midi::ProcessServer().GetDestination(index);
}
inline ItemCount MIDIGetNumberOfDevices() {
  return static_cast<ItemCount>(midi::ProcessServer().NumberOfDevices());
}
inline MIDIDeviceRef MIDIGetDevice(ItemCount index) {
  return midi::ProcessServer().GetDevice(index);
}
inline ItemCount MIDIDeviceGetNumberOfEntities(MIDIDeviceRef device) {
  return static_cast<ItemCount>(midi::ProcessServer().NumberOfEntities(device));
}
inline MIDIEntityRef MIDIDeviceGetEntity(MIDIDeviceRef device, ItemCount index) {
  return midi::ProcessServer().GetEntity(device, index);
}
inline ItemCount MIDIEntityGetNumberOfSources(MIDIEntityRef entity) {
  return static_cast<ItemCount>(midi::ProcessServer().EntityNumberOfSources(entity));
}
inline MIDIEndpointRef MIDIEntityGetSource(MIDIEntityRef entity, ItemCount index) {
  return midi::ProcessServer().EntitySource(entity, index);
}
inline ItemCount MIDIEntityGetNumberOfDestinations(MIDIEntityRef entity) {
  return static_cast<ItemCount>(midi::ProcessServer().EntityNumberOfDestinations(entity));
}
inline MIDIEndpointRef MIDIEntityGetDestination(MIDIEntityRef entity, ItemCount index) {
  return midi::ProcessServer().EntityDestination(entity, index);
}
inline OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID inUniqueID, MIDIObjectRef* outObject,
                                         MIDIObjectType* outObjectType) {
  return midi::ProcessServer().FindByUniqueId(inUniqueID, outObject, outObjectType);
}

// Properties.
inline OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef obj, MIDIPropertyName propertyID,
                                             std::int32_t* outValue) {
  return midi::ProcessServer().GetInteger(obj, propertyID, outValue);
}
inline OSStatus MIDIObjectGetStringProperty(MIDIObjectRef obj, MIDIPropertyName propertyID,
                                            std::string* str) {
  return midi::ProcessServer().GetString(obj, propertyID, str);
}
inline OSStatus MIDIObjectSetIntegerProperty(MIDIObjectRef obj, MIDIPropertyName propertyID,
                                             std::int32_t value) {
  return midi::ProcessServer().SetInteger(obj, propertyID, value);
}
inline OSStatus MIDIObjectSetStringProperty(MIDIObjectRef obj, MIDIPropertyName propertyID,
                                            std::string_view str) {
  return midi::ProcessServer().SetString(obj, propertyID, str);
}

}  // namespace pdx

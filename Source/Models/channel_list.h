// HvChannelList: the ordered list of channels of a node and of the mixer
// model. This is the seam form that stands until the channel model exists
// (the mixer model and channel strips install the real list): it holds the
// channel objects it was given or read without interpreting them, writes
// them back under the list's own keys into its owner's archive, and knows
// no channel kinds yet, so nothing read is lost.
#pragma once

#include <memory>
#include <vector>

#include "foundation/keyed_archiver.h"
#include "foundation/object.h"

namespace pdx::models {

class HvChannelList {
 public:
  const std::vector<foundation::ObjectRef>& channels() const { return channels_; }
  std::size_t countOfChannels() const { return channels_.size(); }
  // Appends a channel object (the seam keeps it as given).
  void addChannel(foundation::ObjectRef channel) { channels_.push_back(std::move(channel)); }

  // Writes "channels" and the list's counters into the owner's archive.
  void encodeWithCoder(foundation::KeyedArchiver& coder) const;
  // Reads the list from its owner's archive; null when the stored list is
  // not a list (the owner then gives itself up).
  static std::unique_ptr<HvChannelList> decodeFromCoder(foundation::KeyedUnarchiver& coder);

 private:
  std::vector<foundation::ObjectRef> channels_;
  // Counters as read, written back unchanged.
  std::int32_t numReal_ = 0, numSoftware_ = 0, numBus_ = 0, numOutput_ = 0;
  bool hasMaster_ = false;
};

}  // namespace pdx::models

// The processing plan of a driver: the order in which streams are
// processed, the slot chains of the two banks and the balancing of the
// slots. Runs on the thread that rebuilds (never an audio thread).
#pragma once

#include <cstdint>

namespace pdx {

class CAudioDriver;
class MDStream;

// Numbers `stream` and everything its volume and sends reach, from
// `order` on, marking them needed by `slot`; returns the next free number.
std::int32_t OrderStreams(CAudioDriver* driver, MDStream* stream, std::int32_t order,
                          std::int32_t pass, int slot, std::uint32_t mask);
// The ordered plan list of every stream.
void BuildProcessingOrder(CAudioDriver* driver, bool offline);
// Fills the slot chains of `bank` from the ordered plan.
void BuildProcessingBank(CAudioDriver* driver, int bank, bool offline, bool rebalance);
// Total measured cost of a slot's chain in a bank, with its first and last
// plug-in stream.
std::uint64_t SumSlotCost(CAudioDriver* driver, int bank, int slot, MDStream** first,
                          MDStream** last);
// Waits until no slot uses `bank`, at most `ticks`; -1 on time-out.
std::int32_t WaitForBankIdle(CAudioDriver* driver, int bank, std::uint32_t ticks);
// Rebuilds the plan when one slot carries more than its share (idle).
void BalanceSlots(CAudioDriver* driver);

}  // namespace pdx

// The event handlers of instruments and multi-instruments: MIDI channel,
// key and velocity limits, transposition, velocity offset, the live copies
// of what passed through (program, bank, last status, seven controllers),
// the bank-message lists an object carries and the fifteen bank-select
// translation modes. The handlers leave the caller's event as it was.
#pragma once

#include <cstdint>

#include "environment/event_handlers.h"

namespace pdx {

struct CEv;
struct CInstCommon;

void InstrumentProcessEvent(CEv* event, CInstCommon* object);
void MultiInstrumentProcessEvent(CEv* event, CInstCommon* object);
// Sends the object's bank messages for the bank of a control change 32
// (event null: bank -1) on a channel (negative: the event's). 0 when the
// object has no bank-message list to offer, else 1.
std::int32_t PlayBankMessages(std::int32_t channel, CEv* event, CInstCommon* object,
                              ObjectEventHandler send);
// Rewrites a control change 32 (the bank in its value byte) into the
// messages of a translation mode and sends each.
void TranslateBankSelect(std::int32_t mode, CEv* event, CInstCommon* object,
                         ObjectEventHandler send);
void TranslateBankSelectByTable(std::int32_t count, const std::uint8_t* msb,
                                const std::uint8_t* lsb, CEv* event, CInstCommon* object,
                                ObjectEventHandler send);
// The bank 0 to 62 whose translation gives the pair that starts at `first`,
// else -1.
std::int32_t FindBankNumber(std::int32_t mode, CEv* first);
// Collects up to two sent events (FindBankNumber's send operation).
void CollectTranslatedEvent(CEv* event, CInstCommon* object);
// The automation-playback callback of instrument controllers.
void SetInstrumentControllerValue(CEv* event, std::int32_t reference, std::int32_t flags);

// The General MIDI bank tables of modes 12 and 14.
inline constexpr int kBankCountMode12 = 62;
inline constexpr int kBankCountMode14 = 74;
const std::uint8_t* BankTableMsb(std::int32_t mode);
const std::uint8_t* BankTableLsb(std::int32_t mode);

}  // namespace pdx

#include "realtime/sequencer_commands.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/alerts.h"
#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "realtime/sequencer_task.h"
#include "toolbox/compat/timer.h"

namespace pdx {

namespace {

std::int16_t RecordLength(std::int32_t code) {
  return (code >= -15 && code <= 15) ? 20 : 36;
}

bool SongEditOpen() {
  return Engine().SongEditNesting.load() != 0;
}

std::int64_t Join(std::uint32_t high, std::uint32_t low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// The first 24 bytes of a record as it stands in the buffer: code, length
// and the arguments (zeros behind a short record).
void FillRecordHead(SequencerCommandRecord& record) {
  std::uint8_t bytes[36] = {};
  base::StoreBE16(bytes, record.code);
  base::StoreBES16(bytes + 2, record.length);
  for (int k = 0; k < (record.length == 36 ? 4 : 2); ++k)
    base::StoreBES64(bytes + 4 + 8 * k, record.args[static_cast<std::size_t>(k)]);
  std::memcpy(record.head.data(), bytes, record.head.size());
}

}  // namespace

bool HeldCommandQueue::Push(const SequencerCommandRecord& record) noexcept {
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  if (w - read_.load(std::memory_order_acquire) >= kCapacity) return false;
  records_[w % kCapacity] = record;
  written_.store(w + 1, std::memory_order_release);
  return true;
}

bool HeldCommandQueue::Pop(SequencerCommandRecord* record) noexcept {
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  if (r == written_.load(std::memory_order_acquire)) return false;
  *record = records_[r % kCapacity];
  read_.store(r + 1, std::memory_order_release);
  return true;
}

std::int32_t SequencerCommand(std::int32_t code, std::uint32_t a1, std::uint32_t a2,
                              std::uint32_t a3, std::uint32_t a4, std::uint32_t a5,
                              std::uint32_t a6, std::uint32_t a7, std::uint32_t a8,
                              std::int32_t flags) {
  SequencerEngineState& s = Seq();
  const std::int16_t length = RecordLength(code);
  if (ActiveSong() == nullptr && (flags & kCommandWithoutSong) == 0) return 0;

  SequencerCommandRecord record;
  record.code = static_cast<std::uint16_t>(code < 0 ? -code : code);
  record.length = length;
  record.args = {Join(a1, a2), Join(a3, a4), length == 36 ? Join(a5, a6) : 0,
                 length == 36 ? Join(a7, a8) : 0};
  FillRecordHead(record);

  // During a song edit, and behind commands still held, the command waits
  // in the held queue so that none is lost and the order stays.
  if (SongEditOpen() || (code >= 0 && !s.Held.Empty())) {
    if (s.Held.Push(record)) {
      // Behind held commands after the edit: make sure the sequencer runs.
      if (!SongEditOpen()) WakeSequencerTaskNow();
      return 0;
    }
    base::SystemLogF("Sequencer command {} refused: {} commands wait for the end of a song edit",
                     code, HeldCommandQueue::kCapacity);
    return 1;
  }

  if (s.CommandReentry.fetch_add(1) + 1 != 1) return 1;
  if (code >= 0) {
    const std::uint32_t deadline = base::MillisecondsNow() + kSequencerCommandWait;
    while (s.CommandFill.load(std::memory_order_acquire) != 0) {
      if (static_cast<std::int32_t>(base::MillisecondsNow() - deadline) > 0) {
        ShowDriverConflictAlert(0);
        s.CommandReentry.store(0);
        return 1;
      }
      std::this_thread::yield();
    }
  }
  const std::int16_t old = s.CommandFill.load(std::memory_order_acquire);
  if (old < 0 || old + length + 2 > kCommandBufferSize) {
    // An unwaited record that does not fit is refused, never written past
    // the buffer.
    s.CommandReentry.store(0);
    return 1;
  }
  s.CommandFill.store(0, std::memory_order_relaxed);
  std::uint8_t* p = s.CommandBuffer.data() + old;
  base::StoreBE16(p, record.code);
  base::StoreBES16(p + 2, length);
  for (int k = 0; k < (length == 36 ? 4 : 2); ++k) base::StoreBES64(p + 4 + 8 * k, record.args[k]);
  base::StoreBE16(p + length, 0);
  s.CommandFill.store(static_cast<std::int16_t>(old + length), std::memory_order_release);

  if (s.CommandReentry.load() != 1 && code >= 0) DoAlert(1, kReentrantAlert);
  s.CommandReentry.store(0);
  if (code < 0) return 0;
  if (s.Tasks.wake.load()) {
    Delay(1, nullptr);
    if (s.Tasks.wake.load()) Delay(4, nullptr);
    if (s.Tasks.wake.load()) s.Tasks.wake.store(false);
  }
  WakeSequencerTaskNow();
  return 0;
}

std::int32_t SequencerCommand7(std::int32_t code, std::uint32_t a1, std::uint32_t a2,
                               std::uint32_t a3, std::uint32_t a4, std::uint32_t a5,
                               std::uint32_t a6) {
  return SequencerCommand(code, a1, a2, a3, a4, a5, a6, 0, 0, 0);
}

std::int32_t SequencerCommand2(std::int32_t code, std::uint32_t a1, std::uint32_t a2) {
  return SequencerCommand(code, a1, a2, 0, 0, 0, 0, 0, 0, 0);
}

void SendSequencerCommandCode(std::int32_t code) {
  if (code == 1) Seq().StopRequest.store(1);
  SequencerCommand(code, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

std::int32_t WaitForSequencer(std::int32_t milliseconds) {
  SequencerEngineState& s = Seq();
  if (ActiveSong() == nullptr) return 0;
  const bool held = !SongEditOpen() && !s.Held.Empty();
  if (milliseconds > kSequencerDefaultWait || held) WakeSequencerTaskNow();
  const std::uint32_t deadline = base::MillisecondsNow() + static_cast<std::uint32_t>(milliseconds);
  for (;;) {
    // Held commands count as pending only while the sequencer may run.
    if (s.CommandFill.load(std::memory_order_acquire) == 0 && (SongEditOpen() || s.Held.Empty()))
      return 0;
    if (static_cast<std::int32_t>(base::MillisecondsNow() - deadline) > 0) break;
    std::this_thread::yield();
  }
  base::SystemLogF(kSequencerTimeoutLog, milliseconds);
  if (!s.WaitToleranceFlag) return 1;
  s.WaitToleranceFlag = false;
  if (s.WaitToleranceCount == 0) {
    ShowDriverConflictAlert(0);
  } else {
    --s.WaitToleranceCount;
  }
  return 0;
}

std::int32_t WaitForSequencerDefaultTime() {
  return WaitForSequencer(kSequencerDefaultWait);
}

void ShowDriverConflictAlert(std::int32_t /*flag*/) {
  DoAlert(1, kDriverConflictAlert);
  SequencerEngineState& s = Seq();
  if (s.ResetEngineIOState) s.ResetEngineIOState();
  if (s.RestartSequencerTasks) {
    s.RestartSequencerTasks();
  } else {
    RemoveSequencerTimerTasks();
    InstallSequencerTimerTasks();
  }
}

void TakeSequencerCommands(const std::function<void(const SequencerCommandRecord&)>& handle) {
  SequencerEngineState& s = Seq();
  SequencerCommandRecord record;
  // The buffer first: its records were written before anything was held
  // (while commands are held, new ones queue behind them).
  std::int16_t start = 0;
  for (;;) {
    const std::int16_t fill = s.CommandFill.load(std::memory_order_acquire);
    if (fill <= 0) break;
    std::int16_t offset = start;
    while (offset + 4 <= fill) {
      const std::uint8_t* p = s.CommandBuffer.data() + offset;
      const std::uint16_t code = base::LoadBE16(p);
      const std::int16_t length = base::LoadBES16(p + 2);
      if (code == 0 || (length != 20 && length != 36) || offset + length > fill) break;
      record = SequencerCommandRecord{};
      record.code = code;
      record.length = length;
      for (int k = 0; k < (length == 36 ? 4 : 2); ++k)
        record.args[static_cast<std::size_t>(k)] = base::LoadBES64(p + 4 + 8 * k);
      const std::size_t room = std::min<std::size_t>(
          record.head.size(), static_cast<std::size_t>(kCommandBufferSize - offset));
      std::memcpy(record.head.data(), p, room);
      if (code <= kHighestSequencerCommand && handle) handle(record);
      offset = static_cast<std::int16_t>(offset + length);
    }
    // A record the routine queued for itself meanwhile is read too.
    std::int16_t expected = fill;
    if (s.CommandFill.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) break;
    start = fill;
  }
  while (s.Held.Pop(&record)) {
    if (record.code <= kHighestSequencerCommand && handle) handle(record);
  }
}

bool HasHeldSequencerCommands() {
  return !Seq().Held.Empty();
}

}  // namespace pdx

#include "base/message_queue.h"

#include <fmt/format.h>

#include <memory>
#include <string_view>

#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "base/window_context.h"
#include "foundation/notification_queue.h"
#include "foundation/run_loop.h"

namespace pdx {

namespace {

UMESSAGE* At(UMessageBuffer& buffer, std::size_t host_offset) {
  return reinterpret_cast<UMESSAGE*>(buffer.bytes.data() + host_offset);
}

void WriteEndMark(UMessageBuffer& buffer, std::size_t host_offset) {
  std::uint32_t zero = 0;
  std::memcpy(buffer.bytes.data() + host_offset, &zero, sizeof zero);
}

// The codes of the live records of a buffer's first `used` stored bytes,
// for the lines that report lost messages.
std::string LiveCodes(const UMessageBuffer& buffer, std::int32_t used) {
  std::string codes;
  int count = 0;
  std::int32_t offset = 0;
  const UMESSAGE* m = buffer.First();
  while (offset < used) {
    if (m->size < 16 || (m->size & 3) != 0 || offset + m->size > kUMsgBufferSize) break;
    if (m->code != kUMsgDead && m->code != kUMsgEnd) {
      if (count < 16) {
        if (!codes.empty()) codes += ", ";
        codes += std::to_string(m->code);
      }
      ++count;
    }
    offset += m->size;
    m = m->Next();
  }
  if (count > 16) codes += ", ...";
  return fmt::format("{} message(s): {}", count, count == 0 ? std::string("none") : codes);
}

// Empties the write buffer after logging what it loses.
void DropPending(std::string_view why) {
  UMessageQueueState& q = UMessageQueue();
  if (q.UMsgUsed > 0)
    base::SystemLogF("UMESSAGE: {} dropped {}", why, LiveCodes(*q.UMsgWriteBuffer, q.UMsgUsed));
  q.UMsgUsed = 0;
  q.UMsgUsedHost = 0;
  WriteEndMark(*q.UMsgWriteBuffer, 0);
}

// Dead-marks the records of a buffer whose word 12 is `song`.
void RetireIn(UMessageBuffer& buffer, std::uintptr_t song) {
  std::int32_t offset = 0;
  UMESSAGE* m = buffer.First();
  // Walk by size over every record (a cleared first code is not an end
  // here: the records behind it are still in the buffer).
  while (offset < kUMsgBufferSize) {
    if (m->size < 16 || (m->size & 3) != 0 || offset + m->size > kUMsgBufferSize) break;
    if (m->code == kUMsgEnd && offset != 0) break;
    if (m->code != kUMsgEnd && m->Word(12) == song) m->code = kUMsgDead;
    offset += m->size;
    m = m->Next();
  }
}

void SwapBuffers(UMessageQueueState& q) {
  std::swap(q.UMsgWriteBuffer, q.UMsgReadBuffer);
  q.UMsgUsed = 0;
  q.UMsgUsedHost = 0;
}

struct FoldRule {
  std::uint32_t code;
  std::uint32_t alias;  // 0: none
  bool match8;
  bool match16;
  bool match20;
  bool merge20;
};

constexpr FoldRule kFoldRules[] = {
    {521, 522, false, true, false, false}, {258, 0, true, true, true, false},
    {298, 0, false, false, false, false},  {280, 0, false, false, false, false},
    {129, 0, false, false, false, false},  {269, 0, false, true, false, false},
    {520, 0, false, true, false, false},   {293, 0, false, false, false, true},
};

void Fold(UMessageBuffer& buffer, std::int32_t used, const FoldRule& rule) {
  UMESSAGE* kept = nullptr;
  std::int32_t offset = 0;
  UMESSAGE* m = buffer.First();
  while (offset < used && m->code != kUMsgEnd) {
    if (m->size < 16 || (m->size & 3) != 0 || offset + m->size > kUMsgBufferSize) break;
    const bool matches = m->code == rule.code || (rule.alias != 0 && m->code == rule.alias);
    if (matches) {
      if (kept == nullptr) {
        kept = m;
        kept->code = rule.code;
      } else {
        // Words beyond a record's size count as 0.
        auto word = [](const UMESSAGE* r, int byte) -> std::uintptr_t {
          return r->size > byte ? r->Word(byte) : 0;
        };
        const bool equal = (!rule.match8 || word(m, 8) == word(kept, 8)) &&
                           (!rule.match16 || word(m, 16) == word(kept, 16)) &&
                           (!rule.match20 || word(m, 20) == word(kept, 20));
        if (equal) {
          if (m->Word(8) == 0) kept->SetWord(8, 0);
          if (rule.merge20 && kept->size > 20 && m->size > 20)
            kept->SetWord(20, UMsgWord(kept->Word(20) | m->Word(20)));
          m->code = kUMsgDead;
        }
      }
    }
    offset += m->size;
    m = m->Next();
  }
}

UMESSAGE* PostAndMirror(std::uint32_t code, std::int32_t size,
                        std::initializer_list<UMsgWord> words) {
  auto it = words.begin();
  const UMsgWord w8 = *it++;
  const UMsgWord w12 = *it++;
  UMESSAGE* m = AppendUMessage(code, size, w8, w12);
  int byte = 16;
  for (; it != words.end(); ++it, byte += 4) m->SetWord(byte, *it);
  MirrorUMessage(*m);
  return m;
}

}  // namespace

UMessageQueueState& UMessageQueue() {
  return Engine().MessageQueue;
}

std::vector<std::uint8_t> UMESSAGE::StoredBytes() const {
  const std::int32_t n = size < 8 ? 8 : size;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n), 0);
  base::StoreBE32(out.data(), code);
  base::StoreBES16(out.data() + 4, size);
  base::StoreBE16(out.data() + 6, zero);
  for (int byte = 8; byte + 4 <= n; byte += 4)
    base::StoreBE32(out.data() + byte, static_cast<std::uint32_t>(Word(byte)));
  return out;
}

UMESSAGE* AppendUMessage(std::uint32_t code, std::int32_t size, UMsgWord word8, UMsgWord word12) {
  UMessageQueueState& q = UMessageQueue();
  // Every record holds at least its first 16 bytes and whole words.
  if (size < 16) size = 16;
  size = (size + 3) & ~3;
  if (q.UMsgUsed == 0) q.UMsgUsedHost = 0;
  const std::int32_t new_used = q.UMsgUsed + size;
  if (new_used <= kUMsgBufferSize - 1) {
    UMESSAGE* m = At(*q.UMsgWriteBuffer, q.UMsgUsedHost);
    const std::size_t host = UMsgHostSize(size);
    WriteEndMark(*q.UMsgWriteBuffer, q.UMsgUsedHost + host);
    std::memset(static_cast<void*>(m), 0, host);
    m->code = code;
    m->size = static_cast<std::int16_t>(size);
    m->zero = 0;
    m->SetWord(8, word8);
    m->SetWord(12, word12);
    q.UMsgUsed = new_used;
    q.UMsgUsedHost += host;
    return m;
  }
  base::SystemLog("UMESSAGE buffer full! Should never happen. Generate fewer messages.");
  base::SystemLogF("UMESSAGE: refused message {} of {} bytes; the full buffer lost {}", code, size,
                   LiveCodes(*q.UMsgWriteBuffer, q.UMsgUsed));
  q.UMsgUsed = 0;
  q.UMsgUsedHost = 0;
  WriteEndMark(*q.UMsgWriteBuffer, 0);
  // The refused message is kept in a scratch record so that the caller's
  // writes land somewhere harmless (and its notification still goes out).
  UMESSAGE* scratch = q.RefusedRecord.First();
  const std::int32_t capped = size > kUMsgBufferSize ? kUMsgBufferSize : size;
  std::memset(static_cast<void*>(scratch), 0, UMsgHostSize(capped));
  scratch->code = code;
  scratch->size = static_cast<std::int16_t>(capped);
  scratch->SetWord(8, word8);
  scratch->SetWord(12, word12);
  return scratch;
}

UMESSAGE* PostUMessage4(std::uint32_t code, UMsgWord word8, UMsgWord word12, UMsgWord word16) {
  return PostAndMirror(code, 20, {word8, word12, word16});
}

UMESSAGE* PostUMessage5(std::uint32_t code, UMsgWord word8, UMsgWord word12, UMsgWord word16,
                        UMsgWord word20) {
  return PostAndMirror(code, 24, {word8, word12, word16, word20});
}

UMESSAGE* PostUMessage6(std::uint32_t code, UMsgWord word8, UMsgWord word12, UMsgWord word16,
                        UMsgWord word20, UMsgWord word24) {
  return PostAndMirror(code, 28, {word8, word12, word16, word20, word24});
}

UMESSAGE* PostUMessage7(std::uint32_t code, UMsgWord word8, UMsgWord word12, UMsgWord word16,
                        UMsgWord word20, UMsgWord word24, UMsgWord word28) {
  return PostAndMirror(code, 32, {word8, word12, word16, word20, word24, word28});
}

UMESSAGE* CopyUMessage(const UMESSAGE& record) {
  const std::int32_t size = record.size < 16 ? 16 : (record.size + 3) & ~3;
  UMESSAGE* m = AppendUMessage(record.code, size, record.Word(8), record.Word(12));
  for (int byte = 16; byte + 4 <= size && byte + 4 <= record.size; byte += 4)
    m->SetWord(byte, record.Word(byte));
  return m;
}

const std::string& UMNotificationName(std::uint16_t number) {
  std::string& name = UMessageQueue().NotificationNames[number];
  if (name.empty()) name = fmt::format("UM_{}", number);
  return name;
}

void MirrorUMessage(const UMESSAGE& record) {
  auto data = std::make_shared<const foundation::Data>(record.StoredBytes());
  foundation::Notification n =
      foundation::Notification::Retaining(UMNotificationName(record.Number()), data);
  foundation::NotificationQueue::Default().Enqueue(
      std::move(n), foundation::PostingStyle::kWhenIdle,
      foundation::kCoalesceOnName | foundation::kCoalesceOnSender,
      {std::string(foundation::kDefaultRunLoopMode),
       std::string(foundation::kModalPanelRunLoopMode)});
}

void CoalesceUMessages() {
  UMessageQueueState& q = UMessageQueue();
  UMessageBuffer& buffer = *q.UMsgWriteBuffer;
  // Nothing to fold unless at least two records are pending.
  const UMESSAGE* first = buffer.First();
  if (q.UMsgUsed == 0 || first->code == kUMsgEnd || first->size < 16 || first->size >= q.UMsgUsed ||
      first->Next()->code == kUMsgEnd)
    return;
  for (const FoldRule& rule : kFoldRules) Fold(buffer, q.UMsgUsed, rule);
}

void DispatchUMessages() {
  EngineState& e = Engine();
  UMessageQueueState& q = e.MessageQueue;
  SwapBuffers(q);
  if (e.Hooks.ResetFirstEventCache) e.Hooks.ResetFirstEventCache();
  q.Dispatching = true;
  if (e.Hooks.RecordingMessageConsumer) e.Hooks.RecordingMessageConsumer();
  if (e.Hooks.ProjectMessageConsumer) e.Hooks.ProjectMessageConsumer();
  if (e.Hooks.HostMessageConsumer) e.Hooks.HostMessageConsumer();
  if (e.Hooks.ResetSecondEventCache) e.Hooks.ResetSecondEventCache();
  if (e.Hooks.ClearSelectionNotify) e.Hooks.ClearSelectionNotify();
  if (e.Hooks.SelectionFollowUp) e.Hooks.SelectionFollowUp();
  q.Dispatching = false;
  // Messages the consumers posted are dropped unless the first of them is
  // the one that survives a dispatch; the loss is logged, and later posts
  // start on an empty buffer so that they are not hidden behind the cleared
  // first word.
  if (q.UMsgWriteBuffer->First()->code != kUMsgKeepAfterDispatch) {
    DropPending("messages posted during their dispatch were");
  }
  WriteEndMark(*q.UMsgReadBuffer, 0);
}

void ProcessUMessages() {
  EngineState& e = Engine();
  UMessageQueueState& q = e.MessageQueue;
  EngineWindowState& w = e.Windows;
  if (!HasCurrentEngineWindow()) {
    DispatchUMessages();
    return;
  }
  if (q.UMsgSkip > 0) {
    --q.UMsgSkip;
    w.HoverResult.currentField = nullptr;
    return;
  }
  if (e.ModalHoldCount != 0) return;
  if (e.Hooks.SequencerDisplayTick) e.Hooks.SequencerDisplayTick();
  if (q.UMsgDepth != 0) return;

  q.UMsgDepth = 1;
  const std::int32_t phase = q.EnginePhase;
  if (e.Hooks.PreMessageHook) e.Hooks.PreMessageHook();
  w.HoverResult.currentField = nullptr;
  const std::uint8_t font = w.TextFont;
  const std::uint16_t mode = w.DrawingMode;
  const WindowContext context = w.Context;
  const WindowRoutine routine = w.CurrentWindowRoutine;
  const WindowRoutine argument = w.CurrentWindowArg;
  w.CurrentFieldIndex = -1;

  CoalesceUMessages();
  auto message_pass = [&] {
    if (e.Hooks.RunWindowMessagePass)
      e.Hooks.RunWindowMessagePass();
    else
      WindowPass(&WalkNode, nullptr, kPassMessages);
  };
  if (q.TrackingMode == 0) {
    DispatchUMessages();
  } else if (q.UMsgUsed > kUMsgNearlyFull) {
    SwapBuffers(q);
    message_pass();
    WriteEndMark(*q.UMsgReadBuffer, 0);
  } else {
    // Small batches wait in the write buffer while the mouse is tracked.
    message_pass();
  }

  w.CurrentWindowRoutine = routine;
  w.CurrentWindowArg = argument;
  w.Context = context;
  if (HasCurrentEngineWindow() && e.Hooks.ApplyWindowColors) e.Hooks.ApplyWindowColors();
  w.TextFont = font;
  if (e.Hooks.SetTextFont) e.Hooks.SetTextFont(font);
  w.DrawingMode = mode;
  q.UMsgDepth = 0;
  if (q.IdleRefreshOption && q.IdleRefreshRequested) q.IdleRefreshRequested = false;
  q.EnginePhase = phase;
}

std::int32_t UMessagesNearlyFull() {
  return UMessageQueue().UMsgUsed > kUMsgNearlyFull ? 1 : 0;
}

void ProcessUMessagesIfFull() {
  const UMessageQueueState& q = UMessageQueue();
  if (q.UMsgUsed > kUMsgNearlyFull && q.UMsgDepth == 0) {
    CoalesceUMessages();
    ProcessUMessages();
  }
}

void FlushUMessages() {
  const UMessageQueueState& q = UMessageQueue();
  if (!q.MessageOption || q.UMsgDepth != 0 || q.EnginePhase != 1) return;
  do {
    ProcessUMessages();
  } while (ModalEventPump(1) == 0);
}

void RetireSongMessages(CSong* song) {
  UMessageQueueState& q = UMessageQueue();
  const auto key = reinterpret_cast<std::uintptr_t>(song);
  RetireIn(*q.UMsgWriteBuffer, key);
  RetireIn(*q.UMsgReadBuffer, key);
}

void DiscardUMessages() {
  UMessageQueueState& q = UMessageQueue();
  q.UMsgUsed = 0;
  q.UMsgUsedHost = 0;
  WriteEndMark(*q.UMsgWriteBuffer, 0);
}

UMsgUsedKeeper::UMsgUsedKeeper() : used_(UMessageQueue().UMsgUsed) {
  UMessageQueueState& q = UMessageQueue();
  host_ = q.UMsgUsedHost;
}

UMsgUsedKeeper::~UMsgUsedKeeper() {
  UMessageQueueState& q = UMessageQueue();
  if (q.UMsgUsed != used_) {
    // What was posted inside the scope is discarded; the earlier records
    // stay and end where they ended before.
    if (q.UMsgUsed > used_) {
      q.UMsgUsed = used_;
      q.UMsgUsedHost = host_;
      WriteEndMark(*q.UMsgWriteBuffer, host_);
    } else {
      // The buffer was emptied or swapped inside the scope: nothing of the
      // earlier records is left to keep.
      q.UMsgUsed = 0;
      q.UMsgUsedHost = 0;
      WriteEndMark(*q.UMsgWriteBuffer, 0);
    }
  }
}

}  // namespace pdx

// The processing plan: the processing order along the routing, the slot
// chains of the two processing banks, the bank switch and the balancing of
// streams over the slots.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/engine_state.h"
#include "environment/message_posting.h"
#include "realtime/audio_driver.h"
#include "realtime/cplugin.h"
#include "realtime/engine_neighbours.h"
#include "realtime/processing_plan.h"
#include "realtime/stream_processing.h"

namespace pdx {

namespace {

constexpr std::array<int, 7> kPlanKindOrder = {kStreamInput, kStreamAudioTrack, kStreamInstrument,
                                               kStreamAux,   kStreamBus,        kStreamMaster,
                                               kStreamOutput};

bool BankInUse(const CAudioDriver* d, int bank) {
  for (const auto& u : d->bank_use[bank])
    if (u.load(std::memory_order_acquire) != 0) return true;
  return false;
}

bool HasRoute(const MDStream* s) {
  for (const GainRecord& g : s->gains)
    if (g.first_target >= 0) return true;
  return false;
}

// The stage hint of a stream before the walk (the highest stage any of its
// sources gives it is added by the walk itself); -1 when the stream starts
// no walk.
int StageHint(const CAudioDriver* d, const MDStream* s, bool offline) {
  const int depth = std::clamp(d->pipeline_depth, 0, kProcessingSlots - 1);
  if (s->stage >= 0) return std::min(s->stage, kProcessingSlots - 1);  // held
  switch (s->kind) {
    case kStreamAudioTrack:
      return HasRoute(s) || s->plugins ? (d->bidirectional_mode.load() != 0 ? depth : 0) : -1;
    case kStreamInput:
      return s->monitor_word != 0 && (HasRoute(s) || s->plugins) ? depth : -1;
    case kStreamInstrument:
      if (!s->live_ring || !(HasRoute(s) || s->plugins)) return -1;
      return s->monitor_word != 0 && s->live_word > 0 && !offline ? depth : 0;
    case kStreamAux:
      return s->input_source && (HasRoute(s) || s->plugins) ? 0 : -1;
    case kStreamMaster:
      return d->FirstStream(kStreamMaster) == s ? depth : -1;
    default:
      return -1;  // buses and outputs are reached by the walk
  }
}

}  // namespace

std::int32_t OrderStreams(CAudioDriver* d, MDStream* s, std::int32_t order, std::int32_t pass,
                          int slot, std::uint32_t mask) {
  if (!s) return order;
  if (order >= 0) s->order = order;
  // A held stream stays in its own stage.
  s->need[static_cast<std::size_t>(s->stage >= 0 ? std::min(s->stage, kProcessingSlots - 1) : slot)] = 1;
  const std::int32_t next_free = order >= 0 ? order + 1 : order;
  if (s->kind == kStreamOutput || s->plan_pass == pass) return next_free;
  s->plan_pass = pass;
  std::int32_t next = next_free;
  for (const GainRecord& g : s->gains) {
    if (g.first_target < 0) continue;
    MDStream* first = nullptr;
    MDStream* second = nullptr;
    ResolveTargets(d, g, &first, &second);
    next = OrderStreams(d, first, next, pass, slot, 3);
    if (second) next = OrderStreams(d, second, next, pass, slot, 1);
  }
  if (s->kind == kStreamMaster && d->FirstStream(kStreamMaster) == s) {
    const std::uint32_t outs = d->channel_masks[static_cast<std::size_t>(
        std::clamp(d->max_channel_format, 0, 8))];
    for (int c = 0; c < kStreamPlanes; ++c) {
      if (!(outs & (1u << c))) continue;
      MDStream* o = d->output_streams[static_cast<std::size_t>(c)];
      if (!o) o = d->FindStream(kStreamOutput, c);
      next = OrderStreams(d, o, next, pass, slot, 0);
    }
  }
  (void)mask;
  return next;
}

void BuildProcessingOrder(CAudioDriver* d, bool offline) {
  std::vector<MDStream*>& all = d->plan_scratch;
  all.clear();
  MDStream** plugin_tail = &d->plugin_list;
  *plugin_tail = nullptr;
  for (int kind : kPlanKindOrder) {
    for (MDStream* s = d->FirstStream(kind); s; s = s->next_of_kind) {
      s->order = 0;
      s->plan_pass = 0;
      s->previous_need = s->need;
      s->need.fill(0);
      s->send_source = nullptr;
      all.push_back(s);
      if (CPLUGIN* p = s->plugins.load()) {
        *plugin_tail = s;
        plugin_tail = &s->plugin_next;
        for (; p; p = p->next.load()) {
          if (offline) {
            p->hostFlags.fetch_or(2);
          } else {
            p->hostFlags.fetch_and(~2);
          }
        }
      }
    }
  }
  *plugin_tail = nullptr;
  // Side-chain sources are needed where the stream that reads them is.
  std::int32_t order = 1;
  std::int32_t pass = 1;
  const int depth = std::clamp(d->pipeline_depth, 0, kProcessingSlots - 1);
  for (MDStream* s : all) {
    int stage = StageHint(d, s, offline);
    if (stage < 0) continue;
    for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load()) {
      // A plug-in that asks for the output stage moves its stream there;
      // one that asks for a new plan keeps a monitored instrument live.
      if (p->GetProperty(529) != 0) stage = depth;
      if (s->kind == kStreamInstrument && s->monitor_word != 0 && s->live_word == 0 &&
          p->GetProperty(525) != 0)
        s->live_word = -1;
    }
    order = OrderStreams(d, s, order, pass++, stage, 3);
    for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load())
      if (MDStream* side = p->sideChainSource) side->need[static_cast<std::size_t>(stage)] = 1;
    // Sends and outputs feeding a bus name this stream as its send source.
    for (std::size_t i = 1; i < s->gains.size(); ++i) {
      MDStream* first = nullptr;
      MDStream* second = nullptr;
      ResolveTargets(d, s->gains[i], &first, &second);
      if (first && !first->send_source) first->send_source = s;
    }
  }
  // Partners share their order and needs.
  for (MDStream* s : all) {
    MDStream* p = s->partner;
    if (!p) continue;
    p->order = s->order;
    for (std::size_t i = 0; i < s->need.size(); ++i)
      s->need[i] = p->need[i] = static_cast<std::uint8_t>(s->need[i] | p->need[i]);
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const MDStream* a, const MDStream* b) { return a->order < b->order; });
  MDStream** tail = &d->ordered_plan;
  for (MDStream* s : all) {
    *tail = s;
    tail = &s->plan_next;
  }
  *tail = nullptr;
}

std::uint64_t SumSlotCost(CAudioDriver* d, int bank, int slot, MDStream** first,
                          MDStream** last) {
  std::uint64_t total = 0;
  if (first) *first = nullptr;
  if (last) *last = nullptr;
  for (MDStream* s = d->bank_chains[bank][slot].load(); s; s = s->chain_link[bank].load()) {
    total += s->average_render;
    if (s->plugins.load() || s == d->special_instrument_stream) {
      if (first && !*first) *first = s;
      if (last) *last = s;
    }
  }
  return total;
}

void BuildProcessingBank(CAudioDriver* d, int bank, bool offline, bool rebalance) {
  std::array<MDStream*, kProcessingSlots> tails{};
  for (auto& head : d->bank_chains[bank]) head.store(nullptr, std::memory_order_relaxed);
  MDStream** active_tail = &d->active_list;
  *active_tail = nullptr;
  const int other = 1 - bank;
  // An offline plan renders the instruments and what their plug-ins'
  // side chains read.
  auto has_instrument = [](const MDStream* s) {
    const CPLUGIN* first = s->plugins.load();
    return first && first->instrumentWord != 0;
  };
  auto read_by_instrument_side_chain = [&](const MDStream* x) {
    for (MDStream* s = d->ordered_plan; s; s = s->plan_next) {
      if (!has_instrument(s)) continue;
      for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load())
        if (p->sideChainSource == x) return true;
    }
    return false;
  };
  MDStream* before = nullptr;
  for (MDStream* s = d->ordered_plan; s; before = s, s = s->plan_next) {
    s->chain_link[bank].store(nullptr, std::memory_order_relaxed);
    int slot = -1;
    for (int i = kProcessingSlots - 1; i >= 0; --i) {
      if (s->need[static_cast<std::size_t>(i)]) {
        slot = i;
        break;
      }
    }
    if (slot < 0 || (s->kind == kStreamBus && s->monitor_word == 0 && s->stage < 0)) {
      s->bank_enable[bank].store(0, std::memory_order_relaxed);
      s->bank_slot[bank].store(0, std::memory_order_relaxed);
      continue;
    }
    if (offline) {
      const bool partner_of_enabled = before && before->partner == s &&
                                      before->bank_enable[bank].load(std::memory_order_relaxed) != 0;
      if (!has_instrument(s) && !read_by_instrument_side_chain(s) && !partner_of_enabled) {
        s->bank_enable[bank].store(0, std::memory_order_relaxed);
        s->bank_slot[bank].store(0, std::memory_order_relaxed);
        continue;
      }
      for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load()) p->hostFlags.fetch_and(~2);
    }
    s->bank_enable[bank].store(1, std::memory_order_relaxed);
    s->bank_slot[bank].store(slot, std::memory_order_relaxed);
    s->read_offset[bank].store(0, std::memory_order_relaxed);
    *active_tail = s;
    active_tail = &s->active_next;
    if (tails[static_cast<std::size_t>(slot)]) {
      tails[static_cast<std::size_t>(slot)]->chain_link[bank].store(s, std::memory_order_relaxed);
    } else {
      d->bank_chains[bank][static_cast<std::size_t>(slot)].store(s, std::memory_order_relaxed);
    }
    tails[static_cast<std::size_t>(slot)] = s;
    if (s->kind == kStreamInstrument) {
      const int before = s->bank_slot[other].load(std::memory_order_relaxed);
      if (before != slot && (before >= d->pipeline_depth || slot >= d->pipeline_depth))
        d->live_instrument_moved = true;
    }
  }
  *active_tail = nullptr;
  // Feedback paths: a bus (or summing stream) processed before a stream
  // that feeds it reads what it was sent one output-stage block late.
  const std::int32_t late = static_cast<std::int32_t>(d->slots[kOutputStageSlot].block.load());
  for (MDStream* s = d->active_list; s; s = s->active_next) {
    for (const GainRecord& g : s->gains) {
      if (g.first_target < 0) continue;
      MDStream* first = nullptr;
      MDStream* second = nullptr;
      ResolveTargets(d, g, &first, &second);
      if (!first || (first->kind != kStreamBus && first->kind != kStreamAux)) continue;
      if (first->order >= s->order) continue;
      first->read_offset[bank].store(-late, std::memory_order_relaxed);
      if (second) second->read_offset[bank].store(-late, std::memory_order_relaxed);
    }
  }
  // Balance the stages over the workers.
  const std::int32_t workers = d->globals->WorkerCount.load();
  if (workers == 0) return;
  int stages = workers >= 8 ? (d->pipeline_depth == kPipelineDepthLive ? 5 : 6)
                            : workers >= 4 ? 2 : workers >= 2 ? 1 : 0;
  if (stages == 0) return;
  (void)rebalance;
  std::uint64_t total = 0;
  for (int s = 0; s < d->pipeline_depth && s < kProcessingSlots; ++s)
    total += SumSlotCost(d, bank, s, nullptr, nullptr);
  const std::uint64_t target = total / static_cast<std::uint64_t>(stages + 1);
  for (int s = 1; s <= stages; ++s) {
    // Move plug-in streams from the end of slot s-1 to the front of slot s
    // while slot s-1 carries more than its share.
    std::vector<MDStream*>& chain = d->plan_scratch;
    chain.clear();
    for (MDStream* x = d->bank_chains[bank][s - 1].load(); x; x = x->chain_link[bank].load())
      chain.push_back(x);
    std::uint64_t cost = 0;
    for (MDStream* x : chain) cost += x->average_render;
    std::size_t cut = chain.size();
    while (cut > 1) {
      MDStream* x = chain[cut - 1];
      if (!(x->plugins.load() || x == d->special_instrument_stream)) {
        --cut;
        continue;
      }
      if (cost - x->average_render <= target) break;
      cost -= x->average_render;
      --cut;
    }
    if (cut == chain.size() || cut == 0) continue;
    // Streams chain[cut..] go to the front of slot s.
    MDStream* old_head = d->bank_chains[bank][s].load();
    chain[cut - 1]->chain_link[bank].store(nullptr);
    for (std::size_t i = cut; i < chain.size(); ++i) {
      chain[i]->bank_slot[bank].store(s);
      chain[i]->chain_link[bank].store(i + 1 < chain.size() ? chain[i + 1] : old_head);
    }
    d->bank_chains[bank][s].store(chain[cut]);
  }
}

std::int32_t WaitForBankIdle(CAudioDriver* d, int bank, std::uint32_t ticks) {
  const std::uint32_t deadline = base::TicksNow() + ticks;
  while (BankInUse(d, bank)) {
    if (static_cast<std::int32_t>(base::TicksNow() - deadline) >= 0) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return 0;
}

void CAudioDriver::CommitChannelChanges(std::int32_t now) {
  if (now == 0) {
    std::int32_t expected = 0;
    plan_changed.compare_exchange_strong(expected, 1);
    return;
  }
  const std::int32_t changed = plan_changed.exchange(0);
  if (changed == 0) return;
  ++rebuild_count;
  const bool rebalance = changed == 2;
  const bool offline = preroll_mode.load() == 2;
  BuildProcessingOrder(this, offline);
  const int c = current_bank.load(std::memory_order_acquire);
  const int n = 1 - c;
  // The idle bank must be free before it is rebuilt. A slot that still
  // walks it past the limit keeps it: the switch is postponed to the next
  // idle, never forced.
  if (WaitForBankIdle(this, n, 30) != 0) {
    std::int32_t expected = 0;
    plan_changed.compare_exchange_strong(expected, changed);
    ++postponed_switches;
    return;
  }
  BuildProcessingBank(this, n, offline, rebalance);
  current_bank.store(n, std::memory_order_release);
  // An instrument moved into or out of the output stage: the windows hear
  // of it and the cached instrument state is refreshed.
  if (live_instrument_moved) {
    live_instrument_moved = false;
    if (Engine().CurrentSong) PostUMessageTo(269, UMsgWord{}, 0);
    RefreshInstrumentState();
  }
  // The old bank drains: slots that raised its count before the switch
  // finish their walk on it.
  old_bank_busy = WaitForBankIdle(this, c, 30) != 0;
}

void BalanceSlots(CAudioDriver* d) {
  if (d->globals->WorkerCount.load() == 0) return;
  bool late = false;
  for (ProcessingSlot& s : d->slots)
    if (s.late.exchange(0, std::memory_order_relaxed) != 0) late = true;
  if (!late) {
    const std::uint32_t now = base::TicksNow();
    if (static_cast<std::int32_t>(now - d->next_balance_check) < 0) return;
    d->next_balance_check = now + 30;
    if (d->transport_state.load() < 1) return;
  }
  const int bank = d->current_bank.load();
  const int highest = d->HighestStage();
  std::uint64_t sum = 0;
  std::array<std::uint64_t, kProcessingSlots> totals{};
  for (int s = 0; s <= highest; ++s) {
    totals[static_cast<std::size_t>(s)] = SumSlotCost(d, bank, s, nullptr, nullptr);
    sum += totals[static_cast<std::size_t>(s)];
  }
  const std::uint64_t mean = sum / static_cast<std::uint64_t>(highest + 1);
  for (int s = 0; s <= highest; ++s) {
    MDStream* head = d->bank_chains[bank][s].load();
    if (!head || !head->chain_link[bank].load()) continue;  // fewer than two streams
    MDStream* last = head;
    while (MDStream* next = last->chain_link[bank].load()) last = next;
    if (totals[static_cast<std::size_t>(s)] - last->average_render > mean) {
      d->plan_changed.store(2);
      d->CommitChannelChanges(1);
      return;
    }
  }
}

std::int32_t CAudioDriver::HighestStage() const {
  const std::int32_t w = globals->WorkerCount.load();
  if (w <= 1) return 0;
  if (w <= 3) return 1;
  if (w <= 7) return 2;
  return pipeline_depth == kPipelineDepthLive ? 5 : 6;
}

}  // namespace pdx

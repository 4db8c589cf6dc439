// CEqEngine: the shared multi-band equaliser: biquad bands of fifteen
// designs run in series over a set of channel buffers, linked (one band
// record for all channels) or per channel. Coefficients are designed in
// double precision; with smoothing a change, a switch or a type change is
// ramped over one block; bands below 0.0004 x the rate are filtered in
// double precision; runs of steady bands go to the vector kernels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "amp/breakpoint_table.h"
#include "base/dsp_module.h"

namespace pdx::plugins {

enum EqBandType : std::int32_t {
  eEQ_LowPass = 0,
  eEQ_BandPass = 1,
  eEQ_HighPass = 2,
  eEQ_PeakOnly = 3,
  eEQ_Peak = 4,
  eEQ_HighShelf1 = 5,
  eEQ_HighShelf = 6,
  eEQ_LowShelf1 = 7,
  eEQ_LowShelf = 8,
  eEQ_LowPass1 = 9,
  eEQ_HighPass1 = 10,
  eEQ_AllPass1 = 11,
  eEQ_AllPass = 12,
  eEQ_BandPassPoly = 13,
  eEQ_HighShelfMirrored = 14,
};

// A linear per-sample ramp of one coefficient over one block.
struct CEqRamp {
  float target = 0, current = 0, increment = 0, start = 0;
  std::int32_t counter = 0, length = 0;
  void SetTarget(float value, std::int32_t steps) {
    target = value;
    if (steps > 0) {
      increment = (target - current) / static_cast<float>(steps);
      start = current;
    } else {
      current = start = target;
      increment = 0;
    }
    counter = 0;
    length = steps;
  }
  void Settle(float value) {
    target = current = start = value;
    increment = 0;
    counter = 0;
  }
};

struct CEqBand {
  enum Ramp { kA1, kA2, kB0, kB1, kB2, kG };
  std::int32_t on = -1;
  std::int32_t state = 0;  // 0 steady, 3 fading in, 4 fading out, 5 off
  double g = 0, frequency = 1000, frequencyScale = 1, q = 1, gainFactor = 1, gainDb = 0;
  double lin = 1.2871999740600586, quad = 0.4142000079154968;
  double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
  std::vector<double> history1, history2;
  std::int32_t type = 0;
  std::int32_t coefficientsChanged = 0;
  std::int32_t typeChanged = 0;
  CEqRamp ramps[6];
};

class CEqEngine : public CDspModule {
 public:
  CEqEngine(std::int32_t channels, std::int32_t bands, CDspBase* host, std::int32_t smoothing,
            std::int32_t perChannel);
  ~CEqEngine() override;

  // Creates the band records, lists and buffers; once, before anything else.
  void Init();
  void Prepare() override {
    if (!m_bInitialised) Init();
  }
  void SetInput(std::int32_t channel, float* buffer) override;
  void SetOutput(std::int32_t channel, float* buffer) override;
  void Reset() override;
  void Process() override;

  void SetBandOn(std::int32_t channel, std::int32_t band, std::int32_t on, std::int32_t clear);
  void SetBandType(std::int32_t channel, std::int32_t band, std::int32_t type,
                   std::int32_t recompute);
  void SetBandFrequency(std::int32_t channel, std::int32_t band, float hz, std::int32_t recompute);
  void SetBandGain(std::int32_t channel, std::int32_t band, float db, std::int32_t recompute);
  void SetBandGainFactor(std::int32_t channel, std::int32_t band, float factor,
                         std::int32_t recompute);
  void SetBandQ(std::int32_t channel, std::int32_t band, float q, float attenuationDb,
                std::int32_t recompute);
  void SetBandPolynomial(std::int32_t channel, std::int32_t band, float lin, float quad,
                         std::int32_t recompute);
  void SetFilterForm(std::int32_t transposed);
  void SetActiveChannels(std::int32_t n);
  std::int32_t CountGainBands() const;

  // The vector kernels of steady band runs (one channel: groups of up to
  // eight positions; two: up to four; more: pairs and a single).
  static std::int32_t ProcessBandRun(CEqEngine* engine, std::int32_t processorId,
                                     std::int32_t firstChannel, std::int32_t channelCount,
                                     std::int32_t firstPosition, std::int32_t count,
                                     std::int32_t continueInPlace);
  static void ProcessMono8(CEqEngine* e, std::int32_t channel, std::int32_t firstPosition,
                           std::int32_t bands, std::int32_t frames, std::int32_t continueInPlace);
  static void ProcessMono4(CEqEngine* e, std::int32_t channel, std::int32_t firstPosition,
                           std::int32_t bands, std::int32_t frames, std::int32_t continueInPlace);
  static void ProcessMono2(CEqEngine* e, std::int32_t channel, std::int32_t firstPosition,
                           std::int32_t bands, std::int32_t frames, std::int32_t continueInPlace);
  static void ProcessMono1(CEqEngine* e, std::int32_t channel, std::int32_t firstPosition,
                           std::int32_t bands, std::int32_t frames, std::int32_t continueInPlace);
  static void ProcessStereo4(CEqEngine* e, std::int32_t firstChannel, std::int32_t firstPosition,
                             std::int32_t bands, std::int32_t frames,
                             std::int32_t continueInPlace);
  static void ProcessStereo2(CEqEngine* e, std::int32_t firstChannel, std::int32_t firstPosition,
                             std::int32_t bands, std::int32_t frames,
                             std::int32_t continueInPlace);

  // Inspection.
  std::int32_t Bands() const { return m_lBands; }
  std::int32_t Slots() const { return m_lSlots; }
  std::int32_t Channels() const { return m_lChannels; }
  std::int32_t AnyBand() const { return m_bAnyBand; }
  CEqBand* Record(std::int32_t group, std::int32_t band);
  // The record at cascade position `position` of channel `channel` in the
  // current block's list (null past the end of that channel's list).
  CEqBand* Scheduled(std::int32_t position, std::int32_t channel);
  // The number of positions listed for the block just processed (test aid).
  std::int32_t LongestList() const { return m_lLongest; }
  // Builds this block's lists as Process would (used by tests of the kernels).
  void BuildSchedule();

 private:
  struct Entry {
    CEqBand* record;
    std::int32_t ramp;
    std::int32_t dbl;
  };
  template <int NV, bool Stereo>
  static void RunKernel(CEqEngine* e, std::int32_t ch0, std::int32_t firstPosition,
                        std::int32_t bands, std::int32_t frames, std::int32_t inPlace,
                        bool steadyOnly);
  template <typename Fn>
  void ForRecords(std::int32_t channel, std::int32_t band, Fn fn);
  void DesignBand(CEqBand& r);
  bool UpdateBandState(CEqBand& r);
  void ResetBand(CEqBand& r);
  void CopyThrough();
  void ProcessColumn(std::int32_t c, bool dbl);
  void ProcessColumnRamped(std::int32_t c);
  void Settle(CEqBand& r);
  std::int32_t GroupOfChannel(std::int32_t ch) const { return m_bPerChannel ? ch : 0; }
  std::int32_t HistoryIndex(std::int32_t ch) const { return m_bPerChannel ? 0 : ch; }

  std::vector<float*> m_apInputs;
  std::vector<float*> m_apOutputs;
  std::int32_t m_bSmoothing;
  std::int32_t m_bPerChannel;
  std::int32_t m_bAnyBand = 0;
  std::vector<CEqBand> m_BandSet;
  std::vector<Entry> m_List;  // groups x slots
  std::vector<std::int32_t> m_ListCount;
  std::vector<std::int32_t> m_SkippedCount;
  std::int32_t m_lLongest = 0;
  CEqBand m_SpareBand;
  std::int32_t m_lBands;
  std::int32_t m_lSlots;
  std::int32_t m_lChannels;
  std::int32_t m_lChannelsPerRecord;
  std::int32_t m_lGroups;
  std::int32_t m_lActiveChannels;
  std::int32_t m_bTransposed = 1;
  std::unique_ptr<CBreakpointTable> m_pAttenuationMap;
  std::unique_ptr<CBreakpointTable> m_pQMap;
  bool m_bInitialised = false;
};

}  // namespace pdx::plugins

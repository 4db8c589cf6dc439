#include "effects/eq_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/view_framework.h"
#include "korvath/dot_api.h"

namespace pdx::plugins {

namespace {
constexpr double kPi = 3.14159265359;
constexpr double kMaxAngle = 1.5393804302196623;  // 0.49 pi
}  // namespace

CEqEngine::CEqEngine(std::int32_t channels, std::int32_t bands, CDspBase* host,
                     std::int32_t smoothing, std::int32_t perChannel)
    : CDspModule(host),
      m_bSmoothing(smoothing ? 1 : 0),
      m_bPerChannel(perChannel ? 1 : 0),
      m_lBands(bands),
      m_lSlots((std::max(bands, 0) & ~3) + 4),
      m_lChannels(std::max(channels, 0)),
      m_lChannelsPerRecord(perChannel ? 1 : std::max(channels, 0)),
      m_lGroups(perChannel ? std::max(channels, 0) : 1),
      m_lActiveChannels(std::max(channels, 0)) {}

CEqEngine::~CEqEngine() = default;

void CEqEngine::Init() {
  m_bInitialised = true;
  if (m_lBands <= 0) return;
  const auto records = static_cast<std::size_t>(m_lGroups * m_lSlots);
  m_List.assign(records, Entry{nullptr, 0, 0});
  m_ListCount.assign(static_cast<std::size_t>(m_lGroups), 0);
  m_SkippedCount.assign(static_cast<std::size_t>(m_lGroups), 0);
  m_BandSet.assign(records, CEqBand{});
  for (CEqBand& r : m_BandSet) {
    r.history1.assign(static_cast<std::size_t>(m_lChannelsPerRecord), 0.0);
    r.history2.assign(static_cast<std::size_t>(m_lChannelsPerRecord), 0.0);
  }
  m_SpareBand = CEqBand{};
  m_SpareBand.g = 1.0;
  m_SpareBand.history1.assign(static_cast<std::size_t>(std::max(m_lChannelsPerRecord, 1)), 0.0);
  m_SpareBand.history2 = m_SpareBand.history1;
  const float breakpoints[5] = {0.1f, 0.5f, 0.7071078f, 1.0f, 100.0f};
  m_pAttenuationMap = std::make_unique<CBreakpointTable>(breakpoints, 5);
  m_pQMap = std::make_unique<CBreakpointTable>(breakpoints, 5);
  m_apInputs.assign(static_cast<std::size_t>(m_lChannels), const_cast<float*>(ZeroBuffer()));
  m_apOutputs.assign(static_cast<std::size_t>(m_lChannels), ScratchBuffer());
  m_bAnyBand = 1;
  for (CEqBand& r : m_BandSet) DesignBand(r);
}

CEqBand* CEqEngine::Record(std::int32_t group, std::int32_t band) {
  if (group < 0 || group >= m_lGroups || band < 0 || band >= m_lSlots || m_BandSet.empty())
    return nullptr;
  return &m_BandSet[static_cast<std::size_t>(group + band * m_lGroups)];
}

template <typename Fn>
void CEqEngine::ForRecords(std::int32_t channel, std::int32_t band, Fn fn) {
  if (band < 0 || band >= m_lBands || m_BandSet.empty()) return;
  if (!m_bPerChannel) {
    fn(*Record(0, band));
  } else if (channel == -1) {
    for (std::int32_t k = 0; k < m_lGroups; ++k) fn(*Record(k, band));
  } else if (channel >= 0 && channel < m_lChannels) {
    fn(*Record(channel, band));
  }
}

void CEqEngine::SetInput(std::int32_t channel, float* buffer) {
  float* b = const_cast<float*>(InputOrZero(buffer));
  if (channel == -1) {
    for (auto& p : m_apInputs) p = b;
  } else if (channel >= 0 && channel < static_cast<std::int32_t>(m_apInputs.size())) {
    m_apInputs[static_cast<std::size_t>(channel)] = b;
  }
}

void CEqEngine::SetOutput(std::int32_t channel, float* buffer) {
  if (channel >= 0 && channel < static_cast<std::int32_t>(m_apOutputs.size()))
    m_apOutputs[static_cast<std::size_t>(channel)] = OutputOrScratch(buffer);
}

// ---- setters ----

void CEqEngine::SetBandOn(std::int32_t channel, std::int32_t band, std::int32_t on,
                          std::int32_t clear) {
  ForRecords(channel, band, [&](CEqBand& r) {
    r.on = on ? -1 : 0;
    const bool changed = UpdateBandState(r);
    if (clear && changed) ResetBand(r);
  });
}

void CEqEngine::SetBandType(std::int32_t channel, std::int32_t band, std::int32_t type,
                            std::int32_t recompute) {
  ForRecords(channel, band, [&](CEqBand& r) {
    if (r.type != type) r.typeChanged = 1;
    r.frequencyScale = 1.0;
    r.type = type;
    if (recompute) DesignBand(r);
  });
}

void CEqEngine::SetBandFrequency(std::int32_t channel, std::int32_t band, float hz,
                                 std::int32_t recompute) {
  ForRecords(channel, band, [&](CEqBand& r) {
    r.frequency = hz;
    if (recompute) DesignBand(r);
  });
}

void CEqEngine::SetBandGain(std::int32_t channel, std::int32_t band, float db,
                            std::int32_t recompute) {
  if (db > -0.001f && db < 0.001f) db = 0.0f;
  ForRecords(channel, band, [&](CEqBand& r) {
    r.gainDb = db;
    if (recompute) DesignBand(r);
  });
}

void CEqEngine::SetBandGainFactor(std::int32_t channel, std::int32_t band, float factor,
                                  std::int32_t recompute) {
  if (factor > 0.999f && factor < 1.001f) factor = 1.0f;
  ForRecords(channel, band, [&](CEqBand& r) {
    r.gainFactor = factor;
    if (recompute) DesignBand(r);
  });
}

void CEqEngine::SetBandQ(std::int32_t channel, std::int32_t band, float q, float attenuationDb,
                         std::int32_t recompute) {
  if (!(q > 0.0f) || std::isinf(q)) return;  // a Q must be positive
  const float p = q * q, t = std::fabs(attenuationDb);
  float y;
  if (p < 0.5f)
    y = -t / 10.0f;
  else if (p >= 1.0f)
    y = -0.3f;
  else
    y = -((2.0f - 2.0f * p) * t + (6.0f * p - 3.0f)) / 10.0f;
  const float m = std::min(p, 0.5f);
  const auto e = static_cast<float>(std::pow(10.0, double(y)));
  const float x =
      (e * (1.0f - 2.0f * m) - std::sqrt(e * e - 4.0f * e * e * m + 4.0f * e * m * m)) /
      (-2.0f * e * m);
  const float lin = std::sqrt(x) / q;
  ForRecords(channel, band, [&](CEqBand& r) {
    r.q = q;
    r.quad = x;
    r.lin = lin;
    r.frequencyScale = 1.0;
    if (recompute) DesignBand(r);
  });
}

void CEqEngine::SetBandPolynomial(std::int32_t channel, std::int32_t band, float lin, float quad,
                                  std::int32_t recompute) {
  ForRecords(channel, band, [&](CEqBand& r) {
    r.lin = lin;
    r.quad = quad;
    r.frequencyScale = 1.0;
    if (recompute) DesignBand(r);
  });
}

void CEqEngine::SetFilterForm(std::int32_t transposed) {
  if (transposed == m_bTransposed) return;
  Reset();
  m_bTransposed = transposed;
}

void CEqEngine::SetActiveChannels(std::int32_t n) {
  if (n >= 0 && n <= m_lChannels) m_lActiveChannels = n;
}

std::int32_t CEqEngine::CountGainBands() const {
  std::int32_t count = 0;
  for (std::int32_t b = 0; b < m_lBands; ++b)
    for (std::int32_t k = 0; k < m_lGroups; ++k) {
      const CEqBand& r = m_BandSet[static_cast<std::size_t>(k + b * m_lGroups)];
      if (r.on && r.gainDb != 0.0) ++count;
    }
  return count;
}

// ---- design ----

void CEqEngine::DesignBand(CEqBand& r) {
  r.g = r.a1 = r.a2 = r.b0 = r.b1 = r.b2 = 0.0;
  const double fs = m_pHost->SampleRate();
  const double rr = r.frequency * r.frequencyScale * double(m_pHost->SamplePeriod());
  const double theta = rr < double(0.49f) ? rr * kPi : kMaxAngle;
  const double k = std::cos(theta) / std::sin(theta);
  // The designs that take the unscaled frequency keep their angle below
  // the Nyquist angle too, so no band becomes unstable at low rates.
  auto angle = [&](double f) { return std::min(kPi * f / fs, kMaxAngle); };
  const double lin = r.lin, quad = r.quad, q = r.q;
  switch (r.type) {
    case eEQ_LowPass:
    case eEQ_BandPassPoly: {
      const double n = 1 / (1 + k * lin + k * k * quad);
      if (r.type == eEQ_LowPass) {
        r.b0 = r.b2 = n;
        r.b1 = 2 * n;
      } else {
        r.b0 = k * n;
        r.b2 = -k * n;
      }
      r.a1 = 2 * n * (1 - k * k * quad);
      r.a2 = n * (1 - k * lin + k * k * quad);
      break;
    }
    case eEQ_HighPass: {
      const double n = 1 / (k * k + k * lin + quad);
      r.b0 = r.b2 = k * k * n;
      r.b1 = -2 * k * k * n;
      r.a1 = 2 * n * (quad - k * k);
      r.a2 = n * (k * k - k * lin + quad);
      break;
    }
    case eEQ_BandPass: {
      const double d = k / q + 1 + k * k;
      r.b0 = (k / q) / d;
      r.b2 = -r.b0;
      r.a1 = 2 * (1 - k * k) / d;
      r.a2 = 1 - 2 * r.b0;
      break;
    }
    case eEQ_PeakOnly:
    case eEQ_Peak: {
      const double a = std::pow(10.0, r.gainDb / 20.0);
      const double qq = a >= 1 ? q : a * q;
      const double phi = angle(r.frequency);
      const double u = k / (qq * phi / std::tan(phi));
      const double d = u + 1 + k * k, h = u / d;
      r.b0 = (a - 1) * h;
      r.b2 = -(a - 1) * h;
      r.a1 = 2 * (1 - k * k) / d;
      r.a2 = 1 - 2 * h;
      r.g = r.type == eEQ_Peak ? 1.0 : 0.0;
      break;
    }
    case eEQ_HighShelf1: {
      const double a = std::pow(10.0, r.gainDb / 20.0);
      const double f = r.gainDb >= 0 ? r.frequency : a * r.frequency;
      const double kk = 1 / std::tan(angle(f));
      const double h = kk / (kk + 1);
      r.g = 1;
      r.b0 = (a - 1) * h;
      r.b1 = -(a - 1) * h;
      r.a1 = 1 - 2 * h;
      break;
    }
    case eEQ_LowShelf1: {
      const double a = std::pow(10.0, r.gainDb / 20.0);
      const double f = r.gainDb >= 0 ? r.frequency : (fs / kPi) * std::atan(theta / a);
      const double kk = 1 / std::tan(angle(f));
      const double h = 1 / (kk + 1);
      r.g = 1;
      r.b0 = r.b1 = (a - 1) * h;
      r.a1 = 2 * h - 1;
      break;
    }
    case eEQ_HighShelf:
    case eEQ_LowShelf:
    case eEQ_HighShelfMirrored: {
      const double a = std::pow(10.0, r.gainDb / 40.0);
      const float ag = std::fabs(static_cast<float>(r.gainDb));
      const float limit = ag < 21.0f ? 6.2f - 0.2f * ag : 4.56f - 0.12f * ag;
      const double s = q <= limit ? q : limit;
      const double w = 2 * theta, cw = std::cos(w);
      const double beta = std::sin(w) * std::sqrt(std::max((a * a + 1) / s - (a - 1) * (a - 1), 0.0));
      if (r.type == eEQ_LowShelf) {
        const double a0 = (a + 1) + (a - 1) * cw + beta;
        r.b0 = a * ((a + 1) - (a - 1) * cw + beta) / a0;
        r.b1 = 2 * a * ((a - 1) - (a + 1) * cw) / a0;
        r.b2 = a * ((a + 1) - (a - 1) * cw - beta) / a0;
        r.a1 = -2 * ((a - 1) + (a + 1) * cw) / a0;
        r.a2 = ((a + 1) + (a - 1) * cw - beta) / a0;
      } else {
        const double a0 = (a + 1) - (a - 1) * cw + beta;
        r.b0 = a * ((a + 1) + (a - 1) * cw + beta) / a0;
        r.b1 = -2 * a * ((a - 1) + (a + 1) * cw) / a0;
        r.b2 = a * ((a + 1) + (a - 1) * cw - beta) / a0;
        r.a1 = 2 * ((a - 1) - (a + 1) * cw) / a0;
        r.a2 = ((a + 1) - (a - 1) * cw - beta) / a0;
        if (r.type == eEQ_HighShelfMirrored) std::swap(r.b0, r.b2);
      }
      break;
    }
    case eEQ_LowPass1: {
      const double n = 1 / (k + 1);
      r.b0 = r.b1 = n;
      r.a1 = 2 * n - 1;
      break;
    }
    case eEQ_HighPass1: {
      const double h = k / (k + 1);
      r.b0 = h;
      r.b1 = -h;
      r.a1 = 1 - 2 * h;
      break;
    }
    case eEQ_AllPass1: {
      // The all-pass angle stays below a quarter turn: above it the
      // coefficient leaves the unit circle.
      const double w = std::min(4.881092412405829 * r.frequency / fs, kMaxAngle);
      const double kk = std::cos(w) / std::sin(w);
      r.b0 = r.a1 = (1 - kk) / (kk + 1);
      r.b1 = 1;
      break;
    }
    case eEQ_AllPass: {
      const double d = k / q + 1 + k * k;
      r.b0 = r.a2 = (k * k + 1 - k / q) / d;
      r.b1 = r.a1 = 2 * (1 - k * k) / d;
      r.b2 = 1;
      break;
    }
    default:
      break;
  }
  r.b0 *= r.gainFactor;
  r.b1 *= r.gainFactor;
  r.b2 *= r.gainFactor;
  r.g *= r.gainFactor;
  r.coefficientsChanged = 1;
  UpdateBandState(r);
}

bool CEqEngine::UpdateBandState(CEqBand& r) {
  const bool neutralType = r.type >= 4 && r.type <= 8;
  const bool effective = r.on && (!neutralType || r.gainDb != 0.0 || r.gainFactor != 1.0);
  const std::int32_t old = r.state;
  if (effective) {
    r.state = old == 5 ? 3 : 0;
    m_bAnyBand = 1;
  } else {
    r.state = old == 5 ? 5 : 4;
  }
  return r.state != old;
}

void CEqEngine::ResetBand(CEqBand& r) {
  std::fill(r.history1.begin(), r.history1.end(), 0.0);
  std::fill(r.history2.begin(), r.history2.end(), 0.0);
  r.state = (r.state == 4 || r.state == 5) ? 5 : 0;
  r.coefficientsChanged = 0;
  r.typeChanged = 0;
  for (CEqRamp& ramp : r.ramps) ramp.Settle(ramp.target);
}

void CEqEngine::Reset() {
  for (CEqBand& r : m_BandSet) ResetBand(r);
}

void CEqEngine::Settle(CEqBand& r) {
  r.coefficientsChanged = 0;
  r.typeChanged = 0;
  if (r.state != 5) r.state = 0;
  r.ramps[CEqBand::kA1].Settle(static_cast<float>(r.a1));
  r.ramps[CEqBand::kA2].Settle(static_cast<float>(r.a2));
  r.ramps[CEqBand::kB0].Settle(static_cast<float>(r.b0));
  r.ramps[CEqBand::kB1].Settle(static_cast<float>(r.b1));
  r.ramps[CEqBand::kB2].Settle(static_cast<float>(r.b2));
  r.ramps[CEqBand::kG].Settle(static_cast<float>(r.g));
}

// ---- processing ----

void CEqEngine::CopyThrough() {
  const std::int32_t n = m_pHost->BlockFrames();
  for (std::int32_t ch = 0; ch < m_lActiveChannels; ++ch) {
    const float* in = m_apInputs[static_cast<std::size_t>(ch)];
    float* out = m_apOutputs[static_cast<std::size_t>(ch)];
    if (in != out) std::memmove(out, in, sizeof(float) * static_cast<std::size_t>(n));
  }
}

CEqBand* CEqEngine::Scheduled(std::int32_t position, std::int32_t channel) {
  const std::int32_t k = GroupOfChannel(channel);
  if (k < 0 || k >= m_lGroups || position < 0 || position >= m_ListCount[static_cast<std::size_t>(k)])
    return nullptr;
  return m_List[static_cast<std::size_t>(k * m_lSlots + position)].record;
}

void CEqEngine::BuildSchedule() {
  const float t = 0.0004f * m_pHost->SampleRate();
  std::fill(m_ListCount.begin(), m_ListCount.end(), 0);
  std::fill(m_SkippedCount.begin(), m_SkippedCount.end(), 0);
  m_lLongest = 0;
  bool any = false;
  for (std::int32_t k = 0; k < m_lGroups; ++k) {
    std::int32_t& count = m_ListCount[static_cast<std::size_t>(k)];
    std::int32_t& skipped = m_SkippedCount[static_cast<std::size_t>(k)];
    for (std::int32_t b = 0; b < m_lSlots; ++b) {
      CEqBand* r = Record(k, b);
      const bool listed = m_bSmoothing ? (k < m_lActiveChannels && b < m_lBands && r->state != 5)
                                       : (b < m_lBands && r->state != 5);
      if (listed) {
        const std::int32_t ramp =
            m_bSmoothing && !(r->state == 0 && !r->coefficientsChanged && !r->typeChanged) ? 1 : 0;
        m_List[static_cast<std::size_t>(k * m_lSlots + count)] =
            Entry{r, ramp, r->frequency < double(t) ? 1 : 0};
        ++count;
        any = true;
      } else {
        ++skipped;
        m_List[static_cast<std::size_t>(k * m_lSlots + m_lSlots - skipped)] = Entry{r, 0, 0};
      }
    }
    m_lLongest = std::max(m_lLongest, count);
  }
  m_bAnyBand = any ? 1 : 0;
}

void CEqEngine::Process() {
  if (m_BandSet.empty()) return;
  if (!m_bSmoothing) {
    if (!IsActive()) return;
  } else if (!m_bAnyBand) {
    CopyThrough();
    return;
  }
  const std::int32_t id = korvath::CDotAPI::ID();
  BuildSchedule();
  if (!m_bAnyBand) {
    CopyThrough();
    return;
  }
  const bool vector = (id == 3 || id == 4) && m_bTransposed;
  const std::int32_t activeGroups = m_bPerChannel ? m_lActiveChannels : std::min(m_lActiveChannels, 1);
  auto entry = [&](std::int32_t k, std::int32_t c) -> const Entry* {
    if (c >= m_ListCount[static_cast<std::size_t>(k)]) return nullptr;
    return &m_List[static_cast<std::size_t>(k * m_lSlots + c)];
  };
  auto columnHas = [&](std::int32_t c, bool ramp) {
    for (std::int32_t k = 0; k < m_lGroups; ++k) {
      const Entry* e = entry(k, c);
      if (e && (ramp ? e->ramp : e->dbl)) return true;
    }
    return false;
  };
  // A column the kernels take: every active channel has a steady band there.
  auto vectorColumn = [&](std::int32_t c) {
    if (columnHas(c, true) || activeGroups == 0) return false;
    for (std::int32_t k = 0; k < activeGroups; ++k) {
      const Entry* e = entry(k, c);
      if (!e || e->record->state != 0) return false;
    }
    return true;
  };
  for (std::int32_t c = 0; c < m_lLongest;) {
    if (columnHas(c, true)) {
      ProcessColumnRamped(c);
      ++c;
    } else if (columnHas(c, false)) {
      ProcessColumn(c, true);
      ++c;
    } else if (vector && vectorColumn(c)) {
      std::int32_t run = 1;
      while (c + run < m_lLongest && vectorColumn(c + run) && !columnHas(c + run, true)) ++run;
      // Groups whose list is longer than the active channels' (inactive
      // channels) are not touched by the kernels, as in the scalar path.
      const std::int32_t done =
          ProcessBandRun(this, id, 0, m_lActiveChannels, c, run, c > 0 ? 1 : 0);
      c += done;
      if (done < run) {
        ProcessColumn(c, false);
        ++c;
      }
    } else {
      ProcessColumn(c, false);
      ++c;
    }
  }
}

void CEqEngine::ProcessColumn(std::int32_t c, bool dbl) {
  const std::int32_t n = m_pHost->BlockFrames();
  for (std::int32_t k = 0; k < m_lGroups; ++k) {
    const bool listed = c < m_ListCount[static_cast<std::size_t>(k)];
    for (std::int32_t j = 0; j < m_lChannelsPerRecord; ++j) {
      const std::int32_t ch = k + j;
      if (ch >= m_lActiveChannels) continue;
      const float* src = c == 0 ? m_apInputs[static_cast<std::size_t>(ch)]
                                : m_apOutputs[static_cast<std::size_t>(ch)];
      float* dst = m_apOutputs[static_cast<std::size_t>(ch)];
      if (!listed) {
        if (c == 0 && src != dst) std::memmove(dst, src, sizeof(float) * static_cast<std::size_t>(n));
        continue;
      }
      CEqBand& r = *m_List[static_cast<std::size_t>(k * m_lSlots + c)].record;
      double& h1 = r.history1[static_cast<std::size_t>(j)];
      double& h2 = r.history2[static_cast<std::size_t>(j)];
      if (dbl) {
        double s1 = h1, s2 = h2;
        const double b0 = r.b0, b1 = r.b1, b2 = r.b2, a1 = r.a1, a2 = r.a2, g = r.g;
        for (std::int32_t i = 0; i < n; ++i) {
          const double x = src[i] + 1e-10f;
          if (m_bTransposed) {
            const double v = b0 * x + s1;
            dst[i] = static_cast<float>(g * x + v);
            s1 = b1 * x + s2 - a1 * v;
            s2 = b2 * x - a2 * v;
          } else {
            const double w = x - a1 * s1 - a2 * s2;
            dst[i] = static_cast<float>(g * x + b0 * w + b1 * s1 + b2 * s2);
            s2 = s1;
            s1 = w;
          }
        }
        h1 = s1;
        h2 = s2;
      } else {
        auto s1 = static_cast<float>(h1), s2 = static_cast<float>(h2);
        const auto b0 = static_cast<float>(r.b0), b1 = static_cast<float>(r.b1),
                   b2 = static_cast<float>(r.b2), a1 = static_cast<float>(r.a1),
                   a2 = static_cast<float>(r.a2), g = static_cast<float>(r.g);
        for (std::int32_t i = 0; i < n; ++i) {
          const float x = src[i] + 1e-10f;
          if (m_bTransposed) {
            const float v = b0 * x + s1;
            dst[i] = g * x + v;
            s1 = b1 * x + s2 - a1 * v;
            s2 = b2 * x - a2 * v;
          } else {
            const float w = x - a1 * s1 - a2 * s2;
            dst[i] = g * x + b0 * w + b1 * s1 + b2 * s2;
            s2 = s1;
            s1 = w;
          }
        }
        h1 = s1;
        h2 = s2;
      }
    }
  }
  if (m_bSmoothing)
    for (std::int32_t k = 0; k < m_lGroups; ++k)
      if (c < m_ListCount[static_cast<std::size_t>(k)])
        Settle(*m_List[static_cast<std::size_t>(k * m_lSlots + c)].record);
}

void CEqEngine::ProcessColumnRamped(std::int32_t c) {
  const std::int32_t n = m_pHost->BlockFrames();
  for (std::int32_t k = 0; k < m_lGroups; ++k) {
    if (c >= m_ListCount[static_cast<std::size_t>(k)]) continue;
    const Entry& e = m_List[static_cast<std::size_t>(k * m_lSlots + c)];
    CEqBand& r = *e.record;
    CEqRamp* rp = r.ramps;
    const float nb0 = static_cast<float>(r.b0), nb1 = static_cast<float>(r.b1),
                nb2 = static_cast<float>(r.b2), ng = static_cast<float>(r.g),
                na1 = static_cast<float>(r.a1), na2 = static_cast<float>(r.a2);
    CEqRamp fade;
    fade.Settle(1.0f);
    bool clearAfter = false;
    if (!e.ramp) {
      Settle(r);
    } else {
      if (r.state == 3) {
        for (int s : {CEqBand::kB0, CEqBand::kB1, CEqBand::kB2}) rp[s].Settle(0.0f);
        rp[CEqBand::kG].Settle(1.0f);
        rp[CEqBand::kB0].SetTarget(nb0, n);
        rp[CEqBand::kB1].SetTarget(nb1, n);
        rp[CEqBand::kB2].SetTarget(nb2, n);
        rp[CEqBand::kG].SetTarget(ng, n);
        rp[CEqBand::kA1].Settle(na1);
        rp[CEqBand::kA2].Settle(na2);
        std::fill(r.history1.begin(), r.history1.end(), 0.0);
        std::fill(r.history2.begin(), r.history2.end(), 0.0);
        r.coefficientsChanged = 0;
      } else if (r.state == 4) {
        for (int s : {CEqBand::kB0, CEqBand::kB1, CEqBand::kB2}) rp[s].SetTarget(0.0f, n);
        rp[CEqBand::kG].SetTarget(1.0f, n);
        fade.SetTarget(0.0f, n);
        r.coefficientsChanged = 0;
      } else if (r.typeChanged) {
        for (int s : {CEqBand::kB0, CEqBand::kB1, CEqBand::kB2, CEqBand::kG})
          rp[s].SetTarget(0.0f, n);
        fade.SetTarget(0.0f, n);
        clearAfter = true;
      } else if (r.coefficientsChanged) {
        rp[CEqBand::kB0].SetTarget(nb0, n);
        rp[CEqBand::kB1].SetTarget(nb1, n);
        rp[CEqBand::kB2].SetTarget(nb2, n);
        rp[CEqBand::kG].SetTarget(ng, n);
        r.coefficientsChanged = 0;
      }
      r.typeChanged = 0;
      r.state = r.state == 4 ? 5 : 0;
      rp[CEqBand::kA1].SetTarget(na1, n);
      rp[CEqBand::kA2].SetTarget(na2, n);
    }
    for (std::int32_t j = 0; j < m_lChannelsPerRecord; ++j) {
      const std::int32_t ch = k + j;
      if (ch >= m_lActiveChannels) continue;
      const float* src = c == 0 ? m_apInputs[static_cast<std::size_t>(ch)]
                                : m_apOutputs[static_cast<std::size_t>(ch)];
      float* dst = m_apOutputs[static_cast<std::size_t>(ch)];
      auto s1 = static_cast<float>(r.history1[static_cast<std::size_t>(j)]);
      auto s2 = static_cast<float>(r.history2[static_cast<std::size_t>(j)]);
      for (std::int32_t i = 0; i < n; ++i) {
        const auto step = static_cast<float>(i + 1);
        const float a1 = rp[CEqBand::kA1].start + step * rp[CEqBand::kA1].increment;
        const float a2 = rp[CEqBand::kA2].start + step * rp[CEqBand::kA2].increment;
        const float b0 = rp[CEqBand::kB0].start + step * rp[CEqBand::kB0].increment;
        const float b1 = rp[CEqBand::kB1].start + step * rp[CEqBand::kB1].increment;
        const float b2 = rp[CEqBand::kB2].start + step * rp[CEqBand::kB2].increment;
        const float g = rp[CEqBand::kG].start + step * rp[CEqBand::kG].increment;
        const float f = fade.start + step * fade.increment;
        const float x = src[i] + 1e-10f;
        if (m_bTransposed) {
          const float v = b0 * x + s1;
          dst[i] = g * x + f * v;
          s1 = b1 * x + s2 - a1 * v;
          s2 = b2 * x - a2 * v;
        } else {
          const float w = x - a1 * s1 - a2 * s2;
          dst[i] = g * x + b0 * w + b1 * s1 + b2 * s2;
          s2 = s1;
          s1 = w;
        }
      }
      r.history1[static_cast<std::size_t>(j)] = s1;
      r.history2[static_cast<std::size_t>(j)] = s2;
    }
    for (CEqRamp& ramp : r.ramps) ramp.Settle(ramp.target);
    if (clearAfter) {
      std::fill(r.history1.begin(), r.history1.end(), 0.0);
      std::fill(r.history2.begin(), r.history2.end(), 0.0);
    }
  }
  // Groups without an entry in the first column pass their input on.
  if (c == 0) {
    const std::int32_t n2 = n;
    for (std::int32_t k = 0; k < m_lGroups; ++k) {
      if (m_ListCount[static_cast<std::size_t>(k)] > 0) continue;
      for (std::int32_t j = 0; j < m_lChannelsPerRecord; ++j) {
        const std::int32_t ch = k + j;
        if (ch >= m_lActiveChannels) continue;
        const float* src = m_apInputs[static_cast<std::size_t>(ch)];
        float* dst = m_apOutputs[static_cast<std::size_t>(ch)];
        if (src != dst) std::memmove(dst, src, sizeof(float) * static_cast<std::size_t>(n2));
      }
    }
  }
}

}  // namespace pdx::plugins

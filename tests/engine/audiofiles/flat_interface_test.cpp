#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "audiofiles/audio_file_converter.h"
#include "audiofiles/audio_file_interface.h"
#include "audiofiles/audio_file_object.h"
#include "audiofiles/file_use_guard.h"
#include "audiofiles/format_registry.h"
#include "audiofiles/stream_manager.h"
#include "audiofiles/data_source.h"
#include "audiofiles_test_support.h"
#include "toolbox/files.h"
#include "base/endian.h"
#include <filesystem>
#include "support/wait_for.h"

namespace pdx {
namespace {

using testing::Pcm;
using testing::ScratchFolder;

std::vector<std::uint8_t> Ramp16(int frames, int channels) {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < frames * channels; ++i) {
    testing::PutBE16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 97 - 20000)));
  }
  return data;
}

TEST(FlatInterfaceTest, OpenFailuresKeepTheirOwnStatus) {
  ScratchFolder folder;
  AudioFileRef* ref = reinterpret_cast<AudioFileRef*>(0x1);
  EXPECT_EQ(AudioFileRefOpenAtPath(folder.File("missing.au").c_str(), 0, 1, 0, nullptr, nullptr, &ref),
            ENOENT);
  EXPECT_EQ(ref, reinterpret_cast<AudioFileRef*>(0x1));
  testing::WriteBytes(folder.File("junk.au"), std::vector<std::uint8_t>(64, 0x5A));
  EXPECT_EQ(AudioFileRefOpenAtPath(folder.File("junk.au").c_str(), 0, 1, 0, nullptr, nullptr, &ref),
            afstatus::kUnsupportedFileType);
  EXPECT_EQ(ref, reinterpret_cast<AudioFileRef*>(0x1));
  EXPECT_EQ(AudioFileRefOpenAtPath(nullptr, 0, 1, 0, nullptr, nullptr, &ref), afstatus::kParam);

  FSSpec spec{};
  ASSERT_EQ(toolbox::PathToSpec(folder.File("missing.au"), &spec), 0);
  EXPECT_EQ(AudioFileRefOpenBySpec(&spec, 0, 1, 0, nullptr, nullptr, &ref), ENOENT);
}

TEST(FlatInterfaceTest, GlobalInformationAnswersByTheTable) {
  std::uint32_t unknown = Fcc("zzzz");
  void* name = nullptr;
  std::uint32_t size = sizeof name;
  EXPECT_EQ(AudioFileGlobalInfo(Fcc("ftnm"), 4, &unknown, &size, &name), afstatus::kUnsupportedFileType);
  EXPECT_EQ(size, 0u);
  std::uint32_t next = Fcc("NeXT");
  size = 4;
  EXPECT_EQ(AudioFileGlobalInfo(Fcc("ftnm"), 4, &next, &size, &name), afstatus::kBadPropertySize);
  size = sizeof name;
  ASSERT_EQ(AudioFileGlobalInfo(Fcc("ftnm"), 4, &next, &size, &name), 0);
  EXPECT_EQ(*static_cast<std::string*>(name), "NeXT/Sun");
  delete static_cast<std::string*>(name);

  std::uint32_t out = 0;
  size = 4;
  EXPECT_EQ(AudioFileGlobalInfo(Fcc("zzzz"), 0, nullptr, &size, &out), 0);
  EXPECT_EQ(AudioFileGlobalInfoSize(Fcc("zzzz"), 0, nullptr, &size), afstatus::kUnspecified);

  // Lists: whole entries that fit, full size reported.
  std::uint32_t codes[1] = {};
  size = 4;
  ASSERT_EQ(AudioFileGlobalInfo(Fcc("fmid"), 4, &next, &size, codes), 0);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(codes[0], kFormatLinearPCM);
  std::uint32_t all[64];
  size = sizeof all;
  ASSERT_EQ(AudioFileGlobalInfo(Fcc("ahfs"), 0, nullptr, &size, all), 0);
  for (std::uint32_t i = 0; i < size / 4; ++i) {
    for (std::uint32_t j = i + 1; j < size / 4; ++j) EXPECT_NE(all[i], all[j]);
  }
  std::uint32_t feeder = 0;
  size = 4;
  ASSERT_EQ(AudioFileGlobalInfo(Fcc("xsfe"), 0, nullptr, &size, &feeder), 0);
  EXPECT_GT(feeder, 0u);
  EXPECT_EQ(AudioFileSetGlobalInfo(Fcc("xsfe"), 0, nullptr, 2, &feeder), afstatus::kBadPropertySize);
  EXPECT_EQ(AudioFileSetGlobalInfo(Fcc("xsfe"), 0, nullptr, 4, nullptr), afstatus::kParam);
}

TEST(FlatInterfaceTest, RegistryIsBuiltOnceInTypeOrder) {
  AudioFileFormatRegistry* seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& s : seen) threads.emplace_back([&s] { s = GetFormatRegistry(); });
  for (auto& t : threads) t.join();
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  const auto& f = seen[0]->formats();
  for (std::size_t i = 1; i < f.size(); ++i) EXPECT_LT(f[i - 1].first, f[i].first);
  EXPECT_NE(FindFormatByType(seen[0], Fcc("NeXT")), nullptr);
  EXPECT_EQ(FindFormatByType(seen[0], Fcc("zzzz")), nullptr);
}

class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("ramp.au");
    data_ = Ramp16(1000, 2);
    testing::WriteBytes(path_, testing::SndFile(28, static_cast<std::uint32_t>(data_.size()), 3, 44100, 2, data_));
  }
  float Expected(int frame, int channel) const {
    const int i = frame * 2 + channel;
    const auto v = static_cast<std::int16_t>((data_[2 * i] << 8) | data_[2 * i + 1]);
    return static_cast<float>(v / 32768.0);
  }
  ScratchFolder folder_;
  std::string path_;
  std::vector<std::uint8_t> data_;
};

TEST_F(HandleTest, SynchronousReadsDeliverClientFloatFramesAndSeek) {
  for (bool streaming : {false, true}) {
    if (streaming) {
      ASSERT_EQ(AudioFileStreamingStart(), 0);
    }
    const auto client = testing::Float32(44100, 2);
    AudioFileRef* ref = nullptr;
    ASSERT_EQ(AudioFileRefOpenAtPath(path_.c_str(), 0, 1, 0, &client, nullptr, &ref), 0);
    std::vector<float> out(2 * 300);
    AudioFileRequest r;
    r.position = 0;
    r.requestCount = 300;
    r.buffer = out.data();
    ASSERT_EQ(AudioFileRefRead(ref, &r), 0);
    ASSERT_EQ(r.actualCount, 300u);
    for (int f = 0; f < 300; f += 37) EXPECT_FLOAT_EQ(out[2 * f + 1], Expected(f, 1));
    // A jump back, then a read across the end.
    r.position = 900;
    r.requestCount = 300;
    ASSERT_EQ(AudioFileRefRead(ref, &r), afstatus::kEndOfFile);
    EXPECT_EQ(r.actualCount, 100u);
    EXPECT_FLOAT_EQ(out[0], Expected(900, 0));
    r.position = 1000;
    EXPECT_EQ(AudioFileRefRead(ref, &r), afstatus::kEndOfFile);
    EXPECT_EQ(r.actualCount, 0u);
    AudioConverterRef converter = nullptr;
    std::uint32_t size = 4;
    EXPECT_EQ(AudioFileRefGetProperty(ref, Fcc("acnv"), &size, &converter), 0);
    EXPECT_EQ(converter, nullptr);  // nothing written for a wrong size
    size = sizeof converter;
    EXPECT_EQ(AudioFileRefGetProperty(ref, Fcc("acnv"), &size, &converter), 0);
    EXPECT_NE(converter, nullptr);
    AudioFileRequest w;
    int dummy = 0;
    w.completion = [](void*) {};
    w.completionRefcon = &dummy;
    EXPECT_EQ(AudioFileRefWrite(ref, &w), afstatus::kParam);
    EXPECT_EQ(AudioFileRefClose(ref), 0);
    if (streaming) {
      ASSERT_EQ(AudioFileStreamingStop(), 0);
    }
  }
}

TEST_F(HandleTest, AsynchronousReadsCompleteOnAFeederThread) {
  ASSERT_EQ(AudioFileStreamingStart(), 0);
  const auto client = testing::Float32(44100, 2);
  AudioFileRef* ref = nullptr;
  ASSERT_EQ(AudioFileRefOpenAtPath(path_.c_str(), 0, 1, 0, &client, nullptr, &ref), 0);
  std::vector<float> out(2 * 64);
  std::atomic<int> done{0};
  AudioFileRequest r;
  r.position = 500;
  r.requestCount = 64;
  r.buffer = out.data();
  r.completion = [](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); };
  r.completionRefcon = &done;
  ASSERT_EQ(AudioFileRefRead(ref, &r), 0);
  ASSERT_TRUE(testing::WaitFor([&] { return done.load() == 1; }));
  EXPECT_EQ(ref->converters[0]->frames_done(), 64u);
  EXPECT_FLOAT_EQ(out[0], Expected(500, 0));
  EXPECT_EQ(AudioFileRefClose(ref), 0);
  ASSERT_EQ(AudioFileStreamingStop(), 0);
}

TEST_F(HandleTest, MonoNonInterleavedCreationIsInterleaved) {
  const std::string path = folder_.File("mono.au");
  auto f = Pcm(8000, 1, 16, fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked |
                                fmtflag::kNonInterleaved);
  AudioFileRef* ref = nullptr;
  ASSERT_EQ(AudioFileRefCreateAtPath(path.c_str(), 0, 3, Fcc("NeXT"), &f, nullptr, &ref), 0);
  AudioStreamBasicDescription got{};
  std::uint32_t size = sizeof got;
  ASSERT_EQ(AudioFileRefGetProperty(ref, Fcc("dfmt"), &size, &got), 0);
  EXPECT_EQ(got.mFormatFlags & fmtflag::kNonInterleaved, 0u);
  EXPECT_EQ(AudioFileRefClose(ref), 0);
  EXPECT_EQ(AudioFileRefCreateAtPath(path.c_str(), 0, 3, Fcc("zzzz"), &f, nullptr, &ref),
            afstatus::kUnsupportedFileType);
}

TEST_F(HandleTest, ConverterRefusesWrongClientsAndRebinding) {
  AudioFileRef* ref = nullptr;
  ASSERT_EQ(AudioFileRefOpenAtPath(path_.c_str(), 0, 1, 0, nullptr, nullptr, &ref), 0);
  AudioFileConverter* c = ref->converters[0];
  AudioStreamBasicDescription ulaw{};
  ulaw.mFormatID = kFormatULaw;
  try {
    c->SetClientFormat(ulaw);
    FAIL();
  } catch (const CAXException& e) {
    EXPECT_EQ(e.status(), afstatus::kNonPCMClientFormat);
  }
  ChannelLayoutHolder four(4, false);
  try {
    c->SetClientFormat(testing::Float32(44100, 2), four.layout());
    FAIL();
  } catch (const CAXException& e) {
    EXPECT_EQ(e.status(), afstatus::kInvalidChannelMap);
  }
  try {
    c->BindFile(c->file(), false, nullptr);
    FAIL();
  } catch (const CAXException& e) {
    EXPECT_EQ(e.status(), afstatus::kOperationOrder);
    EXPECT_STREQ(e.what(), "file already open");
  }
  try {
    c->SetNumberFrames(10);  // one frame a packet: allowed, but read-only file
  } catch (const CAXException&) {
  }
  std::uint32_t s = 4;
  std::uint32_t v = 0;
  EXPECT_EQ(AudioFileRefSetProperty(ref, Fcc("cfmt"), 8, &v), afstatus::kBadPropertySize);
  (void)s;
  EXPECT_EQ(AudioFileRefClose(ref), 0);

  AudioFileConverter released;
  AudioFileRequest w;
  try {
    released.WriteFrames(&w);
    FAIL();
  } catch (const CAXException& e) {
    EXPECT_STREQ(e.what(), "can't write to this file");
  }
}

TEST_F(HandleTest, PacketCountsAlignToPages) {
  AudioFileRef* ref = nullptr;
  ASSERT_EQ(AudioFileRefOpenAtPath(path_.c_str(), 0, 1, 0, nullptr, nullptr, &ref), 0);
  AudioFileConverter* c = ref->converters[0];
  EXPECT_EQ(c->GetDataOffset(), 28);
  EXPECT_EQ(c->AlignPacketCountToPage(10), 10u);  // small reads stay
  // 16384 packets of 4 bytes from offset 28 end at 65564: cut back to 65536.
  EXPECT_EQ(c->AlignPacketCountToPage(16384), 16377u);
  EXPECT_EQ(AudioFileRefClose(ref), 0);
}

TEST(FileUseGuardTest, ACloseWaitsForItsUsersAndRefusesLaterOnes) {
  struct Plain : AudioFileFormatBase {
    Plain() : AudioFileFormatBase(Fcc("raw ")) {}
    bool IsDataFormatSupported(const AudioStreamBasicDescription*) override { return true; }
  } file;
  ASSERT_TRUE(BeginFileUse(&file));
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    EXPECT_TRUE(BeginFileClose(&file));
    closed = true;
  });
  ASSERT_TRUE(testing::WaitFor([&] { return WaitingUsers(&file) == 1; }));
  EXPECT_FALSE(closed.load());
  EndFileUse(&file);
  closer.join();
  EXPECT_TRUE(closed.load());
  const std::uint32_t busy = file.busy_count;
  EXPECT_FALSE(BeginFileUse(&file));
  EXPECT_EQ(file.busy_count, busy);
  EXPECT_EQ(FileObjectSetProperty(&file, Fcc("dszu"), 4, &busy), afstatus::kFileNotOpen);
  EXPECT_FALSE(BeginFileClose(&file));
}

TEST(DeferredReadQueueTest, TheTwoHundredFiftyFifthReadWaitsForSpace) {
  ScratchFolder folder;
  const std::string path = folder.File("d.bin");
  testing::WriteBytes(path, std::vector<std::uint8_t>(64, 3));
  const int fd = ::open(path.c_str(), O_RDONLY);
  DescriptorDataSource source(fd, 1, true);
  DeferredReadQueue queue;
  // Started with its worker held at the gate: the first read blocks it.
  std::atomic<bool> gate{false};
  std::atomic<int> served{0};
  struct Ctx {
    std::atomic<bool>* gate;
    std::atomic<int>* served;
  } ctx{&gate, &served};
  ASSERT_EQ(queue.Start(nullptr, 0), 0);
  std::uint8_t byte = 0;
  AudioFileRequest r;
  r.requestCount = 1;
  r.buffer = &byte;
  r.completion = [](void* p) {
    auto* c = static_cast<Ctx*>(p);
    while (!c->gate->load()) std::this_thread::yield();
    c->served->fetch_add(1);
  };
  r.completionRefcon = &ctx;
  // One in the worker's hands, 254 in the ring.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(queue.Enqueue(&source, r), 0) << i;
  ASSERT_TRUE(testing::WaitFor([&] { return queue.pending() == 254; }));
  std::atomic<bool> entered{false};
  std::thread late([&] {
    EXPECT_EQ(queue.Enqueue(&source, r), 0);
    entered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());
  gate = true;
  late.join();
  EXPECT_EQ(queue.Stop(), 0);
  EXPECT_EQ(served.load(), 256);
  EXPECT_EQ(queue.Enqueue(&source, r), -1);
}

TEST(StreamManagerTest, FeederRingHoldsFiveHundredElevenAndStopServesThemAll) {
  FeederPool pool;
  static std::atomic<bool> gate{false};
  static std::atomic<int> served{0};
  gate = false;
  served = 0;
  pool.set_serve([](AudioFileConverter*, AudioFileRequest*) {
    while (!gate.load()) std::this_thread::yield();
    served.fetch_add(1);
  });
  ASSERT_EQ(pool.Start(nullptr, 0), 0);
  AudioFileRequest r;
  for (int i = 0; i < 512; ++i) ASSERT_EQ(pool.Enqueue(nullptr, r), 0) << i;
  ASSERT_TRUE(testing::WaitFor([&] { return pool.pending() == 511; }));
  std::atomic<bool> entered{false};
  std::thread late([&] {
    EXPECT_EQ(pool.Enqueue(nullptr, r), 0);
    entered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());
  gate = true;
  late.join();
  EXPECT_EQ(pool.Stop(), 0);
  EXPECT_EQ(served.load(), 513);
  EXPECT_EQ(pool.Enqueue(nullptr, r), -1);

  StreamManager manager;
  EXPECT_EQ(manager.Start(), 0);
  FeederPool* a = manager.pool_a();
  EXPECT_EQ(manager.Start(), 0);
  EXPECT_EQ(manager.pool_a(), a);
  EXPECT_TRUE(manager.statistics().active());
  EXPECT_EQ(manager.Stop(), 0);
  EXPECT_FALSE(manager.statistics().active());
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

// Eight threads read one file through its file-object entries while a
// ninth closes it: every call either completes or is refused with -38,
// and nothing touches the file object after the close has begun.
TEST(AudioFileThreads, EightReadersAndACloser) {
  testing::ScratchFolder folder;
  const std::string path = folder.File("shared.au");
  testing::WriteBytes(path, testing::SndFile(28, 8000, 3, 8000, 1, std::vector<std::uint8_t>(8000, 1)));
  for (int round = 0; round < 20; ++round) {
    AudioFileRef* ref = nullptr;
    ASSERT_EQ(AudioFileRefOpenAtPath(path.c_str(), 0, 1, 0, nullptr, nullptr, &ref), 0);
    AudioFileFormatBase* file = ref->converters[0]->file();
    std::atomic<bool> go{false};
    std::atomic<int> refused{0}, served{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
      readers.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        std::uint8_t buffer[64];
        for (int i = 0; i < 50; ++i) {
          AudioFileRequest r;
          r.position = (t * 50 + i) % 100;
          r.requestCount = 32;
          r.buffer = buffer;
          const OSStatus st = FileObjectReadPackets(file, &r, nullptr);
          if (st == afstatus::kFileNotOpen) {
            refused.fetch_add(1);
            return;  // the file is going away: no further use
          }
          served.fetch_add(1);
        }
      });
    }
    go = true;
    // The closer waits for the readers that are in, then the file goes.
    std::thread closer([&] {
      while (served.load() < 8) std::this_thread::yield();
      BeginFileClose(file);
      // Readers that arrive now are refused.
      for (auto& r : readers) r.join();
      EndFileUse(file);
    });
    closer.join();
    EXPECT_GE(served.load(), 8);
    // Every reader has left: the handle is closed through the engine's
    // entry (the guard's first close has run its course).
    file->closing = 0;
    EXPECT_EQ(AudioFileRefClose(ref), 0);
  }
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

TEST(FlatInterfaceTest, FoldersSpecificationsAndRawReads) {
  testing::ScratchFolder folder;
  FSSpec dir{};
  ASSERT_EQ(toolbox::PathToSpec(std::filesystem::path(folder.File("x")).parent_path(), &dir), 0);
  const auto f = testing::Pcm(8000, 1, 16, fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked);
  FSSpec made{};
  AudioFileRef* ref = nullptr;
  ASSERT_EQ(AudioFileRefCreateInFolder(&dir, "made.au", 0, 3, Fcc("NeXT"), &f, nullptr, &made, &ref), 0);
  const std::vector<std::uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
  AudioFileRequest w;
  w.requestCount = 4;
  w.byteCount = 8;
  w.buffer = const_cast<std::uint8_t*>(samples.data());
  ASSERT_EQ(AudioFileRefWrite(ref, &w), 0);
  ASSERT_EQ(AudioFileRefClose(ref), 0);
  EXPECT_EQ(testing::ReadAll(folder.File("made.au")).size(), 28u + 8);

  // Raw bytes, at once and through the deferred-read queue.
  ASSERT_EQ(AudioFileRefOpenBySpec(&made, 0, 1, 0, nullptr, nullptr, &ref), 0);
  AudioFileID file = ref->converters[0]->file();
  std::uint8_t raw[4] = {};
  AudioFileRequest r;
  r.position = 28;
  r.requestCount = 4;
  r.buffer = raw;
  ASSERT_EQ(FileObjectReadBytes(file, &r), 0);
  EXPECT_EQ(raw[3], 4);
  ASSERT_EQ(AudioFileStreamingStart(), 0);
  std::atomic<int> done{0};
  r.position = 32;
  r.completion = [](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); };
  r.completionRefcon = &done;
  ASSERT_EQ(FileObjectReadBytes(file, &r), 0);
  ASSERT_TRUE(testing::WaitFor([&] { return done.load() == 1; }));
  EXPECT_EQ(raw[0], 5);
  ASSERT_EQ(AudioFileStreamingStop(), 0);
  EXPECT_EQ(FileObjectReadBytes(file, &r), -1);  // no queue without streaming
  ASSERT_EQ(AudioFileRefClose(ref), 0);

  // Emptied and given a new format.
  const auto stereo = testing::Pcm(16000, 2, 16, fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked);
  ASSERT_EQ(AudioFileRefInitializeBySpec(&made, 0, 3, Fcc("NeXT"), &stereo, nullptr, &ref), 0);
  ASSERT_EQ(AudioFileRefClose(ref), 0);
  const auto bytes = testing::ReadAll(folder.File("made.au"));
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(bytes.data() + 16), 16000u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(bytes.data() + 20), 2u);

  // Global lists.
  std::uint32_t types[16] = {};
  std::uint32_t size = sizeof types;
  ASSERT_EQ(AudioFileGlobalInfo(Fcc("afwf"), 0, nullptr, &size, types), 0);
  EXPECT_EQ(size, 5u * 4);
  foundation::Array* extensions = nullptr;
  size = sizeof extensions;
  ASSERT_EQ(AudioFileGlobalInfo(Fcc("alxt"), 0, nullptr, &size, &extensions), 0);
  EXPECT_EQ(extensions->size(), 7u);  // aif aifc aiff au caf snd wav
  delete extensions;
  std::uint32_t spec[2] = {Fcc("WAVE"), kFormatLinearPCM};
  AudioStreamBasicDescription d[8];
  size = sizeof d;
  ASSERT_EQ(AudioFileGlobalInfo(Fcc("sdid"), 8, spec, &size, d), 0);
  EXPECT_EQ(size, 6u * 40);
}

}  // namespace
}  // namespace pdx

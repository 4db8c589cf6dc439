// Exceptions, checks and counted pointers of the view framework.
#include <gtest/gtest.h>

#include <string>

#include "core/exceptions.h"
#include "core/ref_counted.h"

namespace pdx::guikit {
namespace {

enum class Kind { kMemory, kSystem };

struct OSErrCase {
  SInt32 code;
  Kind kind;
  const char* message;
};

class GThrowOSErrTest : public ::testing::TestWithParam<OSErrCase> {};

TEST_P(GThrowOSErrTest, ChoosesClassMessageAndKeepsCode) {
  const OSErrCase c = GetParam();
  if (c.kind == Kind::kMemory) {
    // Out of memory is a bad_alloc, not a runtime_error.
    bool runtime = false;
    bool bad_alloc = false;
    try {
      GThrowOSErr(c.code);
    } catch (const std::runtime_error&) {
      runtime = true;
    } catch (const std::bad_alloc&) {
      bad_alloc = true;
    }
    EXPECT_TRUE(bad_alloc);
    EXPECT_FALSE(runtime);
    return;
  }
  try {
    GThrowOSErr(c.code);
    FAIL() << "no exception";
  } catch (const GSystemException& e) {
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, GThrowOSErrTest,
    ::testing::Values(
        OSErrCase{-108, Kind::kMemory, ""}, OSErrCase{-192, Kind::kSystem, "Resource error"},
        OSErrCase{-199, Kind::kSystem, "Resource error"}, OSErrCase{-195, Kind::kSystem, "Error"},
        OSErrCase{-124, Kind::kSystem, "File error"}, OSErrCase{-33, Kind::kSystem, "File error"},
        OSErrCase{-36, Kind::kSystem, "File error"}, OSErrCase{-37, Kind::kSystem, "Error"},
        OSErrCase{-43, Kind::kSystem, "File error"}, OSErrCase{-50, Kind::kSystem, "Error"},
        OSErrCase{-57, Kind::kSystem, "File error"}, OSErrCase{-61, Kind::kSystem, "File error"},
        OSErrCase{-120, Kind::kSystem, "File error"}, OSErrCase{-121, Kind::kSystem, "File error"},
        OSErrCase{-122, Kind::kSystem, "Error"}, OSErrCase{-123, Kind::kSystem, "Error"},
        OSErrCase{0, Kind::kSystem, "Error"}));

TEST(GThrowIfTest, NonzeroIsConditionalErrorWithCodeZero) {
  EXPECT_NO_THROW(GThrowIf(0));
  for (SInt32 v : {1, -1}) {
    try {
      GThrowIf(v);
      FAIL();
    } catch (const GSystemException& e) {
      EXPECT_EQ(e.Code(), 0);
      EXPECT_STREQ(e.what(), "conditional error");
    }
  }
}

TEST(GThrowIfTest, NullChecks) {
  int x = 0;
  EXPECT_EQ(GThrowIfNull(&x), &x);
  EXPECT_THROW(GThrowIfNull(static_cast<int*>(nullptr)), GSysMemoryException);
  // A null resource handle is -192 without asking the resource status.
  SetResError(-43);
  try {
    GThrowIfResNull(nullptr);
    FAIL();
  } catch (const GSystemException& e) {
    EXPECT_EQ(e.Code(), -192);
    EXPECT_STREQ(e.what(), "Resource was NULL");
  }
  // A handle with a failed status throws that status.
  EXPECT_THROW(GThrowIfResNull(&x), GSystemException);
  SetResError(0);
  EXPECT_NO_THROW(GThrowIfResNull(&x));
  EXPECT_THROW(GThrowIfMemNull(nullptr), GSysMemoryException);
  SetMemError(-108);
  EXPECT_THROW(GThrowIfMemError(), std::bad_alloc);
  SetMemError(0);
  EXPECT_NO_THROW(GThrowIfMemNull(&x));
}

// A counted object that reports its deletion.
class Counted : public GRefCounted {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
};

// The count part is not the first base, so its address differs.
struct OtherBase {
  virtual ~OtherBase() = default;
  int pad[4] = {};
};
class SecondBase : public OtherBase, public Counted {
 public:
  using Counted::Counted;
};

TEST(GRefCountedTest, ReleaseDeletesAtZero) {
  int deleted = 0;
  auto* a = new Counted(&deleted);
  a->AddRef();
  a->AddRef();
  EXPECT_EQ(a->Release(), 0);
  EXPECT_EQ(a->RefCount(), 1u);
  EXPECT_EQ(a->Release(), 1);
  EXPECT_EQ(deleted, 1);
  // A never-counted object is deleted by its first release.
  EXPECT_EQ((new Counted(&deleted))->Release(), 1);
  EXPECT_EQ(deleted, 2);
}

TEST(GRefCountedTest, CopiesStartUncountedAndAssignmentKeepsCounts) {
  int deleted = 0;
  Counted a(&deleted);
  a.AddRef();
  Counted b(a);
  EXPECT_EQ(b.RefCount(), 0u);
  b.AddRef();
  b.AddRef();
  a = b;
  EXPECT_EQ(a.RefCount(), 1u);
  EXPECT_EQ(b.RefCount(), 2u);
}

TEST(GRPTest, AssignmentAndSelfAssignment) {
  int deleted = 0;
  {
    GRP<Counted> p(new Counted(&deleted));
    GRP<Counted> q(p);
    EXPECT_EQ(p->RefCount(), 2u);
    p = q;  // same object: unchanged
    GRP<Counted>& self = p;
    p = self;  // self-assignment
    EXPECT_EQ(p->RefCount(), 2u);
    q = GRP<Counted>();
    EXPECT_FALSE(q);
    EXPECT_EQ(p->RefCount(), 1u);
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
}

TEST(GRPTest, CountsThroughTheCountPartOfAnObjectWithAnotherFirstBase) {
  int deleted = 0;
  {
    GRP<SecondBase> p(new SecondBase(&deleted));
    GRP<SecondBase> q = p;
    EXPECT_EQ(static_cast<GRefCounted*>(p.get())->RefCount(), 2u);
    EXPECT_NE(static_cast<void*>(p.get()), static_cast<void*>(static_cast<GRefCounted*>(p.get())));
  }
  EXPECT_EQ(deleted, 1);
}

TEST(GAutoBufferTest, FreesWithTheMatchingForm) {
  GAutoBuffer array(new unsigned char[16], true);
  GAutoBuffer single(new unsigned char, false);
  array.Reset(new unsigned char[4], true);
  EXPECT_NE(array.get(), nullptr);
  array.Reset();
  EXPECT_EQ(array.get(), nullptr);
  // ASan reports a mismatched free here if the forms were mixed up.
}

}  // namespace
}  // namespace pdx::guikit

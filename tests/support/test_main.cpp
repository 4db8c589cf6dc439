// Entry point of every test executable. Each test process gets its own
// scratch home so that user defaults and support folders never touch the
// real user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "pdx-test-XXXXXX").string();
  if (char* dir = ::mkdtemp(tmpl.data())) {
    const fs::path home(dir);
    fs::create_directories(home / "config");
    fs::create_directories(home / "data");
    fs::create_directories(home / "cache");
    ::setenv("PDX_TEST_HOME", dir, 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (const char* dir = std::getenv("PDX_TEST_HOME")) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return rc;
}

#include "velkit/application.h"

#include "foundation/run_loop.h"

namespace pdx::velkit {

namespace {
std::atomic<NSVlkApplication*> g_shared{nullptr};
}  // namespace

NSVlkApplication::NSVlkApplication() = default;

NSVlkApplication::~NSVlkApplication() {
  NSVlkApplication* self = this;
  g_shared.compare_exchange_strong(self, nullptr);
}

NSVlkApplication* NSVlkApplication::sharedApplication() {
  return g_shared.load(std::memory_order_acquire);
}

void NSVlkApplication::terminate(int exit_status) {
  exit_status_.store(exit_status);
  terminating_.store(true);
  // During launch the loop is never entered; only a running loop is stopped
  // (a stop that arrives just before it runs ends that run at once).
  if (running_.load()) foundation::RunLoop::Main().Stop();
}

int NSVlkApplication::run() {
  g_shared.store(this, std::memory_order_release);
  if (delegate_ != nullptr) delegate_->applicationWillFinishLaunching(*this);
  if (!terminating_.load()) {
    if (delegate_ != nullptr) delegate_->applicationDidFinishLaunching(*this);
    running_.store(true);
    if (!terminating_.load()) foundation::RunLoop::Main().Run();
    running_.store(false);
  }
  if (delegate_ != nullptr) delegate_->applicationWillTerminate(*this);
  return exit_status_.load(std::memory_order_acquire);
}

int NSVlkApplicationMain(int argc, char** argv, NSVlkApplication& application) {
  (void)argc;
  (void)argv;
  foundation::RunLoop::SetMainThread();
  return application.run();
}

}  // namespace pdx::velkit

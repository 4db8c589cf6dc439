// The application object and the framework's application main. Without a
// display the application has no windows: its event loop is the main
// thread's run loop. The main tells the delegate that launch begins and
// ends, runs the loop until the application is told to terminate, tells
// the delegate that it terminates and answers the exit status.
#pragma once

#include <atomic>
#include <memory>

namespace pdx::velkit {

class NSVlkApplication;

class NSVlkApplicationDelegate {
 public:
  virtual ~NSVlkApplicationDelegate() = default;
  virtual void applicationWillFinishLaunching(NSVlkApplication&) {}
  virtual void applicationDidFinishLaunching(NSVlkApplication&) {}
  virtual void applicationWillTerminate(NSVlkApplication&) {}
};

class NSVlkApplication {
 public:
  NSVlkApplication();
  virtual ~NSVlkApplication();
  NSVlkApplication(const NSVlkApplication&) = delete;
  NSVlkApplication& operator=(const NSVlkApplication&) = delete;

  // The application that runs (set by the application main), or null.
  static NSVlkApplication* sharedApplication();

  // Not owned; set before the application main.
  void setDelegate(NSVlkApplicationDelegate* delegate) { delegate_ = delegate; }
  NSVlkApplicationDelegate* delegate() const { return delegate_; }

  // Ends the event loop; during launch, the loop is never entered. Any
  // thread; the status is what the application main answers.
  void terminate(int exit_status = 0);
  bool isTerminating() const { return terminating_.load(std::memory_order_acquire); }
  bool isRunning() const { return running_.load(std::memory_order_acquire); }

  // Launch, event loop and termination; the exit status.
  int run();

 private:
  NSVlkApplicationDelegate* delegate_ = nullptr;
  std::atomic<bool> terminating_{false};
  std::atomic<bool> running_{false};
  std::atomic<int> exit_status_{0};
};

// Runs the application (with its delegate) on the calling thread, which
// becomes the main thread, and answers its exit status.
int NSVlkApplicationMain(int argc, char** argv, NSVlkApplication& application);

}  // namespace pdx::velkit

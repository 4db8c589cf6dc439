#include "core/song_data_fuzzing.h"

#include <vector>

#include "base/alerts.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "core/engine_documents.h"
#include "core/project_lifecycle.h"
#include "core/project_repair.h"
#include "core/song_data_stream.h"
#include "core/song_data_swap.h"

namespace pdx {

namespace {

// Presses a button chosen by the bytes of the data, one byte per alert.
class DataDrivenResponder : public AlertResponder {
 public:
  explicit DataDrivenResponder(std::span<const std::uint8_t> data) : data_(data) {}
  int RunModal(AlertPanel& panel) override {
    if (panel.buttons.empty()) return kAlertFirstButtonResponse;
    const std::uint8_t choice = data_.empty() ? 0 : data_[next_++ % data_.size()];
    return kAlertFirstButtonResponse + static_cast<int>(choice % panel.buttons.size());
  }
  void Beep(int) override {}
  void ReportException(std::string_view) override {}

 private:
  std::span<const std::uint8_t> data_;
  std::size_t next_ = 0;
};

}  // namespace

void LoadSongDataForFuzzing(std::span<const std::uint8_t> data) {
  ResetEngineState();
  {
    base::SystemLogCapture quiet;
    InstallDefaultAlertTextCallback();
    DataDrivenResponder responder(data.size() > 16 ? data.last(16) : data);
    ScopedAlertResponder scope(responder);
    EngineState& e = Engine();
    e.Hooks.Project.WaitTicks = [](std::uint32_t) {};
    // Ask about every sequence problem, so that both answers are reached.
    e.AskBeforeRepair = data.empty() ? 0 : data[0] & 1;

    for (SongDataOrder order : {SongDataOrder::kFromOtherOrder, SongDataOrder::kToOtherOrder}) {
      std::vector<std::uint8_t> copy(data.begin(), data.end());
      SwapSongData(copy, order);
    }

    DocStruct* document = nullptr;
    if (OpenEngineDocumentWithData(MakeDocFileSpec("fuzz"), data, nullptr, &document) == 0 &&
        document != nullptr) {
      SelectEngineDocument(document);
      CheckAndRepairProject(1);
      const std::vector<std::uint8_t> saved = CopyEngineDocumentData(document);
      DocStruct* again = nullptr;
      // A repaired song is read back when its data stayed near the input's
      // size (a damaged used end can make it megabytes of zeros).
      if (!saved.empty() && saved.size() <= 2 * data.size() + 65536)
        OpenEngineDocumentWithData(MakeDocFileSpec("again"), saved, nullptr, &again);
      // Detached from the sequencer first, so that closing does not wait
      // for a running song to stop.
      MakeTopSong(nullptr);
      if (again != nullptr) CloseEngineDocument(again);
      CloseEngineDocument(document);
    }
    DestroyAllEngineDocuments();
  }
  ResetEngineState();
}

}  // namespace pdx

#include "realtime/audio_files.h"

namespace pdx {

void FreeAudioFileList(AudioFileEntry*& list) {
  while (list) {
    AudioFileEntry* next = list->next;
    delete list;
    list = next;
  }
}

bool AudioFileListed(const AudioFileEntry* list, const AudioFileEntry* file) {
  for (; list; list = list->next)
    if (list == file) return true;
  return false;
}

}  // namespace pdx

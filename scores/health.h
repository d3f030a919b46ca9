// Whether the server can do its work: the store asked within a short bound, at most once a
// second whoever asks (a balancer's checks cost the database nothing more), and each change
// between healthy and not told in one log line.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "store.h"

namespace scores {

class Health {
 public:
  explicit Health(Store& store, std::chrono::milliseconds bound = std::chrono::milliseconds(250),
                  std::chrono::milliseconds reuse = std::chrono::milliseconds(1000));
  // "" when healthy, else why not (one line): the last answer when it is fresh, else a new one.
  std::string problem();

 private:
  Store& store_;
  std::chrono::milliseconds bound_, reuse_;
  std::mutex mutex_;
  bool asked_ = false;
  std::chrono::steady_clock::time_point asked_at_;
  std::string problem_;
};

}  // namespace scores

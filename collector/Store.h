#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collector/Record.h"

namespace collector {

// One request's records on their way into a store, and what became of them.
struct Upload {
  std::vector<Record>* records = nullptr;
  int64_t receivedAt = 0;  // server ms, UTC
  int fresh = 0;           // stored for the first time
  int rejected = 0;        // broke the record format, or came from a forgotten device
};

// A place records become durable. Commit is called from one thread at a time.
class Store {
public:
  virtual ~Store() = default;
  // Makes every upload durable at once (one transaction), or none of them: false with the
  // reason, e.g. a full disk.
  virtual bool Commit(std::span<Upload* const> uploads, std::string& error) = 0;
  // Deletes the device's records and refuses its later ones. False with the reason.
  virtual bool Forget(std::string_view udid, std::string& error) = 0;
};

// A record more than a day ahead of the server's clock or more than 30 days behind it.
bool Flagged(int64_t time, int64_t receivedAt);

}  // namespace collector

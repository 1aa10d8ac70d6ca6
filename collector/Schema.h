#pragma once
// The collector's tables, the same columns in both stores. The report reads only `events`:
//
//   events: one row per distinct record (the same bytes twice are one row)
//     hash                  SQLite BLOB(16) PRIMARY KEY   | ClickHouse FixedString(16)
//                           XXH3-128 of the record's exact bytes, high half first
//     udid, sid, type       TEXT                          | String
//     time                  INTEGER: device ms, as sent   | Int64
//     received_at           INTEGER: server ms, UTC       | Int64
//     ab_defaultTheme       INTEGER, -1 when absent       | Int64
//     ab_levelUpBallAmount  INTEGER, -1 when absent       | Int64
//     flagged               INTEGER 0/1                   | UInt8
//                           1 when time is more than a day ahead of received_at or more than
//                           30 days behind it (kept, not dropped: a device clock can be wrong)
//     raw                   TEXT: the record's bytes      | String
//     app_id, version       TEXT                          | String
//     os_version            INTEGER                       | Int64
//
//   ClickHouse: database `orbvane`; on each shard `orbvane.events_local`, a ReplacingMergeTree
//   ORDER BY (udid, time, type, hash); `orbvane.events` is Distributed over the cluster,
//   sharded by cityHash64(udid), so every copy of a record lands on one shard. Copies may
//   survive until a merge: queries deduplicate (FINAL, or GROUP BY hash).
//
// The SQLite file also holds side tables filled in the same transaction (devices, games, ads,
// attribution), rejects, per-minute ingest counters and the forgotten devices; see
// SqliteStore.cpp.
#include <string_view>

namespace collector {

inline constexpr std::string_view kEventsTable = "events";
inline constexpr std::string_view kClickHouseDatabase = "orbvane";

}  // namespace collector

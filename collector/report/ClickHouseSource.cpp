/*
 * Builds the report's dataset from ClickHouse servers, letting SQL do most of the folding.
 * OpenClickHouseSource hands out a source whose Read starts one ReadShard thread per address; each
 * of those sends three queries over HTTP at once and merges the two JSON answers by udid into
 * device summaries. The column names and their order in DeviceQuery and ParameterQuery are a
 * contract with the lambdas in ReadShard, which pick members by name and rely on some arriving
 * before others.
 */
#include <curl/curl.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>

#include "collector/report/Report.h"

namespace collector::report {
namespace {

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Sends sql as the body of one POST. The answer is appended to body, so body must start empty.
bool Query(const std::string& url, const std::string& sql, std::string& body, std::string& error) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = "cannot start an HTTP client";
    return false;
  }
  // 64-bit integers as JSON numbers, not quoted strings.
  const std::string address = url + "/?output_format_json_quote_64bit_integers=0";
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  // libcurl keeps only the pointer, so sql has to stay alive and unchanged until curl_easy_perform
  // returns.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, sql.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(sql.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
  // Queries run on several threads at once; without this libcurl may use signals for name lookup
  // timeouts, which does not suit a threaded process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  // The status has to be read before cleanup frees the handle.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    error = "ClickHouse at " + url + ": " + curl_easy_strerror(rc);
    return false;
  }
  if (status != 200) {
    error = "ClickHouse at " + url + " answered " + std::to_string(status) + ": " + body.substr(0, 300);
    return false;
  }
  return true;
}

// The distinct records of one shard: a re-sent copy lives until a merge, and always on the
// same shard as its original (sharded by device). Copies are equal in every column, hash included.
std::string Distinct(const std::string& table, const std::string& columns, const std::string& where) {
  // With hash among the columns only true copies collapse: two games with equal udid, time and
  // score but different hashes remain two rows.
  return "(SELECT DISTINCT hash, " + columns + " FROM " + table + " WHERE " + where + ")";
}

// Everything but the parameters, from the typed columns: per session, then per device. Every
// aggregate here gives the same answer with a re-sent copy or without (minima, maxima, sets,
// distinct hashes), so the table is read as it is, copies and all, which halves the time.
// (Aliases never repeat a column's name: ClickHouse resolves an alias anywhere in the query.)
std::string DeviceQuery(const std::string& table) {
  // A minimum or maximum over no matching rows comes out as 0, which would pass for a group id, so
  // each group pair carries a count (sTN, sLN) that tells the outer query whether the session had
  // a group at all. sDays uses the same whole-day division as DeviceFolder.
  const std::string sessions =
      "(SELECT udid, sid, min(time) AS sFirst, max(time) AS sLast,"
      " countIf(type = 'install') AS sInstalls, minIf(time, type = 'install') AS sInstall,"
      " minIf(ab_defaultTheme, ab_defaultTheme >= 0) AS sTMin, maxIf(ab_defaultTheme, ab_defaultTheme >= 0) AS sTMax,"
      " countIf(ab_defaultTheme >= 0) AS sTN,"
      " minIf(ab_levelUpBallAmount, ab_levelUpBallAmount >= 0) AS sLMin,"
      " maxIf(ab_levelUpBallAmount, ab_levelUpBallAmount >= 0) AS sLMax, countIf(ab_levelUpBallAmount >= 0) AS sLN,"
      " groupUniqArray(toInt32(intDiv(time, 86400000))) AS sDays,"
      " uniqExactIf(hash, type = 'AdFinished') AS sRewarded,"
      " max(type = 'GameStarted' OR type = 'GameEnded') AS sPlayed"
      " FROM " +
      table + " WHERE flagged = 0 GROUP BY udid, sid)";
  // A session with records at 1000, 4000 and 9000 adds 8000 to sessionMs and 1 to sessions. A
  // device without a group gets -1, the absent value of DeviceSummary. udid has to stay the first
  // column, since EachRow refuses rows that start otherwise.
  return "SELECT udid, min(sFirst) AS first, max(sLast) AS last,"
         " sum(sInstalls) AS installs, minIf(sInstall, sInstalls > 0) AS install,"
         " if(sum(sTN) > 0, minIf(sTMin, sTN > 0), -1) AS themeMin, if(sum(sTN) > 0, maxIf(sTMax, sTN > 0), -1) AS "
         "themeMax,"
         " if(sum(sLN) > 0, minIf(sLMin, sLN > 0), -1) AS levelMin, if(sum(sLN) > 0, maxIf(sLMax, sLN > 0), -1) AS "
         "levelMax,"
         " groupUniqArrayArray(sDays) AS days, count() AS sessions, sum(sLast - sFirst) AS sessionMs,"
         " sum(sRewarded) AS rewarded, max(sPlayed) AS played"
         " FROM " +
         sessions + " GROUP BY udid FORMAT JSONEachRow";
}

// The few record types that carry parameters, read from their raw text.
std::string ParameterQuery(const std::string& table) {
  // Sums, counts and score lists would take a re-sent copy twice, so this query reads through
  // Distinct. The type list is the one in CarriesParameters; a type added there is missed here
  // until it is added too.
  const std::string records =
      Distinct(table,
               "udid, type, time,"
               " visitParamExtractInt(raw, 'Score') AS pScore,"
               " visitParamExtractInt(raw, 'BallLevelUpPromptCount') AS pShown,"
               " visitParamExtractInt(raw, 'BallLevelUpClickCount') AS pTaken,"
               " visitParamExtractString(raw, 'AdType') AS pAdType,"
               " visitParamExtractString(raw, 'tutorialName') AS pTutorial,"
               " visitParamExtractString(raw, 'campaign') AS pCampaign",
               "flagged = 0 AND type IN ('GameEnded', 'AdStarted', 'TutorialCompleted', 'AttributionChanged')");
  return "SELECT udid, countIf(type = 'GameEnded') AS games, sumIf(pScore, type = 'GameEnded') AS scoreSum,"
         " groupArrayIf(pScore, type = 'GameEnded') AS scores,"
         " sumIf(pShown, type = 'GameEnded') AS shown, sumIf(pTaken, type = 'GameEnded') AS taken,"
         " countIf(type = 'AdStarted' AND pAdType = 'EndGameInterstitial') AS interstitials,"
         " max(type = 'TutorialCompleted' AND pTutorial = 'Intro') AS intro,"
         " countIf(type = 'AttributionChanged') AS attributions,"
         " argMinIf(pCampaign, time, type = 'AttributionChanged') AS campaign"
         " FROM " +
         records + " GROUP BY udid FORMAT JSONEachRow";
}

int64_t Int(simdjson::ondemand::value v) {
  int64_t i = 0;
  if (v.get_int64().get(i) == simdjson::SUCCESS) return i;
  uint64_t u = 0;
  if (v.get_uint64().get(u) == simdjson::SUCCESS) return int64_t(u);
  return 0;
}

// Leaves out in ascending order, since ClickHouse promises none for grouped arrays. Duplicates are
// kept: scores need them, and the days are already unique by the query.
template <class Int>
void Ints(simdjson::ondemand::value v, std::vector<Int>& out) {
  simdjson::ondemand::array array;
  if (v.get_array().get(array)) return;
  for (auto element : array) {
    int64_t i = 0;
    // Int is the template parameter here and hides the function above, so this is a plain cast. An
    // element that is not an integer is skipped.
    if (!element.get_int64().get(i)) out.push_back(Int(i));
  }
  std::sort(out.begin(), out.end());
}

// Calls onRow(key, value) for every member of every line of a JSONEachRow answer.
template <class OnMember>
bool EachRow(const std::string& body, OnMember&& onMember, std::string& error) {
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(body);
  simdjson::ondemand::document_stream rows;
  // A row has to fit in one batch, so the batch covers the whole answer, and at least 1 MiB for
  // short ones.
  if (parser.iterate_many(padded, std::max<size_t>(padded.size(), 1 << 20)).get(rows)) {
    error = "ClickHouse's answer is not JSON rows";
    return false;
  }
  for (auto row : rows) {
    simdjson::ondemand::object object;
    if (row.get_object().get(object)) {
      error = "ClickHouse's answer has a row that is not an object";
      return false;
    }
    std::string_view udid;
    bool first = true;
    for (auto field : object) {
      std::string_view key;
      simdjson::ondemand::value value;
      // The parser moves forward only: the key is read before the value, and onMember must take
      // what it needs before the loop goes on.
      if (field.unescaped_key().get(key) || field.value().get(value)) {
        error = "ClickHouse's answer has a malformed row";
        return false;
      }
      if (first) {
        if (key != "udid" || value.get_string().get(udid)) {
          error = "ClickHouse's answer rows do not start with the device";
          return false;
        }
        first = false;
        continue;
      }
      onMember(udid, key, value);
    }
  }
  return true;
}

struct ShardResult {
  bool ok = false;
  std::string error;
  std::vector<DeviceSummary> devices;
  int64_t records = 0, flagged = 0;
};

ShardResult ReadShard(const std::string& url, const std::string& table) {
  ShardResult result;
  // The three questions at once: each keeps a core of the server busy.
  const std::string queries[] = {
      DeviceQuery(table), ParameterQuery(table),
      "SELECT uniqExactIf(hash, flagged = 0), uniqExactIf(hash, flagged = 1) FROM " + table + " FORMAT TabSeparated"};
  // One slot per query, so the threads share no string and need no lock. Declared before asked,
  // whose futures wait for their threads when destroyed, so the captured references stay valid.
  std::string answers[3], errors[3];
  std::vector<std::future<bool>> asked;
  for (size_t i = 0; i < 3; ++i)
    asked.push_back(std::async(std::launch::async, [&, i] { return Query(url, queries[i], answers[i], errors[i]); }));
  for (size_t i = 0; i < 3; ++i)
    if (!asked[i].get() && result.error.empty()) result.error = errors[i];
  if (!result.error.empty()) return result;
  const std::string &devices = answers[0], &parameters = answers[1], &counts = answers[2];
  char* rest = nullptr;
  // The answer is two numbers with a tab between. For 120, tab, 7 the first call stops at the tab
  // and leaves rest there; the second skips the tab as white space and reads 7.
  result.records = std::strtoll(counts.c_str(), &rest, 10);
  result.flagged = std::strtoll(rest, nullptr, 10);

  std::map<std::string, DeviceSummary, std::less<>> byUdid;
  auto device = [&](std::string_view udid) -> DeviceSummary& {
    auto it = byUdid.find(udid);
    if (it == byUdid.end()) {
      it = byUdid.emplace(std::string(udid), DeviceSummary{}).first;
      it->second.udid = std::string(udid);
    }
    return it->second;
  };
  // Lives outside the lambda because each member arrives in a call of its own; every row carries
  // installs, so no count leaks into the next device.
  int64_t installs = 0;
  const bool devicesOk = EachRow(
      devices,
      [&](std::string_view udid, std::string_view key, simdjson::ondemand::value v) {
        DeviceSummary& d = device(udid);
        if (key == "first")
          d.firstTime = Int(v);
        else if (key == "last")
          d.lastTime = Int(v);
        else if (key == "installs")
          installs = Int(v);
        // Comes after "first" and "installs" in the query's column order.
        else if (key == "install")
          d.installTime = installs > 0 ? Int(v) : d.firstTime;
        else if (key == "themeMin")
          d.themeMin = Int(v);
        else if (key == "themeMax")
          d.themeMax = Int(v);
        else if (key == "levelMin")
          d.levelMin = Int(v);
        else if (key == "levelMax")
          d.levelMax = Int(v);
        else if (key == "days")
          Ints(v, d.activeDays);
        else if (key == "sessions")
          d.sessions = Int(v);
        else if (key == "sessionMs")
          d.sessionMs = Int(v);
        else if (key == "rewarded")
          d.rewarded = Int(v);
        else if (key == "played")
          d.played = Int(v) != 0;
      },
      result.error);
  if (!devicesOk) return result;
  int64_t attributions = 0;
  const bool parametersOk = EachRow(
      parameters,
      [&](std::string_view udid, std::string_view key, simdjson::ondemand::value v) {
        DeviceSummary& d = device(udid);
        std::string_view text;
        if (key == "games") {
          // Or-ed with the first answer's value: a device that started a game but finished none
          // has games 0 here and must stay played.
          d.played = d.played || Int(v) > 0;
          d.games = Int(v);
        } else if (key == "scoreSum")
          d.scoreSum = Int(v);
        else if (key == "scores")
          Ints(v, d.scores);
        else if (key == "shown")
          d.offersShown = Int(v);
        else if (key == "taken")
          d.offersTaken = Int(v);
        else if (key == "interstitials")
          d.interstitials = Int(v);
        else if (key == "intro")
          d.introPassed = Int(v) != 0;
        else if (key == "attributions")
          attributions = Int(v);
        else if (key == "campaign" && attributions > 0 && !v.get_string().get(text))
          d.campaign = std::string(text);
      },
      result.error);
  if (!parametersOk) return result;
  for (auto& [udid, d] : byUdid) result.devices.push_back(std::move(d));
  result.ok = true;
  return result;
}

class ClickHouseSource : public EventSource {
 public:
  ClickHouseSource(std::vector<std::string> shards, std::string database)
      : _shards(std::move(shards)), _table(std::move(database) + ".events_local") {
    // Has to run before the query threads start, since curl_easy_init would otherwise do the
    // global setup itself, possibly on several threads at once.
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }

  // Every shard is waited for even after one fails. The error returned is that of the first
  // failing address in list order, and out then holds only the shards that succeeded.
  bool Read(Dataset& out, std::string& error) override {
    if (_shards.empty()) {
      error = "no ClickHouse address";
      return false;
    }
    std::vector<std::future<ShardResult>> pending;
    for (const auto& url : _shards) pending.push_back(std::async(std::launch::async, ReadShard, url, _table));
    out = Dataset{};
    bool ok = true;
    for (auto& p : pending) {
      ShardResult shard = p.get();
      if (!shard.ok) {
        if (ok) error = shard.error;
        ok = false;
        continue;
      }
      out.records += shard.records;
      out.flagged += shard.flagged;
      // Appended without merging: a device's records sit on one shard, so no udid comes from two.
      for (auto& d : shard.devices) out.devices.push_back(std::move(d));
    }
    std::sort(out.devices.begin(), out.devices.end(),
              [](const DeviceSummary& a, const DeviceSummary& b) { return a.udid < b.udid; });
    return ok;
  }

 private:
  std::vector<std::string> _shards;
  std::string _table;
};

}  // namespace

// Each address must serve different rows: two addresses with the same data would have their
// devices and records counted twice.
std::unique_ptr<EventSource> OpenClickHouseSource(std::vector<std::string> shardUrls, std::string database) {
  return std::make_unique<ClickHouseSource>(std::move(shardUrls), std::move(database));
}

}  // namespace collector::report

#include "analytics/Analytics.h"

#include <locale.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>

#include "analytics/AnalyticsReservedFields.h"
#include "analytics/EventLogFile.h"
#include "analytics/EventLogWriter.h"
#include "analytics/RecordRules.h"
#include "analytics/RecordWriter.h"
#include "analytics/UserPropertiesFile.h"
#include "engine/platform/Device.h"
#include "engine/scene/Engine.h"
#include "engine/storage/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"

namespace Marrowby::Analytics {
namespace {

using engine::Log;

// Identifiers come from the system's entropy, not the game's seeded generator: a replayed run
// must not reuse a session id, and records must never shift the game's random sequence.
std::mt19937_64& GuidRandom() {
  static std::mt19937_64 generator{[] {
    std::random_device device;
    return (uint64_t(device()) << 32) ^ uint64_t(device());
  }()};
  return generator;
}

std::string RandomGuid(bool hyphenated) {
  static constexpr char kHex[] = "0123456789abcdef";
  uint64_t hi = GuidRandom()(), lo = GuidRandom()();
  hi = (hi & ~(uint64_t(0xF) << 12)) | (uint64_t(0x4) << 12);  // version 4
  lo = (lo & ~(uint64_t(0x3) << 62)) | (uint64_t(0x2) << 62);  // RFC 4122 variant
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 32; ++i) {
    if (hyphenated && (i == 8 || i == 12 || i == 16 || i == 20)) out.push_back('-');
    const uint64_t word = i < 16 ? hi : lo;
    out.push_back(kHex[(word >> ((15 - i % 16) * 4)) & 0xF]);
  }
  return out;
}

std::string& SessionIdStorage() {
  static std::string id = RandomGuid(false);
  return id;
}

// No 413 remembered; successes after which a refused size is forgotten; records set aside at
// most before the endpoint accepts something again (see Analytics::Delivery).
constexpr size_t kNoRefusal = size_t(-1);
constexpr int kSuccessesToForgetRefusal = 32;
constexpr int kMaxSetAsideInARow = 3;

}  // namespace

// What the upload, the save schedule and the refusal rules remember between frames, beside the
// named static members of the class: one place for all of the library's state.
struct Analytics::Delivery {
  // Bumped by ResetForTests, so answers and uploads of a forgotten run leave the new state alone.
  uint64_t generation = 0;
  int nextCallbackToken = 1;
  std::vector<std::pair<int, AdvertisingIDReceivedDelegate>> advertisingCallbacks;
  RecordWriter writer;

  // Bytes of the pending records, the number the writer's copy holds, and the real time of the
  // first change not yet handed to a save (negative: none).
  size_t pendingBytes = 0;
  size_t writerCount = 0;
  double dirtySince = -1.0;
  // After a failure the next attempt waits retryWait seconds from lastPush (set to the failure's
  // end); otherwise the push interval from the last start.
  bool retrying = false;
  float retryWait = 0.0f;
  // Set when an upload has taken records off the queue since the cap last dropped one: the
  // moment to report the drops (reporting at the edge of the cap would just push out another).
  bool roomMade = false;
  // Steps that may only happen once the records logged before them are on disk (the flags that
  // keep a one-shot record from being logged again), with the save request they wait for.
  std::vector<std::pair<uint64_t, std::function<void()>>> afterSave;
  // The smallest body a 413 refused (none: SIZE_MAX), forgotten after enough successes so the
  // batches may grow back, and the successes since.
  size_t refusedBytes = kNoRefusal;
  int successesSinceRefusal = 0;
  // Attempts at which the endpoint refused the record at the front on its own, and records set
  // aside since the endpoint last accepted anything: an endpoint that refuses everything (a wrong
  // path, a revoked key) must not move the whole queue aside one record at a time.
  int loneRefusals = 0;
  int setAsideInARow = 0;
  // Counts reported in an "analytics_dropped" record that is not on disk yet, and the count last
  // written to the preferences store.
  uint64_t reportedUnsaved = 0;
  uint64_t persistedDropped = 0;
  // The A/B groups as record members, kept from record to record with the test names they were
  // built for: a record refreshes the groups in place instead of building the map anew.
  ParameterMap abGroups;
  std::vector<std::string> abNames;
};

Analytics::Delivery& Analytics::delivery() {
  static Delivery state;
  return state;
}

namespace {

// Records that exist once per install or report a loss: the queue cap never drops them.
bool IsOneShot(std::string_view record) {
  for (std::string_view type : {"install", "idfaCollected", "analytics_dropped"}) {
    constexpr std::string_view kHead = "{\"type\":\"";
    if (record.size() > kHead.size() + type.size() + 1 && record.starts_with(kHead) &&
        record.substr(kHead.size(), type.size()) == type && record[kHead.size() + type.size()] == '"')
      return true;
  }
  return false;
}

// The bytes a record takes in the form body once percent-encoded.
size_t FormBytes(std::string_view record) {
  size_t n = 0;
  for (unsigned char c : record) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    n += unreserved ? 1 : 3;
  }
  return n;
}

double RealNow() {
  engine::Engine* eng = engine::Engine::Current();
  return eng ? eng->time().realtimeAsDouble() : 0.0;
}

AnalyticsValue OptionalText(const std::optional<std::string>& text) {
  return text ? AnalyticsValue(*text) : AnalyticsValue();
}

std::string JoinRecords(const std::vector<std::string>& records) {
  size_t total = 2 + records.size();
  for (const std::string& r : records) total += r.size();
  std::string body;
  body.reserve(total);
  body.push_back('[');
  for (size_t i = 0; i < records.size(); ++i) {
    if (i) body.push_back(',');
    body.append(records[i]);
  }
  body.push_back(']');
  return body;
}

}  // namespace

const std::string& Analytics::SESSION_ID() { return SessionIdStorage(); }

std::string Analytics::NewGuid() { return RandomGuid(true); }

Settings& Analytics::CurrentSettings() { return settings ? *settings : Builder.settings(); }

std::string Analytics::API_ENDPOINT() {
  engine::Engine* eng = engine::Engine::Current();
  const std::string host = eng ? eng->settings().GetString("analytics.host") : std::string();
  return host.empty() ? std::string() : "https://" + host + "/eventv";
}

Analytics::Analytics(const Analytics& other) : ComponentT(other) {}

Analytics::~Analytics() {
  if (instance != this) return;
  instance = nullptr;
  // The engine is going away mid-upload: the unconfirmed batch goes back as after a failure.
  if (isRequestRunning) {
    eventLog.insert(eventLog.begin(), std::make_move_iterator(copyOfEvents.begin()),
                    std::make_move_iterator(copyOfEvents.end()));
    copyOfEvents.clear();
    isRequestRunning = false;
  }
}

// ---------------------------------------------------------------- start-up

void Analytics::Init(std::shared_ptr<Settings> newSettings) {
  if (instance) return;
  engine::Engine* eng = engine::Engine::Current();
  if (!eng) {
    Log::Error("Analytics.Init: no running engine; analytics is not started");
    return;
  }
  if (!newSettings) newSettings = Builder.sharedSettings();
  settings = std::move(newSettings);
  initialPushInterval = settings->PushInterval;

  Analytics& component = eng->CreateObject("MarrowbyAnalytics").AddComponent<Analytics>();
  instance = &component;
  engine::HttpClient::Options options;
  options.caBundle = eng->settings().GetString("analytics.caBundle");
  options.timeoutSeconds = eng->settings().GetFloat("analytics.timeout", kDefaultRequestTimeoutSeconds, 0.0f, 3600.0f);
  component._http = std::make_unique<engine::HttpClient>(options);
  component._writer = std::make_unique<EventLogWriter>(eng->files().PathOf(EVENT_LOG_FILE));
  delivery().writerCount = 0;
  const std::string endpoint = API_ENDPOINT();
  component._endpoint = endpoint.empty() ? std::string() : endpoint + std::to_string(API_VERSION);
  if (endpoint.empty() && LevelAtMost(LogLevel::DEBUG))
    Log::Info("Analytics: no analytics.host set; records are kept and not sent");

  FixCultureInfo();
  // Drops an earlier run counted but did not get to report.
  droppedRecords = delivery().persistedDropped = uint64_t(std::max(0, eng->prefs().GetInt(DROPPED_KEY, 0)));
  delivery().roomMade = droppedRecords > 0;
  LoadUserProperties();
  AddInitProperties();
  LoadEventLog();
  LogInitialEvents();
  SetReservedKeywords();
  CollectAdvertisingIdentifier();
}

void Analytics::FixCultureInfo() {
  // A copy of this thread's locale whose only change is the C number format ("." separator).
  static thread_local locale_t fixed = nullptr;
  locale_t current = uselocale(locale_t(0));
  if (fixed && current == fixed) return;
  locale_t copy = duplocale(current);
  locale_t numeric = copy ? newlocale(LC_NUMERIC_MASK, "C", copy) : locale_t(0);
  if (!numeric) {
    if (copy) freelocale(copy);
    Log::Error("FixCultureInfo: cannot make a locale with the C number format");
    return;
  }
  uselocale(numeric);
  if (fixed) freelocale(fixed);
  fixed = numeric;
}

int32_t Analytics::GetAndroidVersion() {
  if (androidVersion <= 0) androidVersion = engine::Device::OsApiLevel();
  return androidVersion;
}

void Analytics::LogInitialEvents() {
  engine::Preferences& prefs = engine::Engine::Current()->prefs();
  if (prefs.GetInt("INSTALL_LOGGED", 0) == 0) {
    // A run killed after its install reached the disk but before the flag was set left the
    // record pending: it is that install, not a new one.
    const bool pending = std::any_of(eventLog.begin(), eventLog.end(), [](const std::string& record) {
      return record.starts_with(R"({"type":"install",)");
    });
    if (!pending) {
      // On disk before the flag: a first run killed at once still reports its install next time.
      // (A start-up step, not a frame: the wait for the write costs no frame time.)
      LogEvent("install");
      SaveEventLog();
    }
    prefs.SetInt("INSTALL_LOGGED", 1);
  }
  LogEvent("session_start");
}

void Analytics::SetReservedKeywords() {
  for (std::string_view field : AnalyticsReservedFields::kAll) reservedKeywords.emplace_back(field);
}

void Analytics::CollectAdvertisingIdentifier() {
  const uint64_t generation = delivery().generation;
  engine::Engine::Current()->device().RequestAdvertisingIdentifier([generation](std::string identifier) {
    if (generation == delivery().generation) OnAdvertisingIdentifier(identifier);
  });
}

void Analytics::OnAdvertisingIdentifier(const std::string& identifier) {
  if (!identifier.empty()) {
    const AnalyticsValue* stored = userProperties.Find("idfa");
    const AnalyticsValue answer(identifier);
    if (!stored || *stored != answer) {
      userProperties.Set("idfa", answer);
      // The stored "idfa" is what keeps this record from being logged again, so the record is
      // on disk before the identifier is.
      LogEvent("idfaCollected");
      AfterSave([] { SaveUserProperties(); });
    }
  }
  const std::optional<std::string> id = identifier.empty() ? std::nullopt : std::optional(identifier);
  // A copy: a callback may unsubscribe itself.
  const auto callbacks = delivery().advertisingCallbacks;
  for (const auto& entry : callbacks)
    if (entry.second) entry.second(id);
}

int Analytics::AddAdvertisingIDReceived(AdvertisingIDReceivedDelegate callback) {
  const int token = delivery().nextCallbackToken++;
  delivery().advertisingCallbacks.emplace_back(token, std::move(callback));
  return token;
}

void Analytics::RemoveAdvertisingIDReceived(int token) {
  std::erase_if(delivery().advertisingCallbacks, [token](const auto& entry) { return entry.first == token; });
}

// ---------------------------------------------------------------- events

void Analytics::LogEvent(std::string_view eventName, const ParameterMap& parameters) {
  LogEventInternal(eventName, RemoveReservedKeys(parameters));
}

void Analytics::LogEvent(std::string_view eventName) { LogEventInternal(eventName, ParameterMap()); }

void Analytics::LogScreen(std::string_view screenName) {
  LogEventInternal("screen", ParameterMap{{"screen_name", screenName}});
}

void Analytics::LogButton(std::string_view screenName, std::string_view buttonName) {
  LogEventInternal("button", ParameterMap{{"screen_name", screenName}, {"button", buttonName}});
}

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency, std::string_view receipt) {
  LogEventInternal("purchase", ParameterMap{{"sku", sku}, {"price", price}, {"currency", currency}, {"receipt", receipt}});
}

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency, std::string_view receipt,
                            const ParameterMap& parameters) {
  ParameterMap all{{"sku", sku}, {"price", price}, {"currency", currency}, {"receipt", receipt}};
  for (const auto& [key, value] : RemoveReservedKeys(parameters)) all.Set(key, value);
  LogEventInternal("purchase", all);
}

void Analytics::LogEventInternal(std::string_view eventName, const ParameterMap& parameters) {
  // Before start-up the default fields (application, version, device) are unknown and would be
  // frozen wrong for the whole run, so such an event is refused rather than queued.
  if (!instance) {
    if (LevelAtMost(LogLevel::ERROR)) Log::Error("Please initialise Analytics first");
    return;
  }
  std::string record = BuildEventRecord(eventName, parameters);
  if (record.size() > RecordRules::kMaxRecordBytes) {
    if (LevelAtMost(LogLevel::ERROR))
      Log::Error("LogEvent: the \"" + std::string(eventName).substr(0, 64) + "\" record is " +
                 std::to_string(record.size()) + " bytes, more than " + std::to_string(RecordRules::kMaxRecordBytes) +
                 "; it is dropped");
    CountDropped(1);
    return;
  }
  if (LevelAtMost(LogLevel::DEBUG)) Log::Info(record);
  AppendRecord(std::move(record));
}

std::string Analytics::BuildEventRecord(std::string_view eventName, const ParameterMap& parameters) {
  const ParameterMap& defaults = GetDefaultParameters(eventName);
  const ParameterMap& abTests = CurrentABTestParameters();
  auto refuse = [](const std::string& key, const AnalyticsValue& value) {
    if (LevelAtMost(LogLevel::ERROR))
      Log::Error("Analytics property : " + key + " has invalid type of: " + value.TypeName());
  };
  delivery().writer.Begin();
  delivery().writer.AddAll(defaults, refuse);
  delivery().writer.AddAll(abTests, refuse);
  delivery().writer.AddAll(userProperties, refuse);
  delivery().writer.AddAll(parameters, refuse);
  return delivery().writer.Finish(&Analytics::NewGuid);
}

ParameterMap& Analytics::GetDefaultParameters(std::string_view eventName) {
  const double millis =
      std::chrono::duration<double, std::milli>(engine::Device::UtcNow().time_since_epoch()).count();
  const int64_t now = int64_t(millis);
  if (!defaultParameters) {
    const Settings& s = CurrentSettings();
    ParameterMap map;
    map.Set("type", eventName);
    map.Set("time", now);
    map.Set("sid", SESSION_ID());
    map.Set("app_id", OptionalText(s.BundleIdentifier));
    map.Set("version", OptionalText(s.BundleVersion));
    map.Set("os", "android");
    map.Set("os_version", GetAndroidVersion());
    map.Set("udid", OptionalText(s.DeviceIdentifier));
    defaultParameters = std::move(map);
  } else {
    defaultParameters->Find("type")->AssignString(eventName);
    *defaultParameters->Find("time") = AnalyticsValue(now);
  }
  return *defaultParameters;
}

bool Analytics::IsDefaultField(std::string_view key) { return RecordRules::IsDefaultField(key); }

std::string Analytics::UserPropertyRefusal(std::string_view key, const AnalyticsValue& value) {
  if (std::find(reservedKeywords.begin(), reservedKeywords.end(), key) != reservedKeywords.end())
    return "RESERVED FOR SYSTEM USAGE";
  std::string why = RecordRules::UserPropertyRefusal(key, value);
  if (why.empty() && !userProperties.Contains(key) && userProperties.size() >= RecordRules::kMaxUserProperties)
    why = "MORE THAN " + std::to_string(RecordRules::kMaxUserProperties) + " USER PROPERTIES";
  return why;
}

ParameterMap Analytics::RemoveReservedKeys(const ParameterMap& parameters) {
  ParameterMap kept;
  for (const auto& [key, value] : parameters)
    if (!isReservedKey(key)) kept.Set(key, value);
  return kept;
}

bool Analytics::isReservedKey(std::string_view key) {
  const char* reason = nullptr;
  if (std::find(reservedKeywords.begin(), reservedKeywords.end(), key) != reservedKeywords.end())
    reason = ", RESERVED FOR SYSTEM USAGE";
  else if (key.starts_with("ab_"))
    reason = ", RESERVED FOR AB TESTS";
  else
    return false;
  if (LevelAtMost(LogLevel::ERROR)) Log::Error("PROHIBITED ANALYTICS KEY: " + std::string(key) + reason);
  return true;
}

// ---------------------------------------------------------------- user properties and A/B tests

void Analytics::SetUserProperty(std::string_view key, AnalyticsValue value) {
  if (isReservedKey(key)) return;
  // A default-field name would rewrite every record's own field (a "type" property renames
  // every event); a large value would ride in every record.
  if (const std::string why = UserPropertyRefusal(key, value); !why.empty()) {
    if (LevelAtMost(LogLevel::ERROR)) Log::Error("PROHIBITED ANALYTICS KEY: " + std::string(key) + ", " + why);
    return;
  }
  userProperties.Set(key, std::move(value));
  SaveUserProperties();
}

void Analytics::SetUserID(std::string_view userID) {
  userProperties.Set("user_id", userID);
  SaveUserProperties();
}

void Analytics::LoadUserProperties() {
  engine::Engine* eng = engine::Engine::Current();
  if (!eng) {
    Log::Error("LoadUserProperties: no running engine");
    return;
  }
  const std::string path = eng->files().PathOf(USER_PROPERTIES_FILE).string();
  if (!eng->files().Exists(USER_PROPERTIES_FILE)) {
    if (LevelAtMost(LogLevel::DEBUG)) Log::Info("LoadUserProperties: " + path + " does not exist");
    return;
  }
  std::optional<std::string> bytes = eng->files().Read(USER_PROPERTIES_FILE);
  if (!bytes) {
    Log::Error("LoadUserProperties: cannot read " + path);
    return;
  }
  std::string error;
  std::optional<ParameterMap> stored = UserPropertiesFile::Decode(*bytes, error);
  if (!stored) {
    Log::Error("LoadUserProperties: " + path + ": " + error);
    return;
  }
  // A damaged or planted file gets no more say over the records than SetUserProperty would.
  std::vector<std::string> refused;
  userProperties = RecordRules::AdmitUserProperties(*stored, refused);
  if (!refused.empty()) {
    std::string names;
    for (size_t i = 0; i < refused.size() && i < 8; ++i) names += (i ? ", " : "") + refused[i].substr(0, 64);
    Log::Error("LoadUserProperties: " + path + ": " + std::to_string(refused.size()) +
               " stored properties break the property rules and are not used: " + names);
  }
}

void Analytics::AddInitProperties() {
  const ParameterMap& init = CurrentSettings().InitProperties;
  if (init.empty()) return;
  for (const auto& [key, value] : init) userProperties.Set(key, value);
  SaveUserProperties();
}

void Analytics::SaveUserProperties() {
  engine::Engine* eng = engine::Engine::Current();
  if (!eng) {
    Log::Error("SaveUserProperties: no running engine");
    return;
  }
  if (!eng->files().Write(USER_PROPERTIES_FILE, UserPropertiesFile::Encode(userProperties)))
    Log::Error("SaveUserProperties: cannot write " + eng->files().PathOf(USER_PROPERTIES_FILE).string());
}

int32_t Analytics::GetGroupForABTest(std::string_view abTestName) {
  for (ABTest& test : CurrentSettings().ABTests)
    if (test.Name == abTestName) return test.GroupID();
  if (LevelAtMost(LogLevel::ERROR)) Log::Error("AB Test not found: " + std::string(abTestName));
  return -1;
}

const ParameterMap& Analytics::CurrentABTestParameters() {
  Delivery& d = delivery();
  std::vector<ABTest>& tests = CurrentSettings().ABTests;
  bool same = d.abNames.size() == tests.size();
  for (size_t i = 0; same && i < tests.size(); ++i) same = d.abNames[i] == tests[i].Name;
  if (!same) {
    d.abGroups = GetABTestParameters();
    d.abNames.clear();
    for (const ABTest& test : tests) d.abNames.push_back(test.Name);
    return d.abGroups;
  }
  // The map holds the first test of each name, in order; a later test of a taken name owns no
  // entry (its group is still drawn, as when the map is built).
  size_t entry = 0;
  for (ABTest& test : tests) {
    const int32_t group = test.GroupID();
    if (entry < d.abGroups.size() && std::string_view(d.abGroups[entry].first).substr(3) == test.Name)
      d.abGroups.ValueAt(entry++) = AnalyticsValue(group);
  }
  return d.abGroups;
}

ParameterMap Analytics::GetABTestParameters() {
  ParameterMap groups;
  groups.Reserve(CurrentSettings().ABTests.size());
  // A second test of the same name is refused by Add (and logged); the first one's group stays.
  for (ABTest& test : CurrentSettings().ABTests) groups.Add("ab_" + test.Name, test.GroupID());
  return groups;
}

// ---------------------------------------------------------------- persistence and upload

void Analytics::LoadEventLog() {
  engine::Engine* eng = engine::Engine::Current();
  if (!eng) {
    Log::Error("LoadEventLog: no running engine");
    return;
  }
  const std::string path = eng->files().PathOf(EVENT_LOG_FILE).string();
  if (!eng->files().Exists(EVENT_LOG_FILE)) {
    if (LevelAtMost(LogLevel::DEBUG)) Log::Info("LoadEventLog: " + path + " does not exist");
    if (instance && instance->_writer) {
      instance->_writer->Adopt({}, 0);
      delivery().writerCount = 0;
    }
    return;
  }
  std::string error;
  const EventLogFile::Limits limits{.records = kMaxPendingRecords, .bytes = kMaxPendingBytes, .lasting = IsOneShot};
  std::optional<EventLogFile::Loaded> stored = EventLogFile::Load(eng->files().PathOf(EVENT_LOG_FILE), limits, error);
  if (!stored) {
    Log::Error(error.starts_with("cannot read") ? "LoadEventLog: " + error : "LoadEventLog: " + path + ": " + error);
    return;
  }
  // Damage loses only what it touched: every record before it is kept.
  if (!error.empty())
    Log::Error("LoadEventLog: " + path + ": " + error + "; keeping the " + std::to_string(stored->records.size()) +
               " records before the damage");
  // A file larger than the queue (damaged or planted) is read no further than the queue holds.
  if (stored->dropped) {
    droppedRecords += stored->dropped;
    Log::Error("LoadEventLog: " + path + ": " + std::to_string(stored->dropped) +
               " records beyond the queue's cap dropped");
  }
  // A record that is not an object would make the collector refuse every batch it rides in, and
  // an oversized one would outweigh a batch; both are dropped and counted. Bytes that are not
  // UTF-8 (files of older versions) are mended.
  std::vector<std::string> records = std::move(stored->records);
  stored->records = {};
  size_t bytesBefore = 0;
  for (const std::string& r : records) bytesBefore += r.size();
  const size_t refused = RecordRules::AdmitStoredRecords(records);
  size_t bytesAfter = 0;
  for (const std::string& r : records) bytesAfter += r.size();
  // Mending changes a record's length (the few that would not read the same once more).
  const bool mended = refused == 0 && bytesAfter != bytesBefore;
  if (refused) {
    Log::Error("LoadEventLog: " + path + ": " + std::to_string(refused) + " stored entries are not records of at most " +
               std::to_string(RecordRules::kMaxRecordBytes) + " bytes; dropped");
    droppedRecords += refused;
  }
  eventLog = std::move(records);
  delivery().pendingBytes = 0;
  for (const std::string& r : copyOfEvents) delivery().pendingBytes += r.size();
  for (const std::string& r : eventLog) delivery().pendingBytes += r.size();
  EnforceCap();
  if (instance && instance->_writer) {
    // The file as read is the journal later saves append to; anything else (an older format,
    // damage, records left out or mended) is written afresh once, here.
    std::vector<uint32_t> frames = std::move(stored->frameBytes);
    uint64_t fileBytes = stored->fileBytes;
    const bool asRead = stored->appendable && !refused && !mended && copyOfEvents.empty() && frames.size() == eventLog.size();
    std::string writeError;
    if (asRead || EventLogFile::WriteAll(eng->files().PathOf(EVENT_LOG_FILE), copyOfEvents, eventLog, &frames, writeError)) {
      if (!asRead) fileBytes = std::accumulate(frames.begin(), frames.end(), uint64_t(EventLogFile::kHeaderBytes));
      instance->_writer->Adopt(std::move(frames), fileBytes);
      delivery().writerCount = copyOfEvents.size() + eventLog.size();
    } else {
      Log::Error("SaveEventLog: cannot write " + path + ": " + writeError);
      delivery().writerCount = size_t(-1);  // written whole at the next save
    }
  }
  SyncWriter();
}

void Analytics::SaveEventLog() {
  if (instance && instance->_writer) {
    SyncWriter();
    PersistDropped();
    instance->_writer->SaveAndWait();
    delivery().dirtySince = -1.0;
    RunAfterSave();
    return;
  }
  engine::Engine* eng = engine::Engine::Current();
  if (!eng) {
    Log::Error("SaveEventLog: no running engine");
    return;
  }
  // The batch in flight is kept on disk until the endpoint confirms it, ahead of newer records.
  if (!eng->files().Write(EVENT_LOG_FILE, EventLogFile::Encode(copyOfEvents, eventLog)))
    Log::Error("SaveEventLog: cannot write " + eng->files().PathOf(EVENT_LOG_FILE).string());
}

void Analytics::AfterSave(std::function<void()> step) {
  if (!instance || !instance->_writer) {
    SaveEventLog();
    step();
    return;
  }
  SyncWriter();
  PersistDropped();
  delivery().afterSave.emplace_back(instance->_writer->RequestSave(), std::move(step));
  delivery().dirtySince = -1.0;
}

void Analytics::RunAfterSave() {
  if (delivery().afterSave.empty() || !instance || !instance->_writer) return;
  const uint64_t saved = instance->_writer->SavedThrough();
  auto due = std::partition(delivery().afterSave.begin(), delivery().afterSave.end(), [saved](const auto& e) { return e.first > saved; });
  std::vector<std::function<void()>> steps;
  for (auto it = due; it != delivery().afterSave.end(); ++it) steps.push_back(std::move(it->second));
  delivery().afterSave.erase(due, delivery().afterSave.end());
  for (auto& step : steps) step();
  // A failed write leaves its steps waiting for the next one that succeeds.
  if (!delivery().afterSave.empty() && instance->_writer->LastWriteFailed()) MarkDirty();
}

void Analytics::MarkDirty() {
  if (delivery().dirtySince < 0.0) delivery().dirtySince = RealNow();
}

void Analytics::AppendRecord(std::string record) {
  delivery().pendingBytes += record.size();
  if (instance && instance->_writer) {
    instance->_writer->Append(record);
    ++delivery().writerCount;
  }
  eventLog.push_back(std::move(record));
  MarkDirty();
  EnforceCap();
}

// The writer's copy is rebuilt whole when the list was changed behind these helpers' back
// (its length no longer matches); otherwise this is one comparison.
void Analytics::SyncWriter() {
  if (!instance || !instance->_writer) return;
  const size_t count = copyOfEvents.size() + eventLog.size();
  if (count == delivery().writerCount && !instance->_writer->NeedsReset()) return;
  std::vector<std::string> all;
  all.reserve(count);
  all.insert(all.end(), copyOfEvents.begin(), copyOfEvents.end());
  all.insert(all.end(), eventLog.begin(), eventLog.end());
  delivery().pendingBytes = 0;
  for (const std::string& r : all) delivery().pendingBytes += r.size();
  instance->_writer->Reset(std::move(all));
  delivery().writerCount = count;
  MarkDirty();
}

void Analytics::ConfirmFront(size_t count) {
  size_t bytes = 0;
  for (size_t i = 0; i < count && i < copyOfEvents.size(); ++i) bytes += copyOfEvents[i].size();
  copyOfEvents.erase(copyOfEvents.begin(), copyOfEvents.begin() + ptrdiff_t(std::min(count, copyOfEvents.size())));
  delivery().pendingBytes -= std::min(bytes, delivery().pendingBytes);
  delivery().roomMade = true;
  if (instance && instance->_writer) {
    instance->_writer->PopFront(count);
    delivery().writerCount -= std::min(count, delivery().writerCount);
    // Saved at once (on the writer's thread): a kill now must not send the confirmed records again.
    RequestSave();
    delivery().dirtySince = -1.0;
  }
}

void Analytics::EnforceCap() {
  size_t count = copyOfEvents.size() + eventLog.size();
  if (count <= kMaxPendingRecords && delivery().pendingBytes <= kMaxPendingBytes) return;
  // The oldest ordinary records not in flight go, in one pass however many must go.
  std::vector<bool> drop(eventLog.size(), false);
  size_t dropped = 0;
  for (size_t i = 0; i < eventLog.size() && (count > kMaxPendingRecords || delivery().pendingBytes > kMaxPendingBytes); ++i) {
    if (IsOneShot(eventLog[i])) continue;
    drop[i] = true;
    --count;
    delivery().pendingBytes -= eventLog[i].size();
    ++dropped;
  }
  if (dropped == 0) return;
  const size_t inFlight = copyOfEvents.size();
  size_t i = 0;
  std::erase_if(eventLog, [&](const std::string&) { return drop[i++]; });
  droppedRecords += dropped;
  delivery().roomMade = false;
  if (instance && instance->_writer) {
    std::vector<uint32_t> positions;
    positions.reserve(dropped);
    for (size_t k = 0; k < drop.size(); ++k)
      if (drop[k]) positions.push_back(uint32_t(inFlight + k));
    instance->_writer->Erase(std::move(positions));
    delivery().writerCount -= std::min(dropped, delivery().writerCount);
  }
  MarkDirty();
}

void Analytics::ReportDropped() {
  if (droppedRecords == 0 || !delivery().roomMade) return;
  if (copyOfEvents.size() + eventLog.size() >= kMaxPendingRecords || delivery().pendingBytes >= kMaxPendingBytes) return;
  const uint64_t count = droppedRecords;
  droppedRecords = 0;
  delivery().roomMade = false;
  if (LevelAtMost(LogLevel::WARNING))
    Log::Warning("Analytics: " + std::to_string(count) + " records were dropped or set aside");
  delivery().reportedUnsaved += count;
  LogEventInternal("analytics_dropped", ParameterMap{{"count", int64_t(count)}});
  // The stored count is cleared only once the record that reports it is on disk.
  const uint64_t generation = delivery().generation;
  AfterSave([count, generation] {
    if (generation != delivery().generation) return;
    delivery().reportedUnsaved -= std::min(count, delivery().reportedUnsaved);
    PersistDropped();
  });
}

void Analytics::CountDropped(uint64_t count) {
  droppedRecords += count;
  delivery().roomMade = true;
  PersistDropped();  // these records never reached the file: counted at once
}

// Written with each save request: the count then matches the file the save leaves behind.
void Analytics::PersistDropped() {
  engine::Engine* eng = engine::Engine::Current();
  const uint64_t count = droppedRecords + delivery().reportedUnsaved;
  if (!eng || count == delivery().persistedDropped) return;
  eng->prefs().SetInt(DROPPED_KEY, int(std::min<uint64_t>(count, uint64_t(INT32_MAX))));
  delivery().persistedDropped = count;
}

void Analytics::RequestSave() {
  if (!instance || !instance->_writer) return;
  PersistDropped();
  instance->_writer->RequestSave();
}

void Analytics::SetAside(const std::string& record) {
  engine::Engine* eng = engine::Engine::Current();
  ++setAsideRecords;
  if (!eng) return;
  // One record a line (records hold no raw line breaks); the newest kMaxSetAsideRecords stay.
  std::vector<std::string> kept;
  if (std::optional<std::string> bytes = eng->files().Read(DEAD_LETTER_FILE)) {
    std::string_view rest = *bytes;
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      if (end > 0) kept.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  std::string line = record;
  std::replace(line.begin(), line.end(), '\n', ' ');
  kept.push_back(std::move(line));
  if (kept.size() > kMaxSetAsideRecords) kept.erase(kept.begin(), kept.end() - ptrdiff_t(kMaxSetAsideRecords));
  std::string text;
  for (const std::string& r : kept) text += r + '\n';
  // On disk before the record leaves the event log, so a kill in between loses nothing. A
  // set-aside is rare (three back-offs apart at least), so this one synchronous write is cheap.
  if (!eng->files().Write(DEAD_LETTER_FILE, text))
    Log::Error("Analytics: cannot write " + eng->files().PathOf(DEAD_LETTER_FILE).string());
}

engine::Routine Analytics::APIRequest() {
  const uint64_t generation = delivery().generation;
  lastPush = engine().time().time();
  isRequestRunning = true;
  // The oldest records that fit the batch limits; always at least one.
  size_t n = 0, bodyBytes = 2 * 3;  // "[" and "]", percent-encoded
  while (n < eventLog.size() && n < batchLimit) {
    const size_t add = FormBytes(eventLog[n]) + (n ? 3 : 0);
    if (n > 0 && bodyBytes + add > std::min(batchBodyLimit, kMaxBatchBodyBytes)) break;
    bodyBytes += add;
    ++n;
  }
  copyOfEvents.assign(std::make_move_iterator(eventLog.begin()), std::make_move_iterator(eventLog.begin() + ptrdiff_t(n)));
  eventLog.erase(eventLog.begin(), eventLog.begin() + ptrdiff_t(n));
  std::string body = JoinRecords(copyOfEvents);
  // The records logged since the last save reach the file as the upload starts (on the writer's
  // thread); the batch itself stays in the file until the endpoint confirms it.
  if (delivery().dirtySince >= 0.0 && _writer) {
    SyncWriter();
    RequestSave();
    delivery().dirtySince = -1.0;
  }
  if (LevelAtMost(LogLevel::DEBUG)) Log::Info("APIRequest: " + body);

  std::shared_ptr<engine::HttpRequest> request =
      _http->PostForm(_endpoint, {{"datas", std::move(body)}}, kMaxAnswerBytes);
  body.clear();
  co_await engine::WaitUntil([&request] { return request->IsDone(); });
  if (generation != delivery().generation) co_return;

  const engine::HttpResponse& response = request->Response();
  const float end = engine().time().time();
  const long status = response.isNetworkError ? 0 : response.status;
  auto putBack = [] {
    eventLog.insert(eventLog.begin(), std::make_move_iterator(copyOfEvents.begin()),
                    std::make_move_iterator(copyOfEvents.end()));
    copyOfEvents.clear();
  };
  // The next attempt at once (a smaller batch), or after the growing, jittered back-off counted
  // from the end of this one; never sooner than the endpoint's Retry-After (within the cap).
  auto retryAt = [end](bool backOff) {
    delivery().retrying = true;
    lastPush = end;
    if (!backOff) {
      delivery().retryWait = 0.0f;
      return;
    }
    settings->PushInterval = std::min(settings->PushInterval + 1.0f, std::max(kMaxRetrySeconds, initialPushInterval));
    // So that devices failing together do not come back together.
    const double jitter = 0.9 + 0.2 * double(GuidRandom()() >> 11) * 0x1.0p-53;
    delivery().retryWait = float(double(std::min(settings->PushInterval, kMaxRetrySeconds)) * jitter);
  };
  auto halve = [&](bool bySize) {
    batchLimit = std::max<size_t>(1, n / 2);
    if (bySize) {
      batchBodyLimit = std::max<size_t>(1, bodyBytes / 2);
      delivery().refusedBytes = std::min(delivery().refusedBytes, bodyBytes);
      delivery().successesSinceRefusal = 0;
    }
    if (LevelAtMost(LogLevel::WARNING))
      Log::Warning("API ERROR: " + response.error + "; sending " + std::to_string(batchLimit) + " records at once");
    putBack();
    retryAt(false);
  };
  auto warn = [&response](const std::string& more) {
    if (LevelAtMost(LogLevel::WARNING)) Log::Warning("API ERROR: " + response.error + more);
  };
  const bool refusal = status >= 400 && status < 500 && status != 408 && status != 429 && status != 413;
  if (!response.isNetworkError && !response.isHttpError) {
    ConfirmFront(copyOfEvents.size());
    settings->PushInterval = initialPushInterval;
    delivery().retrying = false;
    delivery().loneRefusals = delivery().setAsideInARow = 0;
    // After a 413 the size that worked is the start, and the batches grow back by an eighth
    // per success, never past the smallest refused body until enough successes have passed.
    if (delivery().refusedBytes != kNoRefusal && ++delivery().successesSinceRefusal >= kSuccessesToForgetRefusal) delivery().refusedBytes = kNoRefusal;
    if (delivery().refusedBytes == kNoRefusal && batchBodyLimit >= kMaxBatchBodyBytes) {
      batchLimit = std::min(kMaxBatchRecords, batchLimit * 2);
    } else {
      batchLimit = std::min(kMaxBatchRecords, std::max(batchLimit, n) + std::max<size_t>(1, n / 8));
      size_t grown = std::max(batchBodyLimit, bodyBytes) + std::max<size_t>(1024, bodyBytes / 8);
      if (delivery().refusedBytes != kNoRefusal) grown = std::min(grown, delivery().refusedBytes - 1);
      batchBodyLimit = std::min(kMaxBatchBodyBytes, std::max(grown, std::min(batchBodyLimit, bodyBytes)));
    }
  } else if (status == 413 && n > 1) {
    halve(true);
  } else if (status == 413) {
    // One record too large for the endpoint. Only one larger than our own body cap can never go
    // anywhere; otherwise the endpoint's limit is wrong, and the record waits for it like any
    // failure.
    if (bodyBytes > kMaxBatchBodyBytes) {
      Log::Error("Analytics: the endpoint refuses a single record of " + std::to_string(copyOfEvents[0].size()) +
                 " bytes (HTTP 413), larger than a request may be; it is dropped: " + copyOfEvents[0].substr(0, 120));
      ConfirmFront(1);
      CountDropped(1);
      retryAt(false);
    } else {
      warn("; the endpoint refuses even a single record of " + std::to_string(bodyBytes) + " form bytes; kept");
      delivery().refusedBytes = std::min(delivery().refusedBytes, bodyBytes);
      batchBodyLimit = 1;
      putBack();
      retryAt(true);
    }
  } else if (refusal && n > 1) {
    halve(false);  // isolates what the endpoint refuses
  } else if (refusal && ++delivery().loneRefusals >= kLoneRefusalAttempts && delivery().setAsideInARow < kMaxSetAsideInARow) {
    Log::Error("Analytics: the endpoint refused a record on its own " + std::to_string(delivery().loneRefusals) + " times (" +
               response.error + "); it is set aside in " + DEAD_LETTER_FILE + ": " + copyOfEvents[0].substr(0, 120));
    SetAside(copyOfEvents[0]);
    ConfirmFront(1);
    CountDropped(1);
    delivery().loneRefusals = 0;
    ++delivery().setAsideInARow;
    retryAt(false);
  } else {
    warn("");
    putBack();  // ahead of newer records: batches stay oldest first
    retryAt(true);
  }
  // 408, 429 and 503 may say when to come back.
  if (delivery().retrying && response.retryAfterSeconds >= 0.0 && !response.isNetworkError)
    delivery().retryWait = std::max(delivery().retryWait, float(std::min(response.retryAfterSeconds, double(kMaxRetrySeconds))));
  request.reset();
  isRequestRunning = false;
}

void Analytics::Update() {
  if (instance != this || !_http) return;
  _http->Poll();
  SyncWriter();
  RunAfterSave();
  if (delivery().dirtySince >= 0.0 && engine().time().realtimeAsDouble() - delivery().dirtySince >= kSaveDelaySeconds) {
    RequestSave();
    delivery().dirtySince = -1.0;
  }
  ReportDropped();
  if (eventLog.empty() || _endpoint.empty()) return;
  const float wait = delivery().retrying ? delivery().retryWait : settings->PushInterval;
  if (lastPush < engine().time().time() - wait && !isRequestRunning) StartRoutine(APIRequest());
}

void Analytics::OnApplicationPause(bool paused) {
  if (instance == this && paused) SaveEventLog();
}

void Analytics::OnApplicationQuit() {
  if (instance == this) SaveEventLog();
}

void Analytics::ResetForTests() {
  ++delivery().generation;
  instance = nullptr;
  Builder = AnalyticsBuilder();
  defaultParameters.reset();
  userProperties.Clear();
  eventLog.clear();
  copyOfEvents.clear();
  reservedKeywords.clear();
  settings.reset();
  lastPush = 0.0f;
  isRequestRunning = false;
  initialPushInterval = 0.0f;
  androidVersion = -1;
  droppedRecords = 0;
  batchLimit = kMaxBatchRecords;
  batchBodyLimit = kMaxBatchBodyBytes;
  setAsideRecords = 0;
  delivery().refusedBytes = kNoRefusal;
  delivery().successesSinceRefusal = 0;
  delivery().loneRefusals = delivery().setAsideInARow = 0;
  delivery().reportedUnsaved = delivery().persistedDropped = 0;
  delivery().pendingBytes = 0;
  delivery().writerCount = 0;
  delivery().dirtySince = -1.0;
  delivery().retrying = false;
  delivery().retryWait = 0.0f;
  delivery().roomMade = false;
  delivery().afterSave.clear();
  SessionIdStorage() = RandomGuid(false);
  delivery().advertisingCallbacks.clear();
}

}  // namespace Marrowby::Analytics

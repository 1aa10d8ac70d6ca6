#include "analytics/Analytics.h"

#include <locale.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <random>

#include "analytics/AnalyticsReservedFields.h"
#include "analytics/EventLogFile.h"
#include "analytics/RecordWriter.h"
#include "analytics/UserPropertiesFile.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Preferences.h"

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

// Bumped by ResetForTests, so answers and uploads of a forgotten run leave the new state alone.
uint64_t gGeneration = 0;
int gNextCallbackToken = 1;
std::vector<std::pair<int, AdvertisingIDReceivedDelegate>> gAdvertisingCallbacks;
RecordWriter gWriter;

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
    eventLog.insert(eventLog.end(), std::make_move_iterator(copyOfEvents.begin()),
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
  const std::string endpoint = API_ENDPOINT();
  component._endpoint = endpoint.empty() ? std::string() : endpoint + std::to_string(API_VERSION);
  if (endpoint.empty() && LevelAtMost(LogLevel::DEBUG))
    Log::Info("Analytics: no analytics.host set; records are kept and not sent");

  FixCultureInfo();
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
    LogEvent("install");
    prefs.SetInt("INSTALL_LOGGED", 1);
  }
  LogEvent("session_start");
}

void Analytics::SetReservedKeywords() {
  for (std::string_view field : AnalyticsReservedFields::kAll) reservedKeywords.emplace_back(field);
}

void Analytics::CollectAdvertisingIdentifier() {
  const uint64_t generation = gGeneration;
  engine::Engine::Current()->device().RequestAdvertisingIdentifier([generation](std::string identifier) {
    if (generation == gGeneration) OnAdvertisingIdentifier(identifier);
  });
}

void Analytics::OnAdvertisingIdentifier(const std::string& identifier) {
  if (!identifier.empty()) {
    const AnalyticsValue* stored = userProperties.Find("idfa");
    const AnalyticsValue answer(identifier);
    if (!stored || *stored != answer) {
      userProperties.Set("idfa", answer);
      SaveUserProperties();
      LogEvent("idfaCollected");
    }
  }
  const std::optional<std::string> id = identifier.empty() ? std::nullopt : std::optional(identifier);
  // A copy: a callback may unsubscribe itself.
  const auto callbacks = gAdvertisingCallbacks;
  for (const auto& entry : callbacks)
    if (entry.second) entry.second(id);
}

int Analytics::AddAdvertisingIDReceived(AdvertisingIDReceivedDelegate callback) {
  const int token = gNextCallbackToken++;
  gAdvertisingCallbacks.emplace_back(token, std::move(callback));
  return token;
}

void Analytics::RemoveAdvertisingIDReceived(int token) {
  std::erase_if(gAdvertisingCallbacks, [token](const auto& entry) { return entry.first == token; });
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
  if (LevelAtMost(LogLevel::DEBUG)) Log::Info(record);
  eventLog.push_back(std::move(record));
}

std::string Analytics::BuildEventRecord(std::string_view eventName, const ParameterMap& parameters) {
  const ParameterMap& defaults = GetDefaultParameters(eventName);
  const ParameterMap abTests = GetABTestParameters();
  auto refuse = [](const std::string& key, const AnalyticsValue& value) {
    if (LevelAtMost(LogLevel::ERROR))
      Log::Error("Analytics property : " + key + " has invalid type of: " + value.TypeName());
  };
  gWriter.Begin();
  gWriter.AddAll(defaults, refuse);
  gWriter.AddAll(abTests, refuse);
  gWriter.AddAll(userProperties, refuse);
  gWriter.AddAll(parameters, refuse);
  return gWriter.Finish(&Analytics::NewGuid);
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
  userProperties = std::move(*stored);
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
    return;
  }
  std::optional<std::string> bytes = eng->files().Read(EVENT_LOG_FILE);
  if (!bytes) {
    Log::Error("LoadEventLog: cannot read " + path);
    return;
  }
  std::string error;
  std::optional<std::vector<std::string>> stored = EventLogFile::Decode(*bytes, error);
  if (!stored) {
    Log::Error("LoadEventLog: " + path + ": " + error);
    return;
  }
  eventLog = std::move(*stored);
}

void Analytics::SaveEventLog() {
  engine::Engine* eng = engine::Engine::Current();
  if (!eng) {
    Log::Error("SaveEventLog: no running engine");
    return;
  }
  // The batch in flight is kept on disk until the endpoint confirms it, ahead of newer records.
  if (!eng->files().Write(EVENT_LOG_FILE, EventLogFile::Encode(copyOfEvents, eventLog)))
    Log::Error("SaveEventLog: cannot write " + eng->files().PathOf(EVENT_LOG_FILE).string());
}

engine::Routine Analytics::APIRequest() {
  const uint64_t generation = gGeneration;
  lastPush = engine().time().time();
  isRequestRunning = true;
  std::string body = JoinRecords(eventLog);
  copyOfEvents = std::move(eventLog);
  eventLog.clear();
  SaveEventLog();
  if (LevelAtMost(LogLevel::DEBUG)) Log::Info("APIRequest: " + body);

  std::shared_ptr<engine::HttpRequest> request = _http->PostForm(_endpoint, {{"datas", std::move(body)}});
  co_await engine::WaitUntil([&request] { return request->IsDone(); });
  if (generation != gGeneration) co_return;

  const engine::HttpResponse& response = request->Response();
  if (response.isNetworkError || response.isHttpError) {
    if (LevelAtMost(LogLevel::WARNING)) Log::Warning("API ERROR: " + response.error);
    eventLog.insert(eventLog.end(), std::make_move_iterator(copyOfEvents.begin()),
                    std::make_move_iterator(copyOfEvents.end()));
    copyOfEvents.clear();
    SaveEventLog();
    settings->PushInterval += 1.0f;
  } else {
    copyOfEvents.clear();
    settings->PushInterval = initialPushInterval;
  }
  request.reset();
  isRequestRunning = false;
}

void Analytics::Update() {
  if (instance != this || !_http) return;
  _http->Poll();
  if (eventLog.empty() || _endpoint.empty()) return;
  if (lastPush < engine().time().time() - settings->PushInterval && !isRequestRunning) StartRoutine(APIRequest());
}

void Analytics::OnApplicationPause(bool paused) {
  if (instance == this && paused) SaveEventLog();
}

void Analytics::OnApplicationQuit() {
  if (instance == this) SaveEventLog();
}

void Analytics::ResetForTests() {
  ++gGeneration;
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
  SessionIdStorage() = RandomGuid(false);
  gAdvertisingCallbacks.clear();
}

}  // namespace Marrowby::Analytics

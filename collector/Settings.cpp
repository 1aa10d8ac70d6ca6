/*
 * Parses a JSON file and copies each key into the field of the same name in a Settings object the
 * caller supplies, turning an exception on the way into false and a text.
 */
#include "collector/Settings.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace collector {

// A key absent from the file keeps the value s came in with. Fields are assigned one by one, so
// after a false return s may hold part of the file.
bool LoadSettings(const std::string& path, Settings& s, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  try {
    const nlohmann::json j = nlohmann::json::parse(in);
    if (!j.is_object()) throw std::runtime_error("not a JSON object");
    for (const auto& [key, value] : j.items()) {
      if (key == "listen") s.listen = value.get<std::string>();
      else if (key == "port") s.port = value.get<int>();
      else if (key == "tlsCert") s.tlsCert = value.get<std::string>();
      else if (key == "tlsKey") s.tlsKey = value.get<std::string>();
      else if (key == "plainLoopback") s.plainLoopback = value.get<bool>();
      else if (key == "database") s.database = value.get<std::string>();
      else if (key == "clickhouse") s.clickhouse = value.get<std::vector<std::string>>();
      else if (key == "corsOrigins") s.corsOrigins = value.get<std::vector<std::string>>();
      else if (key == "reportToken") s.reportToken = value.get<std::string>();
      else if (key == "ratePerSecond") s.ratePerSecond = value.get<double>();
      else if (key == "rateBurst") s.rateBurst = value.get<double>();
      else if (key == "threads") s.threads = value.get<int>();
      else if (key == "maxConnections") s.maxConnections = value.get<int>();
      else throw std::runtime_error("unknown setting \"" + key + "\"");
    }
  } catch (const std::exception& e) {
    // Syntax errors, values of the wrong type and the throws above all end here, so the message
    // names the file.
    error = path + ": " + e.what();
    return false;
  }
  return true;
}

}  // namespace collector

#pragma once
#include <string>
#include <vector>

namespace engine {

// A sound: its name and length, and its mono samples once a backend has loaded them
// (headless clips carry the length alone). Shared by the sources that play it:
// std::make_shared<AudioClip>("merge1", 0.4f).
class AudioClip {
public:
  // A length that is negative or not finite is logged and taken as 0.
  AudioClip(std::string name, float lengthSeconds);
  // The length follows from the samples; a sample rate that is not positive is logged
  // and the samples are dropped.
  AudioClip(std::string name, std::vector<float> samples, int sampleRate);

  const std::string& name() const { return _name; }
  float length() const { return _length; }
  const std::vector<float>& samples() const { return _samples; }
  int sampleRate() const { return _sampleRate; }

private:
  std::string _name;
  float _length = 0.0f;
  std::vector<float> _samples;
  int _sampleRate = 0;
};

}  // namespace engine

#pragma once
#include <functional>
#include <string>

#include "engine/base/Color.h"
#include "engine/base/Math.h"

namespace engine {
class Button;
class CanvasGroup;
class Engine;
class GameObject;
class Image;
class Text;
}  // namespace engine

// The interface's palette: light text on the dark HUD and dim, dark text on light cards.
namespace palette {
inline constexpr engine::Color kInk(0.12f, 0.09f, 0.24f);
inline constexpr engine::Color kAccentInk(0.29f, 0.19f, 0.66f);
inline constexpr engine::Color kSoftLight(0.84f, 0.8f, 1.0f);
inline constexpr engine::Color kGold(1.0f, 0.84f, 0.25f);
inline constexpr engine::Color kDeepOutline(0.1f, 0.05f, 0.2f);
}  // namespace palette

// A widget's place in its parent: the point of the parent's rect it hangs from (0-1 each way),
// the offset of its centre from there and its size, in canvas units.
struct WidgetLayout {
  engine::Vec2 anchor{0.5f, 0.5f};
  engine::Vec2 pos{0.0f};
  engine::Vec2 size{100.0f};
};

// Where the maker moves and sizes widgets by name (the scene's "hud" section); a widget it
// leaves out keeps the layout its panel gives it.
class WidgetLayouts {
public:
  virtual void Apply(const char* name, WidgetLayout& layout) const = 0;

protected:
  ~WidgetLayouts() = default;
};

// What every panel builds its widgets with. Widgets are named so that tests and scripts can
// tap them by name.
class HudKit {
public:
  HudKit(engine::Engine& engine, const WidgetLayouts& layouts) : _engine(engine), _layouts(layouts) {}

  engine::Engine& engine() const { return _engine; }
  // A widget with a rect: its layout from the maker's entry of that name, else `layout`.
  engine::GameObject& Widget(const char* name, engine::GameObject& parent, WidgetLayout layout) const;
  // A full-size child that fills its parent.
  engine::GameObject& Fill(const char* name, engine::GameObject& parent) const;
  engine::Button& ButtonOn(engine::GameObject& o, std::string sprite, std::function<void()> handler) const;
  engine::Text& TextOn(engine::GameObject& o, std::string value, int fontSize,
                       engine::Color colour = engine::Color::White()) const;
  // A text widget in one call: named, laid out, with its words.
  engine::Text& Label(const char* name, engine::GameObject& parent, WidgetLayout layout, std::string value,
                      int fontSize, engine::Color colour = engine::Color::White()) const;
  // A picture that takes no pointer input.
  engine::Image& Picture(const char* name, engine::GameObject& parent, WidgetLayout layout, std::string sprite) const;
  // A wide button with its caption on it.
  engine::Text& CaptionedButton(const char* name, engine::GameObject& parent, WidgetLayout layout, std::string sprite,
                                std::string caption, int fontSize, engine::Color colour,
                                std::function<void()> handler, float captionInset = 0.0f) const;
  // A modal panel: a dimmed full-canvas backdrop, hidden and transparent until shown.
  engine::CanvasGroup& Panel(const char* name, engine::GameObject& canvas) const;

private:
  engine::Engine& _engine;
  const WidgetLayouts& _layouts;
};

// --- what the panels share while they run

void SetText(engine::Text* text, int value);
// A panel takes taps only while it is shown: from its hide on, through its fade-out, its
// buttons refuse them (a tap still lands on it, so it reaches nothing below either).
void SetTakesTaps(engine::CanvasGroup* panel, bool takes);
void SetTakesTaps(engine::GameObject* object, bool takes);
// Fades the panel out after `delay` and then deactivates it; `realTime` for a panel that
// closes while the game clock stands.
void FadeOutAndHide(engine::CanvasGroup* panel, float delay, bool realTime = false);
// A widget that pulses while `on` (the last chance points at it); off, it stands still.
void Pulse(engine::GameObject* widget, bool on);

#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace engine {

class Engine;

// A scene object: name, tag, layer, activation, hierarchy, transform and components.
// Objects are created and destroyed only through the Engine, which owns them.
class GameObject {
public:
  GameObject(Engine& engine, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  Engine& engine() const { return *_engine; }
  Transform& transform() { return _transform; }
  const Transform& transform() const { return _transform; }

  std::string name;
  std::string tag;
  int layer() const { return _layer; }
  void SetLayer(int layer);

  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool active);
  bool isTemplate() const { return _isTemplate; }
  bool isDestroyed() const { return _destroyed; }
  // Unique in the engine and given in creation order, so the same run gives the same ids.
  uint64_t id() const { return _id; }

  GameObject* parent() const { return _parent; }
  const std::vector<GameObject*>& children() const { return _children; }
  // Keeps the world position, rotation and scale unless worldPositionStays is false.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  // Direct child by name, or a path of names separated by '/'.
  GameObject* Find(std::string_view path) const;
  // Depth-first search of the whole subtree (this object excluded).
  GameObject* FindInChildren(std::string_view name) const;

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (GameObject* child : _children)
      if (auto* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

private:
  friend class Engine;
  friend class Transform;
  void Attach(std::unique_ptr<Component> component);
  void RefreshActive(bool parentActive);

  Engine* _engine;
  Transform _transform;
  GameObject* _parent = nullptr;
  std::vector<GameObject*> _children;
  std::vector<std::unique_ptr<Component>> _components;
  int _layer = 0;
  bool _activeSelf = true;
  bool _activeInHierarchy = false;
  bool _isTemplate = false;
  bool _destroyed = false;
  bool _swept = false;  // its components got OnDestroy; freed at the end of the sweep
  uint64_t _id = 0;
};

}  // namespace engine

/*
 * Keeps the object tree and each object's effective activation in step, and passes the
 * consequences to the engine. SetActive and SetParent both lead into RefreshActive, which carries
 * a change down the subtree and reports it through OnActivated or OnDeactivated. Parent and child
 * links are plain pointers, since the engine owns the objects.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>

#include "engine/scene/Engine.h"
#include "engine/physics/Physics2D.h"

namespace engine {

GameObject::GameObject(Engine& engine, std::string objectName)
    : name(std::move(objectName)), _engine(&engine), _transform(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
  if (layer == _layer) return;
  _layer = layer;
  if (!_isTemplate) _engine->physics().RefreshFilter(*this);
}

void GameObject::SetActive(bool active) {
  if (active == _activeSelf) return;
  _activeSelf = active;
  // A root counts as having an active parent. Under an inactive parent, SetActive(true) only
  // records the flag: the effective state stays false, so nothing is reported until the parent
  // turns on.
  RefreshActive(_parent ? _parent->_activeInHierarchy : true);
}

void GameObject::RefreshActive(bool parentActive) {
  const bool now = parentActive && _activeSelf && !_destroyed;
  // The walk ends where the effective state is unchanged, so a child switched off by its own flag
  // shields its subtree when the parent toggles.
  if (now == _activeInHierarchy) return;
  _activeInHierarchy = now;
  if (now) _engine->OnActivated(*this);
  else _engine->OnDeactivated(*this);
  // Copy: a callback may re-parent children.
  for (size_t i = 0; i < _children.size(); ++i) _children[i]->RefreshActive(_activeInHierarchy);
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
  if (newParent == _parent || newParent == this) return;
  for (GameObject* p = newParent; p; p = p->_parent)
    if (p == this) return;  // would make a cycle
  // The world pose has to be read before the links change, because afterwards it would be worked
  // out against the new parent.
  const Vec3 worldPos = _transform.position();
  const Quat worldRot = _transform.rotation();
  const Vec3 worldScale = _transform.lossyScale();
  if (_parent) std::erase(_parent->_children, this);
  _parent = newParent;
  if (_parent) _parent->_children.push_back(this);
  if (worldPositionStays) {
    _transform.SetPosition(worldPos);
    _transform.SetRotation(worldRot);
    // A world scale of 2 under a parent scale of 4 gives a local 0.5. A parent axis of 0 gives 0
    // rather than a division by zero.
    const Vec3 ps = _parent ? _parent->transform().lossyScale() : Vec3(1.0f);
    _transform.SetLocalScale({ps.x != 0 ? worldScale.x / ps.x : 0.0f, ps.y != 0 ? worldScale.y / ps.y : 0.0f,
                              ps.z != 0 ? worldScale.z / ps.z : 0.0f});
  } else {
    ++_transform._version;
  }
  if (!_isTemplate) RefreshActive(_parent ? _parent->_activeInHierarchy : true);
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* node = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    // "a/b" leaves "b" for the next round; "a/" leaves nothing and so finds "a".
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const GameObject* next = nullptr;
    for (const GameObject* c : node->_children)
      if (!c->_destroyed && c->name == head) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    node = next;
  }
  // An empty path never leaves this object and yields null.
  return node == this ? nullptr : const_cast<GameObject*>(node);
}

GameObject* GameObject::FindInChildren(std::string_view childName) const {
  for (GameObject* c : _children) {
    if (c->_destroyed) continue;
    if (c->name == childName) return c;
    // A match deep under an earlier child wins over a later direct child.
    if (GameObject* d = c->FindInChildren(childName)) return d;
  }
  return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  component->_gameObject = this;
  Component& c = *component;
  if (!_isTemplate) _engine->Register(c);
  _components.push_back(std::move(component));
  // The component is stored by now, so GetComponent finds it from code that waking runs.
  if (!_isTemplate && _activeInHierarchy && !_engine->loading()) _engine->WakeComponent(c);
}

}  // namespace engine

#pragma once
// Managed states: created once at start-up in a fixed order, live until the process ends, and
// are reached by type from hooks and commands.
#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "core/diag.hpp"

namespace cvl {

class States {
 public:
  template <class T, class... A>
  T& manage(A&&... args) {
    std::lock_guard lock(mu_);
    auto [it, inserted] =
        map_.try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::forward<A>(args)...));
    if (!inserted) fatal("[states] estado registrado dos veces");
    return *std::static_pointer_cast<T>(it->second);
  }
  template <class T>
  T& get() {
    std::lock_guard lock(mu_);
    auto it = map_.find(std::type_index(typeid(T)));
    if (it == map_.end()) fatal("[states] estado no registrado");
    return *std::static_pointer_cast<T>(it->second);
  }
  template <class T>
  T* find() {
    std::lock_guard lock(mu_);
    auto it = map_.find(std::type_index(typeid(T)));
    return it == map_.end() ? nullptr : std::static_pointer_cast<T>(it->second).get();
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> map_;
};

}  // namespace cvl

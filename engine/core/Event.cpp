/*
 * Keeps one process-wide list of registered callback lists so that clear can empty them together.
 * Clearing leaves the channels registered: count stays the same until remove takes one out.
 */
#include "eng/core/Event.h"

#include <algorithm>

namespace eng {

namespace {
std::vector<detail::CallbackListBase*>& sceneChannels() {
    static std::vector<detail::CallbackListBase*> lists;
    return lists;
}
} // namespace

void SceneChannels::add(detail::CallbackListBase* list) { sceneChannels().push_back(list); }

void SceneChannels::remove(detail::CallbackListBase* list) { std::erase(sceneChannels(), list); }

void SceneChannels::clear() {
    for (detail::CallbackListBase* list : sceneChannels()) list->clear();
}

size_t SceneChannels::count() { return sceneChannels().size(); }

} // namespace eng

/*
 * Keeps one process-wide list of touch handlers and passes finger reports on to it. Handlers can
 * be removed by id or by owner, and deliver() raises the list.
 */
#include "eng/input/TouchGestures.h"

#include "eng/core/Engine.h"
#include "eng/input/Input.h"

namespace eng {

namespace {
CallbackList<void(const std::vector<Finger>&)>& handlers() {
    static CallbackList<void(const std::vector<Finger>&)> list;
    return list;
}
} // namespace

CallbackId TouchGestures::subscribe(Component* owner, Handler handler) {
    // Without an engine the handler is still stored, but the input service is not fetched.
    if (Engine::tryGet()) Input::get(); // the input service delivers the reports
    return handlers().add(owner, std::move(handler)); // a null owner: kept until unsubscribed
}

CallbackId TouchGestures::subscribe(Handler handler) { return subscribe(nullptr, std::move(handler)); }

void TouchGestures::unsubscribe(CallbackId id) { handlers().remove(id); }

void TouchGestures::unsubscribe(const Component* owner) { handlers().removeOwner(owner); }

void TouchGestures::clear() { handlers().clear(); }

size_t TouchGestures::handlerCount() { return handlers().size(); }

void TouchGestures::deliver(const std::vector<Finger>& fingers) {
    // A report with no fingers is swallowed, so handlers can rely on at least one.
    if (!fingers.empty()) handlers().raise(fingers);
}

} // namespace eng

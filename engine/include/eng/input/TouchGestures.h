#pragma once
// The touch-gesture source: a process-wide list of handlers that hear about the fingers on the
// screen. Once per frame, and only in frames with a finger on the screen, every handler is called
// with the fingers in the order they touched down (see Finger in Input.h). The left mouse button
// counts as a finger. The list lives outside any scene: a handler stays subscribed through scene
// loads and while its owner's object is inactive, until it is unsubscribed. A handler with an owner
// is skipped (and dropped) once the owner has been destroyed. The list is a CallbackList (see
// there for changes while the handlers are being called).
#include "eng/core/CallbackList.h"

#include <functional>
#include <vector>

namespace eng {

struct Finger;

class TouchGestures {
public:
    using Handler = std::function<void(const std::vector<Finger>& fingers)>;

    // Returns an id for unsubscribe. A handler added while handlers are being called is first
    // called in the next frame.
    static CallbackId subscribe(Component* owner, Handler handler);
    static CallbackId subscribe(Handler handler);
    static void unsubscribe(CallbackId id);
    // Every handler of the owner.
    static void unsubscribe(const Component* owner);
    static void clear();
    // Handlers that are still reachable (owners alive).
    static size_t handlerCount();

    // Called by Input in the gesture phase of the frame; does nothing when there are no fingers.
    static void deliver(const std::vector<Finger>& fingers);
};

} // namespace eng

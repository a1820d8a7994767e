#include "eng/input/TouchGestures.h"

#include "eng/core/Engine.h"
#include "eng/input/Input.h"

#include <deque>

namespace eng {

namespace {

struct Entry {
    int id;
    Ref<Component> owner;
    bool owned;
    TouchGestures::Handler fn;
    bool removed;
};

struct List {
    std::deque<Entry> entries; // references survive push_back while a delivery walks it
    int nextId = 1;
    int delivering = 0;
    bool dead = false;

    void compact() {
        if (!dead || delivering > 0) return;
        std::erase_if(entries, [](const Entry& e) { return e.removed; });
        dead = false;
    }
};

List& list() {
    static List l;
    return l;
}

} // namespace

int TouchGestures::subscribe(Component* owner, Handler handler) {
    if (Engine::tryGet()) Input::get(); // the input service delivers the reports
    List& l = list();
    int id = l.nextId++;
    l.entries.push_back({id, Ref<Component>(owner), owner != nullptr, std::move(handler), false});
    return id;
}

int TouchGestures::subscribe(Handler handler) { return subscribe(nullptr, std::move(handler)); }

void TouchGestures::unsubscribe(int id) {
    List& l = list();
    for (Entry& e : l.entries)
        if (e.id == id && !e.removed) {
            e.removed = true;
            l.dead = true;
        }
    l.compact();
}

void TouchGestures::unsubscribe(const Component* owner) {
    if (!owner) return;
    List& l = list();
    for (Entry& e : l.entries)
        if (e.owned && !e.removed && e.owner.get() == owner) {
            e.removed = true;
            l.dead = true;
        }
    l.compact();
}

void TouchGestures::clear() {
    List& l = list();
    for (Entry& e : l.entries) e.removed = true;
    l.dead = true;
    l.compact();
}

size_t TouchGestures::handlerCount() {
    size_t n = 0;
    for (const Entry& e : list().entries) n += !e.removed && (!e.owned || e.owner.get());
    return n;
}

void TouchGestures::deliver(const std::vector<Finger>& fingers) {
    if (fingers.empty()) return;
    List& l = list();
    size_t n = l.entries.size(); // handlers added meanwhile wait for the next frame
    ++l.delivering;
    for (size_t i = 0; i < n && i < l.entries.size(); ++i) {
        Entry& e = l.entries[i];
        if (e.removed) continue;
        if (e.owned && !e.owner.get()) {
            e.removed = true;
            l.dead = true;
            continue;
        }
        e.fn(fingers);
    }
    --l.delivering;
    l.compact();
}

} // namespace eng

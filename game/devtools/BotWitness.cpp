/*
 * Turns what the store and win panel show into lines of the witness file. The bot announces a tap
 * before it makes it, and the tapping methods keep the price and the coin counter of that moment;
 * observe, run once a frame, then waits for the counter or the highlight to change and writes the
 * outcome. A tap that shows no effect by the time the store is hidden is dropped without a line.
 * newLevel clears the pending taps and the once-per-level flags. With an empty path_, nothing is
 * read or written.
 */
#include "game/devtools/BotWitness.h"

#include "eng/core/Log.h"
#include "eng/platform/Files.h"
#include "eng/ui/Text.h"
#include "game/store/ItemsValueController.h"
#include "game/store/Store.h"
#include "game/ui/UiManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace game {

namespace {
// The last whole number in a text ("Level 12" -> 12, "1248x" -> 1248, "Lvl 3" -> 3); -1 if none.
long numberIn(const eng::Text* t) {
    // A missing text and a text without digits both give -1, so an unreadable label appears in the
    // file as -1 and not as 0.
    if (!t) return -1;
    const std::string& s = t->text;
    size_t end = s.find_last_of("0123456789");
    if (end == std::string::npos) return -1;
    // Walks back from the last digit to the first of its run: in "1248x" end is 3 and begin stops
    // at 0, while in "Level 12" the space stops it at the 1.
    size_t begin = end;
    while (begin > 0 && s[begin - 1] >= '0' && s[begin - 1] <= '9') --begin;
    long n = 0;
    for (size_t i = begin; i <= end; ++i) n = n * 10 + (s[i] - '0');
    return n;
}
const eng::Text* at(const std::vector<eng::Ref<eng::Text>>& list, size_t i) {
    return i < list.size() ? list[i].get() : nullptr;
}
long coinsShown(UiManager* ui) { return ui ? numberIn(ui->TxtCollectibleCoin().get()) : -1; }
long cardLevel(Store* store, size_t i) {
    long shown = numberIn(at(store->_textLvl, i));
    return shown < 0 ? -1 : shown - 1; // "Lvl 3" is the card after two upgrades
}
} // namespace

BotWitness::BotWitness() {
    const char* path = std::getenv("RALLYSHOT_WITNESS");
    if (path && *path) path_ = path;
}

void BotWitness::write(const char* format, ...) {
    if (path_.empty()) return;
    // The first vsnprintf, which only measures, uses up args; the second pass needs its own copy.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // For "prize 208" n is 9 and the string has 10 characters: nine of text and one for the
    // closing 0, which becomes the line end. A failed format gives n below 0 and leaves a bare
    // line end.
    std::string line(static_cast<size_t>(std::max(n, 0)) + 1, '\n');
    std::vsnprintf(line.data(), line.size(), format, again); // its closing 0 falls on the line end
    va_end(again);
    line.back() = '\n';
    // One write per line (an append is not torn by a kill), on the disk before play goes on.
    if (!eng::Files::appendSynced(path_, line)) {
        eng::Log::error("autoplay: cannot write the witness file " + path_ + "; it stops here");
        // An empty path_ is also the off state, so after one failed append the later calls return
        // early instead of failing again each frame.
        path_.clear();
    }
}

void BotWitness::newLevel() {
    levelWritten_ = prizeWritten_ = skinsWritten_ = false;
    pendingCard_ = pendingSkin_ = pendingChoice_ = -1;
}

void BotWitness::observe(Store* store, UiManager* ui, bool storeShown, bool winShown) {
    if (path_.empty() || !ui) return;
    // Read once, so the comparisons and the lines of this frame use the same number.
    const long coins = coinsShown(ui);
    if (storeShown && store && !levelWritten_) {
        levelWritten_ = true;
        write("level %ld coins %ld up %ld %ld", numberIn(ui->_textLvl.get()), coins, cardLevel(store, 0),
              cardLevel(store, 1));
    }
    if (pendingCard_ >= 0 && store) {
        // The changed counter is the sign of a purchase. With 1248 before the tap and 1048 now,
        // the line is "buy 0 price 200 coins 1248 1048" and then the card's level as shown after
        // it.
        if (coins != pendingCoins_) {
            write("buy %d price %ld coins %ld %ld up %ld", pendingCard_, pendingPrice_, pendingCoins_, coins,
                  cardLevel(store, static_cast<size_t>(pendingCard_)));
            pendingCard_ = -1;
        } else if (!storeShown) {
            pendingCard_ = -1; // the tap bought nothing
        }
    }
    if (pendingSkin_ >= 0 && store) {
        if (coins != pendingSkinCoins_) {
            write("skin buy %d price %ld coins %ld %ld", pendingSkin_, pendingSkinPrice_, pendingSkinCoins_, coins);
            pendingSkin_ = -1;
        } else if (!storeShown) {
            pendingSkin_ = -1;
        }
    }
    if (pendingChoice_ >= 0 && store) {
        // A choice costs nothing, so the highlight is the sign here and not the counter.
        if (skinChosen(store, pendingChoice_)) {
            write("skin choose %d", pendingChoice_);
            pendingChoice_ = -1;
        } else if (!storeShown) {
            pendingChoice_ = -1; // the tap chose nothing
        }
    }
    if (winShown && !prizeWritten_) {
        // A prize that is still unreadable or 0 leaves prizeWritten_ false, and the next frame
        // looks again.
        if (long prize = numberIn(ui->txtWinCollectible.get()); prize > 0) {
            prizeWritten_ = true;
            write("prize %ld", prize);
        }
    }
}

void BotWitness::tappingUpgrade(Store* store, UiManager* ui, int i) {
    if (path_.empty() || !store) return;
    pendingCard_ = i;
    pendingPrice_ = numberIn(at(store->_text, static_cast<size_t>(i)));
    // Must be read before the tap: observe compares later counters with this one.
    pendingCoins_ = coinsShown(ui);
}

bool BotWitness::skinOwned(Store* store, int i) {
    if (!store || i < 0 || static_cast<size_t>(i) >= store->_lockPanel.size()) return false;
    const eng::GameObject* lock = store->_lockPanel[static_cast<size_t>(i)].get();
    // A missing lock object counts as not owned; only a lock that exists and is switched off shows
    // ownership.
    return lock && !lock->activeSelf();
}

bool BotWitness::skinChosen(Store* store, int i) {
    if (!store || i < 0 || static_cast<size_t>(i) >= store->_shinePanel.size()) return false;
    const eng::GameObject* shine = store->_shinePanel[static_cast<size_t>(i)].get();
    return shine && shine->activeSelf();
}

void BotWitness::skinPage(Store* store) {
    // An empty lock list returns before the flag is set, so a later call in the same level can
    // still write the line.
    if (path_.empty() || !store || skinsWritten_ || store->_lockPanel.empty()) return;
    skinsWritten_ = true;
    std::string owned;
    // Stays -1 when no highlight shows; if several do, the highest index is written.
    int chosen = -1;
    for (int i = 0; i < static_cast<int>(store->_lockPanel.size()); ++i) {
        if (skinOwned(store, i)) owned += " " + std::to_string(i);
        if (skinChosen(store, i)) chosen = i;
    }
    write("skins owned%s chosen %d", owned.c_str(), chosen);
}

void BotWitness::tappingSkin(Store* store, UiManager* ui, int i) {
    if (path_.empty() || !store || i < 0 || static_cast<size_t>(i) >= store->_lockPanel.size()) return;
    pendingSkin_ = i;
    // The price label is reached through the lock's parent item; if a link of that chain is
    // missing, the price is written as -1.
    pendingSkinPrice_ = -1;
    if (eng::GameObject* lock = store->_lockPanel[static_cast<size_t>(i)].get())
        if (eng::Transform* item = lock->transform().parent())
            if (auto* values = item->gameObject().getComponent<ItemsValueController>())
                pendingSkinPrice_ = numberIn(values->_textCost.get());
    pendingSkinCoins_ = coinsShown(ui);
}

} // namespace game

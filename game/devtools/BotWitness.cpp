#include "game/devtools/BotWitness.h"

#include "eng/core/Log.h"
#include "eng/ui/Text.h"
#include "game/store/Store.h"
#include "game/ui/UiManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace game {

namespace {
// The last whole number in a text ("Level 12" -> 12, "1248x" -> 1248, "Lvl 3" -> 3); -1 if none.
long numberIn(const eng::Text* t) {
    if (!t) return -1;
    const std::string& s = t->text;
    size_t end = s.find_last_of("0123456789");
    if (end == std::string::npos) return -1;
    size_t begin = end;
    while (begin > 0 && s[begin - 1] >= '0' && s[begin - 1] <= '9') --begin;
    return std::strtol(s.substr(begin, end - begin + 1).c_str(), nullptr, 10);
}
const eng::Text* at(const std::vector<eng::Ref<eng::Text>>& list, size_t i) { return i < list.size() ? list[i].get() : nullptr; }
long coinsShown(UiManager* ui) { return ui ? numberIn(ui->TxtCollectibleCoin().get()) : -1; }
long cardLevel(Store* store, size_t i) {
    long shown = numberIn(at(store->_textLvl, i));
    return shown < 0 ? -1 : shown - 1; // "Lvl 3" is the card after two upgrades
}
} // namespace

BotWitness::BotWitness() {
    const char* path = std::getenv("RALLYSHOT_WITNESS");
    if (!path || !*path) return;
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) eng::Log::error(std::string("autoplay: cannot write the witness file ") + path + ": " + std::strerror(errno));
}

BotWitness::~BotWitness() {
    if (fd_ >= 0) ::close(fd_);
}

void BotWitness::write(const std::string& line) {
    if (fd_ < 0) return;
    std::string text = line + "\n";
    // One write per line (an append is not torn by a kill), then to the disk before play goes on.
    if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd_) != 0) {
        eng::Log::error(std::string("autoplay: the witness file stopped: ") + std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
    }
}

void BotWitness::newLevel() {
    levelWritten_ = prizeWritten_ = false;
    pendingCard_ = -1;
}

void BotWitness::observe(Store* store, UiManager* ui, bool storeShown, bool winShown) {
    if (fd_ < 0 || !ui) return;
    const long coins = coinsShown(ui);
    if (storeShown && store && !levelWritten_) {
        levelWritten_ = true;
        write("level " + std::to_string(numberIn(ui->_textLvl.get())) + " coins " + std::to_string(coins) + " up " +
              std::to_string(cardLevel(store, 0)) + " " + std::to_string(cardLevel(store, 1)));
    }
    if (pendingCard_ >= 0 && store) {
        if (coins != pendingCoins_) {
            write("buy " + std::to_string(pendingCard_) + " price " + std::to_string(pendingPrice_) + " coins " +
                  std::to_string(pendingCoins_) + " " + std::to_string(coins) + " up " +
                  std::to_string(cardLevel(store, static_cast<size_t>(pendingCard_))));
            pendingCard_ = -1;
        } else if (!storeShown) {
            pendingCard_ = -1; // the tap bought nothing
        }
    }
    if (winShown && !prizeWritten_) {
        if (long prize = numberIn(ui->txtWinCollectible.get()); prize > 0) {
            prizeWritten_ = true;
            write("prize " + std::to_string(prize));
        }
    }
}

void BotWitness::tappingUpgrade(Store* store, UiManager* ui, int i) {
    if (fd_ < 0 || !store) return;
    pendingCard_ = i;
    pendingPrice_ = numberIn(at(store->_text, static_cast<size_t>(i)));
    pendingCoins_ = coinsShown(ui);
}

} // namespace game

#pragma once
// What the bot saw on the screen, for the kill trials: an append-only file, synced line by line,
// that tools/check-save takes as the truth about the saved progress (it never reads the store's
// own records for it). Off unless the environment variable RALLYSHOT_WITNESS names the file.
//
//   level 3 coins 1248 up 1 0          a level began: its label, the coin counter, the cards' levels
//   buy 0 price 200 coins 1248 1048 up 2   a card was bought: its price, the counter before and after
//   prize 208                          the win panel showed this prize
//
// Every number is read from a text on the screen (the label "Level 3", the counter "1248x", the
// card's price and "Lvl 3" label), as a player sees them.
#include <string>

namespace game {

class Store;
class UiManager;

class BotWitness {
public:
    BotWitness();

    bool on() const { return !path_.empty(); }
    // A new scene: the next store shown starts a level line.
    void newLevel();
    // Once a frame while the bot plays.
    void observe(Store* store, UiManager* ui, bool storeShown, bool winShown);
    // The bot is about to tap the buy button of card i.
    void tappingUpgrade(Store* store, UiManager* ui, int i);

private:
    void write(const std::string& line);
    std::string path_;
    bool levelWritten_ = false;
    bool prizeWritten_ = false;
    int pendingCard_ = -1;
    long pendingPrice_ = -1, pendingCoins_ = -1;
};

} // namespace game
